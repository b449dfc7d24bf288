/*
 * Maps SDL input and window events onto Win32-style messages, appended to the caller's queue.
 * Translate picks the path by event type: keys get their code from VirtualKey and their flags from
 * kScanKeys, while mouse events get their word parameter from MouseKeyFlags. Committed text goes
 * both to the queue and to the text list, compositions only to the text list. The translator keeps
 * no state between calls, but mouse messages read the modifiers from SDL at translation time.
 */
#include "platform/video/sdl/CSdlEventTranslator.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_mouse.h>

#include <string>

#include "platform/os/TextEncoding.h"

namespace {

struct stScanKey {
  SDL_Scancode scancode;
  uint32_t vk;
  // Becomes KF_EXTENDED in TranslateKey and tells apart keys that share a code: both Enter keys
  // give VK_RETURN, but only the keypad's is extended. The two Shift keys have equal rows, so
  // their messages do not differ.
  bool extended;
};

// Keys by position. Letters and digits are handled before this table.
constexpr stScanKey kScanKeys[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, false},
    {SDL_SCANCODE_TAB, VK_TAB, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, true},
    {SDL_SCANCODE_HOME, VK_HOME, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, true},
    {SDL_SCANCODE_END, VK_END, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, true},
    {SDL_SCANCODE_UP, VK_UP, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, false},
    {SDL_SCANCODE_KP_COMMA, VK_SEPARATOR, false},
    {SDL_SCANCODE_APPLICATION, VK_APPS, true},
    {SDL_SCANCODE_HELP, VK_HELP, false},
    {SDL_SCANCODE_SELECT, VK_SELECT, false},
    {SDL_SCANCODE_EXECUTE, VK_EXECUTE, false},
    {SDL_SCANCODE_SLEEP, VK_SLEEP, false},
    {SDL_SCANCODE_CLEAR, VK_CLEAR, false},
    {SDL_SCANCODE_INTERNATIONAL1, VK_OEM_102, false},  // ろ
    {SDL_SCANCODE_INTERNATIONAL3, VK_OEM_5, false},    // yen
    {SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT, false},
    {SDL_SCANCODE_INTERNATIONAL5, VK_NONCONVERT, false},
    {SDL_SCANCODE_LANG1, VK_KANA, false},
    {SDL_SCANCODE_LANG2, VK_KANJI, false},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, false},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, true},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, false},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, false},
    {SDL_SCANCODE_LALT, VK_MENU, false},
    {SDL_SCANCODE_RALT, VK_MENU, true},
    {SDL_SCANCODE_LGUI, VK_LWIN, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, true},
};

// Null for a key without a row, which includes letters, digits and function keys; both callers
// test for it.
const stScanKey* FindScanKey(SDL_Scancode sc) {
  for (const auto& k : kScanKeys) {
    if (k.scancode == sc) return &k;
  }
  return nullptr;
}

// The character the system adds after a key-down of these keys.
int ControlChar(uint32_t vk) {
  switch (vk) {
    case VK_RETURN: return 13;
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_ESCAPE: return 27;
    // Zero means no character, and TranslateKey then queues no WM_CHAR.
    default: return 0;
  }
}

// SDL reports the closing of the last window as a window event and then as SDL_QUIT; this check
// keeps one close from becoming two messages. A WM_CLOSE already taken out of the queue no longer
// counts.
bool HasPendingClose(const std::deque<stWindowMessage>& queue) {
  for (const auto& m : queue) {
    if (m.msg == WM_CLOSE) return true;
  }
  return false;
}

}  // namespace

uint32_t CSdlEventTranslator::VirtualKey(SDL_Keycode key, SDL_Scancode sc) {
  // SDL's letter keycodes are lowercase ASCII and virtual-key codes are uppercase. On an AZERTY
  // keyboard the key at the US Q position reports SDLK_a and gives 'A'.
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint32_t>('A' + (key - SDLK_a));
  // A keypad key that reports a plain digit must not end here, or it would lose its VK_NUMPAD
  // code.
  if (key >= SDLK_0 && key <= SDLK_9 && !(sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0)) {
    return static_cast<uint32_t>(key);
  }
  // Reached when the layout gives neither a Latin letter nor a digit: on a Cyrillic layout the key
  // at the US C position still gives 'C'.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<uint32_t>('A' + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<uint32_t>('1' + (sc - SDL_SCANCODE_1));
  // SDL places the scancode of 0 after that of 9, so it does not fit the range above. The keypad
  // has the same order.
  if (sc == SDL_SCANCODE_0) return '0';
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
  if (sc == SDL_SCANCODE_KP_0) return VK_NUMPAD0;
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
  // SDL's codes for F13 to F24 do not follow F12 directly, hence a second range: F13 gives VK_F1 +
  // 12.
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return VK_F1 + 12 + (sc - SDL_SCANCODE_F13);
  const stScanKey* k = FindScanKey(sc);
  return k != nullptr ? k->vk : 0;
}

uintptr_t CSdlEventTranslator::MouseKeyFlags(uint32_t buttons, uint16_t mod) {
  uintptr_t f = 0;
  // The masks cannot be copied as they are: SDL's middle bit comes before its right one, while
  // MK_RBUTTON is lower than MK_MBUTTON.
  if (buttons & SDL_BUTTON_LMASK) f |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) f |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) f |= MK_MBUTTON;
  if (mod & KMOD_SHIFT) f |= MK_SHIFT;
  if (mod & KMOD_CTRL) f |= MK_CONTROL;
  return f;
}

void CSdlEventTranslator::Translate(const SDL_Event& e, std::deque<stWindowMessage>& queue,
                                    std::vector<stTextEvent>& text) const {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(e.key, queue);
      break;
    case SDL_TEXTINPUT: {
      stTextEvent t;
      t.kind = stTextEvent::eKind::Input;
      t.utf8 = e.text.text;
      // One message per byte, so a two-byte character arrives as lead byte, then trail byte: あ
      // gives 0x82 and 0xA0. The unsigned type keeps such bytes from turning negative.
      for (unsigned char c : TextEncoding::Utf8ToSjis(t.utf8)) queue.push_back({WM_CHAR, c, 1});
      text.push_back(std::move(t));
      break;
    }
    case SDL_TEXTEDITING: {
      stTextEvent t;
      t.kind = stTextEvent::eKind::Editing;
      t.utf8 = e.edit.text;
      t.cursor = e.edit.start;
      t.selection = e.edit.length;
      text.push_back(std::move(t));
      break;
    }
    case SDL_MOUSEMOTION:
      AppendWindowMessage(queue, {WM_MOUSEMOVE, MouseKeyFlags(e.motion.state, SDL_GetModState()),
                                  MakeLParam(e.motion.x, e.motion.y)});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      TranslateButton(e.button, queue);
      break;
    case SDL_MOUSEWHEEL: {
      int notches = e.wheel.y;
      // With flipped scrolling SDL reports the opposite sign; negating restores the usual
      // direction.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      // A purely horizontal scroll has y equal to 0 and produces no message.
      if (notches == 0) break;
      const int delta = notches * WHEEL_DELTA;
      const uintptr_t flags = MouseKeyFlags(SDL_GetMouseState(nullptr, nullptr), SDL_GetModState());
      // The signed delta belongs in the high word. With a WHEEL_DELTA of 120, one notch down is
      // -120, or 0xFF88 as uint16_t, which gives 0xFF880000 before the flags; without that cast
      // the sign would spill into the bits above.
      queue.push_back({WM_MOUSEWHEEL, (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) | flags,
                       MakeLParam(e.wheel.mouseX, e.wheel.mouseY)});
      break;
    }
    case SDL_WINDOWEVENT:
      TranslateWindow(e.window, queue);
      break;
    case SDL_QUIT:
      // Arrives with the close of the last window, or on an interrupt signal.
      if (!HasPendingClose(queue)) queue.push_back({WM_CLOSE, 0, 0});
      break;
    default:
      break;
  }
}

void CSdlEventTranslator::TranslateKey(const SDL_KeyboardEvent& k, std::deque<stWindowMessage>& queue) const {
  const uint32_t vk = VirtualKey(k.keysym.sym, k.keysym.scancode);
  if (vk == 0) return;
  const bool down = k.type == SDL_KEYDOWN;
  const bool alt = (k.keysym.mod & KMOD_ALT) != 0;
  const bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
  // Ctrl together with Alt makes an ordinary key message, except for Alt itself and F10, which are
  // system keys whatever the modifiers are.
  const bool sys = (alt && !ctrl) || vk == VK_MENU || vk == VK_F10;
  const stScanKey* sk = FindScanKey(k.keysym.scancode);
  // The low part holds the repeat count, always 1 here; the flags are added above it.
  intptr_t lparam = 1;
  if (sk != nullptr && sk->extended) lparam |= KF_EXTENDED;
  if (alt) lparam |= KF_ALTDOWN;
  if (down) {
    if (k.repeat) lparam |= KF_REPEAT;
  } else {
    // A released key was down before, so both bits are set on every key-up.
    lparam |= KF_REPEAT | KF_UP;
  }
  const uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  queue.push_back({msg, vk, lparam});
  // The character follows its key-down in the queue and shares its lparam, so a held Backspace
  // yields another 8 with each repeat. With Ctrl held, or for a system key, none is added.
  if (down && !sys && !ctrl) {
    const int c = ControlChar(vk);
    if (c != 0) queue.push_back({WM_CHAR, static_cast<uintptr_t>(c), lparam});
  }
}

void CSdlEventTranslator::TranslateButton(const SDL_MouseButtonEvent& b, std::deque<stWindowMessage>& queue) const {
  uint32_t down, up, dbl;
  switch (b.button) {
    case SDL_BUTTON_LEFT: down = WM_LBUTTONDOWN; up = WM_LBUTTONUP; dbl = WM_LBUTTONDBLCLK; break;
    case SDL_BUTTON_RIGHT: down = WM_RBUTTONDOWN; up = WM_RBUTTONUP; dbl = WM_RBUTTONDBLCLK; break;
    case SDL_BUTTON_MIDDLE: down = WM_MBUTTONDOWN; up = WM_MBUTTONUP; dbl = WM_MBUTTONDBLCLK; break;
    // Other buttons, such as the side ones, leave here, before the three unset message codes could
    // be read.
    default: return;
  }
  uint32_t msg = up;
  // This is SDL's present state, which may differ from that at the event. The button concerned is
  // therefore forced on for a press and off for a release, so that flags and message agree.
  uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
  if (b.type == SDL_MOUSEBUTTONDOWN) {
    // Quick clicks alternate: 1 is down, 2 double, 3 down, 4 double. The lower bound keeps a count
    // of 0, which is also even, from passing as a double click.
    msg = (b.clicks >= 2 && b.clicks % 2 == 0) ? dbl : down;
    buttons |= SDL_BUTTON(b.button);
  } else {
    buttons &= ~SDL_BUTTON(b.button);
  }
  const uintptr_t flags = MouseKeyFlags(buttons, SDL_GetModState());
  queue.push_back({msg, flags, MakeLParam(b.x, b.y)});
}

void CSdlEventTranslator::TranslateWindow(const SDL_WindowEvent& w, std::deque<stWindowMessage>& queue) const {
  switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: queue.push_back({WM_ACTIVATEAPP, 1, 0}); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: queue.push_back({WM_ACTIVATEAPP, 0, 0}); break;
    case SDL_WINDOWEVENT_MOVED: queue.push_back({WM_MOVE, 0, MakeLParam(w.data1, w.data2)}); break;
    // SDL sends this for every size change, including those the program makes itself; data1 is the
    // width and data2 the height.
    case SDL_WINDOWEVENT_SIZE_CHANGED: queue.push_back({WM_SIZE, 0, MakeLParam(w.data1, w.data2)}); break;
    case SDL_WINDOWEVENT_CLOSE:
      if (!HasPendingClose(queue)) queue.push_back({WM_CLOSE, 0, 0});
      break;
    default: break;
  }
}
