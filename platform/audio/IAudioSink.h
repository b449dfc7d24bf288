#pragma once
// Where the mixer's output goes: a sound card (CSdlAudioSink) or memory (CNullAudioSink).
class IAudioSink {
 public:
  virtual ~IAudioSink() = default;
  // Called before the main thread starts or changes sounds, so that a sink that keeps time by a clock can
  // bring the mixer up to that time first. Sinks driven by a sound card do nothing.
  virtual void Update() {}
  // Short name for the log ("sdl", "null").
  virtual const char* Name() const = 0;
};
