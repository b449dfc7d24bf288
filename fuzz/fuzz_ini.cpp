// The INI reader and the key map read from it.
// Properties: writing is idempotent (text -> parse -> text is stable after one pass), and a key
// map read from any file, written and read again, is the same key map; a key map as written is never
// taken for one cut short.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/os/IniFile.h"
#include "src/shell/InputDevices.h"
#include "src/shell/KeyMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CIniFile ini = CIniFile::Parse(text);
  ini.GetInt("Setting", "Port", 10000);
  ini.GetString("Setting", "UserName", "");
  const std::string once = ini.ToText();
  if (CIniFile::Parse(once).ToText() != once) std::abort();

  ini.SetString("Setting", "Port", "12345");
  if (ini.GetInt("Setting", "Port", 0) != 12345) std::abort();

  const stKeyMap first = KeyMapFromIni(CIniFile::Parse(text), kMaxPads);
  const stKeyMap second = KeyMapFromIni(CIniFile::Parse(KeyMapToIni(first).ToText()), kMaxPads);
  if (std::memcmp(&first, &second, sizeof(first)) != 0) std::abort();
  KeyMapCut(text);
  if (KeyMapCut(KeyMapToIni(first).ToText()) != KEYMAP_WHOLE) std::abort();
  return 0;
}
