#pragma once
// The sound decoder linked into the program. It keeps the calls of the outside decoder library the engine
// was written against: instances created from a byte range of a file or from memory, played, stopped and
// set in volume by percent, and a last-error text. It decodes WAV and Ogg Vorbis whole at creation and plays
// through the mixer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/CMixer.h"
#include "platform/audio/CSoundBuffer.h"

// One decoded sound.
class CDecodedSound {
 public:
  explicit CDecodedSound(std::unique_ptr<CSoundBuffer> buffer) : buffer_(std::move(buffer)) {}
  // Plays from the start; a sound still playing starts again. Both arguments are reserved (0).
  void Play(uint32_t reserved1 = 0, uint32_t reserved2 = 0);
  void Stop();
  // Percent: above 100 full volume, below 0 silence, in between -(100 - v)^2 millibels.
  void SetVolume(float percent);
  bool IsPlaying() const { return buffer_->IsPlaying(); }
  CSoundBuffer& Buffer() { return *buffer_; }
  const CSoundBuffer& Buffer() const { return *buffer_; }

 private:
  std::unique_ptr<CSoundBuffer> buffer_;
};

class CSoundDecoder {
 public:
  static constexpr size_t kErrorTextSize = 512;

  // The mixer every instance plays through; it outlives the decoder through shared ownership.
  explicit CSoundDecoder(std::shared_ptr<CMixer> mixer) : mixer_(std::move(mixer)) {}

  // The sound at [offset, offset + size) of the file at `path`. `flags` is accepted and not interpreted.
  // Null on failure; GetLastError then tells why.
  std::unique_ptr<CDecodedSound> CreateInstanceFromFileEx(const std::string& path, uint64_t offset, uint64_t size,
                                                          uint8_t flags);
  std::unique_ptr<CDecodedSound> CreateInstanceFromMemory(const void* data, size_t size, uint8_t flags);

  // Copies the last error text into `text` (kErrorTextSize bytes, always terminated).
  void GetLastError(char* text) const;
  const std::string& LastError() const { return lastError_; }

 private:
  std::shared_ptr<CMixer> mixer_;
  std::string lastError_;
};
