#pragma once
// Turns SDL events into the engine's window messages: keys into WM_KEYDOWN / WM_SYSKEYDOWN (Alt held,
// Alt itself, F10) with virtual-key codes, plus the WM_CHAR that the system would add for Enter,
// Backspace, Tab and Escape; committed text into WM_CHAR messages of Shift-JIS bytes and a text event;
// the composition into a text event; mouse, wheel, focus, move and close into their messages.
#include <SDL2/SDL_events.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/video/IVideoBackend.h"

class CSdlEventTranslator {
 public:
  void Translate(const SDL_Event& e, std::deque<stWindowMessage>& queue, std::vector<stTextEvent>& text) const;

  // The virtual-key code of a key (0 when it has none). Letters and digits follow the keyboard layout,
  // every other key its position.
  static uint32_t VirtualKey(SDL_Keycode key, SDL_Scancode scancode);
  // Mouse-message word parameter from SDL's button mask and key modifiers.
  static uintptr_t MouseKeyFlags(uint32_t buttons, uint16_t mod);

 private:
  void TranslateKey(const SDL_KeyboardEvent& k, std::deque<stWindowMessage>& queue) const;
  void TranslateButton(const SDL_MouseButtonEvent& b, std::deque<stWindowMessage>& queue) const;
  void TranslateWindow(const SDL_WindowEvent& w, std::deque<stWindowMessage>& queue) const;
};
