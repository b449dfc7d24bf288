// The sample world's stages can be finished: each has a goal on ground at the end of its first map, with
// ground under the places the arrived players walk to; the map-move doors lead to maps of their stage, where
// the party starts on ground, and back.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "src/stage/CActMap.h"
#include "src/stage/CStageInfo.h"

namespace {

const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";

class SampleStagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VeskFile::Initialize(kSample.c_str()));
    VeskFile::SetPackFile(1, "data", "data.bin");
  }
  void TearDown() override { VeskFile::Finalize(); }

  static int32_t Chip(const CMapModel& map, int32_t column, int32_t row) {
    if (column < 0 || row < 0 || column >= map.width || row >= map.height) return -1;
    return map.chips[static_cast<size_t>(row) * map.width + column].chip;
  }
  static bool Ground(const CMapModel& map, int32_t column, int32_t row) {
    const int32_t chip = Chip(map, column, row);
    return chip > 0 && CActMap::ClassOfChip(chip) == CActMap::kSolidClass;
  }
  // Four players side by side from the tile, each on ground with nothing in its way.
  static void ExpectStandingRoom(const CMapModel& map, int32_t column, int32_t row) {
    for (int32_t c = column; c < column + 4; ++c) {
      EXPECT_EQ(Chip(map, c, row), 0) << "column " << c << " row " << row;
      EXPECT_TRUE(Ground(map, c, row + 1)) << "column " << c << " row " << row + 1;
    }
  }
};

TEST_F(SampleStagesTest, EveryStageHasAGoalAndEveryDoorLeadsSomewhereAndBack) {
  for (int stage = 1; stage <= 3; ++stage) {
    SCOPED_TRACE(stage);
    CStageInfo info;
    std::string error;
    const std::string path = "stage/1_" + std::to_string(stage) + ".dsm";
    ASSERT_TRUE(LoadStageFile(&info, path.c_str(), &error)) << error;
    const CMapModel& first = info.model.maps.at(0);
    int goals = 0;
    for (const CObjectChip& p : first.placements) {
      if (p.kind != 270 && p.kind != 271) continue;
      ++goals;
      // The goal's x is the tile's plus 20; its players stand up to 260 beyond it, on ground, inside the map.
      const float x = p.column * 40.0f + 20.0f;
      EXPECT_LT(x + 260.0f, first.width * 40.0f);
      for (int32_t c = p.column; c <= static_cast<int32_t>((x + 260.0f) / 40.0f); ++c) {
        EXPECT_TRUE(Ground(first, c, p.row + 1)) << "under column " << c;
      }
    }
    EXPECT_EQ(goals, 1);
    std::set<std::pair<int32_t, int32_t>> moves;
    for (const CMapModel& map : info.model.maps) {
      for (const CObjectChip& p : map.placements) {
        if (p.kind != 260) continue;
        const CMapModel* target = info.model.FindMap(static_cast<int32_t>(p.mode));
        ASSERT_NE(target, nullptr) << "a door to map " << p.mode;
        EXPECT_NE(target, &map);
        ExpectStandingRoom(*target, p.int1, p.int2);
        EXPECT_TRUE(Ground(map, p.column, p.row + 1));
        moves.emplace(map.mapId, target->mapId);
      }
    }
    if (stage == 2) {
      EXPECT_EQ(moves, (std::set<std::pair<int32_t, int32_t>>{{0, 1}, {1, 0}}));
    }
  }
}

}  // namespace
