/*
 * Polls a keyboard, joysticks and the mouse through an input provider and turns raw device
 * readings into per-frame state. Initialize must succeed first, because it starts the provider and
 * packs the joysticks it finds into the first slots. Each Update then replaces the last frame's
 * axes, keys, key events and mouse edges, which the getters read until the next Update.
 * UpdateJoystickState stands outside Update and derives logical buttons from joystick and key
 * state already polled. Finalize lets go of the devices before it shuts down the provider that
 * made them.
 */
#include "engine/input/CInputSystem.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/VeskDefaults.h"
#include "engine/core/VeskLog.h"

CInputSystem::CInputSystem() = default;

CInputSystem::~CInputSystem() { Finalize(); }

// Finalize shuts down whichever provider is set here, so swapping it while running would end the
// new one instead of the one Initialize started.
void CInputSystem::SetProvider(std::shared_ptr<IInputProvider> provider) { provider_ = std::move(provider); }

int32_t CInputSystem::ScaleAxis(int32_t raw, int32_t centre, int32_t halfRange) {
  if (halfRange <= 0) return 0;
  // In 64 bits neither the difference (at most 2^32) nor its product with 65,535 can overflow, and the
  // division truncates exactly (single precision would round some quotients up to the next integer).
  const int64_t d = static_cast<int64_t>(raw) - centre;
  // With centre 0 and half range 1,000, raw 500 gives 32,767 (32,767.5 truncated), and raw 2,000
  // is limited to 65,535.
  const int64_t v = std::clamp<int64_t>(d * kAxisScale / halfRange, -kAxisScale, kAxisScale);
  const int32_t scaled = static_cast<int32_t>(v);
  // Both bounds are exclusive: with half range 1,000, raw 50 gives 3,276 and is kept, while raw 49
  // gives 3,211 and reads 0.
  return (scaled > -kDeadZone && scaled < kDeadZone) ? 0 : scaled;
}

void CInputSystem::ClearJoystick(stJoystickData& data) {
  std::memset(data.axes, 0, sizeof(data.axes));
  std::memset(data.buttons, 0, sizeof(data.buttons));
  // Centred is -1, since 0 is a real direction. Sliders keep their last reading.
  for (int32_t& h : data.hats) h = -1;
}

void CInputSystem::SetUpJoystick(int index, std::unique_ptr<IJoystickDevice> device) {
  stJoystick& j = joysticks_[index];
  const stJoystickInfo& info = device->Info();
  VeskLog::Write("　　ジョイスティック [ %d ] : %s (%s / %s)", index, info.name.c_str(), info.instance.c_str(),
                 info.product.c_str());
  VeskLog::WriteLineEnd();
  j.polled = info.polled;
  j.forceFeedback = info.forceFeedback;
  for (int a = 0; a < kJoystickAxes; ++a) {
    // Fallback for an axis that reports no range: the raw value then passes through ScaleAxis
    // unchanged, apart from the limit and the dead zone.
    j.centre[a] = 0;
    j.halfRange[a] = kAxisScale;
    stAxisRange range;
    if (!device->GetAxisRange(a, &range)) continue;
    // Summed in 64 bits because min + max can overflow 32. A range of 0..65,535 gives centre
    // 32,767 and half range 32,768, so raw 65,535 scales to 65,535 and raw 0 to -65,533.
    const int64_t centre = (static_cast<int64_t>(range.min) + range.max) / 2;
    const int64_t half = static_cast<int64_t>(range.max) - centre;
    j.centre[a] = static_cast<int32_t>(centre);
    // A reversed range gives a negative half, stored as 0, and ScaleAxis then reads that axis as
    // 0.
    j.halfRange[a] = static_cast<int32_t>(std::clamp<int64_t>(half, 0, INT32_MAX));
  }
  device->Acquire();
  j.device = std::move(device);
}

bool CInputSystem::Initialize() {
  if (initialised_) return true;
  VeskLog::WriteTitle("VeskInput::Initialize");
  joysticks_.reset(new (std::nothrow) stJoystick[kMaxJoysticks]());
  if (!joysticks_) {
    VeskLog::WriteError("　エラー : ジョイスティック用メモリ確保に失敗");
    return false;
  }
  for (int i = 0; i < kMaxJoysticks; ++i) std::memset(&joysticks_[i].data, 0, sizeof(stJoystickData));
  // Finalize keeps the provider, so a second Initialize starts the same one again.
  if (!provider_) provider_ = VeskDefaults::MakeInputProvider();
  if (!provider_->Initialize()) {
    VeskLog::WriteError("　エラー : DirectInputオブジェクトの生成に失敗");
    VeskLog::WriteError("　　[ DirectX8.1以降をインストールしてください ]");
    joysticks_.reset();
    return false;
  }

  keyboard_ = provider_->CreateKeyboard();
  // A missing keyboard is not fatal: keyboard_ stays null, keys read as up and the key buffer
  // stays empty.
  if (!keyboard_) {
    VeskLog::WriteError("　　エラー : キーボードデバイスの生成に失敗");
  } else {
    VeskLog::Write("　　キーボード : %d keys", keyboard_->KeyCount());
    VeskLog::WriteLineEnd();
    keyboard_->Acquire();
  }

  // The clamp keeps every index below found_ inside the joysticks_ array, whatever the provider
  // reports.
  slots_ = std::clamp(provider_->JoystickSlotCount(), 0, kMaxJoysticks);
  std::vector<std::unique_ptr<IJoystickDevice>> pads = provider_->EnumerateJoysticks(slots_);
  found_ = 0;
  for (auto& pad : pads) {
    // Null entries are skipped without using up a slot, so devices fill 0..found_-1 with no gaps.
    if (!pad || found_ >= slots_) continue;
    SetUpJoystick(found_++, std::move(pad));
  }
  initialised_ = true;
  VeskLog::WriteSuccess("Success!");
  return true;
}

void CInputSystem::Finalize() {
  // Makes repeated calls harmless, including the destructor's, and protects the loop below from a
  // null joysticks_.
  if (!initialised_) return;
  for (int i = 0; i < kMaxJoysticks; ++i) {
    if (!joysticks_[i].device) continue;
    joysticks_[i].device->Unacquire();
    joysticks_[i].device.reset();
    VeskLog::Write("ジョイスティック用デバイスの解放 [ %d ]", i);
    VeskLog::WriteLineEnd();
  }
  if (keyboard_) {
    keyboard_->Unacquire();
    keyboard_.reset();
  }
  provider_->Finalize();
  joysticks_.reset();
  slots_ = found_ = 0;
  std::memset(keys_, 0, sizeof(keys_));
  keyBufferCount_ = keyBufferPos_ = 0;
  initialised_ = false;
}

void CInputSystem::Update() {
  if (!initialised_) return;
  provider_->BeginFrame();
  UpdateJoystick();
  UpdateKeyboard();
  UpdateKeyBuffer();
  UpdateMouse();
}

void CInputSystem::UpdateJoystick() {
  if (!initialised_) return;
  for (int i = 0; i < found_; ++i) {
    stJoystick& j = joysticks_[i];
    stRawJoystickState raw;
    bool ok = false;
    if (j.device) {
      if (j.polled) j.device->Poll();
      ok = j.device->GetState(&raw);
    }
    // The device is acquired again so that a later frame can read it; this frame is not retried.
    if (!ok) {
      // Only this joystick reads neutral for the frame; the others keep what they read.
      if (j.device) j.device->Acquire();
      ClearJoystick(j.data);
      continue;
    }
    for (int a = 0; a < kJoystickAxes; ++a) j.data.axes[a] = ScaleAxis(raw.axes[a], j.centre[a], j.halfRange[a]);
    for (int s = 0; s < kJoystickSliders; ++s) j.data.sliders[s] = raw.sliders[s];
    for (int h = 0; h < kJoystickHats; ++h)
      j.data.hats[h] = (raw.hats[h] & 0xFFFFu) == 0xFFFFu ? -1 : static_cast<int32_t>(raw.hats[h] / 100);
    // A pressed button has bit 7 set. The last button is left out here and copied raw below.
    for (int b = 0; b < kJoystickButtons - 1; ++b) j.data.buttons[b] = (raw.buttons[b] & 0x80) ? 1 : 0;
    j.data.buttons[kJoystickButtons - 1] = raw.buttons[kJoystickButtons - 1];
  }
}

void CInputSystem::UpdateKeyboard() {
  uint8_t state[kKeyCount];
  if (keyboard_ && keyboard_->GetState(state)) {
    for (int k = 0; k < kKeyCount; ++k) keys_[k] = (state[k] & 0x80) ? 1 : 0;
    return;
  }
  if (keyboard_) keyboard_->Acquire();
  // Clearing on a failed read keeps a key that was down from staying down while the device is
  // lost.
  std::memset(keys_, 0, sizeof(keys_));
}

void CInputSystem::UpdateKeyBuffer() {
  // Events not read since the last call are dropped here, so GetKeyBuffer must be drained every
  // frame.
  keyBufferCount_ = 0;
  keyBufferPos_ = 0;
  if (!keyboard_) return;
  int n = 0;
  if (!keyboard_->GetEvents(keyBuffer_, kKeyBufferSize, &n)) {
    keyboard_->Acquire();
    return;
  }
  keyBufferCount_ = std::clamp(n, 0, kKeyBufferSize);
}

void CInputSystem::UpdateMouse() {
  stMouseState m;
  // Unlike the joystick update, this can be called before Initialize, hence the test for a null
  // provider.
  if (!provider_ || !provider_->GetMouse(&m)) m = stMouseState();
  for (int b = 0; b < 3; ++b) {
    const uint8_t now = (m.buttons >> b) & 1;
    const uint8_t before = mouseHeld_[b];
    // Combines this poll with the previous one: a button that goes down, stays down, goes up and
    // stays up reads 2, 3, 1, 0.
    mouse_.buttons[b] = static_cast<uint8_t>(now ? (before ? 3 : 2) : (before ? 1 : 0));
    mouseHeld_[b] = now;
    // A double click set between two updates shows for exactly one frame.
    mouse_.doubleClick[b] = doubleClickSet_[b];
    doubleClickSet_[b] = 0;
  }
  mouse_.wheel = wheelAdded_;
  // The first update has no earlier position, so it reports no movement rather than a jump from 0,
  // 0.
  mouse_.moveX = mouseKnown_ ? m.x - mouse_.x : 0;
  mouse_.moveY = mouseKnown_ ? m.y - mouse_.y : 0;
  mouse_.x = m.x;
  mouse_.y = m.y;
  mouseKnown_ = true;
}

// Must follow UpdateJoystick and UpdateKeyboard, whose results it reads. Bits 0 to 3 are Y
// negative, Y positive, X negative and X positive; assigned entry e sets bit 4 + e.
void CInputSystem::UpdateJoystickState() {
  const int n = std::min(stateParams_.count, found_);
  for (int i = 0; i < n; ++i) {
    stJoystick& j = joysticks_[i];
    stJoystickButtonState& s = j.state;
    const stJoystickData& d = j.data;
    uint64_t bits = 0;
    if (d.axes[JOYSTICK_AXIS_Y] < -32768) bits |= 1;
    if (d.axes[JOYSTICK_AXIS_Y] > 32768) bits |= 2;
    if (d.axes[JOYSTICK_AXIS_X] < -32768) bits |= 4;
    if (d.axes[JOYSTICK_AXIS_X] > 32768) bits |= 8;
    // Only exact multiples of 45 degrees count: 90 picks entry 2, X positive, while 50 sets
    // nothing.
    if (s.useHat && d.hats[0] >= 0 && d.hats[0] % 45 == 0) {
      static const uint64_t kHatBits[8] = {1, 1 | 8, 8, 2 | 8, 2, 2 | 4, 4, 1 | 4};
      bits |= kHatBits[(d.hats[0] / 45) % 8];
    }
    for (int e = 0; e < 52; ++e) {
      const uint64_t mask = 0x10ull << e;
      const int b = s.buttonAssign[e];
      if (b >= 0 && b < kJoystickButtons - 1 && d.buttons[b]) bits |= mask;
      if (i == 0 && stateParams_.keyboardToPad0 && s.keyAssign[e] && keys_[s.keyAssign[e]]) bits |= mask;
    }
    // Masked before the edges are taken, so disabling a bit that was on makes it show once as
    // released.
    bits &= ~s.disableMask;
    s.previous = s.current;
    s.current = bits;
    // If previous is 0011 and current is 0110 in binary, pressed is 0100, released 0001 and held
    // 0010.
    s.pressed = s.current & ~s.previous;
    s.released = ~s.current & s.previous;
    s.held = s.current & s.previous;
    s.repeat = s.pressed;
    for (int e = 0; e < 52; ++e) {
      const uint64_t mask = 1ull << e;
      s.counters[e] = (s.held & mask) ? s.counters[e] + 1 : 0;
      // The counter is 0 on the press frame. With delay 20 and interval 5, repeats come when it
      // reaches 25, 30 and so on. Testing the interval first avoids a modulo by zero.
      const int past = static_cast<int>(s.counters[e]) - stateParams_.repeatDelay;
      if (past > 0 && stateParams_.repeatInterval > 0 && past % stateParams_.repeatInterval == 0) s.repeat |= mask;
    }
  }
}

const stJoystickButtonState* CInputSystem::GetJoystickButtonState(int index) const {
  // Limited to the joysticks UpdateJoystickState processes; the Edit variant reaches all found
  // ones, so assignments can be made before count is set. Both pointers die with Finalize.
  if (!initialised_ || index < 0 || index >= std::min(stateParams_.count, found_)) return nullptr;
  return &joysticks_[index].state;
}

stJoystickButtonState* CInputSystem::EditJoystickButtonState(int index) {
  if (!initialised_ || index < 0 || index >= found_) return nullptr;
  return &joysticks_[index].state;
}

bool CInputSystem::IsKeyDown(int code) const { return code >= 0 && code < kKeyCount && keys_[code] == 1; }

bool CInputSystem::GetKeyBuffer(uint8_t* code) {
  if (keyBufferPos_ >= keyBufferCount_) return false;
  // A release is consumed too: press 30, release 30, press 31 gives true with 30, false with 0,
  // then true with 31.
  const stKeyEvent& ev = keyBuffer_[keyBufferPos_++];
  if (ev.data & kKeyDataPressed) {
    *code = ev.code;
    return ev.code != 0;
  }
  *code = 0;
  return false;
}

bool CInputSystem::GetJoystickData(int index, stJoystickData* out) const {
  if (!initialised_ || index < 0 || index >= kMaxJoysticks) return false;
  *out = joysticks_[index].data;
  // An empty slot still has its data copied out; only a refused index leaves the output untouched.
  return joysticks_[index].device != nullptr;
}

const char* CInputSystem::GetJoystickName(int index) const {
  if (!initialised_ || index < 0 || index >= kMaxJoysticks || !joysticks_[index].device) return "";
  return joysticks_[index].device->Info().name.c_str();
}
