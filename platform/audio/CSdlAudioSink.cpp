#include "platform/audio/CSdlAudioSink.h"

#include <SDL.h>

std::unique_ptr<CSdlAudioSink> CSdlAudioSink::Open(std::shared_ptr<CMixer> mixer, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<CSdlAudioSink> sink(new CSdlAudioSink(std::move(mixer)));
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kMixerRate);
  want.format = AUDIO_S16SYS;
  want.channels = kMixerChannels;
  want.samples = 1024;  // about 23 ms
  want.callback = &CSdlAudioSink::Callback;
  want.userdata = sink.get();
  // No changes allowed: SDL converts to whatever the card wants, the mixer always renders 44,100 Hz stereo.
  sink->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (sink->device_ == 0) {
    if (error) *error = SDL_GetError();
    sink.reset();  // its destructor quits the subsystem again
    return nullptr;
  }
  SDL_PauseAudioDevice(sink->device_, 0);
  return sink;
}

CSdlAudioSink::~CSdlAudioSink() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void CSdlAudioSink::Callback(void* self, uint8_t* stream, int len) {
  auto* sink = static_cast<CSdlAudioSink*>(self);
  sink->mixer_->Render(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / (2 * kMixerChannels));
}
