/*
 * Turns a file range or a block of memory into a playable sound. The file path reads the bytes and
 * joins the memory path, which decodes them whole and wraps the samples in a buffer on the shared
 * mixer. Each step writes its reason into lastError_ only when it fails, so a success leaves the
 * earlier text standing.
 */
#include "platform/audio/CSoundDecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/audio/SoundDecoder.h"

void CDecodedSound::Play(uint32_t, uint32_t) {
  // The stop comes first because Play on a buffer that is still playing does nothing.
  buffer_->Stop();
  buffer_->SetCurrentPosition(0);
  buffer_->Play();
}

void CDecodedSound::Stop() { buffer_->Stop(); }

void CDecodedSound::SetVolume(float percent) { buffer_->SetVolume(PercentToMillibels(percent)); }

std::unique_ptr<CDecodedSound> CSoundDecoder::CreateInstanceFromFileEx(const std::string& path, uint64_t offset,
                                                                       uint64_t size, uint8_t flags) {
  std::vector<uint8_t> bytes;
  if (!ReadFileRange(path, offset, size, &bytes, &lastError_)) return nullptr;
  return CreateInstanceFromMemory(bytes.data(), bytes.size(), flags);
}

std::unique_ptr<CDecodedSound> CSoundDecoder::CreateInstanceFromMemory(const void* data, size_t size, uint8_t) {
  auto pcm = std::make_shared<stPcmData>();
  if (!DecodeSound(static_cast<const uint8_t*>(data), size, pcm.get(), &lastError_)) return nullptr;
  auto buffer = CSoundBuffer::Create(mixer_, std::move(pcm), &lastError_);
  if (!buffer) return nullptr;
  return std::make_unique<CDecodedSound>(std::move(buffer));
}

void CSoundDecoder::GetLastError(char* text) const {
  // One byte is kept back for the terminator, so at most 511 characters are copied.
  const size_t n = std::min(lastError_.size(), kErrorTextSize - 1);
  std::memcpy(text, lastError_.data(), n);
  text[n] = '\0';
}
