#include "src/shell/SaveData.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/os/AtomicFile.h"
#include "platform/os/MemoryFileOps.h"

namespace {

const std::string kCheckScript = std::string(KV_SOURCE_DIR) + "/tests/src/shell/SaveFilesCheck.py";

int RunCheck(const std::string& command, const std::string& target) {
  const std::string line = std::string(KV_PYTHON) + " '" + kCheckScript + "' " + command + " '" + target + "'";
  return std::system(line.c_str());
}

// The same records as pattern_global / pattern_slot of tools/kvtools/savefmt.py.
stGlobalSave PatternGlobal() {
  stGlobalSave g{};
  g.bgmVolume = 55;
  g.seVolume = 35;
  g.unusedWord = 10800;
  g.upnpEnabled = 0;
  g.updateCheck = 1;
  g.friendlyMode = 0;
  for (int i = 0; i < 7; ++i) g.reserved13[i] = static_cast<uint8_t>(i + 1);
  g.totalPlayFrames = 123456;
  g.totalDeaths = 999999;
  g.totalContinues = 12;
  for (int i = 0; i < kStageCount; ++i) {
    g.stagePlays[i] = i * 3 + 1;
    g.stageClears[i] = i * 5;
    g.stageHoleFound[i] = i % 2;
    g.bestTimeSolo[i] = 1000 + i;
    g.bestTimeMulti[i] = i % 3 ? kNoTime : 2000 + i;
  }
  for (size_t i = 0; i < sizeof(g.reserved4192); ++i) g.reserved4192[i] = static_cast<uint8_t>(i * 7);
  return g;
}

stSlotSave PatternSlot() {
  stSlotSave s{};
  for (int i = 0; i < kStageCount; ++i) {
    s.cleared[i] = i % 2;
    s.clearedAltGoal[i] = i % 3 == 0;
    s.holeFound[i] = i % 5 == 0;
    s.bestTimeSolo[i] = 500 + i;
    s.bestTimeMulti[i] = i % 4 ? kNoTime : 700 + i;
  }
  s.mapWorld = 3;
  s.mapColumn = 7;
  s.mapRow = 2;
  const int32_t lives[] = {10, 9, 0, 999}, coins[] = {1, 22, 0, 99}, deaths[] = {999999, 0, 5, 6},
                continues[] = {1, 2, 3, 4};
  for (int p = 0; p < kSavePlayerCount; ++p) {
    s.lives[p] = lives[p];
    s.coins[p] = coins[p];
    s.deaths[p] = deaths[p];
    s.continues[p] = continues[p];
  }
  s.playFrames = 215999999;
  s.totalDeaths = 42;
  s.noticeShown = 1;
  for (size_t i = 0; i < sizeof(s.reserved2373); ++i) s.reserved2373[i] = static_cast<uint8_t>(i * 11);
  return s;
}

// Records compare as their encodings (the structs have no padding to skip, but this also
// compares exactly what reaches the disk).
std::vector<uint8_t> Bytes(const stGlobalSave& g) {
  std::vector<uint8_t> b(kGlobalSaveSize);
  EncodeGlobalSave(g, b.data());
  return b;
}

std::vector<uint8_t> Bytes(const stSlotSave& s) {
  std::vector<uint8_t> b(kSlotSaveSize);
  EncodeSlotSave(s, b.data());
  return b;
}

// Every file of the folder with its bytes: what a failed read must leave as it was.
std::map<std::string, std::vector<uint8_t>> Snapshot(const CMemoryFileOps& fs) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const std::string& name : fs.Names()) fs.Get(name, &files[name]);
  return files;
}

std::string SlotPath(int slot) { return "/save/save0" + std::to_string(slot) + ".dat"; }

std::vector<uint8_t> Unsealed(std::vector<uint8_t> bytes) {
  std::fill(bytes.end() - kSaveCheckSize, bytes.end(), 0);
  return bytes;
}

class SaveDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-save-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    SetSaveFolder(dir_);
    SetSaveFileOps(nullptr);
    DestroySaveData();
  }
  void TearDown() override {
    SetSaveFolder("");
    SetSaveFileOps(nullptr);
    SetSaveFolderErrorReporter(nullptr);
    DestroySaveData();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
};

// Refuses to give any file a "*.damaged-<n>" name.
class CRefusingMoveAside : public CMemoryFileOps {
 public:
  int Link(const std::string& from, const std::string& to) override {
    return Aside(to) ? EROFS : CMemoryFileOps::Link(from, to);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return Aside(to) ? EROFS : CMemoryFileOps::Rename(from, to);
  }

 private:
  static bool Aside(const std::string& path) { return path.find(".damaged-") != std::string::npos; }
};

// Save data on an in-memory folder.
class SaveDataMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSaveFolder("/save");
    SetSaveFileOps(&fs_);
    DestroySaveData();
  }
  void TearDown() override {
    SetSaveFolder("");
    SetSaveFileOps(nullptr);
    DestroySaveData();
  }
  CMemoryFileOps fs_;
};

}  // namespace

TEST(SaveRecord, EncodingRoundTripsEveryField) {
  const stGlobalSave g = PatternGlobal();
  const std::vector<uint8_t> gb = Bytes(g);
  EXPECT_EQ(CheckSaveRecord(gb.data(), gb.size(), kGlobalSaveSize), SAVE_CHECK_GOOD);
  stGlobalSave g2{};
  DecodeGlobalSave(gb.data(), &g2);
  EXPECT_EQ(std::memcmp(&g, &g2, sizeof(g)), 0);

  const stSlotSave s = PatternSlot();
  const std::vector<uint8_t> sb = Bytes(s);
  EXPECT_EQ(CheckSaveRecord(sb.data(), sb.size(), kSlotSaveSize), SAVE_CHECK_GOOD);
  stSlotSave s2{};
  DecodeSlotSave(sb.data(), &s2);
  EXPECT_EQ(std::memcmp(&s, &s2, sizeof(s)), 0);
}

TEST(SaveRecord, FieldsSitAtTheirOffsets) {
  const std::vector<uint8_t> g = Bytes(PatternGlobal());
  EXPECT_EQ(g[0], 55);
  EXPECT_EQ(g[8] | g[9] << 8, 10800);
  EXPECT_EQ(g[13], 1);
  EXPECT_EQ(g[20] | g[21] << 8 | g[22] << 16, 123456);
  EXPECT_EQ(g[32 + 4 * 207], (207 * 3 + 1) & 0xFF);  // low byte of stagePlays[207]
  EXPECT_EQ(g[3360 + 4] | g[3365] << 8, 0xFFFF);  // bestTimeMulti[1]
  EXPECT_EQ(std::string(g.end() - 8, g.end() - 4), "KVS1");
  const std::vector<uint8_t> s = Bytes(PatternSlot());
  EXPECT_EQ(s[624], 3);
  EXPECT_EQ(s[636 + 12] | s[636 + 13] << 8, 999);  // lives[3]
  EXPECT_EQ(s[2372], 1);
  EXPECT_EQ(s[2373 + 1], 11);
}

TEST(SaveRecord, CheckTellsWholeRecordsFromBrokenOnes) {
  const std::vector<uint8_t> good = Bytes(PatternSlot());
  std::vector<uint8_t> flipped = good;
  flipped[1000] ^= 1;
  std::vector<uint8_t> torn = good;
  std::fill(torn.begin() + 2048, torn.end(), 0);
  std::vector<uint8_t> tornHead = good;
  std::fill(tornHead.begin(), tornHead.begin() + 2048, 0);
  std::vector<uint8_t> longer = good;
  longer.push_back(7);
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    eSaveCheck expected;
  } const cases[] = {
      {"sealed", good, SAVE_CHECK_GOOD},
      {"one bit flipped", flipped, SAVE_CHECK_BAD},
      {"tail zero-filled (looks unsealed)", torn, SAVE_CHECK_LEGACY},
      {"head zero-filled", tornHead, SAVE_CHECK_BAD},
      {"older file without a check", Unsealed(good), SAVE_CHECK_LEGACY},
      {"all zeros", std::vector<uint8_t>(kSlotSaveSize, 0), SAVE_CHECK_BAD},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), SAVE_CHECK_BAD},
      {"longer file: its first bytes", longer, SAVE_CHECK_GOOD},
      {"empty", {}, SAVE_CHECK_BAD},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckSaveRecord(c.bytes.data(), c.bytes.size(), kSlotSaveSize), c.expected) << c.name;
  }
}

TEST(SaveRecord, DefaultsAndCaps) {
  stSaveData data{};
  data.currentSlot = 2;
  data.firstBootPending = 1;
  ResetSaveData(data);
  EXPECT_EQ(data.currentSlot, -1);
  EXPECT_EQ(data.firstBootPending, 1);  // not a default of the tables
  EXPECT_EQ(data.global.bgmVolume, 80);
  EXPECT_EQ(data.global.seVolume, 80);
  EXPECT_EQ(data.global.unusedWord, 10800);
  EXPECT_EQ(data.global.upnpEnabled + data.global.updateCheck + data.global.friendlyMode, 3);
  EXPECT_EQ(data.global.bestTimeMulti[207], kNoTime);
  for (const stSlotSave& s : data.slots) {
    EXPECT_EQ(s.mapWorld, 0);  // a new slot
    EXPECT_EQ(s.lives[3], 10);
    EXPECT_EQ(s.bestTimeSolo[0], kNoTime);
  }

  data.slots[1] = PatternSlot();
  ResetSlotSave(1, data);
  EXPECT_EQ(data.slots[1].coins[3], 0);
  EXPECT_EQ(data.slots[1].lives[0], 10);
  ResetSlotSave(4, data);  // ignored

  data.global.totalPlayFrames = kPlayFramesCap - 1;
  data.slots[0].playFrames = kPlayFramesCap - 1;
  TickPlayTime(data);  // no slot in use
  EXPECT_EQ(data.global.totalPlayFrames, kPlayFramesCap);
  EXPECT_EQ(data.slots[0].playFrames, kPlayFramesCap - 1);
  data.currentSlot = 0;
  TickPlayTime(data);
  TickPlayTime(data);
  EXPECT_EQ(data.global.totalPlayFrames, kPlayFramesCap);
  EXPECT_EQ(data.slots[0].playFrames, kPlayFramesCap);

  int32_t deaths = kCounterCap - 1;
  AddCapped(deaths, kCounterCap);
  AddCapped(deaths, kCounterCap);
  EXPECT_EQ(deaths, kCounterCap);
}

TEST(SaveRecord, TheRecordIsCreatedOnceAndCanBeDestroyed) {
  DestroySaveData();
  stSaveData& a = GetSaveData();
  EXPECT_EQ(a.currentSlot, 0);
  EXPECT_EQ(a.global.bgmVolume, 0);
  a.currentSlot = 3;
  EXPECT_EQ(&CreateSaveData(), &a);
  EXPECT_EQ(GetSaveData().currentSlot, 3);
  DestroySaveData();
  EXPECT_EQ(GetSaveData().currentSlot, 0);
  DestroySaveData();
}

TEST_F(SaveDataTest, WrittenFilesMatchTheFormatTables) {
  stSaveData& data = GetSaveData();
  ResetSaveData(data);
  data.global = PatternGlobal();
  data.slots[0] = PatternSlot();
  ASSERT_EQ(WriteGlobalSave(data), 0);
  ASSERT_EQ(WriteSlotSave(0, data), 0);
  EXPECT_EQ(RunCheck("verify-global", dir_ + "/globalsave.dat"), 0);
  EXPECT_EQ(RunCheck("verify-slot", dir_ + "/save00.dat"), 0);
}

TEST_F(SaveDataTest, ReadsFilesWrittenFromTheFormatTables) {
  ASSERT_EQ(RunCheck("write", dir_), 0);
  stSaveData& data = GetSaveData();
  ResetSaveData(data);
  data.slots[2].coins[0] = 77;  // no save02.dat: the slot keeps what it had
  ASSERT_TRUE(ReadGlobalSave(data));
  ReadSlotSaves(data);
  EXPECT_EQ(Bytes(data.global), Bytes(PatternGlobal()));
  EXPECT_EQ(Bytes(data.slots[0]), Bytes(PatternSlot()));  // from a file without a check
  stSaveData defaults{};
  ResetSaveData(defaults);
  EXPECT_EQ(Bytes(data.slots[1]), Bytes(defaults.slots[1]));
  EXPECT_EQ(data.slots[2].coins[0], 77);
}

TEST_F(SaveDataTest, WritesReplaceWithABackupAndSlotThreeIsNeverRead) {
  stSaveData& data = GetSaveData();
  ResetSaveData(data);
  ASSERT_EQ(WriteGlobalSave(data), 0);
  data.global.bgmVolume = 5;
  ASSERT_EQ(WriteGlobalSave(data), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/globalsave.dat.bak"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/globalsave.dat.new"));
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/globalsave.dat"), kGlobalSaveSize);

  data.slots[3].mapWorld = 9;
  ASSERT_EQ(WriteSlotSave(3, data), 0);
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/save03.dat"), kSlotSaveSize);
  EXPECT_EQ(WriteSlotSave(4, data), EINVAL);
  EXPECT_EQ(WriteSlotSave(-1, data), EINVAL);
  data.slots[3].mapWorld = 1;
  ReadSlotSaves(data);
  EXPECT_EQ(data.slots[3].mapWorld, 1);

  stSaveData again{};
  ResetSaveData(again);
  ASSERT_TRUE(ReadGlobalSave(again));
  EXPECT_EQ(again.global.bgmVolume, 5);
}

TEST_F(SaveDataTest, NoGlobalSaveIsAFirstBoot) {
  stSaveData& data = GetSaveData();
  ResetSaveData(data);
  data.global.bgmVolume = 33;
  EXPECT_FALSE(ReadGlobalSave(data));
  EXPECT_EQ(data.global.bgmVolume, 33);
}

TEST_F(SaveDataTest, SaveFolderComesFromTheEnvironmentOrTheOption) {
  SetSaveFolder("");
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  const std::string keepXdg = oldXdg ? oldXdg : "", keepHome = oldHome ? oldHome : "";
  ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  EXPECT_EQ(GetSaveFolderPath(), dir_ + "/Quilmore/KovelinSave/");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(GetSaveFolderPath(), "/home/someone/.local/share/Quilmore/KovelinSave/");
  ::unsetenv("HOME");
  EXPECT_EQ(GetSaveFolderPath(), "./save/");
  if (oldXdg) ::setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
  if (oldHome) ::setenv("HOME", keepHome.c_str(), 1);

  SetSaveFolder(dir_ + "/opt");
  EXPECT_EQ(GetSaveFolderPath(), dir_ + "/opt/");
  EXPECT_EQ(GetSaveFolderPathA(), dir_ + "/opt/");
  SetSaveFolder(dir_ + "/opt/");
  EXPECT_EQ(GetSaveFolderPath(), dir_ + "/opt/");
}

TEST_F(SaveDataTest, CreateSaveFolderMakesItOrReportsOnce) {
  int reports = 0;
  std::string caption, text;
  SetSaveFolderErrorReporter([&](const char* c, const char* t) {
    ++reports;
    caption = c;
    text = t;
  });
  SetSaveFolder(dir_ + "/a/b");
  EXPECT_TRUE(CreateSaveFolder());
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/a/b"));
  EXPECT_EQ(reports, 0);

  std::FILE* f = std::fopen((dir_ + "/file").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  SetSaveFolder(dir_ + "/file/sub");
  EXPECT_FALSE(CreateSaveFolder());
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(caption, "エラー");
  EXPECT_EQ(text, "セーブフォルダを作れませんでした。\nQuilmore☆までご連絡ください。");
  // The game runs on; writes fail without harm.
  stSaveData data{};
  ResetSaveData(data);
  EXPECT_NE(WriteGlobalSave(data), 0);

  // A folder that exists but refuses a file (read-only, another user's) is refused the same way, and the
  // probe leaves nothing behind where it could write.
  CMemoryFileOps refusing;
  refusing.FailAt(0, EROFS);
  SetSaveFileOps(&refusing);
  SetSaveFolder(dir_ + "/a/b");
  EXPECT_FALSE(CreateSaveFolder());
  EXPECT_EQ(reports, 2);
  EXPECT_TRUE(refusing.Names().empty());
  CMemoryFileOps writable;
  SetSaveFileOps(&writable);
  EXPECT_TRUE(CreateSaveFolder());
  EXPECT_EQ(reports, 2);
  EXPECT_TRUE(writable.Names().empty()) << "the probe is removed";
}

// Which copy a read takes, over every state a crash or a failure can leave.
TEST_F(SaveDataMemoryTest, ReadTakesTheNewestCompleteRecord) {
  stGlobalSave older = PatternGlobal(), main = PatternGlobal(), newer = PatternGlobal();
  older.bgmVolume = 10;
  main.bgmVolume = 20;
  newer.bgmVolume = 30;
  const std::vector<uint8_t> o = Bytes(older), m = Bytes(main), n = Bytes(newer);
  const std::vector<uint8_t> zeros(kGlobalSaveSize, 0), none;
  std::vector<uint8_t> nTorn = n;
  std::fill(nTorn.begin() + 4096, nTorn.end(), 0);
  std::vector<uint8_t> mShort(m.begin(), m.end() - 1);
  std::vector<uint8_t> nLong = n;
  nLong.resize(5000, 9);
  struct {
    const char* name;
    std::vector<uint8_t> fresh, file, backup;
    int expected;  // bgmVolume read, 0: no record
  } const cases[] = {
      {"only the file", none, m, none, 20},
      {"complete .new from a crash before the replace", n, m, o, 30},
      {"file one byte short next to a backup", none, mShort, o, 10},
      {"zero-filled .new", zeros, m, o, 20},
      {"zero-filled file", none, zeros, o, 10},
      {"torn .new whose tail is zeros", nTorn, m, o, 20},
      {"older files without a check", none, Unsealed(m), Unsealed(o), 20},
      {"a checked backup wins over an unchecked file (damage may have reached its tag)", none, Unsealed(m), o, 10},
      {"unchecked .new never beats a checked file", Unsealed(n), m, none, 20},
      {"unchecked .new (maybe torn) never beats an unchecked file", Unsealed(n), Unsealed(m), none, 20},
      {"unchecked .new with nothing else", Unsealed(n), none, none, 30},
      {"longer .new gives its first bytes", nLong, m, none, 30},
      {"only a backup", none, none, o, 10},
      {"nothing usable", zeros, mShort, none, 0},
      {"nothing at all", none, none, none, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs_ = CMemoryFileOps();
    if (!c.fresh.empty()) fs_.Put("/save/globalsave.dat.new", c.fresh);
    if (!c.file.empty()) fs_.Put("/save/globalsave.dat", c.file);
    if (!c.backup.empty()) fs_.Put("/save/globalsave.dat.bak", c.backup);
    stSaveData data{};
    ResetSaveData(data);
    data.global.bgmVolume = 0;
    EXPECT_EQ(ReadGlobalSave(data), c.expected != 0);
    EXPECT_EQ(data.global.bgmVolume, c.expected);
    if (c.expected == 0) continue;
    // The chosen record is now the file itself, so the next write starts from it; an unchecked file
    // that was whole and in range is only outranked, not mended (the next write keeps it as .bak).
    std::vector<uint8_t> file;
    ASSERT_TRUE(fs_.Get("/save/globalsave.dat", &file));
    if (!c.file.empty() && c.file == Unsealed(m) && c.expected != 20) {
      EXPECT_EQ(file, c.file);
      continue;
    }
    file.resize(kGlobalSaveSize);
    EXPECT_EQ(CheckSaveRecord(file.data(), file.size(), kGlobalSaveSize) != SAVE_CHECK_BAD, true);
    stGlobalSave fromFile{};
    DecodeGlobalSave(file.data(), &fromFile);
    EXPECT_EQ(fromFile.bgmVolume, c.expected);
  }
}

// A power cut at every step of a write, each kind of lost data and each prefix of unflushed
// name changes: the read gives the new record when the write finished, else the new or the old
// one, and every other file of the folder is untouched.
// A global save cut short with no whole copy left reads as a first start, and the damaged file is moved
// aside (the boot tells the player where), not pushed out by the writes that follow. No file at all is
// nothing to tell.
TEST_F(SaveDataMemoryTest, ADamagedSaveWithNoWholeCopyIsKeptAside) {
  const std::vector<uint8_t> good = Bytes(PatternGlobal());
  const std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
  fs_.Put("/save/globalsave.dat", cut);
  stSaveData data{};
  ResetSaveData(data);
  int error = -1;
  EXPECT_FALSE(ReadGlobalSave(data, &error));
  EXPECT_EQ(error, 0);
  const std::vector<stDamagedSave> damaged = TakeDamagedSaves();
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_EQ(damaged[0].path, "/save/globalsave.dat");
  EXPECT_EQ(damaged[0].keptAs, "/save/globalsave.dat.damaged-1");
  EXPECT_EQ(damaged[0].error, 0);
  EXPECT_EQ(damaged[0].usedCopy, "");
  EXPECT_TRUE(TakeDamagedSaves().empty());
  ASSERT_EQ(WriteGlobalSave(data), 0);
  ASSERT_EQ(WriteGlobalSave(data), 0);
  std::vector<uint8_t> kept;
  ASSERT_TRUE(fs_.Get("/save/globalsave.dat.damaged-1", &kept));
  EXPECT_EQ(kept, cut);
  EXPECT_TRUE(ReadGlobalSave(data));
  EXPECT_TRUE(TakeDamagedSaves().empty());

  fs_ = CMemoryFileOps();
  EXPECT_FALSE(ReadGlobalSave(data));
  EXPECT_TRUE(TakeDamagedSaves().empty());
}

// A damaged file beside a whole copy: the copy is read and put in place, and the damaged file, which may
// hold the last save's progress, is kept aside and reported with the copy that stood in. Each damage gets
// a name of its own, so a second never replaces the first one kept. Global and slot records alike.
TEST_F(SaveDataMemoryTest, ADamagedSaveBesideAWholeCopyIsKeptAsideAndReported) {
  stSlotSave before = PatternSlot(), last = PatternSlot();
  before.coins[0] = 6;
  before.playFrames = 28 * 60;
  last.coins[0] = 7;
  last.playFrames = 44 * 60;
  stGlobalSave gBefore = PatternGlobal(), gLast = PatternGlobal();
  gBefore.bgmVolume = 10;
  gLast.bgmVolume = 20;
  const auto cutOf = [](std::vector<uint8_t> b) {
    b.resize(b.size() - 1);
    return b;
  };
  const auto zeros = [](const std::vector<uint8_t>& b) { return std::vector<uint8_t>(b.size(), 0); };
  const auto flipped = [](std::vector<uint8_t> b) {
    b[700] ^= 0x10;  // the slot's play time, the global record's stage plays: the check no longer matches
    return b;
  };
  struct stCase {
    const char* name;
    std::string path;
    std::vector<uint8_t> damaged, fresh, backup;
    const char* used;  // suffix of the copy read
  };
  const std::string slot = SlotPath(1), global = "/save/globalsave.dat";
  const stCase cases[] = {
      {"slot cut short, backup", slot, cutOf(Bytes(last)), {}, Bytes(before), ".bak"},
      {"slot zero-filled, backup", slot, zeros(Bytes(last)), {}, Bytes(before), ".bak"},
      {"slot with a flipped bit, backup", slot, flipped(Bytes(last)), {}, Bytes(before), ".bak"},
      {"slot cut short, whole .new and backup", slot, cutOf(Bytes(before)), Bytes(last), Bytes(before), ".new"},
      {"global cut short, backup", global, cutOf(Bytes(gLast)), {}, Bytes(gBefore), ".bak"},
      {"global with a flipped bit, backup", global, flipped(Bytes(gLast)), {}, Bytes(gBefore), ".bak"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs_ = CMemoryFileOps();
    SetSaveFileOps(&fs_);
    const std::vector<uint8_t> wholeCopy = c.fresh.empty() ? c.backup : c.fresh;
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("damage " + std::to_string(round));
      std::vector<uint8_t> damaged = c.damaged;
      damaged.resize(damaged.size() + 1 - size_t(round));  // each damage its own bytes
      fs_.Put(c.path, damaged);
      if (!c.fresh.empty()) fs_.Put(c.path + ".new", c.fresh);
      fs_.Put(c.path + ".bak", c.backup);
      stSaveData data{};
      ResetSaveData(data);
      if (c.path == global) {
        EXPECT_TRUE(ReadGlobalSave(data));
        EXPECT_EQ(Bytes(data.global), wholeCopy);
      } else {
        EXPECT_EQ(ReadSlotSaves(data), 0);
        EXPECT_EQ(Bytes(data.slots[1]), wholeCopy);
      }
      const std::vector<stDamagedSave> reported = TakeDamagedSaves();
      ASSERT_EQ(reported.size(), 1u);
      EXPECT_EQ(reported[0].path, c.path);
      EXPECT_EQ(reported[0].keptAs, c.path + ".damaged-" + std::to_string(round));
      EXPECT_EQ(reported[0].usedCopy, c.path + c.used);
      EXPECT_EQ(reported[0].error, 0);
      // The file is the whole copy again; every damaged one is where the report says, unchanged.
      std::vector<uint8_t> now;
      ASSERT_TRUE(fs_.Get(c.path, &now));
      EXPECT_EQ(now, wholeCopy);
      for (int kept = 1; kept <= round; ++kept) {
        std::vector<uint8_t> expected = c.damaged;
        expected.resize(expected.size() + 1 - size_t(kept));
        ASSERT_TRUE(fs_.Get(c.path + ".damaged-" + std::to_string(kept), &now)) << kept;
        EXPECT_EQ(now, expected) << kept;
      }
      // Writes go on as usual and leave the kept files alone.
      if (c.path == global) {
        EXPECT_EQ(WriteGlobalSave(data), 0);
        EXPECT_EQ(WriteGlobalSave(data), 0);
      } else {
        EXPECT_EQ(WriteSlotSave(1, data), 0);
        EXPECT_EQ(WriteSlotSave(1, data), 0);
      }
      EXPECT_TRUE(fs_.Exists(c.path + ".damaged-" + std::to_string(round)));
    }
  }
}

// The report says what was found: a file cut short is told apart from one whose bytes were changed (the
// check no longer matches), a zero-filled one, and an unchecked one that is no record of the game. The same
// for the file moved aside with no whole copy beside it.
TEST_F(SaveDataMemoryTest, TheReportSaysWhatWasFoundWrong) {
  stSlotSave before = PatternSlot();
  before.coins[0] = 6;
  const std::vector<uint8_t> good = Bytes(PatternSlot());
  std::vector<uint8_t> flipped = good, longFlipped = good, unchecked = Unsealed(good);
  flipped[700] ^= 0x10;
  longFlipped[3] ^= 0x01;
  longFlipped.resize(good.size() + 40);
  unchecked[639] = 0x7F;  // the first player's lives, far out of range
  const std::string size = std::to_string(kSlotSaveSize);
  struct stCase {
    const char* name;
    std::vector<uint8_t> damaged;
    bool backup;
    std::string found;
  } const cases[] = {
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 100), true,
       "cut short: 100 of its " + size + " bytes"},
      {"empty", {}, true, "cut short: 0 of its " + size + " bytes"},
      {"a flipped bit", flipped, true, "its contents do not match its check (CRC-32): bytes in it were changed"},
      {"longer, a flipped bit", longFlipped, true,
       "its contents do not match its check (CRC-32): bytes in it were changed"},
      {"zero-filled", std::vector<uint8_t>(good.size(), 0), true, "it holds nothing but zero bytes"},
      {"unchecked, out of range", unchecked, true,
       "it has no check and values outside their ranges: not a save of this game"},
      {"a flipped bit, no backup", flipped, false,
       "its contents do not match its check (CRC-32): bytes in it were changed"},
      {"cut short, no backup", std::vector<uint8_t>(good.begin(), good.end() - 1), false,
       "cut short: " + std::to_string(kSlotSaveSize - 1) + " of its " + size + " bytes"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs_ = CMemoryFileOps();
    SetSaveFileOps(&fs_);
    fs_.Put(SlotPath(2), c.damaged);
    if (c.backup) fs_.Put(SlotPath(2) + ".bak", Bytes(before));
    stSaveData data{};
    ResetSaveData(data);
    EXPECT_EQ(ReadSlotSaves(data), 0);
    EXPECT_EQ(data.slots[2].coins[0], c.backup ? 6 : 0);
    const std::vector<stDamagedSave> reported = TakeDamagedSaves();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].found, c.found);
    const std::string text = DamagedSaveText(reported[0]);
    EXPECT_EQ(text.rfind(SlotPath(2) + " was damaged (" + c.found + ")", 0), 0u) << text;
    EXPECT_EQ(text.find("cut short") != std::string::npos, c.found.rfind("cut short", 0) == 0) << text;
  }
}

// A kept name that is already taken (an earlier copy, or the player's own file) is skipped, never
// replaced; a move that fails leaves the damaged file where it is and holds it (writes refused), while
// the whole copy is still read.
TEST_F(SaveDataMemoryTest, KeepingADamagedSaveNeverReplacesAFileAndAFailedMoveHoldsIt) {
  stSlotSave before = PatternSlot();
  before.coins[0] = 6;
  std::vector<uint8_t> cut = Bytes(PatternSlot());
  cut.resize(100);
  const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
  fs_.Put(SlotPath(0), cut);
  fs_.Put(SlotPath(0) + ".bak", Bytes(before));
  fs_.Put(SlotPath(0) + ".damaged-1", mine);
  stSaveData data{};
  ResetSaveData(data);
  EXPECT_EQ(ReadSlotSaves(data), 0);
  EXPECT_EQ(data.slots[0].coins[0], 6);
  std::vector<stDamagedSave> reported = TakeDamagedSaves();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].keptAs, SlotPath(0) + ".damaged-2");
  std::vector<uint8_t> now;
  ASSERT_TRUE(fs_.Get(SlotPath(0) + ".damaged-1", &now));
  EXPECT_EQ(now, mine);

  // The move is refused (a folder turned read-only, say): the damaged file stays as it was.
  CRefusingMoveAside refusing;
  SetSaveFileOps(&refusing);
  refusing.Put(SlotPath(0), cut);
  refusing.Put(SlotPath(0) + ".bak", Bytes(before));
  ResetSaveData(data);
  EXPECT_EQ(ReadSlotSaves(data), 0);
  EXPECT_EQ(data.slots[0].coins[0], 6);
  reported = TakeDamagedSaves();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].error, EROFS);
  EXPECT_EQ(reported[0].keptAs, SlotPath(0));
  EXPECT_EQ(reported[0].usedCopy, SlotPath(0) + ".bak");
  EXPECT_EQ(WriteSlotSave(0, data), EROFS);
  ASSERT_TRUE(refusing.Get(SlotPath(0), &now));
  EXPECT_EQ(now, cut);
}

TEST_F(SaveDataMemoryTest, ACrashAtEveryStepOfAWriteLosesNoSave) {
  stSaveData data{};
  ResetSaveData(data);
  data.global = PatternGlobal();
  data.slots[1] = PatternSlot();
  const std::map<std::string, std::vector<uint8_t>> others = {
      {"/save/save00.dat", Bytes(data.slots[0])}, {"/save/KeyMap.ini", {'[', 'S', ']', '\r', '\n'}}};
  auto prepare = [&](CMemoryFileOps& fs) {
    fs = CMemoryFileOps();
    for (const auto& f : others) fs.Put(f.first, f.second);
    SetSaveFileOps(&fs);
    data.slots[1].coins[0] = 1;
    data.global.seVolume = 1;
    ASSERT_EQ(WriteGlobalSave(data), 0);
    ASSERT_EQ(WriteSlotSave(1, data), 0);
    data.slots[1].coins[0] = 2;
    data.global.seVolume = 2;
  };
  prepare(fs_);
  const int before = fs_.OperationCount();
  WriteSlotSave(1, data);
  const int steps = fs_.OperationCount() - before;
  ASSERT_GE(steps, 6);

  for (int global = 0; global < 2; ++global) {
    for (int step = 0; step <= steps; ++step) {
      for (int lost = 0; lost < CMemoryFileOps::LOST_DATA_COUNT; ++lost) {
        for (int kept = 0;; ++kept) {
          SCOPED_TRACE((global ? "global" : "slot") + std::string(" step ") + std::to_string(step) + " lost " +
                       std::to_string(lost) + " kept " + std::to_string(kept));
          prepare(fs_);
          fs_.CrashAt(fs_.OperationCount() + step);
          const int result = global ? WriteGlobalSave(data) : WriteSlotSave(1, data);
          const int pending = fs_.PendingNameChanges();
          fs_.Restart(static_cast<CMemoryFileOps::eLostData>(lost), kept);

          // Whatever the crash left, a copy that cannot be read fails the read and changes nothing.
          const std::string written = global ? "/save/globalsave.dat" : SlotPath(1);
          for (const char* suffix : {".new", "", ".bak"}) {
            if (!fs_.Exists(written + suffix)) continue;
            const auto before = Snapshot(fs_);
            fs_.FailReads(written + suffix, EIO);
            stSaveData failed{};
            ResetSaveData(failed);
            int error = 0;
            if (global) {
              EXPECT_FALSE(ReadGlobalSave(failed, &error)) << suffix;
            } else {
              error = ReadSlotSaves(failed);
            }
            EXPECT_EQ(error, EIO) << suffix;
            EXPECT_TRUE(Snapshot(fs_) == before) << suffix;
            fs_.FailReads(written + suffix, 0);
          }

          stSaveData read{};
          ResetSaveData(read);
          read.global.seVolume = -1;
          read.slots[1].coins[0] = -1;
          ASSERT_TRUE(ReadGlobalSave(read));
          ReadSlotSaves(read);
          const int got = global ? read.global.seVolume : read.slots[1].coins[0];
          if (result == 0) {
            EXPECT_EQ(got, 2);
          } else {
            EXPECT_TRUE(got == 1 || got == 2) << got;
          }
          EXPECT_EQ(global ? read.slots[1].coins[0] : read.global.seVolume, 1);
          for (const auto& f : others) {
            std::vector<uint8_t> bytes;
            EXPECT_TRUE(fs_.Get(f.first, &bytes) && bytes == f.second) << f.first;
          }
          if (kept >= pending) break;
        }
      }
    }
  }
}

TEST_F(SaveDataMemoryTest, AFailedWriteKeepsThePreviousFileAndReportsTheError) {
  stSaveData data{};
  ResetSaveData(data);
  data.global.bgmVolume = 40;
  ASSERT_EQ(WriteGlobalSave(data), 0);
  data.global.bgmVolume = 45;
  fs_.FailAt(fs_.OperationCount(), ENOSPC);  // creating globalsave.dat.new
  EXPECT_EQ(WriteGlobalSave(data), ENOSPC);
  EXPECT_FALSE(fs_.Exists("/save/globalsave.dat.new"));
  stSaveData read{};
  ResetSaveData(read);
  ASSERT_TRUE(ReadGlobalSave(read));
  EXPECT_EQ(read.global.bgmVolume, 40);
}


// A file without the check is only accepted with every field where the game keeps it; one value
// out of range makes it damage.
TEST(SaveRecord, UncheckedRecordsAreRangeChecked) {
  using SlotEdit = void (*)(stSlotSave&);
  const struct {
    const char* name;
    SlotEdit edit;
    eSaveCheck expected;
  } slotCases[] = {
      {"the pattern", [](stSlotSave&) {}, SAVE_CHECK_LEGACY},
      {"every field at its top", [](stSlotSave& s) {
         s.mapWorld = kMaxMapWorld, s.mapColumn = 10, s.mapRow = 4, s.lives[0] = 999, s.coins[0] = 99;
         s.deaths[0] = kCounterCap, s.playFrames = kPlayFramesCap, s.bestTimeSolo[0] = kNoTime;
         s.totalDeaths = kCounterCap, s.noticeShown = 1, s.continues[0] = INT32_MAX;
       }, SAVE_CHECK_LEGACY},
      {"coins 100", [](stSlotSave& s) { s.coins[2] = 100; }, SAVE_CHECK_BAD},
      {"coins negative", [](stSlotSave& s) { s.coins[0] = -1; }, SAVE_CHECK_BAD},
      {"lives 1000", [](stSlotSave& s) { s.lives[1] = 1000; }, SAVE_CHECK_BAD},
      {"lives negative", [](stSlotSave& s) { s.lives[3] = -1; }, SAVE_CHECK_BAD},
      {"cleared 2", [](stSlotSave& s) { s.cleared[207] = 2; }, SAVE_CHECK_BAD},
      {"alternative goal 2", [](stSlotSave& s) { s.clearedAltGoal[0] = 2; }, SAVE_CHECK_BAD},
      {"secret 2", [](stSlotSave& s) { s.holeFound[100] = 2; }, SAVE_CHECK_BAD},
      {"world past the stage table", [](stSlotSave& s) { s.mapWorld = kMaxMapWorld + 1; }, SAVE_CHECK_BAD},
      {"column 11", [](stSlotSave& s) { s.mapColumn = 11; }, SAVE_CHECK_BAD},
      {"row 5", [](stSlotSave& s) { s.mapRow = 5; }, SAVE_CHECK_BAD},
      {"row negative", [](stSlotSave& s) { s.mapRow = -1; }, SAVE_CHECK_BAD},
      {"deaths past the cap", [](stSlotSave& s) { s.deaths[1] = kCounterCap + 1; }, SAVE_CHECK_BAD},
      {"continues negative", [](stSlotSave& s) { s.continues[2] = -5; }, SAVE_CHECK_BAD},
      {"play time past the cap", [](stSlotSave& s) { s.playFrames = kPlayFramesCap + 1; }, SAVE_CHECK_BAD},
      {"best time above no-time", [](stSlotSave& s) { s.bestTimeMulti[5] = kNoTime + 1; }, SAVE_CHECK_BAD},
      {"total deaths past the cap", [](stSlotSave& s) { s.totalDeaths = kCounterCap + 1; }, SAVE_CHECK_BAD},
      {"notice 2", [](stSlotSave& s) { s.noticeShown = 2; }, SAVE_CHECK_BAD},
  };
  for (const auto& c : slotCases) {
    stSlotSave s = PatternSlot();
    c.edit(s);
    const std::vector<uint8_t> b = Unsealed(Bytes(s));
    EXPECT_EQ(CheckSaveRecord(b.data(), b.size(), kSlotSaveSize), c.expected) << c.name;
    const std::vector<uint8_t> sealed = Bytes(s);  // a checked record is taken as written
    EXPECT_EQ(CheckSaveRecord(sealed.data(), sealed.size(), kSlotSaveSize), SAVE_CHECK_GOOD) << c.name;
  }
  using GlobalEdit = void (*)(stGlobalSave&);
  const struct {
    const char* name;
    GlobalEdit edit;
    eSaveCheck expected;
  } globalCases[] = {
      {"the pattern", [](stGlobalSave&) {}, SAVE_CHECK_LEGACY},
      {"volumes at 0 and 100", [](stGlobalSave& g) { g.bgmVolume = 0, g.seVolume = 100; }, SAVE_CHECK_LEGACY},
      {"music volume 101", [](stGlobalSave& g) { g.bgmVolume = 101; }, SAVE_CHECK_BAD},
      {"effects volume negative", [](stGlobalSave& g) { g.seVolume = -1; }, SAVE_CHECK_BAD},
      {"port mapping 2", [](stGlobalSave& g) { g.upnpEnabled = 2; }, SAVE_CHECK_BAD},
      {"update check 2", [](stGlobalSave& g) { g.updateCheck = 2; }, SAVE_CHECK_BAD},
      {"mode 2", [](stGlobalSave& g) { g.friendlyMode = 2; }, SAVE_CHECK_BAD},
      {"play time past the cap", [](stGlobalSave& g) { g.totalPlayFrames = kPlayFramesCap + 1; }, SAVE_CHECK_BAD},
      {"deaths past the cap", [](stGlobalSave& g) { g.totalDeaths = kCounterCap + 1; }, SAVE_CHECK_BAD},
      {"continues past the cap", [](stGlobalSave& g) { g.totalContinues = kCounterCap + 1; }, SAVE_CHECK_BAD},
      {"plays past the cap", [](stGlobalSave& g) { g.stagePlays[9] = kCounterCap + 1; }, SAVE_CHECK_BAD},
      {"clears negative", [](stGlobalSave& g) { g.stageClears[3] = -1; }, SAVE_CHECK_BAD},
      {"secret 2", [](stGlobalSave& g) { g.stageHoleFound[1] = 2; }, SAVE_CHECK_BAD},
      {"best time above no-time", [](stGlobalSave& g) { g.bestTimeSolo[0] = 0x10000; }, SAVE_CHECK_BAD},
      {"reserved bytes are free", [](stGlobalSave& g) { g.reserved13[0] = 0xFF, g.unusedWord = 1; },
       SAVE_CHECK_LEGACY},
  };
  for (const auto& c : globalCases) {
    stGlobalSave g = PatternGlobal();
    c.edit(g);
    const std::vector<uint8_t> b = Unsealed(Bytes(g));
    EXPECT_EQ(CheckSaveRecord(b.data(), b.size(), kGlobalSaveSize), c.expected) << c.name;
  }
}

// Random bytes written over the end of save00.dat (over its check tag too) once made an unchecked
// file with 1,308,100,159 coins that won over an intact backup. A checked backup wins, and the
// damaged file, read whole, is rebuilt from it.
TEST_F(SaveDataTest, DamageOverTheCheckTagLosesToACheckedBackup) {
  stSaveData& data = GetSaveData();
  ResetSaveData(data);
  data.slots[0] = PatternSlot();
  ASSERT_EQ(WriteSlotSave(0, data), 0);
  data.slots[0].coins[0] = 42;
  ASSERT_EQ(WriteSlotSave(0, data), 0);  // save00.dat (42 coins) and save00.dat.bak (1 coin)
  const std::string path = dir_ + "/save00.dat";
  std::vector<uint8_t> good;
  ASSERT_EQ(PosixFileOps().ReadFile(path, 1 << 20, &good), 0);
  uint32_t seed = 20261214;
  for (const size_t from : {size_t(652), size_t(1000), kSlotSaveSize - 8, kSlotSaveSize - 6}) {
    SCOPED_TRACE("random bytes from " + std::to_string(from));
    std::vector<uint8_t> damaged = good;
    for (size_t i = from; i < damaged.size(); ++i) {
      seed = seed * 214013 + 2531011;
      damaged[i] = static_cast<uint8_t>(seed >> 16);
    }
    ASSERT_EQ(PosixFileOps().WriteFile(path, damaged.data(), damaged.size()), 0);
    stSaveData read{};
    ResetSaveData(read);
    EXPECT_EQ(ReadSlotSaves(read), 0);
    EXPECT_EQ(read.slots[0].coins[0], 1);  // the backup
    std::vector<uint8_t> now;
    ASSERT_EQ(PosixFileOps().ReadFile(path, 1 << 20, &now), 0);
    if (from >= kSlotSaveSize - kSaveCheckSize) {
      // Only the check was hit: the fields are in range, so the file may be an older one. It is
      // outranked, not mended; the next write keeps it as the backup.
      EXPECT_EQ(now, damaged);
    } else {
      EXPECT_EQ(CheckSaveRecord(now.data(), now.size(), kSlotSaveSize), SAVE_CHECK_GOOD);
    }
  }
}

// A copy that cannot be read is not a broken copy: the read fails with its error, nothing on disk
// changes (no fall-back to another copy, no rebuild), and writes of that file are refused until a
// read succeeds. Each copy in turn, with each error.
TEST_F(SaveDataMemoryTest, ReadErrorsFailTheReadAndChangeNothing) {
  stSlotSave older = PatternSlot(), main = PatternSlot(), newer = PatternSlot();
  older.coins[0] = 1;
  main.coins[0] = 2;
  newer.coins[0] = 3;
  for (const char* suffix : {".new", "", ".bak"}) {
    for (const int err : {EIO, EACCES}) {
      for (const bool withNew : {false, true}) {
        if (!withNew && std::string(suffix) == ".new") continue;
        SCOPED_TRACE(std::string("unreadable save01.dat") + suffix + " errno " + std::to_string(err) +
                     (withNew ? " with .new" : ""));
        fs_ = CMemoryFileOps();
        SetSaveFileOps(&fs_);
        if (withNew) fs_.Put(SlotPath(1) + ".new", Bytes(newer));
        fs_.Put(SlotPath(1), Bytes(main));
        fs_.Put(SlotPath(1) + ".bak", Bytes(older));
        fs_.Put(SlotPath(0), Bytes(older));
        fs_.Put("/save/globalsave.dat", Bytes(PatternGlobal()));
        fs_.FailReads(SlotPath(1) + suffix, err);
        const auto before = Snapshot(fs_);

        stSaveData data{};
        ResetSaveData(data);
        data.slots[1].coins[0] = 77;
        EXPECT_EQ(ReadSlotSaves(data), err);
        EXPECT_EQ(data.slots[1].coins[0], 77);  // kept as it was
        EXPECT_EQ(data.slots[0].coins[0], 1);   // the other slots are read
        int globalError = -1;
        EXPECT_TRUE(ReadGlobalSave(data, &globalError));
        EXPECT_EQ(globalError, 0);
        EXPECT_EQ(WriteSlotSave(1, data), err);
        EXPECT_EQ(WriteSlotSave(0, data), 0);
        auto after = Snapshot(fs_);
        after.erase(SlotPath(0)), after.erase(SlotPath(0) + ".bak");
        auto expected = before;
        expected.erase(SlotPath(0));
        EXPECT_TRUE(after == expected);

        // Readable again: the newest copy is read and writes go through.
        fs_.FailReads(SlotPath(1) + suffix, 0);
        EXPECT_EQ(ReadSlotSaves(data), 0);
        EXPECT_EQ(data.slots[1].coins[0], withNew ? 3 : 2);
        EXPECT_EQ(WriteSlotSave(1, data), 0);
      }
    }
  }
  // The global record says why it was not read; a first boot says nothing.
  fs_ = CMemoryFileOps();
  SetSaveFileOps(&fs_);
  stSaveData data{};
  ResetSaveData(data);
  int error = -1;
  EXPECT_FALSE(ReadGlobalSave(data, &error));
  EXPECT_EQ(error, 0);
  fs_.Put("/save/globalsave.dat", Bytes(PatternGlobal()));
  fs_.FailReads("/save/globalsave.dat", EIO);
  EXPECT_FALSE(ReadGlobalSave(data, &error));
  EXPECT_EQ(error, EIO);
  EXPECT_EQ(WriteGlobalSave(data), EIO);
  std::vector<uint8_t> kept;
  ASSERT_TRUE(fs_.Get("/save/globalsave.dat", &kept));
  EXPECT_EQ(kept, Bytes(PatternGlobal()));
  EXPECT_FALSE(fs_.Exists("/save/globalsave.dat.bak"));
}

// On the disk: a folder in the file's place cannot be read; the backup is not taken, nor put in
// its place.
TEST_F(SaveDataTest, AnUnreadableFileOnDiskIsLeftAlone) {
  ASSERT_TRUE(std::filesystem::create_directory(dir_ + "/save02.dat"));
  const std::vector<uint8_t> backup = Bytes(PatternSlot());
  ASSERT_EQ(PosixFileOps().WriteFile(dir_ + "/save02.dat.bak", backup.data(), backup.size()), 0);
  stSaveData data{};
  ResetSaveData(data);
  EXPECT_EQ(ReadSlotSaves(data), EISDIR);
  EXPECT_EQ(data.slots[2].mapWorld, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/save02.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/save02.dat.new"));
  EXPECT_EQ(WriteSlotSave(2, data), EISDIR);
  std::vector<uint8_t> now;
  ASSERT_EQ(PosixFileOps().ReadFile(dir_ + "/save02.dat.bak", 1 << 20, &now), 0);
  EXPECT_EQ(now, backup);
}
