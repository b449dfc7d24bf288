// The objects that release other actors: the item box and its contents, the two houses and their timers, the
// disguised spawners' fade and what they turn into, and the bound on what one spawner keeps alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/VeskMath.h"
#include "src/objects/CActObjCoin.h"
#include "src/objects/CActObjFaker.h"
#include "src/objects/CActObjFaker_Random.h"
#include "src/objects/CActObjHatena.h"
#include "src/objects/CActObjHouse.h"
#include "src/objects/CActObjHouse02.h"
#include "src/objects/CActObjPemlowArm.h"
#include "src/objects/SpawnerRelease.h"
#include "src/shell/GamePorts.h"
#include "src/shell/StateHash.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "tests/src/objects/ObjectTestSupport.h"

namespace {

using objtest::CBodyPlayer;
using objtest::Sounds;

// Every spawner here stands at tile (10, 10): position (420, 420), box (400, 400) to (440, 440).
constexpr float kAt = 420.0f;

struct stShot {
  int32_t pattern, kind;
  float x, y, speed;
  int32_t angle, lifetime;
  float acceleration;
  int32_t intValue;
  float floatValue;
};

class CRecordingPool : public IBulletPool {
 public:
  std::shared_ptr<CActBulletBase> CreateBullet(const ::stShot& shot, float x, float y, int32_t angle) override {
    shots.push_back({shot.pattern, shot.kind, x, y, shot.speed, angle, shot.lifetime, shot.acceleration, shot.intValue,
                     shot.floatValue});
    return nullptr;
  }
  void Init() override {}
  void Release() override {}
  void Recycle() override {}
  std::vector<stShot> shots;
};

// An enemy that stands still; the placement values it got are read back from it.
class CStillEnemy : public CActEnemyBase {};

class SpawnersTest : public objtest::ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    CEffectManager::GetInstance()->InitPool();
    pool_ = std::make_shared<CRecordingPool>();
    GamePorts::SetBulletPool(pool_);
    // The enemy ids of stage data; the rest make nothing.
    CActEnemyFactory::Entries().RegisterRange(1, 139, CActEnemyFactory::Table::Of<CStillEnemy>());
    CCameraObject::GetInstance()->SetLookAt(kAt, kAt);
  }
  void TearDown() override {
    GamePorts::SetBulletPool(nullptr);
    CEffectManager::DestroyInstance();
    VeskMath::ResetRandom();
    ObjectFixture::TearDown();
  }
  void Restart() {
    TearDown();
    SetUp();
  }
  static stPlacement Tile(int32_t id, int32_t mode = 0) {
    stPlacement p = At(id, 10, 10);
    p.mode = mode;
    return p;
  }
  // The listed actors of a kind, killed ones left out.
  static std::vector<CActPlaced*> Listed(int32_t kind) {
    std::vector<CActPlaced*> out;
    Manager().ForEachActor([&](CActBase& a) {
      if (a.GetKind() == kind && !a.IsKilled()) {
        if (auto* placed = dynamic_cast<CActPlaced*>(&a)) out.push_back(placed);
      }
    });
    return out;
  }
  static std::vector<CActPlaced*> Coins() {
    std::vector<CActPlaced*> out;
    for (CActPlaced* a : Listed(kActorObject)) {
      if (a->GetId() >= 247 && a->GetId() <= 251) out.push_back(a);
    }
    return out;
  }
  static std::vector<const CEffectBase*> Effects(int32_t kind) {
    std::vector<const CEffectBase*> out;
    CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) {
      if (e.GetKind() == kind) out.push_back(&e);
    });
    return out;
  }
  static int Count(const std::vector<int32_t>& v, int32_t value) {
    int n = 0;
    for (int32_t x : v) n += x == value;
    return n;
  }
  // What the spawner released, as one line per actor: "enemy 7 (x, y) mode speed int1", "object ...",
  // "shot ...", "chip ...".
  std::vector<std::string> Released() const {
    std::vector<std::string> out;
    for (CActPlaced* e : Listed(kActorEnemy)) {
      out.push_back("enemy " + std::to_string(e->GetId()) + " " + Pos(e) + " mode " + std::to_string(e->GetMode()) +
                    " speed " + Num(e->GetSpeed()) + " int1 " + std::to_string(e->GetPlacementInt1()) + " int2 " +
                    std::to_string(e->GetPlacementInt2()));
    }
    for (CActPlaced* c : Coins()) {
      out.push_back("object " + std::to_string(c->GetId()) + " " + Pos(c) + " mode " + std::to_string(c->GetMode()) +
                    " speed " + Num(c->GetSpeed()) + " int1 " + std::to_string(c->GetPlacementInt1()) + " int2 " +
                    std::to_string(c->GetPlacementInt2()));
    }
    Manager().ForEachActor([&](CActBase& a) {
      if (a.GetKind() == kActorMap) out.push_back("chip " + std::to_string(a.GetId()) + " " + Pos(&a));
    });
    for (const stShot& s : pool_->shots) {
      out.push_back("shot " + std::to_string(s.pattern) + "/" + std::to_string(s.kind) + " (" + Num(s.x) + ", " +
                    Num(s.y) + ") speed " + Num(s.speed) + " angle " + std::to_string(s.angle) + " life " +
                    std::to_string(s.lifetime) + " " + Num(s.acceleration) + " " + std::to_string(s.intValue) + " " +
                    Num(s.floatValue));
    }
    return out;
  }
  static std::string Num(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
  }
  static std::string Pos(CActBase* a) { return "(" + Num(a->GetX()) + ", " + Num(a->GetY()) + ")"; }
  static uint64_t Hash(const CActBase& a) {
    CStateHash hash;
    a.HashState(hash);
    return hash.Value();
  }

  std::shared_ptr<CRecordingPool> pool_;
};

// ---- Item box.

TEST_F(SpawnersTest, ItemBoxBumpedFromBelowReleasesOnceAwayFromThePlayer) {
  struct stRow {
    const char* what;
    float playerX;
    float sideways;  // the coin's speed: away from the player's side of the centre
  };
  const stRow rows[] = {
      {"left of the centre: code 22", 410.0f, 1.0f},
      {"right of the centre: code 23", 430.0f, -1.0f},
  };
  for (const stRow& row : rows) {
    auto box = Place<CActObjHatena>(Tile(267));
    ASSERT_NE(box, nullptr);
    // Its head (442) comes up into the box's bottom (440) at 3 a frame.
    auto p = AddPlayer(row.playerX, 482.0f);
    p->moves = true;
    p->velocity = CVector2(0.0f, -3.0f);
    Frame();
    EXPECT_EQ(p->events, (std::vector<int32_t>{kEventCeiling})) << row.what;
    EXPECT_EQ(box->GetAnimation(), CActObjHatena::kUsed) << row.what;
    const std::vector<CActPlaced*> coins = Coins();
    ASSERT_EQ(coins.size(), 1u) << row.what;
    // Created at (x - 20, y - 60): it stands at (x, y - 40), jumps at 5 and walks away.
    EXPECT_EQ(coins[0]->GetX(), kAt) << row.what;
    EXPECT_EQ(coins[0]->GetY(), kAt - 40.0f) << row.what;
    EXPECT_EQ(coins[0]->GetMode(), CActObjCoin::kCoin) << row.what;
    EXPECT_EQ(coins[0]->GetPlacementInt1(), 5) << row.what;
    EXPECT_EQ(coins[0]->GetSpeed(), row.sideways) << row.what;
    EXPECT_EQ(Count(Sounds(), CActObjHatena::kOpenSound), 1) << row.what;
    ASSERT_EQ(Effects(CActObjHatena::kItemEffect).size(), 1u) << row.what;
    EXPECT_EQ(Effects(CActObjHatena::kItemEffect)[0]->GetX(), kAt) << row.what;
    // It keeps bumping its head: the used box gives nothing more.
    Frames(20);
    EXPECT_EQ(Coins().size(), 1u) << row.what;
    EXPECT_EQ(Count(Sounds(), CActObjHatena::kOpenSound), 1) << row.what;
    box->OnEvent(kEventBoxSideA);
    EXPECT_EQ(Coins().size(), 1u) << row.what;
    Restart();
  }
}

TEST_F(SpawnersTest, ItemBoxIsSolidAndGivesNothingToBodiesFromAboveOrTheSide) {
  struct stRow {
    const char* what;
    float x, y, vx, vy;
    int32_t event;
  };
  const stRow rows[] = {
      {"landing on it", kAt, 350.0f, 0.0f, 3.0f, kEventLanded},
      {"walking into it", 370.0f, kAt, 3.0f, 0.0f, kEventPushedSide},
  };
  for (const stRow& row : rows) {
    auto box = Place<CActObjHatena>(Tile(267));
    auto p = AddPlayer(row.x, row.y);
    p->moves = true;
    p->velocity = CVector2(row.vx, row.vy);
    Frames(30);
    EXPECT_GE(p->Count(row.event), 1) << row.what;
    EXPECT_EQ(box->GetAnimation(), CActObjHatena::kFull) << row.what;
    EXPECT_TRUE(Coins().empty()) << row.what;
    EXPECT_TRUE(box->TestFlag(kFlagTerrain)) << row.what;
    EXPECT_TRUE(box->TestFlag(kFlagNoTerrain)) << row.what;
    Restart();
  }
}

TEST_F(SpawnersTest, ItemBoxContentsByModeCodeAndLivingPlayers) {
  struct stItem {
    int32_t kind;
    float sideways;
    int32_t jump;
  };
  struct stRow {
    const char* what;
    int32_t mode, code;
    std::vector<bool> players;  // alive or dead, in order
    float x, y;                 // where the items stand
    std::vector<stItem> items;
  };
  const float l = kAt - 40.0f, r = kAt + 40.0f, up = kAt - 40.0f;
  const std::vector<bool> one = {true};
  const std::vector<stRow> rows = {
      {"coin, bumped left of the centre", 0, 22, one, kAt, up, {{0, 1.0f, 5}}},
      {"big coin, bumped right of it", 1, 23, one, kAt, up, {{1, -1.0f, 5}}},
      {"full power, struck from the right", 3, 19, one, l, kAt, {{3, -1.0f, 5}}},
      {"extra life, struck from the left", 4, 20, one, r, kAt, {{4, 1.0f, 5}}},
      {"a negative mode is a coin", -3, 22, one, kAt, up, {{0, 1.0f, 5}}},
      {"one living player: one power-up", 2, 22, {false, true}, kAt, up, {{2, 1.0f, 5}}},
      {"three living: the rows from their second entry",
       2, 23, {true, true, true}, kAt, up, {{2, -2.0f, 5}, {2, 2.0f, 7}, {2, 0.5f, 8}}},
      {"two of three living, from the side", 2, 20, {true, false, true}, r, kAt, {{2, 1.0f, 2}, {2, 1.5f, 3}}},
      {"all dead: nothing", 2, 22, {false, false}, kAt, up, {}},
      {"ten coins, the last a big one", 5, 22, one, kAt, up,
       {{0, -1.5f, 3}, {0, 2.0f, 5}, {0, -2.0f, 7}, {0, -0.5f, 8}, {0, 1.0f, 9},
        {0, -1.0f, 10}, {0, 1.5f, 11}, {0, 2.5f, 12}, {0, -2.5f, 13}, {1, 0.5f, 14}}},
      {"ten coins struck from the right", 9, 19, one, l, kAt,
       {{0, -0.5f, 1}, {0, -1.0f, 2}, {0, -1.5f, 3}, {0, -2.0f, 4}, {0, -2.5f, 5},
        {0, -3.0f, 6}, {0, -3.5f, 7}, {0, -4.0f, 8}, {0, -4.5f, 9}, {1, -5.0f, 10}}},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    for (size_t i = 0; i < row.players.size(); ++i) {
      auto p = AddPlayer(2000.0f + 100.0f * static_cast<float>(i), 0.0f);
      if (!row.players[i]) p->OnEvent(kEventStartDead);
    }
    auto box = Make(Tile(267, row.mode));
    box->OnEvent(row.code);
    EXPECT_EQ(box->GetAnimation(), CActObjHatena::kUsed);
    EXPECT_EQ(Sounds(), std::vector<int32_t>{CActObjHatena::kOpenSound});
    const std::vector<CActPlaced*> coins = Coins();
    ASSERT_EQ(coins.size(), row.items.size());
    for (size_t j = 0; j < coins.size(); ++j) {
      SCOPED_TRACE(j);
      EXPECT_EQ(coins[j]->GetX(), row.x);
      EXPECT_EQ(coins[j]->GetY(), row.y);
      EXPECT_EQ(coins[j]->GetMode(), row.items[j].kind);
      EXPECT_EQ(coins[j]->GetSpeed(), row.items[j].sideways);
      EXPECT_EQ(coins[j]->GetPlacementInt1(), row.items[j].jump);
    }
    EXPECT_EQ(Effects(CActObjHatena::kItemEffect).size(), row.items.size());
    // Used: a second strike from anywhere does nothing.
    for (int32_t code : {19, 20, 22, 23}) box->OnEvent(code);
    EXPECT_EQ(Coins().size(), row.items.size());
    EXPECT_EQ(Sounds().size(), 1u);
    Restart();
  }
}

TEST_F(SpawnersTest, ItemBoxIgnoresOtherCodes) {
  auto box = Make(Tile(267));
  for (int32_t code : {0, 1, 2, 3, 4, 18, 21, 24, 32, -22, 1022}) box->OnEvent(code);
  EXPECT_EQ(box->GetAnimation(), CActObjHatena::kFull);
  EXPECT_TRUE(Coins().empty());
  EXPECT_TRUE(Sounds().empty());
}

// ---- Houses.

struct stContentRow {
  const char* what;
  int32_t content;
  std::vector<std::string> released;  // after one release of a house at (420, 420)
};

// int2 7, speed 2.5, float2 -3.75 on every row. A coin made in the update pass moves in that pass: it jumps
// at 2 less gravity 0.4, so it stands 1.6 above the house.
const std::vector<stContentRow>& HouseContents() {
  static const std::vector<stContentRow> rows = {
      {"an enemy at the house", 7, {"enemy 7 (420, 420) mode 7 speed 2.5 int1 -3 int2 0"}},
      {"a coin of kind int2 jumping at the speed", 248, {"object 248 (420, 418.4) mode 7 speed 0 int1 2 int2 -3"}},
      {"a shot to the left", 1001, {"shot 1/0 (395, 395) speed 1 angle 32768 life 99999 0 0 0"}},
      {"any id above 1000 is the shot", 70000, {"shot 1/0 (395, 395) speed 1 angle 32768 life 99999 0 0 0"}},
      {"an object id that is no coin: nothing", 188, {}},
      {"1000: nothing", 1000, {}},
      {"0: nothing", 0, {}},
      {"negative: nothing", -5, {}},
  };
  return rows;
}

TEST_F(SpawnersTest, HouseOpensTwentyFramesAfterWakingThenEveryPeriodPlusFifteen) {
  for (const stContentRow& row : HouseContents()) {
    SCOPED_TRACE(row.what);
    stPlacement p = Tile(234, row.content);
    p.int1 = 30;
    p.int2 = 7;
    p.speed = 2.5f;
    p.float2 = -3.75f;
    auto house = Place<CActObjHouse>(p);
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(house->GetActiveState(), CActObject::kActivityAsleep);
    Frames(19);
    EXPECT_EQ(house->GetAnimation(), CActObjHouse::kClosed);
    Frame();
    EXPECT_EQ(house->GetAnimation(), CActObjHouse::kOpening);
    Frames(15);
    EXPECT_EQ(house->GetAnimation(), CActObjHouse::kOpen);
    EXPECT_TRUE(Released().empty());
    EXPECT_TRUE(Sounds().empty());
    Frame();  // 36
    EXPECT_EQ(house->GetAnimation(), CActObjHouse::kClosed);
    EXPECT_EQ(Released(), row.released);
    EXPECT_EQ(Sounds(), std::vector<int32_t>{CActObjHouse::kReleaseSound});
    ASSERT_EQ(Effects(CActObjHouse::kReleaseEffect).size(), 1u);
    EXPECT_EQ(Effects(CActObjHouse::kReleaseEffect)[0]->GetX(), kAt);
    // Then once every 45 frames: 29 closed, 15 opening, 1 open.
    Frames(44);
    EXPECT_EQ(Sounds().size(), 1u);
    Frame();
    EXPECT_EQ(Sounds().size(), 2u);
    EXPECT_EQ(Released().size(), 2 * row.released.size());
    Restart();
  }
}

TEST_F(SpawnersTest, HouseWithAPeriodBelowTwentyNeverOpens) {
  for (int32_t period : {19, 10, 1, 0, -1, -40, std::numeric_limits<int32_t>::min()}) {
    SCOPED_TRACE(period);
    stPlacement p = Tile(234, 7);
    p.int1 = period;
    auto house = Place<CActObjHouse>(p);
    for (int frame = 0; frame < 600; ++frame) {
      Frame();
      ASSERT_EQ(house->GetAnimation(), CActObjHouse::kClosed) << frame;
    }
    EXPECT_TRUE(Released().empty());
    EXPECT_TRUE(Sounds().empty());
    Restart();
  }
}

TEST_F(SpawnersTest, HousePausesAndHidesWhileAsleep) {
  stPlacement p = Tile(234, 7);
  p.int1 = 30;
  auto house = Place<CActObjHouse>(p);
  Frames(10);
  const float counter = house->GetAnimationCounter();
  // The camera goes far away: the house sleeps, keeps its timer and is not drawn.
  CCameraObject::GetInstance()->SetLookAt(kAt + 3000.0f, kAt);
  Frames(100);
  EXPECT_EQ(house->GetActiveState(), CActObject::kActivityAsleep);
  EXPECT_EQ(house->GetAnimationCounter(), counter);
  CDrawRequestQueue::DestroyInstance();
  const uint64_t before = Hash(*house);
  house->Draw();
  EXPECT_EQ(CDrawRequestQueue::GetInstance()->GetLayerSize(5), 0u);
  EXPECT_EQ(Hash(*house), before);
  // Back near: 26 more frames to the release (10 + 26 = 36 active frames).
  CCameraObject::GetInstance()->SetLookAt(kAt, kAt);
  Frames(25);
  EXPECT_TRUE(Released().empty());
  house->Draw();
  EXPECT_EQ(CDrawRequestQueue::GetInstance()->GetLayerSize(5), 1u);
  Frame();
  EXPECT_EQ(Released().size(), 1u);
}

TEST_F(SpawnersTest, HiddenHouseReleasesBelowItselfEveryPeriod) {
  struct stRow {
    const char* what;
    int32_t content;
    std::string released;
  };
  const stRow rows[] = {
      {"an enemy 200 below", 7, "enemy 7 (420, 640) mode 7 speed 2.5 int1 -3 int2 0"},
      {"1000 is still an enemy id", 1000, ""},
      {"a shot 200 below", 1001, "shot 1/0 (395, 620) speed 1 angle 32768 life 99999 0 0 0"},
      {"no coin case", 248, ""},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    stPlacement p = Tile(235, row.content);
    p.int1 = 5;
    p.int2 = 7;
    p.speed = 2.5f;
    p.float2 = -3.75f;
    auto house = Place<CActObjHouse02>(p);
    // Far from the camera makes no difference.
    CCameraObject::GetInstance()->SetLookAt(kAt + 5000.0f, kAt);
    Frames(4);
    EXPECT_TRUE(Released().empty());
    Frame();
    const std::vector<std::string> once = row.released.empty() ? std::vector<std::string>{}
                                                               : std::vector<std::string>{row.released};
    EXPECT_EQ(Released(), once);
    Frames(4);
    EXPECT_EQ(Released().size(), once.size());
    Frame();
    EXPECT_EQ(Released().size(), 2 * once.size());
    EXPECT_TRUE(Sounds().empty());
    // Never drawn.
    CDrawRequestQueue::DestroyInstance();
    house->Draw();
    EXPECT_EQ(CDrawRequestQueue::GetInstance()->GetLayerSize(5), 0u);
    Restart();
  }
  for (int32_t period : {0, -1, std::numeric_limits<int32_t>::min()}) {
    SCOPED_TRACE(period);
    stPlacement p = Tile(235, 7);
    p.int1 = period;
    Place<CActObjHouse02>(p);
    Frames(300);
    EXPECT_TRUE(Released().empty());
    Restart();
  }
}

TEST_F(SpawnersTest, OneSpawnerKeepsAtMostItsBoundOfReleasesAlive) {
  stPlacement p = Tile(235, 7);
  p.int1 = 1;  // an enemy every frame
  auto house = Place<CActObjHouse02>(p);
  Frames(200);
  EXPECT_EQ(Listed(kActorEnemy).size(), CSpawnedActors::kMaxLive);
  EXPECT_EQ(house->LiveReleases(), CSpawnedActors::kMaxLive);
  // Two of them die: two more come, no more.
  Listed(kActorEnemy)[0]->Kill();
  Listed(kActorEnemy)[1]->Kill();
  Frames(5);
  EXPECT_EQ(Listed(kActorEnemy).size(), CSpawnedActors::kMaxLive);
  EXPECT_EQ(Manager().GetActorCount(), CSpawnedActors::kMaxLive + 1);
  // Shots are bounded by the pool, not by the spawner.
  Restart();
  p.mode = 1001;
  Place<CActObjHouse02>(p);
  Frames(100);
  EXPECT_EQ(pool_->shots.size(), 100u);
}

// ---- Disguised spawners.

TEST_F(SpawnersTest, DisguiseFadesNearAPlayerDownToItsLowestAndBack) {
  struct stRow {
    const char* what;
    int32_t id;
    float distance;  // of the player, straight to the left
    int32_t lowest;  // placement int2
    int framesToTurn;  // 0: it never turns
    int32_t heldAt;    // where it stops when it does not turn
    int32_t backTo;    // and where it stops when the player has gone
  };
  const stRow rows[] = {
      {"chosen: 255 - 41 x 6 = 9 turns", 190, 200.0f, 0, 41, 0, 0},
      // Back by 5 from 99 it stops at 254: only 253 or less grows.
      {"chosen: int2 above 10 is the floor", 190, 150.0f, 100, 0, 99, 254},
      {"chosen: just out of reach", 190, 200.5f, 0, 0, 255, 255},
      {"random: 255 - 31 x 8 = 7 turns", 245, 140.0f, 0, 31, 0, 0},
      {"random: the reach is 140", 245, 141.0f, 0, 0, 255, 255},
      {"random: int2 16 holds it at 15", 245, 100.0f, 16, 0, 15, 255},
      // The floor is the first value below int2, and 15 is not below 11: on to 7, and it turns.
      {"random: int2 11 lets it through", 245, 100.0f, 11, 31, 0, 0},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    stPlacement p = Tile(row.id, 5);
    p.int1 = 7;
    p.int2 = row.lowest;
    auto faker = Make(p);
    Manager().AttachActor(faker);
    auto player = AddPlayer(kAt - row.distance, kAt);
    const auto alpha = [&] {
      if (auto* f = dynamic_cast<CActObjFaker*>(faker.get())) return f->GetAlpha();
      return dynamic_cast<CActObjFaker_Random*>(faker.get())->GetAlpha();
    };
    const int limit = row.framesToTurn ? row.framesToTurn - 1 : 200;
    Frames(limit);
    EXPECT_FALSE(faker->IsKilled());
    // Faded in its update, not in its draw: a draw changes none of its fields.
    const uint64_t before = Hash(*faker);
    faker->Draw();
    EXPECT_EQ(Hash(*faker), before);
    ASSERT_NE(faker->GetSprite(), nullptr);
    EXPECT_EQ(faker->GetSprite()->GetEntry(), 5);
    if (row.framesToTurn) {
      Frame();
      EXPECT_TRUE(faker->IsKilled());
      EXPECT_EQ(Sounds(), std::vector<int32_t>{CActObjFaker::kTurnSound});
      EXPECT_EQ(Effects(CActObjFaker::kTurnEffect).size(), 1u);
    } else {
      EXPECT_EQ(alpha(), row.heldAt);
      EXPECT_TRUE(Sounds().empty());
      // The player leaves: back by 5 a frame.
      player->SetPosition(kAt - 1000.0f, kAt);
      Frames(60);
      EXPECT_EQ(alpha(), row.backTo);
    }
    Restart();
  }
}

TEST_F(SpawnersTest, DisguiseIsSolidToPlayersUntilItTurns) {
  for (int32_t id : {190, 245}) {
    SCOPED_TRACE(id);
    stPlacement p = Tile(id);
    p.int2 = 300;  // never turns
    Place<CActObject>(p);
    auto player = AddPlayer(kAt, 350.0f);
    player->moves = true;
    player->velocity = CVector2(0.0f, 3.0f);
    Frames(30);
    EXPECT_GE(player->Count(kEventLanded), 1);
    EXPECT_FLOAT_EQ(player->GetY(), 360.0f);
    Restart();
  }
}

// The chosen disguise's actor by placement int1; int2 7, speed 2.5, float2 -3.75.
TEST_F(SpawnersTest, ChosenDisguiseTurnsIntoItsActor) {
  const std::vector<stContentRow> rows = {
      {"an enemy below 140", 7, {"enemy 7 (420, 420) mode 7 speed 2.5 int1 -3 int2 0"}},
      {"an object from 140", 248, {"object 248 (420, 418.4) mode 7 speed 0 int1 2 int2 -3"}},
      {"a shot above 1000", 1001, {"shot 1/0 (395, 395) speed 1 angle 32768 life 99999 0 0 0"}},
      {"an object id without a class", 300, {}},
      {"0", 0, {}},
      {"negative", -9, {}},
  };
  for (const stContentRow& row : rows) {
    SCOPED_TRACE(row.what);
    stPlacement p = Tile(190);
    p.int1 = row.content;
    p.int2 = 7;
    p.speed = 2.5f;
    p.float2 = -3.75f;
    auto faker = Place<CActObjFaker>(p);
    AddPlayer(kAt + 50.0f, kAt - 40.0f);
    Frames(41);
    EXPECT_TRUE(faker->IsKilled());
    EXPECT_EQ(Released(), row.released);
    Frame();
    EXPECT_EQ(Listed(kActorObject).size(), row.content == 248 ? 1u : 0u) << "the disguise is gone";
    Restart();
  }
}

// With int1 = 1000 the disguise turns into a grabbing arm that nobody threw, released with speed 0: it stays
// at the spawner's place. In the frame it appears (updated at the end of the list) its box meets the
// disguise's, which was killed this frame but is still collided: a catch, so it turns back; back at its base
// at once, it finishes on the next frame and removes itself on the one after. A player near it, in ordinary
// play, is left alone.
TEST_F(SpawnersTest, ChosenDisguiseTurnsIntoAnArmThatCatchesTheDisguiseAndEnds) {
  using Arm = CActObjPemlowArm;
  stPlacement p = Tile(190);
  p.int1 = 1000;
  p.int2 = 2;      // the arm's picture: the thrower's third sheet
  p.speed = 2.5f;  // the arm's int1, not its speed
  auto faker = Place<CActObjFaker>(p);
  auto player = AddPlayer(kAt - 50.0f, kAt - 40.0f);
  const auto arms = [] {
    std::vector<std::shared_ptr<Arm>> out;
    Manager().ForEachActor([&](CActBase& a) {
      if (auto* arm = dynamic_cast<Arm*>(&a)) out.push_back(std::static_pointer_cast<Arm>(arm->GetSelf()));
    });
    return out;
  };
  Frames(40);
  EXPECT_FALSE(faker->IsKilled());
  EXPECT_TRUE(arms().empty());
  Sounds().clear();

  Frame();  // 41: the disguise turns
  EXPECT_TRUE(faker->IsKilled());
  ASSERT_EQ(arms().size(), 1u);
  const std::shared_ptr<Arm> arm = arms()[0];
  EXPECT_EQ(arm->GetOwner(), nullptr);
  EXPECT_FALSE(arm->IsOrphaned());
  EXPECT_EQ(arm->GetSpeed(), 0.0f);
  ASSERT_NE(arm->GetSprite(), nullptr);
  EXPECT_EQ(arm->GetSprite()->GetImage(), Arm::kFirstImage + 2);
  EXPECT_EQ(arm->GetX(), kAt);
  EXPECT_EQ(arm->GetY(), kAt);
  EXPECT_EQ(arm->GetHomeX(), kAt);
  EXPECT_EQ(arm->GetHomeY(), kAt);
  EXPECT_EQ(arm->GetAnimation(), Arm::kBackRight) << "the disguise's box was caught";
  EXPECT_EQ(Sounds(), (std::vector<int32_t>{CActObjFaker::kTurnSound, Arm::kSoundCatch}));
  EXPECT_EQ(Effects(CActObjFaker::kTurnEffect).size(), 1u);
  EXPECT_EQ(Effects(Arm::kEffectCatch).size(), 1u);
  EXPECT_EQ(Effects(Arm::kEffectCatchBurst).size(), 8u);
  EXPECT_EQ(player->Count(kEventArmCaught), 0) << "players only in battle play";

  Frame();  // 42: back at its base at once (speed 0 counts as thrown to the left)
  EXPECT_EQ(arm->GetAnimation(), Arm::kDoneLeft);
  EXPECT_FALSE(arm->IsKilled());
  EXPECT_EQ(arm->GetX(), kAt);

  Frame();  // 43: removes itself
  EXPECT_TRUE(arm->IsKilled());
  EXPECT_EQ(arm->GetX(), kAt);
  EXPECT_EQ(arms().size(), 1u);

  Frame();  // 44: gone from the list
  EXPECT_TRUE(arms().empty());
  EXPECT_EQ(Sounds(), (std::vector<int32_t>{CActObjFaker::kTurnSound, Arm::kSoundCatch}));
  EXPECT_EQ(Effects(Arm::kEffectCatch).size(), 1u);
  EXPECT_EQ(player->Count(kEventArmCaught), 0);
}

TEST_F(SpawnersTest, RandomDisguiseTurnsIntoOneOfTwentyTwoActorsByOneDraw) {
  // What each draw 1..22 gives; int2 3, speed 2.5, float2 -3.75 (a coin has moved once, as the house's).
  const auto expected = [](int32_t r) -> std::string {
    if (r <= 5 || (r >= 6 && r <= 10)) {
      const int32_t id = r <= 5 ? r : r + 14;
      return "enemy " + std::to_string(id) + " (420, 420) mode 3 speed 2.5 int1 -3 int2 0";
    }
    if (r <= 15) return "object " + std::to_string(r + 236) + " (420, 418.4) mode 3 speed 0 int1 2 int2 -3";
    return "chip " + std::to_string(r + 85) + " (400, 400)";
  };
  // A seed for each of the four kinds of actor, and one for each end of the draw.
  std::vector<uint32_t> seeds;
  bool seen[23] = {};
  for (uint32_t seed = 1; seed < 400 && seeds.size() < 22; ++seed) {
    VeskMath::SetRandSeed(seed);
    const int32_t r = VeskMath::RandInt(1, 22);
    if (!seen[r]) {
      seen[r] = true;
      seeds.push_back(seed);
    }
  }
  ASSERT_EQ(seeds.size(), 22u);
  for (uint32_t seed : seeds) {
    VeskMath::SetRandSeed(seed);
    const int32_t r = VeskMath::RandInt(1, 22);
    SCOPED_TRACE(r);
    VeskMath::SetRandSeed(seed);
    stPlacement p = Tile(245);
    p.int2 = 3;
    p.speed = 2.5f;
    p.float2 = -3.75f;
    auto faker = Place<CActObjFaker_Random>(p);
    AddPlayer(kAt + 50.0f, kAt - 40.0f);
    const uint64_t draws = VeskMath::GetRandDrawCount();
    Frames(30);
    EXPECT_EQ(VeskMath::GetRandDrawCount(), draws) << "no draw while it fades";
    Frame();
    EXPECT_TRUE(faker->IsKilled());
    EXPECT_EQ(VeskMath::GetRandDrawCount(), draws + 1);
    EXPECT_EQ(Released(), std::vector<std::string>{expected(r)});
    Restart();
  }
}

TEST(SpawnerReleaseTest, CutToIntPinsWhatNoIntHolds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(SpawnerRelease::CutToInt(2.9f), 2);
  EXPECT_EQ(SpawnerRelease::CutToInt(-3.75f), -3);
  EXPECT_EQ(SpawnerRelease::CutToInt(nan), 0);
  EXPECT_EQ(SpawnerRelease::CutToInt(inf), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(SpawnerRelease::CutToInt(-1e30f), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(SpawnerRelease::CutToInt(2147483648.0f), std::numeric_limits<int32_t>::max());
}

}  // namespace
