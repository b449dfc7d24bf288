/*
 * Plays a CInputScript as a keyboard and a set of pads. The provider and its devices share one
 * stShared: BeginFrame puts the new frame's held input there and queues the key transitions, and
 * the devices read them from it. Each device holds a shared_ptr, so it can outlive the provider.
 * There is no lock, so BeginFrame and device reads must not run at the same time.
 */
#include "platform/input/scripted/CScriptedInputProvider.h"

#include <algorithm>

namespace {

using stShared = CScriptedInputProvider::stShared;

// Keeps no state of its own, so two keyboards made by one provider see the same held keys but
// split one event queue: a transition read by one is gone for the other.
class CScriptedKeyboard : public IKeyboardDevice {
 public:
  explicit CScriptedKeyboard(std::shared_ptr<stShared> shared) : shared_(std::move(shared)) {}
  bool Acquire() override { return !shared_->failKeyboard; }
  void Unacquire() override {}
  int KeyCount() const override { return kKeyCount; }
  bool GetState(uint8_t state[kKeyCount]) override {
    if (shared_->failKeyboard) return false;
    for (int k = 0; k < kKeyCount; ++k) state[k] = shared_->held.keys[k] ? kKeyDataPressed : 0;
    return true;
  }
  // Removes what it hands out and keeps the rest: with 5 queued and a max of 3, the next call gets
  // the remaining 2.
  bool GetEvents(stKeyEvent* out, int max, int* count) override {
    *count = 0;
    if (shared_->failKeyboard) return false;
    const int n = std::min<int>(max, static_cast<int>(shared_->events.size()));
    std::copy(shared_->events.begin(), shared_->events.begin() + n, out);
    shared_->events.erase(shared_->events.begin(), shared_->events.begin() + n);
    *count = n;
    return true;
  }

 private:
  std::shared_ptr<stShared> shared_;
};

// Uses pad_ as an index without a check; EnumerateJoysticks keeps it below kMaxJoysticks.
class CScriptedJoystick : public IJoystickDevice {
 public:
  CScriptedJoystick(std::shared_ptr<stShared> shared, int pad) : shared_(std::move(shared)), pad_(pad) {
    info_.instance = std::to_string(pad);
    info_.product = "scripted";
    info_.name = "Scripted pad " + std::to_string(pad);
  }
  const stJoystickInfo& Info() const override { return info_; }
  bool GetAxisRange(int axis, stAxisRange* out) const override {
    if (axis < 0 || axis >= kJoystickAxes) return false;
    out->min = -32768;
    out->max = 32767;
    return true;
  }
  bool Acquire() override { return !shared_->failPad[pad_]; }
  void Unacquire() override {}
  bool Poll() override { return !shared_->failPad[pad_]; }
  bool GetState(stRawJoystickState* out) override {
    if (shared_->failPad[pad_]) return false;
    const stScriptedPad& p = shared_->held.pads[pad_];
    stRawJoystickState s;
    s.axes[0] = p.x;
    s.axes[1] = p.y;
    // The sign is tested before the cast, since -1 times 100 as unsigned would not have the low 16
    // bits of a centred hat. 90 degrees becomes 9000.
    s.hats[0] = p.hat < 0 ? kHatCentred : static_cast<uint32_t>(p.hat) * 100;
    for (int b = 0; b < kJoystickButtons; ++b) s.buttons[b] = p.buttons[b] ? 0x80 : 0;
    *out = s;
    return true;
  }

 private:
  std::shared_ptr<stShared> shared_;
  int pad_;
  stJoystickInfo info_;
};

}  // namespace

CScriptedInputProvider::CScriptedInputProvider(CInputScript script) : shared_(std::make_shared<stShared>()) {
  shared_->script = std::move(script);
}

void CScriptedInputProvider::SetReadFailure(int pad, bool fail) {
  if (pad < 0)
    shared_->failKeyboard = fail;
  else if (pad < kMaxJoysticks)
    shared_->failPad[pad] = fail;
}

// Key transitions come from comparing with the last frame played, not with frame - 1, so a jump by
// SetNextFrame still releases keys that are no longer held.
void CScriptedInputProvider::BeginFrame() {
  current_ = next_++;
  const stHeldInput& now = shared_->script.At(current_);
  // Must be a copy: held is overwritten next, and a reference would then show no change.
  const stHeldInput before = shared_->held;
  shared_->held = now;
  const std::string& typed = shared_->script.TextAt(current_);
  if (!typed.empty() && textSink_) textSink_(typed);
  // Presses first, so that a reader that stops at the first release still sees them.
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < kKeyCount; ++k) {
      const bool press = pass == 0;
      if (now.keys[k] == before.keys[k] || now.keys[k] != press) continue;
      // Called before the buffer check, so the sink also gets transitions that a full buffer
      // drops.
      if (keySink_) keySink_(static_cast<uint8_t>(k), press);
      if (shared_->events.size() >= kKeyBufferSize) continue;
      stKeyEvent ev;
      ev.code = static_cast<uint8_t>(k);
      ev.data = press ? kKeyDataPressed : 0;
      // Counts 60 frames a second, so frame 90 is stamped 1500. The product is taken in 64 bits
      // because it would overflow 32 bits from frame 4294968 on.
      ev.timeStamp = static_cast<uint32_t>(static_cast<uint64_t>(current_) * 1000 / 60);
      ev.sequence = ++shared_->sequence;
      shared_->events.push_back(ev);
    }
  }
}

std::unique_ptr<IKeyboardDevice> CScriptedInputProvider::CreateKeyboard() {
  return std::make_unique<CScriptedKeyboard>(shared_);
}

std::vector<std::unique_ptr<IJoystickDevice>> CScriptedInputProvider::EnumerateJoysticks(int max) {
  std::vector<std::unique_ptr<IJoystickDevice>> pads;
  const int n = std::min({shared_->script.PadCount(), max, kMaxJoysticks});
  for (int p = 0; p < n; ++p) pads.push_back(std::make_unique<CScriptedJoystick>(shared_, p));
  return pads;
}

// Scripts have no mouse items, so this reports position 0, 0 with no buttons.
bool CScriptedInputProvider::GetMouse(stMouseState* out) {
  *out = stMouseState();
  return true;
}
