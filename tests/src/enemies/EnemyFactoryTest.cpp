// The enemy factory: which ids name a class, where a made enemy stands, what spawning refuses and attaches,
// and that every id the stage data may hold, with any placement values, loads and runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "src/bosses/StageBosses.h"
#include "src/enemies/StageEnemies.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CStageInfo.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using enemytest::CTestMob;

class EnemyFactoryTest : public enemytest::EnemyFixture {
 protected:
  void TearDown() override {
    CActEnemyFactory::Entries().Clear();
    EnemyFixture::TearDown();
  }
  // The game's entries, as the composition root registers them.
  static void RegisterGameEntries() {
    StageEnemies::RegisterEntries();
    StageBosses::RegisterEntries();
  }
  // The test mob under every id that names a class.
  static void RegisterMobs() {
    RegisterGameEntries();
    for (int32_t id = 1; id <= 417; ++id) {
      if (CActEnemyFactory::IsEnemyId(id))
        CActEnemyFactory::Entries().Register(id, CActEnemyFactory::Table::Of<CTestMob>());
    }
  }
  static stPlacement Tile(int32_t id, int32_t column, int32_t row) {
    stPlacement p;
    p.id = id;
    p.x = column * 40.0f;
    p.y = row * 40.0f;
    return p;
  }
};

// The ids that make nothing, as the id list gives them; every other id from 1 to 417 names a class. Before the
// registration no id does: the table is the one place that knows them.
TEST_F(EnemyFactoryTest, TheIdsThatNameAClassAreExactlyTheListedOnes) {
  for (int32_t id : {1, 20, 133, 400}) EXPECT_FALSE(CActEnemyFactory::IsEnemyId(id)) << id;
  RegisterGameEntries();
  struct stRange {
    int32_t first, last;
  } const nothing[] = {{6, 8},   {12, 14},   {16, 19},   {25, 25},   {32, 33},    {45, 48},  {53, 59},
                       {65, 99}, {114, 119}, {134, 399}, {401, 409}, {418, 2000}, {-2000, 0}};
  std::set<int32_t> unlisted;
  for (const stRange& r : nothing) {
    for (int32_t id = r.first; id <= r.last; ++id) unlisted.insert(id);
  }
  int named = 0;
  for (int32_t id = -2000; id <= 2000; ++id) {
    EXPECT_EQ(CActEnemyFactory::IsEnemyId(id), unlisted.count(id) == 0) << id;
    named += CActEnemyFactory::IsEnemyId(id);
  }
  EXPECT_EQ(named, 5 + 3 + 1 + 5 + 6 + 11 + 4 + 5 + 14 + 14 + 1 + 8);
  EXPECT_FALSE(CActEnemyFactory::IsEnemyId(std::numeric_limits<int32_t>::min()));
  EXPECT_FALSE(CActEnemyFactory::IsEnemyId(std::numeric_limits<int32_t>::max()));
}

// An enemy stands 20 right of and below its tile's corner, but the fuzzball on a spring (15) at the corner's
// x and a tile lower, the bomb (31) a tile lower, the big fuzzballs (60..64) a tile right and lower; home and
// previous position the same. Kind 2, the id, and the placement values in their fields.
TEST_F(EnemyFactoryTest, EachIdStandsAtItsOffsetFromTheTileCorner) {
  RegisterMobs();
  struct stRow {
    int32_t id;
    float x, y;
  } const rows[] = {{20, 140.0f, 220.0f},  {1, 140.0f, 220.0f},   {15, 120.0f, 240.0f}, {31, 140.0f, 240.0f},
                    {60, 160.0f, 240.0f},  {62, 160.0f, 240.0f},  {64, 160.0f, 240.0f}, {30, 140.0f, 220.0f},
                    {133, 140.0f, 220.0f}, {400, 140.0f, 220.0f}, {417, 140.0f, 220.0f}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.id);
    stPlacement p = Tile(row.id, 3, 5);
    p.mode = 7;
    p.int1 = -3;
    p.int2 = 12;
    p.int3 = 9;
    p.speed = -2.5f;
    p.float2 = 0.75f;
    std::shared_ptr<CActEnemyBase> made = CActEnemyFactory::CreateEnemy(p);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKind(), kActorEnemy);
    EXPECT_EQ(made->GetId(), row.id);
    EXPECT_EQ(made->GetX(), row.x);
    EXPECT_EQ(made->GetY(), row.y);
    EXPECT_EQ(made->GetHomeX(), row.x);
    EXPECT_EQ(made->GetHomeY(), row.y);
    EXPECT_EQ(made->GetOldX(), row.x);
    EXPECT_EQ(made->GetOldY(), row.y);
    EXPECT_EQ(made->GetMode(), 7);
    EXPECT_EQ(made->GetPlacementInt1(), -3);
    EXPECT_EQ(made->GetPlacementInt2(), 12);
    EXPECT_EQ(made->GetPlacementInt3(), 9);
    EXPECT_EQ(made->GetSpeed(), -2.5f);
    EXPECT_EQ(made->GetPlacementFloat2(), 0.75f);
    EXPECT_EQ(made->GetHitPoints(), 5) << "Setup ran";
    EXPECT_EQ(Manager().GetActorCount(), 0u) << "created, not attached";
  }
}

// Spawning refuses ids below 1, even one a table holds, and ids without a class; what is made is attached.
TEST_F(EnemyFactoryTest, SpawningRefusesIdsBelowOneAndAttachesWhatIsMade) {
  RegisterMobs();
  CActEnemyFactory::Entries().Register(0, CActEnemyFactory::Table::Of<CTestMob>());
  CActEnemyFactory::Entries().Register(-4, CActEnemyFactory::Table::Of<CTestMob>());
  struct stRow {
    int32_t id;
    bool made;
  } const rows[] = {{0, false}, {-4, false}, {7, false}, {401, false}, {418, false}, {400, true}, {20, true}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.id);
    const size_t before = Manager().GetActorCount();
    std::shared_ptr<CActEnemyBase> made = CActEnemyFactory::SpawnEnemy(Tile(row.id, 1, 1));
    EXPECT_EQ(made != nullptr, row.made);
    EXPECT_EQ(Manager().GetActorCount(), before + (row.made ? 1u : 0u));
  }
}

// The family registers only ids that name a class, and whatever it registers survives any placement values:
// created, spawned and loaded from a map, then run and drawn for a while.
TEST_F(EnemyFactoryTest, EveryIdWithAnyValuesLoadsAndRuns) {
  RegisterGameEntries();
  for (int32_t id = -5; id <= 1100; ++id) {
    if (CActEnemyFactory::Entries().Has(id)) {
      EXPECT_TRUE(CActEnemyFactory::IsEnemyId(id)) << id;
    }
  }
  AddPlayer(300.0f, 300.0f);
  const float floats[] = {
      0.0f, -1.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  const int32_t ints[] = {0, -1, 7, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
  CMapModel map;
  map.width = 20;
  map.height = 15;
  for (int32_t id = -5; id <= 420; ++id) {
    for (size_t k = 0; k < 5; ++k) {
      stPlacement p = Tile(id, 2 + static_cast<int32_t>(k), 3);
      p.mode = ints[k];
      p.int1 = ints[(k + 1) % 5];
      p.int2 = ints[(k + 2) % 5];
      p.int3 = ints[(k + 3) % 5];
      p.speed = floats[k];
      p.float2 = floats[k + 1];
      Manager().AttachActor(CActEnemyFactory::CreateEnemy(p));
      CActEnemyFactory::SpawnEnemy(p);
      CObjectChip chip;
      chip.kind = id;
      chip.column = 2 + static_cast<int32_t>(k);
      chip.row = 3;
      chip.mode = static_cast<float>(k);
      chip.int1 = p.int1;
      chip.int2 = p.int2;
      chip.int3 = p.int3;
      chip.speed = p.speed;
      chip.float2 = p.int2;
      if (id >= 1 && id <= 139) map.placements.push_back(chip);
    }
  }
  Manager().CreateStageActors(nullptr, map);
  for (int frame = 0; frame < 120; ++frame) {
    Frame();
    Manager().Draw();
  }
  SUCCEED();
}

}  // namespace
