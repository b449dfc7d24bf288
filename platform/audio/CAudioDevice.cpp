#include "platform/audio/CAudioDevice.h"

#include <time.h>

#include "platform/audio/CSdlAudioSink.h"

uint64_t MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

std::unique_ptr<CAudioDevice> CAudioDevice::Open(eAudioOutput output, std::string* note) {
  std::unique_ptr<CAudioDevice> device(new CAudioDevice());
  device->mixer_ = std::make_shared<CMixer>();
  if (output == eAudioOutput::Sdl) {
    std::string error;
    device->sink_ = CSdlAudioSink::Open(device->mixer_, &error);
    if (device->sink_) return device;
    if (note) *note = "no sound card (" + error + "); sounds play silently";
    auto sink = std::make_unique<CNullAudioSink>(device->mixer_, &MonotonicNanoseconds);
    device->nullSink_ = sink.get();
    device->sink_ = std::move(sink);
    return device;
  }
  auto sink = std::make_unique<CNullAudioSink>(device->mixer_);
  device->nullSink_ = sink.get();
  device->sink_ = std::move(sink);
  return device;
}

CAudioDevice::~CAudioDevice() { sink_.reset(); }
