#include "src/shell/KeyMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/IniFile.h"
#include "platform/os/MemoryFileOps.h"
#include "src/shell/InputDevices.h"
#include "src/shell/SaveData.h"
#include "tests/engine/core/LogErrors.h"

namespace {

const std::string kCheckScript = std::string(KV_SOURCE_DIR) + "/tests/src/shell/SaveFilesCheck.py";

int RunCheck(const std::string& command, const std::string& target) {
  const std::string line = std::string(KV_PYTHON) + " '" + kCheckScript + "' " + command + " '" + target + "'";
  return std::system(line.c_str());
}

// The key map of keymap_expected() in SaveFilesCheck.py.
stKeyMap ExpectedKeyMap() {
  stKeyMap km{};
  for (stPlayerKeyMap& p : km.players) p = DefaultPlayerKeyMap();
  km.systemKeyboardFlag = 1;
  km.players[0].keys[9] = 57;  // communication
  km.players[0].keys[10] = 1;
  stPlayerKeyMap& p1 = km.players[1];
  p1.padNo = 3;
  p1.useKeyboard = 0;
  const uint8_t p1Buttons[kPadButtonCount] = {46, 45, 2, 16, 17, 30, 40};  // OK, cancel, dash, jump, special, ...
  std::memcpy(p1.padButtons, p1Buttons, sizeof(p1Buttons));
  stPlayerKeyMap& p2 = km.players[2];
  p2.padNo = 5;
  p2.useKeyboard = 2;
  p2.keys[0] = 17;
  p2.keys[1] = 31;
  p2.keys[2] = 30;
  p2.keys[3] = 32;
  km.players[3].padNo = 15;
  km.players[3].useKeyboard = 0;
  km.players[3].padButtons[6] = 255;
  return km;
}

void ExpectSame(const stKeyMap& a, const stKeyMap& b) {
  EXPECT_EQ(a.systemKeyboardFlag, b.systemKeyboardFlag);
  for (int p = 0; p < kMaxPlayers; ++p) {
    SCOPED_TRACE("player " + std::to_string(p + 1));
    EXPECT_EQ(a.players[p].useKeyboard, b.players[p].useKeyboard);
    EXPECT_EQ(a.players[p].padNo, b.players[p].padNo);
    for (int i = 0; i < kButtonCount; ++i) EXPECT_EQ(a.players[p].keys[i], b.players[p].keys[i]) << "key " << i;
    for (int i = 0; i < kPadButtonCount; ++i) {
      EXPECT_EQ(a.players[p].padButtons[i], b.players[p].padButtons[i]) << "pad button " << i;
    }
  }
}

stKeyMap Current() {
  stKeyMap km{};
  std::memcpy(km.players, KeyMaps(), sizeof(km.players));
  km.systemKeyboardFlag = SystemKeyboardFlag();
  return km;
}

class KeyMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSaveFolder("/save");
    SetSaveFileOps(&fs_);
    SetInputDevices(&devices_);
    for (int i = 0; i < kMaxPads; ++i) devices_.padPresent[i] = true;
  }
  void TearDown() override {
    SetSaveFolder("");
    SetSaveFileOps(nullptr);
    SetInputDevices(nullptr);
  }
  CMemoryFileOps fs_;
  CDeviceSnapshot devices_;
};

}  // namespace

TEST_F(KeyMapTest, WithoutAFileEveryPlayerHasTheDefaults) {
  SystemKeyboardFlag() = 1;
  ReadKeyMap();
  EXPECT_EQ(SystemKeyboardFlag(), 0);
  const uint8_t keys[kButtonCount] = {200, 208, 203, 205, 44, 45, 46, 45, 44, 47, 30};
  const uint8_t pad[kPadButtonCount] = {0, 1, 2, 1, 0, 3, 6};
  for (int p = 0; p < kMaxPlayers; ++p) {
    EXPECT_EQ(KeyMaps()[p].useKeyboard, 1);
    EXPECT_EQ(KeyMaps()[p].padNo, 0);
    EXPECT_EQ(std::memcmp(KeyMaps()[p].keys, keys, sizeof(keys)), 0);
    EXPECT_EQ(std::memcmp(KeyMaps()[p].padButtons, pad, sizeof(pad)), 0);
  }
}

TEST_F(KeyMapTest, WriteThenReadGivesTheSameKeyMap) {
  const stKeyMap expected = ExpectedKeyMap();
  std::memcpy(KeyMaps(), expected.players, sizeof(expected.players));
  SystemKeyboardFlag() = expected.systemKeyboardFlag;
  ASSERT_EQ(WriteKeyMap(), 0);
  SetDefaultKeyMap();
  SystemKeyboardFlag() = 0;
  ReadKeyMap();
  ExpectSame(Current(), expected);
}

TEST_F(KeyMapTest, TheFileHasTheFixedLinesWithCrLf) {
  stKeyMap km{};
  for (stPlayerKeyMap& p : km.players) p = DefaultPlayerKeyMap();
  km.players[0].padNo = -1;
  const std::string text = KeyMapToIni(km).ToText();
  const std::string head =
      "[SYSTEM]\r\nKEYBOARD=0\r\n[PLAYER1]\r\nPADNO=-1\r\nKEYBOARD=1\r\nOK=0\r\nCANCEL=1\r\nSPECIAL=0\r\nJUMP=1\r\n"
      "DASH=2\r\nCURSOL=3\r\nPAUSE=6\r\nKEY_UP=200\r\nKEY_DOWN=208\r\nKEY_RIGHT=205\r\nKEY_LEFT=203\r\nKEY_OK=44\r\n"
      "KEY_CANCEL=45\r\nKEY_SPECIAL=44\r\nKEY_JUMP=45\r\nKEY_DASH=46\r\nKEY_CURSOL=47\r\nKEY_PAUSE=30\r\n[PLAYER2]\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // [SYSTEM] and its key, then four sections of a header and 20 keys; nothing else.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 4 * 21);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2 + 4 * 21);
  EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);
}

TEST_F(KeyMapTest, PadNumbersAndValuesFollowTheReadRules) {
  struct {
    const char* lines;
    int pads;
    int useKeyboard;
    int padNo;
  } const cases[] = {
      {"PADNO=1\nKEYBOARD=0", 2, 0, 1},
      {"PADNO=2\nKEYBOARD=0", 2, 1, 2},      // a pad that was not found: the keyboard
      {"PADNO=-1\nKEYBOARD=0", 2, 1, -1},    // negative: the keyboard
      {"PADNO=0\nKEYBOARD=0", 0, 1, 0},      // no pads at all
      {"PADNO=15\nKEYBOARD=0", 16, 0, 15},
      {"PADNO=256\nKEYBOARD=0", 16, 1, -1},  // not taken for pad 0
      {"PADNO=1\nKEYBOARD=2", 2, 2, 1},      // by hand: neither device
      {"PADNO=1\nKEYBOARD=257", 2, 0xFF, 1}, // not taken for the keyboard
      {"PADNO=x\nKEYBOARD=0", 1, 0, 0},      // text that is not a number reads as 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const stKeyMap km = KeyMapFromIni(CIniFile::Parse(std::string("[PLAYER2]\n") + c.lines), c.pads);
    EXPECT_EQ(km.players[1].useKeyboard, c.useKeyboard);
    EXPECT_EQ(km.players[1].padNo, c.padNo);
    EXPECT_EQ(km.players[0].useKeyboard, 1);
  }

  const stKeyMap km = KeyMapFromIni(CIniFile::Parse("[system]\nkeyboard=1\n[player1]\nok=46\ncancel=300\n"
                                                    "dash=-1\npause=255\nkey_ok=300\nkey_dash=abc\nkey_pause=1x\n"),
                                    16);
  EXPECT_EQ(km.systemKeyboardFlag, 1);
  EXPECT_EQ(km.players[0].padButtons[0], 46);            // every button of a pad has its number
  EXPECT_EQ(km.players[0].padButtons[1], kNoPadButton);  // 300 is no button, not button 44
  EXPECT_EQ(km.players[0].padButtons[2], kNoPadButton);
  EXPECT_EQ(km.players[0].padButtons[6], 255);
  EXPECT_EQ(km.players[0].keys[4], kNoKey);              // 300 is no key, not key 44
  EXPECT_EQ(km.players[0].keys[6], 0);
  EXPECT_EQ(km.players[0].keys[10], 1);
  EXPECT_EQ(KeyMapFromIni(CIniFile::Parse("[SYSTEM]\nKEYBOARD=2\n"), 0).systemKeyboardFlag, 0);
}

TEST_F(KeyMapTest, ReadingCountsThePadsFromTheDevices) {
  CIniFile ini;
  ini.SetInt("PLAYER1", "PADNO", 2);
  ini.SetInt("PLAYER1", "KEYBOARD", 0);
  ASSERT_EQ(ini.Save(fs_, KeyMapPath()), 0);
  devices_ = CDeviceSnapshot();
  devices_.padPresent[0] = devices_.padPresent[1] = devices_.padPresent[2] = true;
  ReadKeyMap();
  EXPECT_EQ(KeyMaps()[0].useKeyboard, 0);
  devices_.padPresent[1] = false;  // pads are counted without gaps
  ReadKeyMap();
  EXPECT_EQ(KeyMaps()[0].useKeyboard, 1);
}

// A file cut short with no whole copy loads what it has, as before; it is then kept aside as a damaged save is
// (".damaged-N", never over an earlier one), reported with where it went and how the game goes on, and written
// anew whole from the keys read. A whole file says nothing and stays as it is.
TEST_F(KeyMapTest, AFileCutShortWithNoWholeCopyIsKeptAsideToldAndWrittenAnew) {
  const stKeyMap written = ExpectedKeyMap();
  const std::string text = KeyMapToIni(written).ToText();
  const std::vector<uint8_t> whole(text.begin(), text.end());
  struct stCase {
    size_t keep;  // bytes of the file kept
    bool damaged;
    const char* found;
  } cases[] = {{whole.size(), false, ""},
               {text.find("PAUSE=", text.find("[PLAYER2]")) + 3, true, "cut short: it ends inside a line"},
               // The last line ends at its "=": that value was not read either.
               {size_t(std::find(whole.rbegin(), whole.rend(), '=').base() - whole.begin()), true,
                "cut short: it ends inside a line"},
               {text.find("[PLAYER3]"), true, "cut short: it ends before its last settings"}};
  int kept = 0;
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.keep);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(c.keep));
    fs_.Put(KeyMapPath(), cut);
    EXPECT_EQ(LogErrorsOf([] { EXPECT_EQ(ReadKeyMap(), 0); }), "") << "told with the other damaged files";
    const stKeyMap read = Current();
    EXPECT_EQ(read.players[0].keys[9], written.players[0].keys[9]) << "the first section is whole in every cut";
    const std::vector<stDamagedSave> reported = TakeDamagedSaves();
    std::vector<uint8_t> now;
    ASSERT_TRUE(fs_.Get(KeyMapPath(), &now));
    if (!c.damaged) {
      EXPECT_TRUE(reported.empty());
      EXPECT_EQ(now, whole);
      continue;
    }
    ++kept;
    ASSERT_EQ(reported.size(), 1u);
    const std::string keptAs = KeyMapPath() + ".damaged-" + std::to_string(kept);
    EXPECT_EQ(reported[0].keptAs, keptAs);
    EXPECT_EQ(reported[0].error, 0);
    EXPECT_EQ(reported[0].found, c.found);
    const std::string told = DamagedSaveText(reported[0]);
    EXPECT_NE(told.find(KeyMapPath() + " was damaged (" + c.found + ") and had no good backup: the game uses the "
                                                                    "settings it holds, and the defaults for the "),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("The damaged file was moved to " + keptAs + "."), std::string::npos) << told;
    std::vector<uint8_t> aside;
    ASSERT_TRUE(fs_.Get(keptAs, &aside));
    EXPECT_EQ(aside, cut);
    // The new file is whole and holds the keys in force.
    const std::string rewritten(now.begin(), now.end());
    EXPECT_EQ(KeyMapCut(rewritten), KEYMAP_WHOLE);
    EXPECT_EQ(rewritten, KeyMapToIni(read).ToText());
  }
}

// Only a text cut short is damaged: one that ends inside a line, or inside the settings the game writes
// (its lines are the first ones WriteKeyMap writes, by name and in order, but not all). A file that names
// some settings in any other way, as the README's recipe does, is whole.
TEST(KeyMapCutTest, OnlyATextEndingInsideALineOrTheWrittenSettingsIsCutShort) {
  stKeyMap defaults{};
  for (stPlayerKeyMap& p : defaults.players) p = DefaultPlayerKeyMap();
  const std::string written = KeyMapToIni(defaults).ToText();
  std::string lower = written;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct stCase {
    const char* name;
    std::string text;
    eKeyMapCut expected;
  } const cases[] = {
      {"as written", written, KEYMAP_WHOLE},
      {"as written, names in lower case", lower, KEYMAP_WHOLE},
      {"the README's recipe", "[PLAYER1]\nKEYBOARD=0\nPADNO=0\n", KEYMAP_WHOLE},
      {"the recipe with CR LF and blank lines", "\r\n[PLAYER1]\r\nKEYBOARD=0\r\n\r\nPADNO=0\r\n", KEYMAP_WHOLE},
      {"the recipe without its last line end", "[PLAYER1]\nKEYBOARD=0\nPADNO=0", KEYMAP_CUT_IN_LINE},
      {"only the system section, by hand with a comment", "; mine\n[SYSTEM]\nKEYBOARD=1\n", KEYMAP_WHOLE},
      {"as written, then a line of the player's", written + "; mine\r\n", KEYMAP_WHOLE},
      {"as written, player 2 before player 1", "[SYSTEM]\r\nKEYBOARD=0\r\n[PLAYER2]\r\nPADNO=0\r\n", KEYMAP_WHOLE},
      {"the first two lines", "[SYSTEM]\r\nKEYBOARD=0\r\n", KEYMAP_CUT_IN_SETTINGS},
      {"ends on a section of its own", "[SYSTEM]\r\nKEYBOARD=0\r\n[PLAYER1]\r\n", KEYMAP_CUT_IN_SETTINGS},
      {"empty", "", KEYMAP_CUT_IN_SETTINGS},
      {"blank lines only", "\r\n\r\n", KEYMAP_CUT_IN_SETTINGS},
      {"zero-filled", std::string(40, '\0'), KEYMAP_CUT_IN_LINE},
      {"CR without its LF", written.substr(0, written.size() - 1), KEYMAP_CUT_IN_LINE},
  };
  for (const stCase& c : cases) EXPECT_EQ(KeyMapCut(c.text), c.expected) << c.name;
  // The written file cut after every byte: inside a line, or at a line end inside the settings.
  for (size_t keep = 1; keep < written.size(); ++keep) {
    const eKeyMapCut expected = written[keep - 1] == '\n' ? KEYMAP_CUT_IN_SETTINGS : KEYMAP_CUT_IN_LINE;
    ASSERT_EQ(KeyMapCut(written.substr(0, keep)), expected) << keep;
  }
}

// A file that names only some settings is read without a warning; its other settings take their defaults.
TEST_F(KeyMapTest, AFileNamingSomeSettingsIsReadWithoutAWarning) {
  const std::string recipe = "[PLAYER1]\nKEYBOARD=0\nPADNO=0\n";
  fs_.Put(KeyMapPath(), std::vector<uint8_t>(recipe.begin(), recipe.end()));
  EXPECT_EQ(LogErrorsOf([] { EXPECT_EQ(ReadKeyMap(), 0); }), "");
  EXPECT_EQ(KeyMaps()[0].useKeyboard, 0);
  EXPECT_EQ(KeyMaps()[0].padNo, 0);
  EXPECT_EQ(KeyMaps()[0].keys[4], 44);
  EXPECT_EQ(KeyMaps()[1].useKeyboard, 1);
  EXPECT_TRUE(TakeDamagedSaves().empty());
}

// A KeyMap.ini cut short beside a whole copy (the backup, or a complete .new) gives that copy's keys, as
// the saves do: the damaged file is kept aside under a name of its own and reported, and the whole copy
// is put in its place. No warning of settings left out: none were.
TEST_F(KeyMapTest, AFileCutShortBesideAWholeCopyGivesWayToIt) {
  const stKeyMap expected = ExpectedKeyMap();
  stKeyMap older{};
  for (stPlayerKeyMap& p : older.players) p = DefaultPlayerKeyMap();
  const std::string before = KeyMapToIni(expected).ToText();
  const std::string after = KeyMapToIni(older).ToText();
  const auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  struct stCase {
    const char* name;
    std::string file;
    bool withNew;
    std::string found;  // what the report says of the damaged file
  } const cases[] = {
      {"cut inside a line, backup", after.substr(0, after.size() / 2), false, "cut short: it ends inside a line"},
      {"cut at a line end, backup", after.substr(0, after.find("[PLAYER3]")), false,
       "cut short: it ends before its last settings"},
      {"empty, backup", "", false, "cut short: it is empty"},
      {"cut after its first line, whole .new and backup", after.substr(0, 10), true,
       "cut short: it ends before its last settings"},
      {"too large, backup", after + std::string(CIniFile::kMaxFileBytes, '\n'), false,
       "too large: over the " + std::to_string(CIniFile::kMaxFileBytes) + " bytes a settings file may have"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs_ = CMemoryFileOps();
    SetSaveFileOps(&fs_);
    for (int round = 1; round <= 2; ++round) {
      fs_.Put(KeyMapPath(), bytes(c.file));
      if (c.withNew) fs_.Put(KeyMapPath() + ".new", bytes(before));
      fs_.Put(KeyMapPath() + ".bak", bytes(c.withNew ? after : before));
      EXPECT_EQ(LogErrorsOf([] { EXPECT_EQ(ReadKeyMap(), 0); }), "");
      ExpectSame(Current(), expected);
      const std::vector<stDamagedSave> reported = TakeDamagedSaves();
      ASSERT_EQ(reported.size(), 1u);
      EXPECT_EQ(reported[0].path, KeyMapPath());
      EXPECT_EQ(reported[0].keptAs, KeyMapPath() + ".damaged-" + std::to_string(round));
      EXPECT_EQ(reported[0].usedCopy, KeyMapPath() + (c.withNew ? ".new" : ".bak"));
      EXPECT_EQ(reported[0].error, 0);
      EXPECT_EQ(reported[0].found, c.found);
      EXPECT_NE(DamagedSaveText(reported[0]).find(KeyMapPath() + " was damaged (" + c.found + ")"), std::string::npos)
          << DamagedSaveText(reported[0]);
      std::vector<uint8_t> now;
      ASSERT_TRUE(fs_.Get(KeyMapPath() + ".damaged-" + std::to_string(round), &now));
      EXPECT_EQ(now, bytes(c.file));
      ASSERT_TRUE(fs_.Get(KeyMapPath(), &now));
      EXPECT_EQ(now, bytes(before));
    }
    EXPECT_TRUE(fs_.Exists(KeyMapPath() + ".damaged-1"));
  }
}

TEST_F(KeyMapTest, DefaultsKeepTheSystemFlag) {
  SystemKeyboardFlag() = 1;
  KeyMaps()[2].useKeyboard = 0;
  KeyMaps()[2].padNo = 7;
  SetDefaultKeyMap();
  EXPECT_EQ(SystemKeyboardFlag(), 1);
  EXPECT_EQ(KeyMaps()[2].useKeyboard, 1);
  EXPECT_EQ(KeyMaps()[2].padNo, 0);
}

TEST_F(KeyMapTest, IsKeyBoundCountsEveryPlayerNotOnAPad) {
  SetDefaultKeyMap();
  for (int p = 0; p < kMaxPlayers; ++p) KeyMaps()[p].useKeyboard = 0;
  EXPECT_FALSE(IsKeyBound(44));
  KeyMaps()[3].useKeyboard = 2;  // reads no device, still counts here
  EXPECT_TRUE(IsKeyBound(44));
  EXPECT_TRUE(IsKeyBound(47));
  EXPECT_FALSE(IsKeyBound(57));
  EXPECT_FALSE(IsKeyBound(300));
}

TEST(KeyMapKeys, DikToVirtualKey) {
  const int cases[][2] = {
      // the fixed pairs
      {28, 13}, {29, 162}, {56, 164}, {57, 32}, {157, 163}, {181, 111}, {184, 165}, {199, 36}, {200, 38},
      {201, 33}, {203, 37}, {205, 39}, {207, 35}, {208, 40}, {209, 34}, {210, 45}, {211, 46},
      // the scan-code mapping
      {1, 0x1B}, {2, '1'}, {11, '0'}, {16, 'Q'}, {30, 'A'}, {44, 'Z'}, {47, 'V'}, {12, 0xBD}, {39, 0xBA},
      {42, 0x10}, {54, 0x10}, {59, 0x70}, {68, 0x79}, {87, 0x7A}, {88, 0x7B}, {71, 0x24}, {82, 0x2D},
      // nothing
      {0, 0}, {0x9C, 0}, {255, 0}, {-1, 0}, {256, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DikToVirtualKey(c[0]), c[1]) << "code " << c[0];
}

class KeyMapFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-keymap-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    SetSaveFolder(dir_);
    SetSaveFileOps(nullptr);
    for (int i = 0; i < kMaxPads; ++i) devices_.padPresent[i] = true;
    SetInputDevices(&devices_);
  }
  void TearDown() override {
    SetSaveFolder("");
    SetInputDevices(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
  CDeviceSnapshot devices_;
};

TEST_F(KeyMapFilesTest, WrittenFileMatchesTheIndependentReader) {
  const stKeyMap expected = ExpectedKeyMap();
  std::memcpy(KeyMaps(), expected.players, sizeof(expected.players));
  SystemKeyboardFlag() = expected.systemKeyboardFlag;
  ASSERT_EQ(WriteKeyMap(), 0);
  EXPECT_EQ(RunCheck("verify-keymap", dir_ + "/KeyMap.ini"), 0);
}

TEST_F(KeyMapFilesTest, ReadsAFileWrittenByTheIndependentWriter) {
  ASSERT_EQ(RunCheck("write", dir_), 0);
  SetDefaultKeyMap();
  ReadKeyMap();
  ExpectSame(Current(), ExpectedKeyMap());
}

// An unreadable KeyMap.ini gives the defaults for the run but is not replaced: neither by its
// backup on reading nor by the defaults on writing.
TEST_F(KeyMapTest, AnUnreadableFileIsNotReplaced) {
  const stKeyMap expected = ExpectedKeyMap();
  std::memcpy(KeyMaps(), expected.players, sizeof(expected.players));
  SystemKeyboardFlag() = expected.systemKeyboardFlag;
  ASSERT_EQ(WriteKeyMap(), 0);
  ASSERT_EQ(WriteKeyMap(), 0);  // KeyMap.ini and KeyMap.ini.bak
  std::vector<uint8_t> file, backup;
  ASSERT_TRUE(fs_.Get(KeyMapPath(), &file));
  ASSERT_TRUE(fs_.Get(KeyMapPath() + ".bak", &backup));
  for (const int err : {EIO, EACCES}) {
    SCOPED_TRACE(err);
    fs_.FailReads(KeyMapPath(), err);
    EXPECT_EQ(ReadKeyMap(), err);
    stKeyMap defaults{};
    for (stPlayerKeyMap& p : defaults.players) p = DefaultPlayerKeyMap();
    ExpectSame(Current(), defaults);
    EXPECT_EQ(WriteKeyMap(), err);
    std::vector<uint8_t> now;
    ASSERT_TRUE(fs_.Get(KeyMapPath(), &now));
    EXPECT_EQ(now, file);
    ASSERT_TRUE(fs_.Get(KeyMapPath() + ".bak", &now));
    EXPECT_EQ(now, backup);
    EXPECT_FALSE(fs_.Exists(KeyMapPath() + ".new"));
    fs_.FailReads(KeyMapPath(), 0);
    EXPECT_EQ(ReadKeyMap(), 0);
    ExpectSame(Current(), expected);
  }
  EXPECT_EQ(WriteKeyMap(), 0);
}
