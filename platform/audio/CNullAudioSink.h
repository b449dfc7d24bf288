#pragma once
// The output that renders into memory: tests and the headless harness drive it frame by frame; without a
// sound card it follows a clock so that sounds still end and can play again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/CMixer.h"
#include "platform/audio/IAudioSink.h"

class CNullAudioSink : public IAudioSink {
 public:
  using Clock = std::function<uint64_t()>;  // monotonic nanoseconds

  // Without a clock the mixer advances only through Render.
  explicit CNullAudioSink(std::shared_ptr<CMixer> mixer, Clock clock = nullptr);

  // Advances the mixer by `frames` frames; while capturing, the output is appended to Captured().
  void Render(size_t frames);
  // Capture keeps at most `maxFrames` frames (the oldest); the rest is rendered and dropped.
  void SetCapture(bool on, size_t maxFrames = 10 * kMixerRate);
  const std::vector<int16_t>& Captured() const { return captured_; }  // interleaved stereo
  void ClearCaptured() { captured_.clear(); }
  uint64_t FramesRendered() const { return rendered_; }
  bool HasClock() const { return static_cast<bool>(clock_); }

  // With a clock: renders the frames due since the last call (skipped rather than mixed when not capturing).
  void Update() override;
  const char* Name() const override { return "null"; }

 private:
  std::shared_ptr<CMixer> mixer_;
  Clock clock_;
  uint64_t start_ = 0;
  uint64_t rendered_ = 0;
  bool capture_ = false;
  size_t maxCapture_ = 0;
  std::vector<int16_t> captured_;
  std::vector<int16_t> scratch_;
};
