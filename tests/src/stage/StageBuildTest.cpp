// The stage builder over a generated stage: the sample's stage 1-1 read from its file (written by the
// project's generator with Python's msgpack), then built by the actor manager with recording factories.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CStageInfo.h"
#include "tests/engine/file/FileTestUtil.h"
#include "tests/src/stage/ActTestSupport.h"

namespace {

using stMade = acttest::stPlaced;

class StageBuildTest : public acttest::StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    ASSERT_TRUE(VeskFile::Initialize(kvtest::Sample().c_str()));
    VeskFile::SetPackFile(1, "data", "data.bin");
    std::string error;
    ASSERT_TRUE(LoadStageFile(&stage_, "stage/1_1.dsm", &error)) << error;
    acttest::RecordPlacements(&made_);
    CActPlayerFactory::Entries().RegisterRange(300, 303, CActPlayerFactory::Table::Of<CActPlayer>());
  }
  void TearDown() override {
    VeskFile::Finalize();
    StageFixture::TearDown();
  }

  std::vector<CActPlayer*> Players() {
    std::vector<CActPlayer*> out;
    Manager().ForEachActor([&](CActBase& a) {
      if (a.GetKind() == 3) out.push_back(dynamic_cast<CActPlayer*>(&a));
    });
    return out;
  }

  CStageInfo stage_;
  std::vector<stMade> made_;
};

TEST_F(StageBuildTest, TheSampleStageIsBuiltFromItsFile) {
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->playerCount = 4;
  for (int i = 0; i < 4; ++i) {
    run->lives[i] = 5;
    run->coins[i] = 10 * i;
    run->power[i] = 2;
  }
  run->present[3] = 0;
  ASSERT_TRUE(Manager().LoadMap(&stage_));

  const CMapModel& map = stage_.model.maps.at(0);
  size_t solid = 0;
  for (const CMapChip& c : map.chips) solid += c.chip > 0 ? 1 : 0;
  size_t tiles = 0, walls = 0, killZones = 0;
  Manager().ForEachActor([&](CActBase& a) {
    if (a.GetKind() != 0) return;
    if (a.GetId() == 1000) {
      ++walls;
    } else if (a.GetId() == 1001) {
      ++killZones;
      EXPECT_EQ(a.GetY(), (map.height + 2) * 40.0f);
    } else {
      ++tiles;
    }
  });
  EXPECT_EQ(tiles, solid);
  EXPECT_EQ(walls, 2u);
  EXPECT_EQ(killZones, 1u);

  // "place <kind> <column> <row> [int1 int2 int3 speed mode float2]" lines, in file order, to the factory of their number range.
  ASSERT_EQ(made_.size(), 9u);
  EXPECT_EQ(made_[0].family, "enemy");
  EXPECT_EQ(made_[0].id, 1);
  EXPECT_EQ(made_[0].x, 14 * 40.0f + 20.0f);
  EXPECT_EQ(made_[0].speed, -1.0f);
  EXPECT_EQ(made_[1].speed, 1.5f);
  EXPECT_EQ(made_[2].id, 3);
  EXPECT_EQ(made_[2].y, 7 * 40.0f + 20.0f);
  EXPECT_EQ(made_[2].speed, 2.0f);
  EXPECT_EQ(made_[2].mode, 1);
  EXPECT_EQ(made_[3].family, "object");
  EXPECT_EQ(made_[3].id, 266);  // the sign
  EXPECT_EQ(made_[3].mode, 6);
  EXPECT_EQ(made_[4].id, 140);
  EXPECT_EQ(made_[4].int1, 90);
  EXPECT_EQ(made_[4].int2, 3);
  EXPECT_EQ(made_[4].speed, 1.0f);
  EXPECT_EQ(made_[5].id, 247);  // three coins
  EXPECT_EQ(made_[7].x, 10 * 40.0f + 20.0f);
  EXPECT_EQ(made_[8].id, 270);  // the goal

  // Per-player starts (301-304) win over the common one (300): column x 40 + 20.
  const auto players = Players();
  ASSERT_EQ(players.size(), 4u);
  EXPECT_EQ(run->position.playerStartsExist, 1);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(players[i]->GetX(), (2 + i) * 40.0f + 20.0f);
    EXPECT_EQ(players[i]->GetY(), 9 * 40.0f);
    EXPECT_EQ(players[i]->GetCoins(), 10 * i);
    EXPECT_EQ(players[i]->GetPlayerIndex(), i);
  }
  EXPECT_FALSE(players[0]->IsDead());
  EXPECT_TRUE(players[3]->IsDead());  // absent: made, registered, and out from the start
  EXPECT_EQ(players[3]->GetLives(), 0);
  EXPECT_EQ(CPlayerMonitor::GetInstance()->GetPlayerCount(), 4);
  EXPECT_EQ(CCameraObject::GetInstance()->GetFollowedCount(), 4);
}

// A fixed start (a checkpoint, a reload) keeps the positions; without per-player starts the players stand
// 40 apart from the common start.
TEST_F(StageBuildTest, AFixedStartIsKept) {
  CIngameConstant* run = CIngameConstant::GetInstance();
  run->playerCount = 2;
  run->lives[0] = run->lives[1] = 3;
  run->startFixed = 1;
  run->position.startX = 800;
  run->position.startY = 200;
  ASSERT_TRUE(Manager().LoadMap(&stage_));
  const auto players = Players();
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0]->GetX(), 800.0f);
  EXPECT_EQ(players[1]->GetX(), 840.0f);
  EXPECT_EQ(players[1]->GetY(), 200.0f);
}

TEST_F(StageBuildTest, AMapIdTheStageLacksBuildsNothing) {
  CIngameConstant::GetInstance()->position.mapId = 7;
  EXPECT_FALSE(Manager().LoadMap(&stage_));
  EXPECT_FALSE(Manager().HasActors());
}

}  // namespace
