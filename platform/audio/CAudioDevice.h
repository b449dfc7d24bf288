#pragma once
// The mixer together with its output. The engine's sound service owns one.
#include <memory>
#include <string>

#include "platform/audio/CMixer.h"
#include "platform/audio/CNullAudioSink.h"
#include "platform/audio/IAudioSink.h"

enum class eAudioOutput {
  Sdl,   // the default sound card; the null sink (following the monotonic clock) when there is none
  Null,  // memory only, advanced by CNullAudioSink::Render (headless runs and tests)
};

class CAudioDevice {
 public:
  // Always gives a device. `note` (optional) gets the reason when the sound card could not be used.
  static std::unique_ptr<CAudioDevice> Open(eAudioOutput output, std::string* note = nullptr);
  ~CAudioDevice();

  CMixer& Mixer() { return *mixer_; }
  const std::shared_ptr<CMixer>& SharedMixer() const { return mixer_; }
  IAudioSink& Sink() { return *sink_; }
  CNullAudioSink* NullSink() { return nullSink_; }  // null when a sound card plays
  void Update() { sink_->Update(); }

 private:
  CAudioDevice() = default;

  std::shared_ptr<CMixer> mixer_;
  std::unique_ptr<IAudioSink> sink_;
  CNullAudioSink* nullSink_ = nullptr;
};
