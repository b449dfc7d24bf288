#pragma once
// The mapping of keyboard keys and pad buttons onto each player's eleven logical buttons, and its
// file "KeyMap.ini" in the save folder.
#include <cstdint>
#include <string>
#include <vector>

#include "src/shell/ButtonState.h"

class CIniFile;

constexpr int kPadButtonCount = 7;  // OK, cancel, dash, jump, special, communication, pause
constexpr int kFirstPadButton = 4;  // button index of padButtons[0]; the four directions have none
constexpr int kPadButtonMax = 46;   // highest pad button number a pad reports
constexpr uint8_t kNoPadButton = 0xFF;  // never pressed
constexpr uint8_t kNoKey = 0;           // DirectInput code 0 is never a key

struct stPlayerKeyMap {
  uint8_t useKeyboard;  // 1 keyboard, 0 pad; any other value reads neither device
  int8_t padNo;         // index into the pad list, 0..15 (-1: none)
  uint8_t keys[kButtonCount];           // DirectInput key codes by button index
  uint8_t padButtons[kPadButtonCount];  // pad button numbers of buttons 4..10
};

// The whole key map: four players and the "KEYBOARD" value of section "SYSTEM" (only written back).
struct stKeyMap {
  stPlayerKeyMap players[kMaxPlayers];
  uint8_t systemKeyboardFlag;
};

// The key map of the run (zero until ReadKeyMap or SetDefaultKeyMap); read and changed directly.
stPlayerKeyMap* KeyMaps();
uint8_t& SystemKeyboardFlag();

// Reads "KeyMap.ini" in the save folder; a missing file or key gives the defaults. Pads are
// counted through InputDevices(); a player whose pad number is not among them uses the keyboard.
// Returns 0, or the errno of a copy that could not be read: the defaults are then in use, nothing
// changed on disk, and WriteKeyMap is refused until a later read succeeds.
int ReadKeyMap();
// Writes the key map to "KeyMap.ini" (durably). Returns 0 or an errno value (callers may ignore it).
int WriteKeyMap();
// Every player on the keyboard, pad 0, the default keys and pad buttons; SystemKeyboardFlag stays.
void SetDefaultKeyMap();
// True when a player whose use-keyboard byte is not 0 has `code` among its eleven keys.
bool IsKeyBound(int code);
// The Windows virtual-key code of a DirectInput key code (US keyboard layout), 0 when none.
int DikToVirtualKey(int code);

// The file's path: the save folder + "KeyMap.ini".
std::string KeyMapPath();
// The key map in `ini` with `padCount` pads present (read rules of ReadKeyMap).
stKeyMap KeyMapFromIni(const CIniFile& ini, int padCount);
// The settings that `ini` lacks or leaves empty ("[SECTION] KEY"); ReadKeyMap logs them.
std::vector<std::string> KeyMapKeysMissing(const CIniFile& ini);
// The file's contents, in its fixed line order.
CIniFile KeyMapToIni(const stKeyMap& keyMap);
// The defaults of one player.
stPlayerKeyMap DefaultPlayerKeyMap();
