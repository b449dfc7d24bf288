#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "src/stage/CStageInfo.h"
#include "tests/engine/file/FileTestUtil.h"

using kvtest::Bytes;

namespace {

Bytes Records(std::initializer_list<std::pair<int32_t, int32_t>> keys) {
  Bytes b;
  for (const auto& k : keys)
    for (int32_t v : {k.first, k.second})
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  return b;
}

bool HasNote(const std::vector<std::string>& notes, const std::string& part) {
  return std::any_of(notes.begin(), notes.end(),
                     [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

// A folder of loose files bound as the game binds "data" (after the files are written: the layer
// indexes the folder when it is bound).
class StageListTest : public testing::Test {
 protected:
  void TearDown() override { VeskFile::Finalize(); }
  void Put(const std::string& name, const Bytes& b) { kvtest::WriteBytes(dir_ / ("data/" + name), b); }
  size_t Load() {
    EXPECT_FALSE(dir_.Path().empty());
    EXPECT_TRUE(VeskFile::Initialize(dir_.Path().c_str()));
    VeskFile::SetPackFile(1, "data", "");
    return LoadStageList(&catalogue_, &notes_);
  }

  kvtest::TempDir dir_;
  CStageInfoManager catalogue_;
  std::vector<std::string> notes_;
};

}  // namespace

TEST(StageKeys, WorldTimes65536PlusStageMod65536) {
  struct stCase {
    int32_t world, stage, key;
  } cases[] = {
      {1, 1, 65537},  {1, 65537, 65537}, {1, 0, 65536},
      {2, 9, 131081}, {20, 7, 1310727},  {2, -1, 2 * 65536 + 65535},  // the stage's low 16 bits
      {0, 0, 0},      {-1, 0, -65536},
  };
  for (const stCase& c : cases) EXPECT_EQ(StageKey(c.world, c.stage), c.key) << c.world << "_" << c.stage;
  EXPECT_EQ(StageFilePath(1, 2), "stage/1_2.dsm");
  EXPECT_EQ(StageFilePath(-3, 12), "stage/-3_12.dsm");
}

// Stages whose keys collide (stage numbers equal mod 65536) share one entry: the first stays.
TEST(StageKeys, CollidingKeysKeepTheFirst) {
  CStageInfoManager c;
  auto first = std::make_unique<CStageInfo>();
  first->model.title = "first";
  auto second = std::make_unique<CStageInfo>();
  second->model.title = "second";
  EXPECT_TRUE(c.Insert(StageKey(1, 1), std::move(first)));
  EXPECT_FALSE(c.Insert(StageKey(1, 65537), std::move(second)));
  EXPECT_FALSE(c.Insert(StageKey(1, 2), nullptr));
  ASSERT_EQ(c.Size(), 1u);
  ASSERT_NE(c.Find(1, 65537), nullptr);
  EXPECT_EQ(c.Find(1, 1)->model.title, "first");
  EXPECT_EQ(c.Find(1, 2), nullptr);
  c.Clear();
  EXPECT_EQ(c.Size(), 0u);
}

TEST(StageListRecords, WholeLittleEndianRecordsOnly) {
  const Bytes b = Records({{1, 1}, {-2, 70000}, {20, 7}});
  for (size_t cut = 0; cut <= b.size(); ++cut) {
    const std::vector<stStageListEntry> e = ParseStageList(b.data(), cut);
    ASSERT_EQ(e.size(), cut / 8) << cut;
  }
  const std::vector<stStageListEntry> e = ParseStageList(b.data(), b.size());
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[1].world, -2);
  EXPECT_EQ(e[1].stage, 70000);
  EXPECT_EQ(e[2].world, 20);
  EXPECT_TRUE(ParseStageList(nullptr, 16).empty());
}

// The per-stage tables hold 208 entries indexed by world x 10 + stage.
TEST(StageListRecords, OnlyStagesInsideTheStageTables) {
  struct stCase {
    int32_t world, stage;
    bool kept;
  } cases[] = {
      {1, 1, true},   {1, 9, true},   {5, 9, true},      {20, 1, true},
      {20, 7, true},  {20, 8, false},  // index 208, one past the tables
      {20, 9, false}, {21, 1, false}, {0, 1, false},     {1, 0, false},
      {1, 10, false}, {-1, 5, false}, {1, 65537, false}, {2147483647, 1, false},
  };
  for (const stCase& c : cases) EXPECT_EQ(IsCatalogueStage(c.world, c.stage), c.kept) << c.world << "_" << c.stage;
}

TEST_F(StageListTest, MissingListLeavesTheCatalogueEmpty) {
  EXPECT_EQ(Load(), 0u);
  EXPECT_EQ(catalogue_.Size(), 0u);
  EXPECT_TRUE(notes_.empty());
}

// Duplicates keep the first entry, out-of-range records are skipped, missing and refused stage files
// stay in the catalogue empty, a partial record at the end is dropped; each is one note.
TEST_F(StageListTest, EveryRecordIsKeptSkippedOrKeptEmpty) {
  Bytes list = Records({{1, 1}, {1, 1}, {1, 2}, {1, 3}, {21, 1}, {20, 8}, {1, 65537}});
  list.insert(list.end(), {4, 0, 0});
  Put("stage/stagelist.bin", list);
  Put("stage/1_1.dsm", kvtest::ReadBytes(kvtest::Generated("fixtures/stage/fields.dsm")));
  Put("stage/1_3.dsm", kvtest::ReadBytes(kvtest::Generated("fixtures/stage/bad/width_zero.dsm")));

  EXPECT_EQ(Load(), 3u);
  ASSERT_EQ(catalogue_.Size(), 3u);
  const CStageInfo* one = catalogue_.Find(1, 1);
  ASSERT_NE(one, nullptr);
  EXPECT_TRUE(one->loaded);
  EXPECT_EQ(one->model.number, 301);
  for (int32_t stage : {2, 3}) {
    const CStageInfo* s = catalogue_.Find(1, stage);
    ASSERT_NE(s, nullptr) << stage;
    EXPECT_FALSE(s->loaded);
    EXPECT_TRUE(s->model.maps.empty());
    EXPECT_TRUE(s->model.titleAnsi.empty());
  }
  EXPECT_EQ(notes_.size(), 6u);
  EXPECT_TRUE(HasNote(notes_, "stage/1_2.dsm: not found"));
  EXPECT_TRUE(HasNote(notes_, "stage/1_3.dsm: map 0: a map of 0 x 2 tiles"));
  EXPECT_TRUE(HasNote(notes_, "world 21 stage 1 is outside"));
  EXPECT_TRUE(HasNote(notes_, "world 20 stage 8 is outside"));
  EXPECT_TRUE(HasNote(notes_, "world 1 stage 65537 is outside"));
  EXPECT_TRUE(HasNote(notes_, "3 bytes after the last record"));
}

// A list of nothing but bad records is noted in a few lines, not one a record.
TEST_F(StageListTest, ManyBadRecordsAreNotedBriefly) {
  Bytes list;
  for (int i = 0; i < 1000; ++i) {
    const Bytes r = Records({{100 + i, 1}});
    list.insert(list.end(), r.begin(), r.end());
  }
  Put("stage/stagelist.bin", list);
  EXPECT_EQ(Load(), 0u);
  EXPECT_EQ(notes_.size(), 17u);
  EXPECT_TRUE(HasNote(notes_, "984 more records skipped"));
}

TEST_F(StageListTest, MissingStageFileLeavesAnEmptyStageWithoutAReason) {
  Load();
  CStageInfo info;
  info.model.title = "old";
  info.model.maps.resize(1);
  info.loaded = true;
  std::string error = "stale";
  EXPECT_FALSE(LoadStageFile(&info, "stage/9_9.dsm", &error));
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(info.loaded);
  EXPECT_TRUE(info.model.maps.empty());
  EXPECT_TRUE(info.model.title.empty());
}

// The sample's stages, from their loose files and from the archive alone: the same stages, playable on their
// face (chips of the stage sheets, a start on an empty tile above solid ground, enemies and objects). The
// first world holds nine (two rooms in one, a time limit in another, three object arenas with objects only and
// three enemy arenas); every stage of a later world is a boss's arena, so it places an enemy.
TEST(StageCatalogue, SampleWorldLooseAndPacked) {
  std::vector<std::vector<std::string>> titles;
  for (const char* folder : {"data", "no-such-folder"}) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(VeskFile::Initialize(kvtest::Sample().c_str()));
    VeskFile::SetPackFile(1, folder, std::strcmp(folder, "data") == 0 ? "" : "data.bin");
    CStageInfoManager c;
    std::vector<std::string> notes;
    const size_t listed = LoadStageList(&c, &notes);
    VeskFile::Finalize();
    EXPECT_TRUE(notes.empty()) << notes.front();
    EXPECT_GE(listed, 9u);
    ASSERT_EQ(c.Size(), listed);
    titles.emplace_back();
    size_t found = 0;
    for (int32_t world = 1; world <= 9; ++world) {
      for (int32_t stage = 1; stage <= 9; ++stage) {
        SCOPED_TRACE(std::to_string(world) + "_" + std::to_string(stage));
        const CStageInfo* info = c.Find(world, stage);
        if (world == 1) {
          ASSERT_NE(info, nullptr);
        }
        if (!info) continue;
        ++found;
        ASSERT_TRUE(info->loaded);
        const CStageModel& s = info->model;
        EXPECT_EQ(s.number, stage);
        titles.back().push_back(s.titleAnsi);
        bool enemy = false, object = false;
        for (const CMapModel& m : s.maps) {
          SCOPED_TRACE(m.mapId);
          ASSERT_GT(m.width, 0);
          for (const CMapChip& chip : m.chips) EXPECT_TRUE(chip.chip >= 0 && chip.chip <= 59) << chip.chip;
          bool start = false;
          for (const CObjectChip& p : m.placements) {
            enemy |= p.kind >= 1 && p.kind <= 139;
            object |= p.kind >= 140 && p.kind <= 299;
            if (p.kind < 300 || p.kind > 304) continue;
            start |= p.kind == 300;
            ASSERT_TRUE(p.column >= 0 && p.column < m.width && p.row >= 0 && p.row + 1 < m.height);
            EXPECT_EQ(m.chips[p.row * m.width + p.column].chip, 0) << "start inside a tile";
            EXPECT_GT(m.chips[(p.row + 1) * m.width + p.column].chip, 0) << "start over a gap";
          }
          EXPECT_TRUE(start);
        }
        EXPECT_EQ(enemy, world > 1 || stage <= 3 || stage >= 7);
        if (world == 1) {
          EXPECT_TRUE(object);
        }
      }
    }
    EXPECT_EQ(found, listed) << "a listed stage outside worlds 1 to 9, stages 1 to 9";
    const CStageModel& one = c.Find(1, 1)->model;
    ASSERT_EQ(one.maps.size(), 1u);
    int starts = 0;
    for (const CObjectChip& p : one.maps[0].placements) starts += p.kind >= 301 && p.kind <= 304;
    EXPECT_EQ(starts, 4);
    const CStageModel& two = c.Find(1, 2)->model;
    ASSERT_EQ(two.maps.size(), 2u);
    EXPECT_NE(two.FindMap(0), nullptr);
    EXPECT_NE(two.FindMap(1), nullptr);
    EXPECT_NE(two.maps[0].music, two.maps[1].music);
    const CMapModel& three = c.Find(1, 3)->model.maps.at(0);
    EXPECT_EQ(three.timeLimit, 300);
    EXPECT_GT(three.scrollSpeed, 0);
  }
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0], titles[1]);
  EXPECT_EQ(titles[0][0], "はじまりの道");
}
