/*
 * Pairs a new mixer with the sink that plays it, falling back to a silent sink that follows the
 * monotonic clock when the SDL sink cannot be opened.
 */
#include "platform/audio/CAudioDevice.h"

#include <cstdint>

#include "platform/audio/CSdlAudioSink.h"
#include "platform/os/CMonotonicClock.h"

namespace {
uint64_t MonotonicNanoseconds() {
  static CMonotonicClock clock;  // frequency 1e9: its counter is in nanoseconds
  return clock.Counter();
}
}  // namespace

std::unique_ptr<CAudioDevice> CAudioDevice::Open(eAudioOutput output, std::string* note) {
  std::unique_ptr<CAudioDevice> device(new CAudioDevice());
  device->mixer_ = std::make_shared<CMixer>();
  if (output == eAudioOutput::Sdl) {
    std::string error;
    device->sink_ = CSdlAudioSink::Open(device->mixer_, &error);
    if (device->sink_) return device;
    if (note) *note = "no sound card (" + error + "); sounds play silently";
    auto sink = std::make_unique<CNullAudioSink>(device->mixer_, &MonotonicNanoseconds);
    // nullSink_ does not own the sink; the pointer is taken before the move empties the local.
    device->nullSink_ = sink.get();
    device->sink_ = std::move(sink);
    return device;
  }
  auto sink = std::make_unique<CNullAudioSink>(device->mixer_);
  device->nullSink_ = sink.get();
  device->sink_ = std::move(sink);
  return device;
}

// The sink goes before the device drops its own hold on the mixer.
CAudioDevice::~CAudioDevice() { sink_.reset(); }
