// The fuzzballs: the class, boxes and pictures of each id, walking and turning at walls and ledges, the hop of
// mode 1, the shell's flip, kick and slide, the jumper's trigger, the black one's shields, the big ones' stomp
// rule, and every id with hostile placement values running and drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "src/enemies/BulletHitRules.h"
#include "src/enemies/CActBullet.h"
#include "src/enemies/CActEnemyBigKedama.h"
#include "src/enemies/CActEnemyBigKedamaBlack.h"
#include "src/enemies/CActEnemyBigKedamaBlown.h"
#include "src/enemies/CActEnemyBigKedamaBlue.h"
#include "src/enemies/CActEnemyBigKedamaGreen.h"
#include "src/enemies/CActEnemyKedama.h"
#include "src/enemies/CActEnemyKedamaBlack.h"
#include "src/enemies/CActEnemyKedamaBlown.h"
#include "src/enemies/CActEnemyKedamaBlue.h"
#include "src/enemies/CActEnemyKedamaGreen.h"
#include "src/enemies/KedamaRules.h"
#include "src/enemies/StageEnemies.h"
#include "src/objects/CActObjHatena.h"
#include "src/objects/CActObjPemlowArm.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActMap.h"
#include "src/stage/CCameraObject.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using Fuzz = CActEnemyKedamaFamily;
using objtest::CBodyPlayer;
using Damage = std::vector<std::pair<int32_t, int32_t>>;

constexpr float kFloorTop = 400.0f;
const Damage kOneContact{{1, 1}};
const std::vector<int32_t> kStompEvents{kEventLanded, kEventStomped};
constexpr int32_t kAllIds[] = {1, 2, 3, 4, 5, 60, 61, 62, 63, 64};

bool IsBig(int32_t id) { return id >= 60; }
// Where a fuzzball of the id rests on the floor.
float RestY(int32_t id) { return kFloorTop - (IsBig(id) ? 40.0f : 20.0f); }
// Half the width of the walking body.
float HalfWidth(int32_t id) {
  switch (id) {
    case 5:
      return 14.0f;
    case 60:
      return 30.0f;
    case 64:
      return 31.0f;
    default:
      return IsBig(id) ? 35.0f : 15.0f;
  }
}

// A player body that may be on the first frame of a jump.
class CJumper : public CBodyPlayer {
 public:
  void Update() override {
    CBodyPlayer::Update();
    if (jumpStart) SetFlag(kFlagJumpStart);
  }
  bool jumpStart = false;
};

// Something a shell can strike: an enemy body (group 3), one that strikes back (flag 7), or a body like the
// question block's (group 6, counted as ground). It notes what it gets.
class CTarget : public CActEnemyBase {
 public:
  CTarget() { SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f); }
  void Update() override {
    ClearFlags();
    if (hard) SetFlag(kFlagWalkerBody);
    if (group == kCollItemBlock) SetFlag(kFlagTerrain);
    AddBodyBox(nullptr, group);
  }
  void OnEvent(int32_t code) override { events.push_back(code); }
  void AddDamage(int32_t amount, int32_t kind) override { damage.emplace_back(amount, kind); }
  int32_t group = kCollActorBody;
  bool hard = false;
  std::vector<int32_t> events;
  Damage damage;
};

class KedamaTest : public enemytest::StageEnemyFixture {
 protected:
  void Reset() {
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    CEffectManager::GetInstance()->InitPool();
    objtest::Sounds().clear();
  }
  // A fuzzball standing at (x, y), made by the factory from the placement that puts it there, and attached.
  std::shared_ptr<Fuzz> Place(int32_t id, float x, float y, float speed, int32_t int1 = 0, int32_t mode = 0,
                              int32_t int2 = 0) {
    const float offset = IsBig(id) ? 40.0f : 20.0f;
    stPlacement p;
    p.id = id;
    p.x = x - offset;
    p.y = y - offset;
    p.speed = speed;
    p.int1 = int1;
    p.int2 = int2;
    p.mode = mode;
    auto e = std::dynamic_pointer_cast<Fuzz>(CActEnemyFactory::CreateEnemy(p));
    if (e) Manager().AttachActor(e);
    return e;
  }
  // Solid tiles with their tops at `top` from x1 up to x2.
  void Floor(float x1, float x2, float top = kFloorTop) {
    for (float x = x1; x < x2; x += 40.0f) Tile(x, top);
  }
  // A column of three tiles standing on the floor, its left side at x.
  void Wall(float x) {
    for (int i = 1; i <= 3; ++i) Tile(x, kFloorTop - 40.0f * static_cast<float>(i));
  }
  void Tile(float x, float y) {
    Manager().AttachActor(CActMap::Make(1, CActMap::kSolidClass, x, y, 0.0f, 0.0f, 40.0f, 40.0f));
  }
  template <class T>
  std::shared_ptr<T> AddBody(float x, float y) {
    auto p = std::make_shared<T>();
    p->SetKind(kActorPlayer);
    p->SetPlayerIndex(CPlayerMonitor::GetInstance()->GetPlayerCount());
    p->SetPosition(x, y);
    p->SetOldPosition(x, y);
    CIngameConstant::GetInstance()->present[p->GetPlayerIndex()] = 1;
    CIngameConstant::GetInstance()->playerCount = p->GetPlayerIndex() + 1;
    CPlayerMonitor::GetInstance()->AddPlayer(p.get());
    Manager().AttachActor(p);
    return p;
  }
  std::shared_ptr<CTarget> AddTarget(float x, float y, int32_t group, bool hard) {
    auto t = std::make_shared<CTarget>();
    t->SetKind(kActorEnemy);
    t->SetPosition(x, y);
    t->SetOldPosition(x, y);
    t->group = group;
    t->hard = hard;
    Manager().AttachActor(t);
    return t;
  }
  // A shell on the floor at x, flipped and then kicked by event 33 (right) or 34 (left).
  std::shared_ptr<Fuzz> KickedShell(int32_t id, float x, bool right) {
    auto shell = Place(id, x, RestY(id), 2.0f);
    Frame();
    shell->OnEvent(kEventPlayerAttack);
    Frame();
    shell->OnEvent(right ? KedamaRules::kEventKickRight : KedamaRules::kEventKickLeft);
    return shell;
  }
  // The first body record the enemy listed this frame.
  static CCollision* BodyOf(const CActBase* owner) {
    CIngameCollManager* coll = CIngameCollManager::GetInstance();
    for (size_t n = 0; n < coll->GetListCount(CCollManager::kListBodies); ++n) {
      CCollision* c = coll->GetListEntry(CCollManager::kListBodies, n);
      if (c->owner == owner) return c;
    }
    return nullptr;
  }
  static std::vector<std::pair<int32_t, int32_t>> Effects(int32_t kind) {
    std::vector<std::pair<int32_t, int32_t>> found;
    CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) {
      if (e.GetKind() == kind) found.emplace_back(e.GetParamA(), e.GetParamC());
    });
    return found;
  }
};

CCollision Box(CActBase* owner, int32_t group, float x1, float y1, float x2, float y2) {
  CCollision c;
  c.SetBox(group, owner, nullptr, CVector2(x1, y1), CVector2(x2, y2), nullptr);
  return c;
}

// Each id makes its class, at its offset from the tile, asleep, with one hit point, the family's movement
// table, its body and the pictures of its colour's row (the big ones drawn at double size).
TEST_F(KedamaTest, IdsMakeTheirClassWithItsBoxAndPictures) {
  struct stRow {
    int32_t id;
    std::type_index type;
    float body[4];
    int32_t entries;
    float row;
  } const rows[] = {
      {1, typeid(CActEnemyKedama), {-15, -20, 15, 20}, 2, 161},
      {2, typeid(CActEnemyKedamaBlown), {-15, -20, 15, 20}, 2, 201},
      {3, typeid(CActEnemyKedamaGreen), {-15, -20, 15, 20}, 6, 241},
      {4, typeid(CActEnemyKedamaBlue), {-15, -20, 15, 20}, 4, 281},
      {5, typeid(CActEnemyKedamaBlack), {-14, -15, 14, 20}, 2, 321},
      {60, typeid(CActEnemyBigKedama), {-30, -40, 30, 40}, 2, 161},
      {61, typeid(CActEnemyBigKedamaBlown), {-35, -40, 35, 40}, 2, 201},
      {62, typeid(CActEnemyBigKedamaGreen), {-35, -40, 35, 40}, 6, 241},
      {63, typeid(CActEnemyBigKedamaBlue), {-35, -40, 35, 40}, 4, 281},
      {64, typeid(CActEnemyBigKedamaBlack), {-31, -35, 31, 40}, 2, 321},
  };
  for (const stRow& r : rows) {
    SCOPED_TRACE(r.id);
    const bool big = IsBig(r.id);
    stPlacement p;
    p.id = r.id;
    p.x = 3 * 40.0f;
    p.y = 5 * 40.0f;
    p.speed = -1.0f;
    std::shared_ptr<CActEnemyBase> made = CActEnemyFactory::CreateEnemy(p);
    ASSERT_TRUE(made);
    const CActEnemyBase& ref = *made;
    EXPECT_EQ(std::type_index(typeid(ref)), r.type);
    EXPECT_EQ(dynamic_cast<CActEnemyBigKedama*>(made.get()) != nullptr, big);
    EXPECT_EQ(dynamic_cast<CActEnemyKedama*>(made.get()) != nullptr, !big);
    EXPECT_EQ(made->GetX(), big ? 160.0f : 140.0f);
    EXPECT_EQ(made->GetY(), big ? 240.0f : 220.0f);
    EXPECT_EQ(made->GetActiveState(), CActPlaced::kActivityAsleep);
    EXPECT_EQ(made->GetHitPoints(), 1);
    EXPECT_EQ(made->GetMaxHitPoints(), 1);
    EXPECT_EQ(made->GetFacing(), 1.0f);
    EXPECT_EQ(made->GetMoveTable(), &CActPlaced::kDefaultTable);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(made->GetBodyRect()[i], r.body[i]) << i;
    ASSERT_TRUE(made->GetSprite());
    EXPECT_EQ(made->GetSprite()->GetImage(), 45);
    EXPECT_EQ(made->GetSprite()->GetCount(), r.entries);

    // Awake near the camera, walking left on a floor: the second entry, from x 200 of the colour's row.
    Floor(0.0f, 800.0f, made->GetY() + r.body[3]);
    Manager().AttachActor(made);
    Frame();
    ASSERT_EQ(made->GetActiveState(), CActPlaced::kActivityAwake);
    Queue().Clear();
    made->Draw();
    ASSERT_EQ(Queue().GetLayerSize(5), 1u);
    const stDrawRequest* quad = Queue().GetLayerRequest(5, 0);
    const CCameraObject* camera = CCameraObject::GetInstance();
    EXPECT_EQ(quad->imageSlot, 45);
    EXPECT_EQ(quad->depth, 32767.0f);
    EXPECT_EQ(quad->source.x, 200.0f);
    EXPECT_EQ(quad->source.y, r.row);
    EXPECT_EQ(quad->source.width, 40.0f);
    EXPECT_EQ(quad->source.height, big ? 40.0f : 39.0f);
    EXPECT_EQ(quad->destination.width, big ? 80.0f : 40.0f);
    EXPECT_EQ(quad->destination.height, big ? 79.0f : 39.0f);
    EXPECT_FLOAT_EQ(quad->destination.x, made->GetX() - camera->GetX() - (big ? 40.0f : 20.0f));
    EXPECT_FLOAT_EQ(quad->destination.y, made->GetY() - camera->GetY() - (big ? 40.0f : 20.0f));
    // The walk shows four frames of 8 ticks each, 40 apart.
    Frames(8);
    Queue().Clear();
    made->Draw();
    ASSERT_EQ(Queue().GetLayerSize(5), 1u);
    EXPECT_EQ(Queue().GetLayerRequest(5, 0)->source.x, 240.0f);
    Reset();
  }
}

// On a floor every fuzzball walks at its speed in the speed's direction and keeps to the floor; with speed 0
// it stands still, facing left.
TEST_F(KedamaTest, EveryFuzzballWalksAtItsSpeedOnTheFloor) {
  for (int32_t id : kAllIds) {
    for (float speed : {2.0f, -1.5f, 0.0f}) {
      SCOPED_TRACE(testing::Message() << id << " " << speed);
      Floor(0.0f, 800.0f);
      auto e = Place(id, 400.0f, RestY(id), speed);
      ASSERT_TRUE(e);
      Frames(20);
      EXPECT_FLOAT_EQ(e->GetX(), 400.0f + 20.0f * speed);
      EXPECT_FLOAT_EQ(e->GetY(), RestY(id));
      EXPECT_FLOAT_EQ(e->GetVX(), speed);
      EXPECT_EQ(e->GetAnimation(), speed > 0.0f ? 0 : 1);
      EXPECT_FALSE(e->IsDead());
      Reset();
    }
  }
}

// A wall turns every fuzzball back: the walkers by their speed, the shell and the jumper by their facing.
TEST_F(KedamaTest, AWallTurnsEveryFuzzballBack) {
  for (int32_t id : kAllIds) {
    SCOPED_TRACE(id);
    const int32_t colour = IsBig(id) ? id - 59 : id;
    const bool byFacing = colour == 3 || colour == 4;
    Floor(0.0f, 1200.0f);
    Wall(480.0f);
    auto e = Place(id, 400.0f, RestY(id), 2.0f);
    float furthest = 0.0f;
    for (int f = 0; f < 60; ++f) {
      Frame();
      furthest = std::max(furthest, e->GetX() + HalfWidth(id));
    }
    EXPECT_LE(furthest, 480.0f);
    EXPECT_FLOAT_EQ(e->GetVX(), -2.0f);
    EXPECT_LT(e->GetX(), 480.0f - HalfWidth(id) - 20.0f);
    EXPECT_FLOAT_EQ(e->GetSpeed(), byFacing ? 2.0f : -2.0f);
    EXPECT_FLOAT_EQ(e->GetFacing(), byFacing ? -1.0f : 1.0f);
    EXPECT_EQ(e->GetAnimation(), 1);
    EXPECT_FLOAT_EQ(e->GetY(), RestY(id));
    Reset();
  }
}

// The blown ones turn back at the end of a floor; the green, blue and black ones only with placement int 1 of
// exactly 1; the plain ones never. Who does not turn walks off and falls.
TEST_F(KedamaTest, LedgesTurnTheBlownOnesAndTheOthersOnlyWhenPlacedSo) {
  struct stRow {
    int32_t id, int1;
    bool turns;
  } const rows[] = {{1, 1, false}, {2, 0, true},   {3, 0, false}, {3, 1, true},   {3, 2, false}, {4, 0, false},
                    {4, 1, true},  {5, 0, false},  {5, 1, true},  {60, 1, false}, {61, 0, true}, {62, 0, false},
                    {62, 1, true}, {63, 0, false}, {63, 1, true}, {64, 0, false}, {64, 1, true}, {5, -1, false}};
  for (const stRow& r : rows) {
    SCOPED_TRACE(testing::Message() << r.id << " int1 " << r.int1);
    Floor(200.0f, 520.0f);
    auto e = Place(r.id, 400.0f, RestY(r.id), 2.0f, r.int1);
    bool leftFloor = false;
    for (int f = 0; f < 100; ++f) {
      Frame();
      leftFloor = leftFloor || e->GetY() > RestY(r.id);
    }
    EXPECT_EQ(leftFloor, !r.turns);
    if (r.turns) {
      EXPECT_LT(e->GetVX(), 0.0f);
      // It turned with its body still over the floor.
      EXPECT_LT(e->GetX() - HalfWidth(r.id), 520.0f);
    }
    Reset();
  }
}

// The feeler of the big blown one reaches 20 ahead, the others' 5: a gap of 15 in the floor turns the
// others back, while the big blown one walks over it.
TEST_F(KedamaTest, OnlyTheBigBlownOneFeelsAcrossANarrowGap) {
  struct stRow {
    int32_t id, int1;
    bool crosses;
  } const rows[] = {{2, 0, false}, {61, 0, true}, {62, 1, false}, {63, 1, false}, {64, 1, false}, {5, 1, false}};
  for (const stRow& r : rows) {
    SCOPED_TRACE(r.id);
    Floor(200.0f, 520.0f);
    Floor(535.0f, 900.0f);
    auto e = Place(r.id, 400.0f, RestY(r.id), 2.0f, r.int1);
    float furthest = 0.0f;
    for (int f = 0; f < 120; ++f) {
      Frame();
      furthest = std::max(furthest, e->GetX());
    }
    EXPECT_EQ(furthest > 600.0f, r.crosses) << furthest;
    EXPECT_FLOAT_EQ(e->GetY(), RestY(r.id));
    Reset();
  }
}

// In the air a blown one finds nothing under its feeler and turns every frame, so it falls almost straight
// down; a jumping blue one placed to turn at ledges keeps its way until it lands.
TEST_F(KedamaTest, InTheAirTheBlownOneTurnsEveryFrameAndAJumpingBlueOneDoesNot) {
  for (int32_t id : {2, 61}) {
    SCOPED_TRACE(id);
    Floor(0.0f, 800.0f);
    auto blown = Place(id, 400.0f, RestY(id) - 100.0f, 2.0f);
    const float bottom = blown->GetBodyRect()[3];
    float speed = blown->GetSpeed();
    int turns = 0;
    // Until its feeler, 30 below its feet, reaches the floor.
    for (int f = 0; f < 100; ++f) {
      Frame();
      if (blown->GetY() + bottom + 30.0f > kFloorTop) break;
      EXPECT_EQ(blown->GetSpeed(), -speed) << f;
      EXPECT_EQ(blown->GetX(), f % 2 == 0 ? 402.0f : 400.0f) << f;
      speed = blown->GetSpeed();
      ++turns;
    }
    EXPECT_GT(turns, 10);
    Frames(30);
    ASSERT_FLOAT_EQ(blown->GetY(), RestY(id));
    // Landed, it walks on.
    const float x = blown->GetX();
    Frames(5);
    EXPECT_FLOAT_EQ(std::fabs(blown->GetX() - x), 10.0f);
    Reset();
  }
  for (int32_t id : {4, 63}) {
    SCOPED_TRACE(id);
    Floor(0.0f, 800.0f);
    auto blue = Place(id, 400.0f, RestY(id), 2.0f, 1);
    Frame();
    blue->OnEvent(KedamaRules::kEventJumpAhead);
    int airborne = 0;
    for (int f = 0; f < 80; ++f) {
      Frame();
      if (blue->GetAnimation() < 2) break;
      EXPECT_FLOAT_EQ(blue->GetFacing(), 1.0f) << f;
      EXPECT_FLOAT_EQ(blue->GetVX(), 2.0f) << f;
      ++airborne;
    }
    EXPECT_GT(airborne, 20);
    EXPECT_FLOAT_EQ(blue->GetY(), RestY(id)) << "landed";
    // Landing makes it a walker again before the ledge rule looks, and the jump registered no feeler: so one
    // placed to turn at ledges turns back where it lands.
    EXPECT_FLOAT_EQ(blue->GetFacing(), -1.0f);
    EXPECT_EQ(blue->GetAnimation(), 1);
    Reset();
  }
}

// Mode 1: the plain and blown ones hop once at a negative speed and then fall straight down, gaining 0.12 a
// frame up to 7 or a little above, the speed used up once the fall passes 1; a positive speed never hops.
// The small black one falls from its speed, gaining 0.1; the big black one has no mode; other modes stand.
TEST_F(KedamaTest, ModeOneHopsOnceAndFallsStraightDown) {
  struct stRow {
    int32_t id, mode;
    float speed;
    float vy1;     // after the first frame
    int32_t hop1;  // the hop state then
    float speed1;  // and the speed
    float step;    // what the fall gains a frame later on (0: no fall of its own)
  } const rows[] = {
      {1, 1, -6.0f, -5.88f, 1, -6.0f, 0.12f}, {1, 1, 3.0f, 3.12f, 0, 0.0f, 0.12f},
      {1, 1, 0.5f, 0.62f, 1, 0.5f, 0.12f},    {1, 1, 0.0f, 0.12f, 0, 0.0f, 0.12f},
      {2, 1, -6.0f, -5.88f, 1, 6.0f, 0.12f},  {60, 1, -6.0f, -5.88f, 1, -6.0f, 0.12f},
      {61, 1, 3.0f, 3.12f, 0, 0.0f, 0.12f},   {5, 1, -6.0f, -5.9f, 1, -6.0f, 0.1f},
      {64, 1, 0.0f, 0.4f, 0, 0.0f, 0.0f},     {1, 2, -6.0f, 0.0f, 0, -6.0f, 0.0f},
      {5, 3, -6.0f, 0.0f, 0, -6.0f, 0.0f},
  };
  for (const stRow& r : rows) {
    SCOPED_TRACE(testing::Message() << r.id << " mode " << r.mode << " speed " << r.speed);
    auto e = Place(r.id, 400.0f, 300.0f, r.speed, 0, r.mode);
    Frame();
    EXPECT_FLOAT_EQ(e->GetVY(), r.vy1);
    EXPECT_EQ(e->GetHopState(), r.hop1);
    EXPECT_FLOAT_EQ(e->GetSpeed(), r.speed1);
    std::string dump;
    e->DumpState(&dump);
    EXPECT_NE(dump.find(" hop " + std::to_string(r.hop1)), std::string::npos) << dump;
    float lastVY = e->GetVY();
    float lowest = e->GetY();
    for (int f = 0; f < 200; ++f) {
      // The camera follows so that the fall stays awake.
      CCameraObject::GetInstance()->SetLookAt(400.0f, e->GetY());
      Frame();
      EXPECT_FLOAT_EQ(e->GetX(), 400.0f) << f;
      if (r.step > 0.0f) {
        if (lastVY < 7.0f) {
          EXPECT_FLOAT_EQ(e->GetVY(), lastVY + r.step) << f;
        } else {
          EXPECT_EQ(e->GetVY(), lastVY) << f;
        }
      }
      lastVY = e->GetVY();
      lowest = std::min(lowest, e->GetY());
    }
    if (r.step > 0.0f) {
      EXPECT_GE(lastVY, 7.0f);
      EXPECT_LT(lastVY, 7.0f + r.step);
    }
    if (r.mode == 1 && (r.id == 1 || r.id == 2 || r.id == 60 || r.id == 61)) {
      EXPECT_EQ(e->GetSpeed(), 0.0f) << "used up: it never hops again";
      EXPECT_EQ(e->GetAnimation(), 1);
      EXPECT_EQ(lowest < 300.0f, r.speed < 0.0f) << "only a negative speed hops";
    }
    if (r.step == 0.0f && r.id != 64) {
      EXPECT_EQ(e->GetVY(), 0.0f);
    }
    Reset();
    CCameraObject::GetInstance()->SetLookAt(400.0f, 300.0f);
  }
}

// A stomp flips a walking shell upside down; the small one bursts into six sparks a sixth of a turn apart.
// The player bounces, and the shell lives on: stomps do not hurt it.
TEST_F(KedamaTest, AStompFlipsTheShellAndOnlyTheSmallOneBursts) {
  for (int32_t id : {3, 62}) {
    SCOPED_TRACE(id);
    Floor(0.0f, 800.0f);
    auto shell = Place(id, 400.0f, RestY(id), 2.0f);
    Frame();
    const float top = shell->GetY() + shell->GetBodyRect()[1];
    auto player = AddBody<CBodyPlayer>(402.0f, top - 40.0f + 4.0f);
    Frame();
    EXPECT_EQ(shell->GetAnimation(), 2);
    EXPECT_EQ(player->Count(kEventLanded), 1);
    EXPECT_EQ(player->Count(kEventStomped), 1);
    EXPECT_TRUE(player->damage.empty());
    EXPECT_EQ(SoundCount(CActEnemyBase::kStompSound), 1) << "the hit is heard though it does no damage";
    player->SetPosition(100.0f, 100.0f);
    Frame();
    EXPECT_FALSE(shell->IsDead());
    EXPECT_EQ(shell->GetVX(), 0.0f);
    EXPECT_TRUE(shell->GetSprite()->IsRotated());
    EXPECT_EQ(shell->GetSprite()->GetAngle(), 0x8000);
    std::vector<std::pair<int32_t, int32_t>> burst;
    if (id == 3) burst = {{0x2AAA, 5}, {0x5554, 5}, {0x7FFE, 5}, {0xAAA8, 5}, {0xD552, 5}, {0xFFFC, 5}};
    EXPECT_EQ(Effects(Fuzz::kBurstEffect), burst);
    // Lying there it only falls: no walking, and nothing more bursts.
    const float x = shell->GetX();
    Frames(10);
    EXPECT_EQ(shell->GetX(), x);
    EXPECT_EQ(Effects(Fuzz::kBurstEffect).size(), burst.size());
    Reset();
  }
}

// A flipped shell on a moving platform neither moves with it nor keeps its motion for later: kicked, it
// slides off at exactly 13.
TEST_F(KedamaTest, AFlippedShellDropsThePlatformsMotion) {
  for (int32_t id : {3, 62}) {
    SCOPED_TRACE(id);
    Floor(0.0f, 1200.0f);
    auto shell = Place(id, 400.0f, RestY(id), 2.0f);
    Frame();
    shell->OnEvent(kEventPlayerAttack);
    for (int f = 0; f < 10; ++f) {
      shell->AddCarryVelocity(3.0f, 0.0f);
      Frame();
    }
    const float x = shell->GetX();
    shell->OnEvent(KedamaRules::kEventKickRight);
    Frame();
    EXPECT_FLOAT_EQ(shell->GetX(), x + 13.0f);
    Reset();
  }
}

// A player touching the flipped shell kicks it away from himself, landing on it or not: no bounce. It slides at
// 13 for exactly 7 frames, then at 8, spinning.
TEST_F(KedamaTest, AKickedShellSlidesAtThirteenForSevenFramesThenEight) {
  struct stRow {
    int32_t id;
    float dx, dy;  // where the player stands from the shell: beside it, or on top of it
    float facing;
  } const rows[] = {{3, -25.0f, -20.0f, 1.0f},  {3, 25.0f, -20.0f, -1.0f},  {3, 0.0f, -55.0f, 1.0f},
                    {62, -50.0f, -40.0f, 1.0f}, {62, 50.0f, -40.0f, -1.0f}, {62, 3.0f, -75.0f, -1.0f}};
  for (const stRow& r : rows) {
    SCOPED_TRACE(testing::Message() << r.id << " dx " << r.dx << " dy " << r.dy);
    Floor(0.0f, 1200.0f);
    auto shell = Place(r.id, 400.0f, RestY(r.id), 2.0f);
    Frame();
    shell->OnEvent(kEventPlayerAttack);
    Frame();
    ASSERT_EQ(shell->GetAnimation(), 2);
    auto player = AddBody<CBodyPlayer>(shell->GetX() + r.dx, shell->GetY() + r.dy);
    Frame();
    EXPECT_EQ(shell->GetAnimation(), 4);
    EXPECT_EQ(shell->GetFacing(), r.facing);
    EXPECT_TRUE(player->events.empty());
    EXPECT_TRUE(player->damage.empty());
    player->SetPosition(100.0f, 100.0f);
    std::vector<float> speeds;
    for (int f = 0; f < 10; ++f) {
      Frame();
      speeds.push_back(shell->GetVX());
    }
    const float fast = 13.0f * r.facing, slow = 8.0f * r.facing;
    EXPECT_EQ(speeds, (std::vector<float>{fast, fast, fast, fast, fast, fast, fast, slow, slow, slow}));
    EXPECT_TRUE(shell->GetSprite()->IsRotated());
    EXPECT_EQ(shell->GetSprite()->GetAngle(), 10 * 2000);
    Reset();
  }
}

// The player who kicks a shell and runs after it is spared for its first 7 frames of sliding; from the 8th he
// is struck from the side (event 19 with the shell on his right, 20 on his left) and hurt.
TEST_F(KedamaTest, TheKickerIsSparedForSevenFramesEvenRunningAfterIt) {
  for (int32_t id : {3, 62}) {
    for (bool right : {true, false}) {
      SCOPED_TRACE(testing::Message() << id << (right ? " right" : " left"));
      Floor(0.0f, 1200.0f);
      auto shell = Place(id, 600.0f, RestY(id), 2.0f);
      Frame();
      shell->OnEvent(kEventPlayerAttack);
      Frame();
      const float side = right ? -1.0f : 1.0f;
      auto player = AddBody<CBodyPlayer>(shell->GetX() + side * (HalfWidth(id) + 15.0f), kFloorTop - 40.0f);
      Frame();
      ASSERT_EQ(shell->GetAnimation(), 4);
      player->moves = true;
      player->velocity = CVector2(right ? 13.0f : -13.0f, 0.0f);
      Frames(7);
      EXPECT_TRUE(player->damage.empty());
      EXPECT_TRUE(player->events.empty());
      Frame();
      EXPECT_EQ(player->damage, kOneContact);
      EXPECT_EQ(player->events, (std::vector<int32_t>{right ? kEventBoxSideA : kEventBoxSideB}));
      Reset();
    }
  }
}

// A sliding shell turns at walls and slides on; stomped, it flips over again, stops, and the small one bursts
// again.
TEST_F(KedamaTest, ASlidingShellTurnsAtWallsAndAStompFlipsItAgain) {
  for (int32_t id : {3, 62}) {
    SCOPED_TRACE(id);
    Floor(0.0f, 1200.0f);
    Wall(600.0f);
    auto shell = KickedShell(id, 400.0f, true);
    Frames(30);
    EXPECT_EQ(shell->GetAnimation(), 4);
    EXPECT_EQ(shell->GetFacing(), -1.0f);
    EXPECT_EQ(shell->GetVX(), -8.0f);
    EXPECT_LT(shell->GetX() + HalfWidth(id), 600.0f);
    const size_t bursts = Effects(Fuzz::kBurstEffect).size();
    // Above where it slides to next.
    const float top = shell->GetY() + shell->GetBodyRect()[1];
    auto player = AddBody<CBodyPlayer>(shell->GetX() - 8.0f, top - 40.0f + 4.0f);
    Frame();
    EXPECT_EQ(player->Count(kEventLanded), 1);
    EXPECT_EQ(player->Count(kEventStomped), 1);
    EXPECT_TRUE(player->damage.empty());
    EXPECT_EQ(shell->GetAnimation(), 3) << "facing left";
    player->SetPosition(100.0f, 100.0f);
    Frame();
    EXPECT_EQ(shell->GetVX(), 0.0f);
    EXPECT_FALSE(shell->IsDead());
    EXPECT_EQ(Effects(Fuzz::kBurstEffect).size(), bursts + (id == 3 ? 6u : 0u));
    Reset();
  }
}

// What a sliding shell strikes: an enemy hears the side and takes a contact hit; a hard one (flag 7) takes it
// too but strikes back; a question-block-like body only hears the side: 19 when the shell comes from its
// right, 20 from its left.
TEST_F(KedamaTest, ASlidingShellStrikesEnemiesAndTellsBlocksItsSide) {
  struct stRow {
    int32_t group;
    bool hard, fromRight;
    bool sideEvent, hurt, shellDies;
  } const rows[] = {
      {kCollActorBody, false, false, true, true, false}, {kCollActorBody, false, true, true, true, false},
      {kCollActorBody, true, false, false, true, true},  {kCollItemBlock, false, false, true, false, false},
      {kCollItemBlock, false, true, true, false, false},
  };
  for (int32_t id : {3, 62}) {
    for (const stRow& r : rows) {
      SCOPED_TRACE(testing::Message() << id << " group " << r.group << " hard " << r.hard << " right " << r.fromRight);
      Floor(0.0f, 1200.0f);
      auto target = AddTarget(600.0f, kFloorTop - 20.0f, r.group, r.hard);
      auto shell = KickedShell(id, r.fromRight ? 800.0f : 400.0f, !r.fromRight);
      for (int f = 0; f < 30 && target->events.empty() && target->damage.empty(); ++f) Frame();
      const int32_t side = r.fromRight ? kEventBoxSideA : kEventBoxSideB;
      EXPECT_EQ(target->events, r.sideEvent ? std::vector<int32_t>{side} : std::vector<int32_t>{});
      EXPECT_EQ(target->damage, r.hurt ? kOneContact : Damage{});
      Frame();
      EXPECT_EQ(shell->IsDead(), r.shellDies);
      Reset();
    }
  }
}

// A shell striking a real question block from its right sends the item out to the left, from its left to the
// right: away from the shell. The block's solid side turns the shell back.
TEST_F(KedamaTest, AShellOpensAQuestionBlockAwayFromItself) {
  for (int32_t id : {3, 62}) {
    for (bool fromRight : {true, false}) {
      SCOPED_TRACE(testing::Message() << id << (fromRight ? " from the right" : " from the left"));
      Floor(0.0f, 1200.0f);
      auto block = ObjectFixture::Place<CActObjHatena>(At(267, 15, 9));
      ASSERT_TRUE(block);
      auto shell = KickedShell(id, fromRight ? 800.0f : 400.0f, !fromRight);
      for (int f = 0; f < 30 && block->GetAnimation() == CActObjHatena::kFull; ++f) Frame();
      EXPECT_EQ(block->GetAnimation(), CActObjHatena::kUsed);
      int items = 0;
      Manager().ForEachActor([&](CActBase& a) {
        if (a.GetKind() != kActorObject || a.GetId() != CActObjHatena::kItemId) return;
        ++items;
        EXPECT_EQ(a.GetX() < block->GetX(), fromRight);
      });
      EXPECT_EQ(items, 1);
      Frame();
      EXPECT_EQ(shell->GetFacing(), fromRight ? 1.0f : -1.0f) << "turned back by the block";
      Reset();
    }
  }
}

// Two sliding shells that meet are enemies to each other without flag 7: each takes one hit and both die.
TEST_F(KedamaTest, TwoSlidingShellsThatMeetBothDie) {
  for (auto ids : {std::pair<int32_t, int32_t>{3, 3}, {62, 62}, {3, 62}}) {
    SCOPED_TRACE(testing::Message() << ids.first << " " << ids.second);
    Floor(0.0f, 1200.0f);
    auto a = KickedShell(ids.first, 300.0f, true);
    auto b = KickedShell(ids.second, 600.0f, false);
    Frames(15);
    EXPECT_TRUE(a->IsDead());
    EXPECT_TRUE(b->IsDead());
    Reset();
  }
}

// A blue one jumps only on the first frame of a player's jump, only with that player's body within 120 units
// in front of it at its height: in front is its walking side, to the left standing still for the small one
// and to the right for the big one. It takes off at placement int 2 (0 or less: 5) and walks again on landing.
TEST_F(KedamaTest, TheBlueOneJumpsWhenAPlayerJumpsJustInFront) {
  struct stRow {
    int32_t id;
    float speed;
    float dx, dy;
    bool jumpStart;
    int32_t int2;
    bool jumps;
  } const rows[] = {
      {4, 1.0f, 100.0f, 0.0f, true, 0, true},    {4, 1.0f, 100.0f, 0.0f, false, 0, false},
      {4, 1.0f, -100.0f, 0.0f, true, 0, false},  {4, 1.0f, 170.0f, 0.0f, true, 0, false},
      {4, 1.0f, 150.0f, 0.0f, true, 9, true},    {4, 1.0f, 100.0f, -100.0f, true, 0, false},
      {4, -1.0f, -100.0f, 0.0f, true, -3, true}, {4, 0.0f, -100.0f, 0.0f, true, 0, true},
      {4, 0.0f, 100.0f, 0.0f, true, 0, false},   {63, 0.0f, 120.0f, 0.0f, true, 0, true},
      {63, 0.0f, -120.0f, 0.0f, true, 0, false}, {63, -1.0f, -170.0f, 0.0f, true, 12, true},
  };
  for (const stRow& r : rows) {
    SCOPED_TRACE(testing::Message() << r.id << " speed " << r.speed << " at " << r.dx << "," << r.dy
                                    << (r.jumpStart ? " jumping" : ""));
    Floor(0.0f, 1200.0f);
    auto blue = Place(r.id, 600.0f, RestY(r.id), r.speed, 0, 0, r.int2);
    Frame();
    auto player = AddBody<CJumper>(blue->GetX() + r.dx, kFloorTop - 40.0f + r.dy);
    player->jumpStart = r.jumpStart;
    Frame();
    player->jumpStart = false;
    player->SetPosition(100.0f, 100.0f);
    const int32_t up = r.speed > 0.0f ? 2 : 3;
    EXPECT_EQ(blue->GetAnimation(), r.jumps ? up : (r.speed > 0.0f ? 0 : 1));
    Frame();
    if (r.jumps) {
      const float takeOff = r.int2 > 0 ? static_cast<float>(r.int2) : 5.0f;
      // The curve's first stage adds -0.3 and gravity 0.4 in the same frame.
      EXPECT_FLOAT_EQ(blue->GetVY(), -takeOff - 0.3f + 0.4f);
      Frames(160);
      EXPECT_EQ(blue->GetAnimation(), up - 2) << "landed";
      EXPECT_FLOAT_EQ(blue->GetY(), RestY(r.id));
    } else {
      EXPECT_EQ(blue->GetVY(), 0.0f);
    }
    EXPECT_TRUE(player->damage.empty());
    Reset();
  }
}

// The black ones raise flags 5 and 6 awake or asleep, so the players' shots and the grabbing arm pass through
// them (the plain ones are hit by both); a stomp hurts the stomper instead. The kill zone and a sliding shell
// still end them.
TEST_F(KedamaTest, TheBlackOnesCannotBeStompedShotOrGrabbedButStillDie) {
  struct stRow {
    int32_t id;
    bool shielded;
  } const rows[] = {{5, true}, {64, true}, {1, false}, {60, false}};
  auto bullet = std::make_shared<CActBullet>();
  bullet->SetBulletKind(27);
  bullet->Setup(nullptr);
  stPlacement armPlacement;
  armPlacement.id = 1000;
  std::shared_ptr<CActObject> arm = CActObjectFactory::CreateObject(armPlacement);
  ASSERT_TRUE(arm);
  for (const stRow& r : rows) {
    SCOPED_TRACE(r.id);
    auto far = Place(r.id, 4000.0f, 300.0f, 1.0f);
    auto e = Place(r.id, 400.0f, 300.0f, 1.0f);
    Manager().Update();
    EXPECT_EQ(far->GetActiveState(), CActPlaced::kActivityAsleep);
    for (const auto& which : {far, e}) {
      EXPECT_EQ(which->TestFlag(kFlagNoPlayerShot), r.shielded);
      EXPECT_EQ(which->TestFlag(kFlagNoArm), r.shielded);
    }
    CCollision* body = BodyOf(e.get());
    ASSERT_TRUE(body);
    CCollision shot = Box(bullet.get(), kCollPlayerShot, 390.0f, 290.0f, 410.0f, 310.0f);
    BulletHitRules::PlayerShotHit(body, &shot);
    EXPECT_EQ(e->GetDamage(), r.shielded ? 0 : 1) << "shot";
    CCollision grab = Box(arm.get(), kCollAttack, 390.0f, 290.0f, 410.0f, 310.0f);
    CActObjPemlowArm::PemlowArmHit(body, &grab);
    EXPECT_EQ(e->GetDamage(), r.shielded ? 0 : 2) << "grabbed";

    // A player coming down on it from above.
    CBodyPlayer player;
    player.SetKind(kActorPlayer);
    CCollision feet = Box(&player, kCollPlayerBody, 380.0f, body->a.y - 78.0f, 420.0f, body->a.y + 2.0f);
    body->hit(&feet, body);
    EXPECT_EQ(player.damage, r.shielded ? kOneContact : Damage{}) << "stomped";
    EXPECT_EQ(player.Count(kEventStomped), r.shielded ? 0 : 1);
    CIngameCollManager::GetInstance()->Resolve();
    Manager().AfterCollisionPass();
    EXPECT_EQ(e->IsDead(), !r.shielded);
    Reset();
  }
  // What still ends a black one: the kill zone, and a sliding shell.
  for (int32_t id : {5, 64}) {
    SCOPED_TRACE(id);
    auto zoned = Place(id, 400.0f, 300.0f, 1.0f);
    auto struck = Place(id, 600.0f, 300.0f, 1.0f);
    auto shell = Place(3, 200.0f, 300.0f, 1.0f);
    Manager().Update();
    zoned->OnEvent(kEventKilled);
    CCollision shellBody = Box(shell.get(), kCollActorBody, 580.0f, 280.0f, 620.0f, 320.0f);
    KedamaRules::SlidingShellHit(BodyOf(struck.get()), &shellBody);
    CIngameCollManager::GetInstance()->Resolve();
    Manager().AfterCollisionPass();
    EXPECT_TRUE(zoned->IsDead());
    EXPECT_TRUE(struck->IsDead());
    Reset();
  }
}

// A big walking body is stomped only by a player whose feet are above its centre line; the small ones by the
// common rule (less than 10 below it); the black ones never. A stomped shell flips instead of dying.
TEST_F(KedamaTest, BigOnesAreStompedOnlyFromAboveTheirCentre) {
  enum eOutcome { kStomp, kHurt };
  struct stRow {
    int32_t id;
    float feet;  // the player's box bottom below the enemy box's centre line
    eOutcome outcome;
  } const rows[] = {
      {60, -0.5f, kStomp}, {60, 0.0f, kHurt}, {60, 5.0f, kHurt},   {61, -0.5f, kStomp}, {61, 0.0f, kHurt},
      {62, -0.5f, kStomp}, {62, 0.0f, kHurt}, {63, -0.5f, kStomp}, {63, 0.0f, kHurt},   {64, -30.0f, kHurt},
      {1, 9.5f, kStomp},   {1, 10.0f, kHurt}, {3, 5.0f, kStomp},   {4, 5.0f, kStomp},   {5, -30.0f, kHurt},
  };
  for (const stRow& r : rows) {
    SCOPED_TRACE(testing::Message() << r.id << " feet " << r.feet);
    auto e = Place(r.id, 400.0f, 300.0f, 1.0f);
    Manager().Update();
    CCollision* body = BodyOf(e.get());
    ASSERT_TRUE(body);
    const float centre = (body->a.y + body->b.y) * 0.5f;
    CBodyPlayer player;
    player.SetKind(kActorPlayer);
    CCollision feet = Box(&player, kCollPlayerBody, 380.0f, centre + r.feet - 80.0f, 420.0f, centre + r.feet);
    body->hit(&feet, body);
    CIngameCollManager::GetInstance()->Resolve();
    Manager().AfterCollisionPass();
    const bool stomped = r.outcome == kStomp;
    EXPECT_EQ(player.events, stomped ? kStompEvents : std::vector<int32_t>{});
    EXPECT_EQ(player.damage, stomped ? Damage{} : kOneContact);
    const bool shell = r.id == 3 || r.id == 62;
    EXPECT_EQ(e->IsDead(), stomped && !shell);
    if (shell) {
      EXPECT_EQ(e->GetAnimation(), stomped ? 2 : 0);
    }
    Reset();
  }
}

// The green ones ignore stomp damage but die from contact and bullet damage; the others die from any kind.
TEST_F(KedamaTest, ShellsDieFromShotsAndBlowsButNotFromStomps) {
  for (int32_t id : kAllIds) {
    for (int32_t kind : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << id << " kind " << kind);
      auto e = Place(id, 400.0f, 300.0f, 1.0f);
      Manager().Update();
      e->AddDamage(1, kind);
      Manager().AfterCollisionPass();
      EXPECT_EQ(e->IsDead(), !(kind == 0 && (id == 3 || id == 62)));
      Reset();
    }
  }
}

// Every fuzzball id with hostile placement values runs some hundreds of frames among a floor, a wall, a jumping
// player and the events that drive each of its states, draws without changing its state, and stays at a
// finite place.
TEST_F(KedamaTest, EveryIdWithHostileValuesRunsAndDraws) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const int32_t ints[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, 1, -1};
  const float floats[] = {1e30f, -inf, nan, 0.0f, -3.0f};
  const int32_t events[] = {
      kEventPlayerAttack, KedamaRules::kEventKickLeft, KedamaRules::kEventJumpAhead, kEventPushedSide,
      kEventLanded,       KedamaRules::kEventKickRight};
  for (int32_t id : kAllIds) {
    for (int32_t i : ints) {
      for (float f : floats) {
        SCOPED_TRACE(testing::Message() << id << " " << i << " " << f);
        Floor(0.0f, 1200.0f);
        Wall(800.0f);
        auto player = AddBody<CJumper>(500.0f, kFloorTop - 40.0f);
        stPlacement p;
        p.id = id;
        p.x = 380.0f;
        p.y = 280.0f;
        p.mode = i;
        p.int1 = i;
        p.int2 = i;
        p.int3 = i;
        p.speed = f;
        p.float2 = f;
        auto e = CActEnemyFactory::CreateEnemy(p);
        ASSERT_TRUE(e);
        Manager().AttachActor(e);
        for (int n = 0; n < 300; ++n) {
          player->jumpStart = n % 40 == 0;
          if (n % 25 == 10) e->OnEvent(events[(n / 25) % 6]);
          Frame();
          Queue().Clear();
          std::string before, after;
          e->DumpState(&before);
          e->Draw();
          e->DumpState(&after);
          ASSERT_EQ(before, after) << n;
          ASSERT_TRUE(std::isfinite(e->GetX()) && std::isfinite(e->GetY())) << n;
        }
        Reset();
      }
    }
  }
}

}  // namespace
