#include "src/shell/KeyMap.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/VeskLog.h"

#include "platform/os/AtomicFile.h"
#include "platform/os/IniFile.h"
#include "src/shell/InputDevices.h"
#include "src/shell/SaveData.h"
#include "src/shell/SaveNotice.h"

namespace {

struct stKeyName {
  const char* name;
  uint8_t code;  // default DirectInput key code
};

// By button index.
constexpr stKeyName kKeys[kButtonCount] = {
    {"KEY_UP", 200},  {"KEY_DOWN", 208},    {"KEY_LEFT", 203},   {"KEY_RIGHT", 205},
    {"KEY_OK", 44},   {"KEY_CANCEL", 45},   {"KEY_DASH", 46},    {"KEY_JUMP", 45},
    {"KEY_SPECIAL", 44}, {"KEY_CURSOL", 47}, {"KEY_PAUSE", 30},
};

// By button index - kFirstPadButton.
constexpr stKeyName kPadButtons[kPadButtonCount] = {
    {"OK", 0}, {"CANCEL", 1}, {"DASH", 2}, {"JUMP", 1}, {"SPECIAL", 0}, {"CURSOL", 3}, {"PAUSE", 6},
};

// The order of the lines in the file, by button index.
constexpr int kPadWriteOrder[kPadButtonCount] = {4, 5, 8, 7, 6, 9, 10};
constexpr int kKeyWriteOrder[kButtonCount] = {0, 1, 3, 2, 4, 5, 8, 7, 6, 9, 10};

stKeyMap& Module() {
  static stKeyMap keyMap{};
  return keyMap;
}

std::string PlayerSection(int player) { return "PLAYER" + std::to_string(player + 1); }

// A value that does not fit its byte becomes `none`, never a truncated (and different) number.
uint8_t ToByte(int32_t value, uint8_t none) { return value >= 0 && value <= 255 ? static_cast<uint8_t>(value) : none; }

// The system's scan-code mapping (US layout, left and right keys not told apart) for codes
// 0..127; extended keys (codes from 128) have none.
constexpr uint8_t kScanToVirtualKey[128] = {
    0x00, 0x1B, '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',  0xBD, 0xBB, 0x08, 0x09,  // 0x00
    'Q',  'W',  'E',  'R',  'T',  'Y',  'U',  'I',  'O',  'P',  0xDB, 0xDD, 0x0D, 0x11, 'A',  'S',   // 0x10
    'D',  'F',  'G',  'H',  'J',  'K',  'L',  0xBA, 0xDE, 0xC0, 0x10, 0xDC, 'Z',  'X',  'C',  'V',   // 0x20
    'B',  'N',  'M',  0xBC, 0xBE, 0xBF, 0x10, 0x6A, 0x12, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74,  // 0x30
    0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x24, 0x26, 0x21, 0x6D, 0x25, 0x0C, 0x27, 0x6B, 0x23,  // 0x40
    0x28, 0x22, 0x2D, 0x2E, 0x2C, 0x00, 0xE2, 0x7A, 0x7B, 0x0C, 0xEE, 0xF1, 0xEA, 0xF9, 0xF5, 0xF3,  // 0x50
    0x00, 0x00, 0xFB, 0x2F, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x00,  // 0x60
    0x00, 0x00, 0x00, 0xC1, 0x00, 0x00, 0x87, 0x00, 0x00, 0x1C, 0x00, 0x1D, 0x00, 0x00, 0xC2, 0x00,  // 0x70
};

}  // namespace

stPlayerKeyMap* KeyMaps() { return Module().players; }

uint8_t& SystemKeyboardFlag() { return Module().systemKeyboardFlag; }

std::string KeyMapPath() { return GetSaveFolderPath() + "KeyMap.ini"; }

stPlayerKeyMap DefaultPlayerKeyMap() {
  stPlayerKeyMap map{};
  map.useKeyboard = 1;
  map.padNo = 0;
  for (int b = 0; b < kButtonCount; ++b) map.keys[b] = kKeys[b].code;
  for (int i = 0; i < kPadButtonCount; ++i) map.padButtons[i] = kPadButtons[i].code;
  return map;
}

stKeyMap KeyMapFromIni(const CIniFile& ini, int padCount) {
  stKeyMap keyMap{};
  keyMap.systemKeyboardFlag = ini.GetInt("SYSTEM", "KEYBOARD", 0) == 1 ? 1 : 0;
  for (int p = 0; p < kMaxPlayers; ++p) {
    const std::string section = PlayerSection(p);
    stPlayerKeyMap& map = keyMap.players[p];
    const int32_t padNo = ini.GetInt(section, "PADNO", 0);
    map.padNo = padNo >= -128 && padNo <= 127 ? static_cast<int8_t>(padNo) : -1;
    map.useKeyboard = ToByte(ini.GetInt(section, "KEYBOARD", 1), 0xFF);
    if (padNo < 0 || padNo >= padCount) map.useKeyboard = 1;
    for (int i = 0; i < kPadButtonCount; ++i) {
      map.padButtons[i] = ToByte(ini.GetInt(section, kPadButtons[i].name, kPadButtons[i].code), kNoPadButton);
    }
    for (int b = 0; b < kButtonCount; ++b) {
      map.keys[b] = ToByte(ini.GetInt(section, kKeys[b].name, kKeys[b].code), kNoKey);
    }
  }
  return keyMap;
}

CIniFile KeyMapToIni(const stKeyMap& keyMap) {
  CIniFile ini;
  ini.SetInt("SYSTEM", "KEYBOARD", keyMap.systemKeyboardFlag);
  for (int p = 0; p < kMaxPlayers; ++p) {
    const std::string section = PlayerSection(p);
    const stPlayerKeyMap& map = keyMap.players[p];
    ini.SetInt(section, "PADNO", map.padNo);
    ini.SetInt(section, "KEYBOARD", map.useKeyboard);
    for (int b : kPadWriteOrder) {
      ini.SetInt(section, kPadButtons[b - kFirstPadButton].name, map.padButtons[b - kFirstPadButton]);
    }
    for (int b : kKeyWriteOrder) ini.SetInt(section, kKeys[b].name, map.keys[b]);
  }
  return ini;
}

std::vector<std::string> KeyMapKeysMissing(const CIniFile& ini) {
  std::vector<std::string> missing;
  auto check = [&](const std::string& section, const char* key) {
    const std::optional<std::string> value = ini.Find(section, key);
    if (!value || value->empty()) missing.push_back("[" + section + "] " + key);
  };
  check("SYSTEM", "KEYBOARD");
  for (int p = 0; p < kMaxPlayers; ++p) {
    const std::string section = PlayerSection(p);
    check(section, "PADNO");
    check(section, "KEYBOARD");
    for (int i = 0; i < kPadButtonCount; ++i) check(section, kPadButtons[i].name);
    for (int b = 0; b < kButtonCount; ++b) check(section, kKeys[b].name);
  }
  return missing;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The names of the lines WriteKeyMap writes, in its order: "[SECTION]" or the key.
std::vector<std::string> WrittenNames() {
  std::vector<std::string> names = {"[SYSTEM]", "KEYBOARD"};
  for (int p = 0; p < kMaxPlayers; ++p) {
    names.push_back("[" + PlayerSection(p) + "]");
    names.push_back("PADNO");
    names.push_back("KEYBOARD");
    for (int b : kPadWriteOrder) names.push_back(kPadButtons[b - kFirstPadButton].name);
    for (int b : kKeyWriteOrder) names.push_back(kKeys[b].name);
  }
  return names;
}

std::string_view AsText(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// What is wrong with a copy of the file, in words; empty when it is whole.
std::string KeyMapDamageText(const std::vector<uint8_t>& bytes) {
  if (bytes.size() > CIniFile::kMaxFileBytes) {
    return "too large: over the " + std::to_string(CIniFile::kMaxFileBytes) + " bytes a settings file may have";
  }
  if (bytes.empty()) return "cut short: it is empty";
  switch (KeyMapCut(AsText(bytes))) {
    case KEYMAP_WHOLE:
      break;
    case KEYMAP_CUT_IN_LINE:
      return "cut short: it ends inside a line";
    case KEYMAP_CUT_IN_SETTINGS:
      return "cut short: it ends before its last settings";
  }
  return "";
}

}  // namespace

eKeyMapCut KeyMapCut(std::string_view text) {
  if (!text.empty() && text.back() != '\n') return KEYMAP_CUT_IN_LINE;
  static const std::vector<std::string> written = WrittenNames();
  size_t matched = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;
    std::string_view name = line;
    if (line.front() != '[') {
      const size_t equals = line.find('=');
      if (equals == std::string_view::npos) return KEYMAP_WHOLE;
      name = Trim(line.substr(0, equals));
    }
    if (matched == written.size() || !SameName(name, written[matched])) return KEYMAP_WHOLE;
    ++matched;
  }
  return matched < written.size() ? KEYMAP_CUT_IN_SETTINGS : KEYMAP_WHOLE;
}

int ReadKeyMap() {
  IFileOps& ops = SaveFileOps();
  const std::string path = KeyMapPath();
  // The file itself is trusted first (an INI file carries no check of its own); a copy cut short only
  // when no whole one is left.
  std::string found[AtomicFile::COPY_COUNT];  // what is wrong with each copy that is not whole
  const AtomicFile::stNewestCopy copy = AtomicFile::ReadNewest(
      ops, path, {AtomicFile::COPY_MAIN, AtomicFile::COPY_NEW, AtomicFile::COPY_BACKUP}, CIniFile::kMaxFileBytes + 1,
      [&found](AtomicFile::eCopy c, const std::vector<uint8_t>& bytes) {
        found[c] = KeyMapDamageText(bytes);
        if (bytes.size() > CIniFile::kMaxFileBytes) return 0;
        return found[c].empty() ? 2 : 1;
      });
  // An unreadable file is held, so that writing the defaults cannot push out the player's keys.
  SetSaveFileReadError(path, copy.error);
  CIniFile ini;
  if (copy.found) {
    AtomicFile::stNewestCopy chosen = copy;
    bool restore = true;
    if (copy.copy != AtomicFile::COPY_MAIN && copy.ratings[AtomicFile::COPY_MAIN] < 2 && ops.Exists(path)) {
      // The file itself is damaged: kept for the player, told, and rebuilt from the whole copy.
      restore =
          KeepDamagedSaveFile(path, path, AtomicFile::CopyPath(path, copy.copy), found[AtomicFile::COPY_MAIN]) == 0;
      chosen.ratings[AtomicFile::COPY_MAIN] = 0;
    }
    if (restore) AtomicFile::RestoreMain(ops, path, chosen);  // best effort; the text is read either way
    ini = CIniFile::Parse(AsText(copy.bytes));
  }
  // Pads are numbered without gaps; count them as the input service lists them.
  int padCount = 0;
  stPadState pad;
  while (padCount < kMaxPads && InputDevices().GetPadState(padCount, &pad)) ++padCount;
  Module() = KeyMapFromIni(ini, padCount);
  const eKeyMapCut cut = copy.found ? KeyMapCut(AsText(copy.bytes)) : KEYMAP_WHOLE;
  if (cut != KEYMAP_WHOLE) {
    // No whole copy: the settings it holds are used, and it is kept aside for the player as a damaged save
    // is, told, and written anew whole; left in place it would stay cut short for good.
    const std::vector<std::string> missing = KeyMapKeysMissing(ini);
    std::string list;
    for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
    const std::string from = AtomicFile::CopyPath(path, copy.copy);
    VeskLog::Write("%s: the settings it lacks take their defaults: %s", from.c_str(), list.c_str());
    VeskLog::WriteLineEnd();
    const std::string goesOn = "the game uses the settings it holds, and the defaults for the " +
                               std::to_string(missing.size()) + " it lacks.";
    if (KeepDamagedSaveFile(path, from, "", found[copy.copy], goesOn) == 0) {
      if (const int error = WriteKeyMap()) {
        ReportSaveWriteFailure("key map", path, error, "The keys were NOT saved",
                               "the keys read are used until the game ends");
      }
    }
  }
  return copy.error;
}

int WriteKeyMap() {
  const int held = SaveFileReadError(KeyMapPath());
  if (held != 0) return held;
  return KeyMapToIni(Module()).Save(SaveFileOps(), KeyMapPath());
}

void SetDefaultKeyMap() {
  for (stPlayerKeyMap& map : Module().players) map = DefaultPlayerKeyMap();
}

bool IsKeyBound(int code) {
  for (const stPlayerKeyMap& map : Module().players) {
    if (map.useKeyboard == 0) continue;
    for (uint8_t key : map.keys) {
      if (key == code) return true;
    }
  }
  return false;
}

int DikToVirtualKey(int code) {
  // Keys whose codes the scan-code mapping does not give (extended keys and a few others).
  static constexpr struct {
    uint8_t dik;
    uint8_t vk;
  } kFixed[] = {
      {28, 13},   {29, 162},  {56, 164},  {57, 32},   {157, 163}, {181, 111}, {184, 165}, {199, 36}, {200, 38},
      {201, 33},  {203, 37},  {205, 39},  {207, 35},  {208, 40},  {209, 34},  {210, 45},  {211, 46},
  };
  for (const auto& pair : kFixed) {
    if (pair.dik == code) return pair.vk;
  }
  if (code < 0 || code >= 128) return 0;
  return kScanToVirtualKey[code];
}
