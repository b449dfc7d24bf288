#pragma once
// SDL scancodes (USB usage ids, position-based like DirectInput's) to DirectInput key codes, the key space
// of the key map files. Keys that DirectInput has no code for give 0.
#include <cstdint>

uint8_t SdlScancodeToDik(int scancode);
// The reverse, for scripted input and tests; 0 (SDL_SCANCODE_UNKNOWN) when no scancode gives that code.
int DikToSdlScancode(uint8_t dik);
