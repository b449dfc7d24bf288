/*
 * Serves keyboard, joysticks and mouse through SDL2. Key events arrive through an event watch as
 * SDL queues them and wait under a mutex until the device is read, while joystick state moves when
 * BeginFrame updates SDL. Initialize must come first: before it there is no keyboard and the
 * joystick list is empty. Devices give their SDL resources back in their destructors, so they
 * should be destroyed before Finalize.
 */
#include "platform/input/sdl/CSdlInputProvider.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/input/sdl/DikTable.h"

namespace {

// Keeps its own key table and transition buffer, written by the event watch and read by the
// engine, with mutex_ guarding both sides. SDL holds a raw pointer to this object from constructor
// to destructor, so it must stay at one address.
class CSdlKeyboard : public IKeyboardDevice {
 public:
  CSdlKeyboard() { SDL_AddEventWatch(&CSdlKeyboard::Watch, this); }
  ~CSdlKeyboard() override { SDL_DelEventWatch(&CSdlKeyboard::Watch, this); }

  bool Acquire() override {
    std::lock_guard<std::mutex> lock(mutex_);
    acquired_ = true;
    return true;
  }
  // Clearing the table keeps a key released in the meantime from looking held later. A key still
  // down after the next Acquire reads as up until it is pressed again, because repeats are
  // ignored.
  void Unacquire() override {
    std::lock_guard<std::mutex> lock(mutex_);
    acquired_ = false;
    std::memset(state_, 0, sizeof(state_));
    pending_.clear();
  }
  int KeyCount() const override { return kKeyCount; }

  bool GetState(uint8_t state[kKeyCount]) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!acquired_) return false;
    // The size comes from the member because the `state` parameter is really a pointer.
    std::memcpy(state, state_, sizeof(state_));
    return true;
  }

  bool GetEvents(stKeyEvent* out, int max, int* count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    *count = 0;
    if (!acquired_) return false;
    const int n = std::min<int>(max, static_cast<int>(pending_.size()));
    std::copy(pending_.begin(), pending_.begin() + n, out);
    pending_.erase(pending_.begin(), pending_.begin() + n);
    *count = n;
    return true;
  }

 private:
  // Runs on whichever thread queues the event.
  static int Watch(void* self, SDL_Event* e) {
    if (e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) static_cast<CSdlKeyboard*>(self)->OnKey(e->key);
    return 1;
  }

  void OnKey(const SDL_KeyboardEvent& key) {
    if (key.repeat) return;
    const uint8_t code = SdlScancodeToDik(key.keysym.scancode);
    if (code == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!acquired_) return;
    const uint8_t data = key.state == SDL_PRESSED ? kKeyDataPressed : 0;
    // The table is updated even when the buffer is full, so GetState stays right when transitions
    // are lost.
    state_[code] = data;
    // Counts dropped transitions too, so a loss shows as a gap: with 32 buffered and 2 dropped,
    // the next one kept has a number 3 above the last.
    ++sequence_;
    if (pending_.size() < kKeyBufferSize) {
      stKeyEvent ev;
      ev.code = code;
      ev.data = data;
      ev.timeStamp = key.timestamp;
      ev.sequence = sequence_;
      pending_.push_back(ev);
    }
  }

  std::mutex mutex_;
  bool acquired_ = false;
  uint8_t state_[kKeyCount] = {};
  std::vector<stKeyEvent> pending_;
  uint32_t sequence_ = 0;
};

// Angles run clockwise from up in steps of 4500. The centred position and combinations that are no
// direction, such as up with down, fall to the default.
uint32_t HatToHundredths(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kHatCentred;
  }
}

// Owns the open SDL handle. The GUID is kept from the first open because it is what Acquire uses
// to find the device again.
class CSdlJoystick : public IJoystickDevice {
 public:
  explicit CSdlJoystick(SDL_Joystick* joy) : joy_(joy), guid_(SDL_JoystickGetGUID(joy)) {
    char guid[64];
    SDL_JoystickGetGUIDString(guid_, guid, sizeof(guid));
    const char* name = SDL_JoystickName(joy);
    info_.instance = std::to_string(SDL_JoystickInstanceID(joy));
    info_.product = guid;
    // SDL may return null for the name, which a std::string must not be built from.
    info_.name = name ? name : "";
    info_.polled = true;  // SDL's state moves only on SDL_JoystickUpdate (the provider's BeginFrame)
    info_.forceFeedback = SDL_JoystickHasRumble(joy) == SDL_TRUE;
    axes_ = SDL_JoystickNumAxes(joy);
  }
  ~CSdlJoystick() override {
    if (joy_) SDL_JoystickClose(joy_);
  }

  const stJoystickInfo& Info() const override { return info_; }

  bool GetAxisRange(int axis, stAxisRange* out) const override {
    if (axis < 0 || axis >= std::min(axes_, kJoystickAxes)) return false;
    out->min = SDL_JOYSTICK_AXIS_MIN;
    out->max = SDL_JOYSTICK_AXIS_MAX;
    return true;
  }

  // A pad that was pulled out is looked for again among the attached ones (same GUID, not open yet).
  bool Acquire() override {
    if (joy_ && SDL_JoystickGetAttached(joy_)) return true;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      const SDL_JoystickGUID g = SDL_JoystickGetDeviceGUID(i);
      if (std::memcmp(&g, &guid_, sizeof(g)) != 0) continue;
      // Pads of the same model can share a GUID, so one that is already open is skipped; otherwise
      // two objects could end up reading the same pad.
      if (SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(i))) continue;
      if (SDL_Joystick* j = SDL_JoystickOpen(i)) {
        // The old handle is closed only once the new one is open, so a failed open leaves the
        // object as it was for the next try.
        if (joy_) SDL_JoystickClose(joy_);
        joy_ = j;
        axes_ = SDL_JoystickNumAxes(j);
        return true;
      }
    }
    return false;
  }
  void Unacquire() override {}
  // Only tells whether the pad is attached; fresh values come from the update in BeginFrame.
  bool Poll() override { return joy_ && SDL_JoystickGetAttached(joy_); }

  bool GetState(stRawJoystickState* out) override {
    if (!joy_ || !SDL_JoystickGetAttached(joy_)) return false;
    stRawJoystickState s;
    const int axes = SDL_JoystickNumAxes(joy_);
    for (int a = 0; a < kJoystickAxes && a < axes; ++a) s.axes[a] = SDL_JoystickGetAxis(joy_, a);
    // SDL numbers all axes in one row: 0 to 5 go to axes, 6 and 7 to sliders. Whatever the device
    // lacks keeps its default of 0.
    for (int a = 0; a < kJoystickSliders && kJoystickAxes + a < axes; ++a)
      s.sliders[a] = SDL_JoystickGetAxis(joy_, kJoystickAxes + a);
    const int hats = std::min(SDL_JoystickNumHats(joy_), kJoystickHats);
    for (int h = 0; h < hats; ++h) s.hats[h] = HatToHundredths(SDL_JoystickGetHat(joy_, h));
    const int buttons = std::min(SDL_JoystickNumButtons(joy_), kJoystickButtons);
    for (int b = 0; b < buttons; ++b) s.buttons[b] = SDL_JoystickGetButton(joy_, b) ? 0x80 : 0;
    *out = s;
    return true;
  }

 private:
  SDL_Joystick* joy_;
  SDL_JoystickGUID guid_;
  stJoystickInfo info_;
  int axes_ = 0;
};

}  // namespace

CSdlInputProvider::~CSdlInputProvider() { Finalize(); }

// Only the event subsystem is required. If joysticks fail to start, the call still succeeds and
// the provider runs without pads.
bool CSdlInputProvider::Initialize() {
  if (events_) return true;
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
  events_ = true;
  // Set before the joystick subsystem starts, so that pads are also read while the window has no
  // focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  joysticks_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  return true;
}

// SDL counts subsystem starts, so each quit balances one start made here. Clearing the flags makes
// a second call, such as the destructor's, do nothing.
void CSdlInputProvider::Finalize() {
  if (joysticks_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  if (events_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
  joysticks_ = events_ = false;
}

void CSdlInputProvider::BeginFrame() {
  if (joysticks_) SDL_JoystickUpdate();
}

std::unique_ptr<IKeyboardDevice> CSdlInputProvider::CreateKeyboard() {
  if (!events_) return nullptr;
  return std::make_unique<CSdlKeyboard>();
}

std::vector<std::unique_ptr<IJoystickDevice>> CSdlInputProvider::EnumerateJoysticks(int max) {
  std::vector<std::unique_ptr<IJoystickDevice>> found;
  if (!joysticks_) return found;
  SDL_JoystickUpdate();
  // A device that fails to open is skipped and does not use up a place in `max`.
  for (int i = 0; i < SDL_NumJoysticks() && static_cast<int>(found.size()) < max; ++i) {
    if (SDL_Joystick* j = SDL_JoystickOpen(i)) found.push_back(std::make_unique<CSdlJoystick>(j));
  }
  return found;
}

bool CSdlInputProvider::GetMouse(stMouseState* out) {
  int x = 0, y = 0;
  const Uint32 b = SDL_GetMouseState(&x, &y);
  // SDL orders the bits left, middle, right, but stMouseState wants left, right, middle, so each
  // is mapped singly: the right button alone is 4 in SDL and 2 here.
  out->buttons = static_cast<uint8_t>(((b & SDL_BUTTON_LMASK) ? 1 : 0) | ((b & SDL_BUTTON_RMASK) ? 2 : 0) |
                                      ((b & SDL_BUTTON_MMASK) ? 4 : 0));
  out->x = x;
  out->y = y;
  return true;
}
