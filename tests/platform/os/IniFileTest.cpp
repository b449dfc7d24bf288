#include "platform/os/IniFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/MemoryFileOps.h"

namespace {

const char kSample[] =
    "\xEF\xBB\xBF[Setting]\r\n"
    "Port = 12345 \r\n"
    "UserName=\"  quoted  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\n"
    "Bare\n"
    "Empty=\n"
    "Port=999\n"
    "  [ Other ]  trailing\n"
    "Key=other\n"
    "[setting]\n"
    "Late=1\n";

}  // namespace

TEST(IniFile, FindsValuesByTheProfileRules) {
  const CIniFile ini = CIniFile::Parse(kSample);
  struct {
    const char* section;
    const char* key;
    const char* expected;  // null: absent
  } const cases[] = {
      {"Setting", "Port", "12345"},       // trimmed; the first of two keys wins
      {"SETTING", "port", "12345"},       // names are case-insensitive
      {"Setting", "UserName", "  quoted  "},  // one pair of quotes goes, blanks inside stay
      {"Setting", "Single", "x"},
      {"Setting", "Half", "\"open"},      // unmatched quote stays
      {"Setting", "Bare", ""},            // a key without "=" has the empty value
      {"Setting", "Empty", ""},
      {"Setting", "Late", nullptr},       // the second section of a name is never searched
      {"Other", "Key", "other"},          // the name ends at the last "]"
      {"Missing", "Port", nullptr},
      {"Setting", "Missing", nullptr},
      {"Setting", "Key", nullptr},        // keys end at the next section
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    const std::optional<std::string> value = ini.Find(c.section, c.key);
    if (c.expected) {
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, c.expected);
    } else {
      EXPECT_FALSE(value.has_value());
    }
  }
  EXPECT_EQ(ini.GetString("Setting", "Missing", "def"), "def");
  EXPECT_EQ(ini.GetString("Setting", "Empty", "def"), "");
}

TEST(IniFile, ReadsIntegersLikeTheSystemReader) {
  struct {
    const char* line;
    int32_t expected;
  } const cases[] = {
      {"N=42", 42},          {"N= 42 ", 42},           {"N=12ab", 12},       {"N=ab", 0},
      {"N=-3", -3},          {"N=+7", 7},              {"N=- 5", 0},         {"N=0x10", 0},
      {"N=4294967295", -1},  {"N=4294967296", 0},      {"N=\"15\"", 15},     {"N=", -99},
      {"N", -99},            {"X=1", -99},             {"N=2147483648", INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CIniFile ini = CIniFile::Parse(std::string("[S]\n") + c.line + "\n");
    EXPECT_EQ(ini.GetInt("S", "N", -99), c.expected);
  }
}

TEST(IniFile, WritesInOrderWithCrLf) {
  CIniFile ini;
  ini.SetInt("SYSTEM", "KEYBOARD", 0);
  ini.SetInt("PLAYER1", "PADNO", -1);
  ini.SetString("PLAYER1", "OK", "3");
  ini.SetInt("system", "keyboard", 1);  // replaces in place, keeping the file's spelling
  EXPECT_EQ(ini.ToText(), "[SYSTEM]\r\nKEYBOARD=1\r\n[PLAYER1]\r\nPADNO=-1\r\nOK=3\r\n");
}

TEST(IniFile, UpdatesKeepEveryOtherLine) {
  CIniFile ini = CIniFile::Parse("; note\n[A]\nx=1\n\n[B]\ny=2\n");
  ini.SetString("A", "z", "3");     // after the last key of its section, before the blank line
  ini.SetString("C", "w", "4");     // a new section at the end
  ini.SetString("B", "y", "a\r\n[Z]");  // a value cannot start a line of its own
  EXPECT_EQ(ini.ToText(), "; note\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=a  [Z]\r\n[C]\r\nw=4\r\n");
  const CIniFile again = CIniFile::Parse(ini.ToText());
  EXPECT_EQ(again.ToText(), ini.ToText());
  EXPECT_FALSE(again.Find("Z", "y").has_value());
}

TEST(IniFile, EveryWrittenValueReadsBackAsWritten) {
  struct {
    const char* value;
    const char* stored;  // the line's value as written
  } const cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"\"name\"", "\"\"name\"\""},  // a read would take its quotes off
      {"'x'", "\"'x'\""},
      {"\"\"", "\"\"\"\""},
      {" lead", "\" lead\""},       // a read would take the blanks off
      {"trail\t", "\"trail\t\""},
      {"\"open", "\"open"},         // unmatched quotes read as they stand
      {"in\"side", "in\"side"},
      {"\"", "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    CIniFile ini;
    ini.SetString("S", "K", c.value);
    EXPECT_EQ(ini.ToText(), std::string("[S]\r\nK=") + c.stored + "\r\n");
    const CIniFile again = CIniFile::Parse(ini.ToText());
    EXPECT_EQ(again.GetString("S", "K", "?"), c.value);
    ini.SetString("S", "K", again.GetString("S", "K", "?"));  // written back as read, it settles
    EXPECT_EQ(CIniFile::Parse(ini.ToText()).GetString("S", "K", "?"), c.value);
  }
}

TEST(IniFile, SavesAndLoadsThroughTheDurableFile) {
  CMemoryFileOps fs;
  CIniFile ini;
  ini.SetString("Setting", "UserName", u8"デフォルト");
  ASSERT_EQ(ini.Save(fs, "/s/NetSetting.ini"), 0);
  CIniFile loaded;
  ASSERT_TRUE(CIniFile::Load(fs, "/s/NetSetting.ini", &loaded));
  EXPECT_EQ(loaded.GetString("Setting", "UserName", ""), u8"デフォルト");
  EXPECT_FALSE(CIniFile::Load(fs, "/s/Missing.ini", &loaded));
  EXPECT_FALSE(loaded.Find("Setting", "UserName").has_value());
}

TEST(IniFile, LoadTakesTheFlushedNewCopyOnlyWhenTheFileIsGone) {
  const std::string text = "[S]\nk=new\n";
  CMemoryFileOps fs;
  fs.Put("/s/a.ini.new", std::vector<uint8_t>(text.begin(), text.end()));
  fs.Put("/s/a.ini.bak", {'[', 'S', ']', '\n', 'k', '=', 'o', 'l', 'd'});
  CIniFile ini;
  ASSERT_TRUE(CIniFile::Load(fs, "/s/a.ini", &ini));
  EXPECT_EQ(ini.GetString("S", "k", ""), "new");
  EXPECT_TRUE(fs.Exists("/s/a.ini"));  // put back in place
  EXPECT_FALSE(fs.Exists("/s/a.ini.new"));

  const std::string torn = "[S]\nk=ne";
  fs.Put("/s/a.ini.new", std::vector<uint8_t>(torn.begin(), torn.end()));
  ASSERT_TRUE(CIniFile::Load(fs, "/s/a.ini", &ini));
  EXPECT_EQ(ini.GetString("S", "k", ""), "new");
}

TEST(IniFile, RefusesOversizedFiles) {
  CMemoryFileOps fs;
  std::vector<uint8_t> big(CIniFile::kMaxFileBytes + 1, ' ');
  fs.Put("/s/big.ini", big);
  CIniFile ini;
  EXPECT_FALSE(CIniFile::Load(fs, "/s/big.ini", &ini));
  big.pop_back();
  fs.Put("/s/big.ini", big);
  EXPECT_TRUE(CIniFile::Load(fs, "/s/big.ini", &ini));
}

TEST(IniFile, WideAndShiftJisTextIsUtf8OnDisk) {
  CIniFile ini;
  ini.SetWideString("Setting", "UserName", u"デフォルト");
  EXPECT_EQ(ini.ToText(), u8"[Setting]\r\nUserName=デフォルト\r\n");
  EXPECT_EQ(ini.GetWideString("Setting", "UserName", u""), u"デフォルト");
  EXPECT_EQ(ini.GetSjisString("Setting", "UserName", ""), "\x83\x66\x83\x74\x83\x48\x83\x8B\x83\x67");
  EXPECT_EQ(ini.GetWideString("Setting", "Missing", u"def"), u"def");
  ini.SetSjisString("Setting", "UserName", "\x82\xA0");  // "あ" in Shift-JIS
  EXPECT_EQ(ini.GetString("Setting", "UserName", ""), u8"あ");
  // A file from the original platform, in its code page.
  const CIniFile old = CIniFile::Parse("[Setting]\r\nUserName=\x82\xA0\x82\xA2\r\n");
  EXPECT_EQ(old.GetWideString("Setting", "UserName", u""), u"あい");
  EXPECT_EQ(old.GetSjisString("Setting", "UserName", ""), "\x82\xA0\x82\xA2");
}
