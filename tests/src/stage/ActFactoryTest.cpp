// The object and enemy factories over their tables: which ids make something, where the actor stands, and
// that every placement value reaches it, each through its own setter, in the fixed order and before Setup.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActObjectFactory.h"
#include "tests/src/stage/ActTestSupport.h"

namespace {

using acttest::stPlaced;

class ActFactoryTest : public acttest::StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    acttest::RecordPlacements(&placed_);
    // The ids that only code spawns.
    CActEnemyFactory::Entries().RegisterRange(400, 417, [this]() -> std::shared_ptr<CActEnemyBase> {
      return std::make_shared<acttest::CRecordedEnemy>(&placed_, "enemy");
    });
  }
  // Every value distinct, so that a value landing in the wrong field shows.
  static stPlacement Placement(int32_t id, float x, float y) {
    stPlacement p;
    p.id = id;
    p.x = x;
    p.y = y;
    p.mode = 4;
    p.int1 = 11;
    p.int2 = 22;
    p.int3 = 33;
    p.speed = 1.5f;
    p.float2 = -2.25f;
    return p;
  }
  std::vector<stPlaced> placed_;
};

TEST_F(ActFactoryTest, EveryPlacementValueReachesItsSetterInOrderBeforeSetup) {
  const std::vector<std::string> order = {"speed", "int1", "int2", "mode", "float2", "int3", "Setup"};
  struct stCase {
    const char* what;
    std::shared_ptr<CActBase> (*make)(const stPlacement&);
    int32_t id;
    int32_t kind;
  } const cases[] = {
      {"object", [](const stPlacement& p) -> std::shared_ptr<CActBase> { return CActObjectFactory::CreateObject(p); },
       150, kActorObject},
      {"enemy", [](const stPlacement& p) -> std::shared_ptr<CActBase> { return CActEnemyFactory::CreateEnemy(p); }, 20,
       kActorEnemy},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.what);
    placed_.clear();
    std::shared_ptr<CActBase> made = c.make(Placement(c.id, 0.0f, 0.0f));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetKind(), c.kind);
    EXPECT_EQ(made->GetId(), c.id);
    ASSERT_EQ(placed_.size(), 1u);
    const stPlaced& r = placed_[0];
    EXPECT_EQ(r.calls, order);
    EXPECT_EQ(r.id, c.id) << "the id is set before Setup";
    EXPECT_EQ(r.mode, 4);
    EXPECT_EQ(r.int1, 11);
    EXPECT_EQ(r.int2, 22);
    EXPECT_EQ(r.int3, 33);
    EXPECT_EQ(r.speed, 1.5f);
    EXPECT_EQ(r.float2, -2.25f);
  }
}

// Objects stand 20 units into their tile; enemies too, but for the fuzzball on a spring (15), the bomb
// (31) and the big fuzzballs (60..64). Home and previous positions equal the position, already at Setup.
TEST_F(ActFactoryTest, PositionsFollowEachIdsOffsetFromTheTileCorner) {
  struct stCase {
    int32_t id;
    float x, y;
  } const cases[] = {
      {150, 140.0f, 220.0f}, {270, 140.0f, 220.0f}, {20, 140.0f, 220.0f},  {14, 140.0f, 220.0f},
      {15, 120.0f, 240.0f},  {31, 140.0f, 240.0f},  {60, 160.0f, 240.0f},  {62, 160.0f, 240.0f},
      {64, 160.0f, 240.0f},  {59, 140.0f, 220.0f},  {65, 140.0f, 220.0f},  {400, 140.0f, 220.0f},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.id);
    placed_.clear();
    const stPlacement p = Placement(c.id, 3 * 40.0f, 5 * 40.0f);
    std::shared_ptr<CActBase> made =
        c.id >= 140 && c.id < 400 ? std::shared_ptr<CActBase>(CActObjectFactory::CreateObject(p))
                                  : std::shared_ptr<CActBase>(CActEnemyFactory::CreateEnemy(p));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetX(), c.x);
    EXPECT_EQ(made->GetY(), c.y);
    EXPECT_EQ(made->GetHomeX(), c.x);
    EXPECT_EQ(made->GetHomeY(), c.y);
    EXPECT_EQ(made->GetOldX(), c.x);
    EXPECT_EQ(made->GetOldY(), c.y);
    ASSERT_EQ(placed_.size(), 1u);
    EXPECT_EQ(placed_[0].x, c.x);
    EXPECT_EQ(placed_[0].y, c.y);
  }
}

// Spawning during play: refused below id 1 and for ids without an entry; what is made is attached.
TEST_F(ActFactoryTest, SpawningRefusesWhatItCannotMakeAndAttachesTheRest) {
  CActEnemyFactory::Entries().Register(7, nullptr);
  CActObjectFactory::Entries().Register(153, nullptr);
  struct stCase {
    bool object;
    int32_t id;
    bool made;
  } const cases[] = {
      {false, 0, false}, {false, -5, false}, {false, 7, false},  {false, 401, true}, {false, 1000, false},
      {true, 0, false},  {true, -1, false},  {true, 153, false}, {true, 260, true},  {true, 300, false},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.object ? "object " : "enemy ") << c.id);
    const size_t before = Manager().GetActorCount();
    const stPlacement p = Placement(c.id, 10.0f, 20.0f);
    std::shared_ptr<CActBase> made = c.object ? std::shared_ptr<CActBase>(CActObjectFactory::SpawnObject(p))
                                              : std::shared_ptr<CActBase>(CActEnemyFactory::SpawnEnemy(p));
    EXPECT_EQ(static_cast<bool>(made), c.made);
    EXPECT_EQ(Manager().GetActorCount(), before + (c.made ? 1u : 0u));
  }
}

// Id 0 registered (nothing stops a family from doing so) still spawns nothing.
TEST_F(ActFactoryTest, CreatingIdZeroIsTheTablesBusinessButSpawningItIsRefused) {
  CActEnemyFactory::Entries().Register(0, CActEnemyFactory::Table::Of<CActEnemyBase>());
  EXPECT_TRUE(CActEnemyFactory::CreateEnemy(Placement(0, 0.0f, 0.0f)));
  EXPECT_FALSE(CActEnemyFactory::SpawnEnemy(Placement(0, 0.0f, 0.0f)));
}

}  // namespace
