/*
 * Puts one mixer voice behind each buffer object. Create checks the data and claims a voice before
 * any object exists, so a constructed buffer holds a voice that the mixer granted; the destructor
 * gives it back. Play state, position, volume and pan live in the mixer, and the methods pass them
 * through. Only positions are converted, between bytes outside and frames inside.
 */
#include "platform/audio/CSoundBuffer.h"

std::unique_ptr<CSoundBuffer> CSoundBuffer::Create(std::shared_ptr<CMixer> mixer, std::shared_ptr<const stPcmData> data,
                                                   std::string* error) {
  const char* why = "no sample data";
  if (!mixer || !data || !IsPlayableFormat(data->format, &why) || data->bytes.size() < data->format.blockAlign) {
    if (error) *error = why ? why : "no whole frame of sample data";
    return nullptr;
  }
  // The mixer is handed the pointer by copy here, because `data` is still needed for the
  // constructor below.
  const CMixer::VoiceId voice = mixer->CreateVoice(data);
  if (voice < 0) {
    if (error) *error = "the mixer refused the sound";
    return nullptr;
  }
  return std::unique_ptr<CSoundBuffer>(new CSoundBuffer(std::move(mixer), std::move(data), voice));
}

CSoundBuffer::CSoundBuffer(std::shared_ptr<CMixer> mixer, std::shared_ptr<const stPcmData> data, CMixer::VoiceId voice)
    : mixer_(std::move(mixer)), data_(std::move(data)), voice_(voice) {}

CSoundBuffer::~CSoundBuffer() { mixer_->DestroyVoice(voice_); }

std::unique_ptr<CSoundBuffer> CSoundBuffer::Duplicate() const {
  auto copy = Create(mixer_, data_);
  if (copy) {
    copy->SetVolume(GetVolume());
    copy->SetPan(GetPan());
  }
  return copy;
}

void CSoundBuffer::Play() { mixer_->Play(voice_); }
void CSoundBuffer::Stop() { mixer_->Stop(voice_); }
bool CSoundBuffer::IsPlaying() const { return mixer_->IsPlaying(voice_); }

// With 4-byte frames, byte offset 10 becomes frame 2, and GetCurrentPosition then reports 8 while
// the voice stands there.
void CSoundBuffer::SetCurrentPosition(uint32_t byteOffset) {
  mixer_->SetPosition(voice_, byteOffset / data_->format.blockAlign);
}

uint32_t CSoundBuffer::GetCurrentPosition() const {
  return mixer_->GetPosition(voice_) * data_->format.blockAlign;
}

void CSoundBuffer::SetVolume(int32_t millibels) { mixer_->SetVolume(voice_, millibels); }
int32_t CSoundBuffer::GetVolume() const { return mixer_->GetVolume(voice_); }
void CSoundBuffer::SetPan(int32_t millibels) { mixer_->SetPan(voice_, millibels); }
int32_t CSoundBuffer::GetPan() const { return mixer_->GetPan(voice_); }
