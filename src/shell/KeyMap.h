#pragma once
// The mapping of keyboard keys and pad buttons onto each player's eleven logical buttons, and its
// file "KeyMap.ini" in the save folder.
#include <cstdint>
#include <string>
#include <string_view>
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
// A file cut short (KeyMapCut) gives way to a whole copy beside it (".bak", or a complete ".new"), and
// is then moved aside and reported as a damaged save-folder file (TakeDamagedSaves); with no whole
// copy it is read as it is, and the settings it lacks are logged.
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
// How a KeyMap.ini's text ends. WriteKeyMap writes every setting, each line ended, so a text that was cut
// short ends inside a line (it is not empty and its last byte is not a line feed) or inside the settings
// (its section and key lines, blank lines aside, are the first ones WriteKeyMap writes, by name and in
// that order, but not all of them; an empty text is cut before the first). Any other text is whole, a
// hand-written one that names only some settings too: those it leaves out take their defaults.
enum eKeyMapCut { KEYMAP_WHOLE = 0, KEYMAP_CUT_IN_LINE = 1, KEYMAP_CUT_IN_SETTINGS = 2 };
eKeyMapCut KeyMapCut(std::string_view text);
// The settings that `ini` lacks or leaves empty ("[SECTION] KEY"); ReadKeyMap logs them for a file
// cut short.
std::vector<std::string> KeyMapKeysMissing(const CIniFile& ini);
// The file's contents, in its fixed line order.
CIniFile KeyMapToIni(const stKeyMap& keyMap);
// The defaults of one player.
stPlayerKeyMap DefaultPlayerKeyMap();
