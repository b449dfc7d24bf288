/*
 * One static record holds the CD device and the range being played. A play must follow
 * AttachDevice, and is refused while another runs. A failed start closes the device.
 */
#include "engine/core/VeskCDDA.h"

namespace VeskCDDA {
namespace {

struct stState {
  std::unique_ptr<ICdDevice> device;  // open while set
  uint32_t deviceId = 0;
  bool playing = false;
  bool loop = false;
  int from = 0;
  int to = 0;
};

stState& S() {
  static stState state;
  return state;
}

}  // namespace

bool Stop() {
  stState& s = S();
  if (s.device && s.playing) s.device->Stop();
  s.playing = false;
  return true;
}

void Close() {
  if (!S().device) return;
  Stop();
  S().device.reset();
}

bool Play(int from, int to, bool loop) {
  stState& s = S();
  if (!s.device || s.playing) return false;
  if (!s.device->Play(from, to)) {
    Close();
    return false;
  }
  s.loop = loop;
  s.from = from;
  s.to = to;
  s.playing = true;
  return true;
}

bool OnNotify(uint32_t flags, uint32_t deviceId) {
  stState& s = S();
  if (!s.device || deviceId != s.deviceId) return false;
  if (flags == kNotifySuccessful && s.playing && s.loop) {
    // Play refuses while playing is set, so the flag must drop first. If the restart fails, Play
    // closes the device, and this still returns true.
    s.playing = false;
    Play(s.from, s.to, true);
  }
  return true;
}

void Finalize() { Close(); }

bool IsOpen() { return S().device != nullptr; }

bool IsPlaying() { return S().playing; }

void AttachDevice(std::unique_ptr<ICdDevice> device, uint32_t deviceId) {
  // An earlier device is stopped before it is destroyed.
  Close();
  S().device = std::move(device);
  S().deviceId = deviceId;
}

void Reset() { S() = stState(); }

}  // namespace VeskCDDA
