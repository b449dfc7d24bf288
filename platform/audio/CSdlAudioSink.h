#pragma once
// Sound-card output through SDL2 audio: the device's callback thread pulls 16-bit stereo at 44,100 Hz
// from the mixer (which takes its own lock).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/CMixer.h"
#include "platform/audio/IAudioSink.h"

class CSdlAudioSink : public IAudioSink {
 public:
  // Starts SDL's audio subsystem and opens the default output device. Null with `error` set when there is
  // no usable device.
  static std::unique_ptr<CSdlAudioSink> Open(std::shared_ptr<CMixer> mixer, std::string* error);
  // Where the sound library's own messages go (ALSA's "ALSA lib ..." lines, which it would otherwise print
  // on standard error, as when no sound card is found): one line a call, from any thread. Null drops them.
  static void SetLibraryMessageSink(std::function<void(const std::string& line)> sink);
  ~CSdlAudioSink() override;  // stops the callback before the mixer can go away
  const char* Name() const override { return "sdl"; }

 private:
  CSdlAudioSink(std::shared_ptr<CMixer> mixer) : mixer_(std::move(mixer)) {}
  static void Callback(void* self, uint8_t* stream, int len);

  std::shared_ptr<CMixer> mixer_;
  uint32_t device_ = 0;
};
