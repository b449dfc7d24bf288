/*
 * Advances the mixer by frame counts, given by the caller or worked out from a clock, with
 * rendered_ as the shared tally.
 */
#include "platform/audio/CNullAudioSink.h"

#include <algorithm>

CNullAudioSink::CNullAudioSink(std::shared_ptr<CMixer> mixer, Clock clock)
    : mixer_(std::move(mixer)), clock_(std::move(clock)) {
  if (clock_) start_ = clock_();
}

void CNullAudioSink::SetCapture(bool on, size_t maxFrames) {
  capture_ = on;
  maxCapture_ = maxFrames;
}

void CNullAudioSink::Render(size_t frames) {
  rendered_ += frames;
  // The inner min keeps room at zero when the limit is lower than what is already captured.
  const size_t room = capture_ ? maxCapture_ - std::min(maxCapture_, captured_.size() / 2) : 0;
  const size_t keep = std::min(frames, room);
  if (keep > 0) {
    const size_t at = captured_.size();
    captured_.resize(at + keep * 2);
    mixer_->Render(captured_.data() + at, keep);
  }
  if (frames > keep) mixer_->Skip(frames - keep);
}

void CNullAudioSink::Update() {
  if (!clock_) return;
  const uint64_t elapsed = clock_() - start_;
  // Whole seconds and the remainder are scaled apart to avoid overflow: 1.5 s gives 44,100 +
  // 22,050 frames.
  const uint64_t due = elapsed / 1000000000u * kMixerRate + elapsed % 1000000000u * kMixerRate / 1000000000u;
  if (due > rendered_) Render(static_cast<size_t>(due - rendered_));
}
