// The small final boss and its alternate version: the machine with their numbers (waking, talks 21 and 22,
// hit points by players, breaks with items, the fade at the defeat, the clear), stomps as the only harm, the
// three attack scripts step by step (approach, hop, volleys, rings, rise and dive, watch and jump shots, the
// shock wave, curtains and rain), every dive ending even where no floor comes, the turned dive pose and the
// alpha kept in the update, and a boss with nobody in play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/bosses/CActEnemyBossZot.h"
#include "src/bosses/CActEnemyBossZotUra.h"
#include "src/shell/CBGMManager.h"
#include "src/stage/CActManager.h"
#include "src/stage/CIngameConstant.h"
#include "tests/src/bosses/BossTestSupport.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using enemytest::stShot;
using objtest::Requests;
using objtest::Sounds;
using Zot = CActEnemyBossZot;
using ZotUra = CActEnemyBossZotUra;

// Either version, with the fields a test sets directly.
template <class Boss>
class CProbe : public Boss {
 public:
  void Force(int32_t state, int32_t step, int32_t frames) {
    this->state_ = state;
    this->stateFrames_ = 100;
    this->attackStep_ = step;
    this->stepFrames_ = frames;
    this->hitPoints_ = this->maxHitPoints_ = 50;
  }
  void Motion(float vx, float vy) {
    this->vx_ = vx;
    this->vy_ = vy;
  }
  void Pose(int32_t animation) { this->SetAnimation(animation); }
  void Aim(int32_t angle) { this->nearestAngle_ = angle; }
};

// A shot as a table gives it (pattern, kind, speed, angle, lifetime, acceleration, int).
struct stExpected {
  int32_t pattern, kind;
  float speed;
  int32_t angle, lifetime;
  float acceleration;
  int32_t moveInt;
};

class BossZotTest : public bosstest::BossFixture {
 protected:
  void SetUp() override {
    BossFixture::SetUp();
    CCameraObject::GetInstance()->SetLookAt(600.0f, 1200.0f);
    VeskMath::SetRandSeed(3);
  }
  void Reset() {
    TearDown();
    SetUp();
  }
  // Made by the factory as a stage places it, standing at (x, y).
  static std::shared_ptr<Zot> AddBoss(int32_t id, float x, float y) { return Place<Zot>(id, x, y); }
  template <class Boss>
  std::shared_ptr<CProbe<Boss>> AddProbe(float x, float y, int32_t state, int32_t step, int32_t frames) {
    auto boss = std::make_shared<CProbe<Boss>>();
    boss->SetKind(kActorEnemy);
    boss->SetId(Boss::kId);
    boss->SetPosition(x, y);
    boss->SetOldPosition(x, y);
    boss->Setup(nullptr);
    boss->Force(state, step, frames);
    Manager().AttachActor(boss);
    return boss;
  }
  // Frames until the state is `state` (at most `limit`); -1 if never.
  int StateAfter(Zot& boss, int32_t state, int limit) {
    return Until([&] { return boss.GetState() == state; }, limit);
  }
  static int Effects(int32_t kind) { return EffectCount(kind); }
};

void ExpectShot(const stShot& s, const stExpected& e, float x, float y) {
  EXPECT_EQ(s.pattern, e.pattern);
  EXPECT_EQ(s.kind, e.kind);
  EXPECT_FLOAT_EQ(s.speed, e.speed);
  EXPECT_EQ(s.angle, e.angle);
  EXPECT_EQ(s.lifetime, e.lifetime);
  EXPECT_FLOAT_EQ(s.acceleration, e.acceleration);
  EXPECT_EQ(s.intValue, e.moveInt);
  EXPECT_FLOAT_EQ(s.floatValue, 0.0f);
  EXPECT_FLOAT_EQ(s.x, x);
  EXPECT_FLOAT_EQ(s.y, y);
}

// From waiting to the clear, for each version: it wakes within 700 across and 30 (alternate 430) up or
// down, asks for talk 21, fights three times with the hit points of one player, breaks with an item, fades
// out in the defeat burst, asks for talk 22 and then, with the break sound, the clear.
TEST_F(BossZotTest, TheMachineRunsWithItsNumbers) {
  struct stCase {
    int32_t id;
    float wakeDy;
    int32_t points[3];
  } const cases[] = {{Zot::kId, 30.0f, {5, 5, 5}}, {ZotUra::kId, 430.0f, {9, 9, 10}}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.id);
    struct stWake {
      float dx, dy;
      bool wakes;
    } const wakes[] = {
        {700.0f, c.wakeDy, true}, {-700.0f, -c.wakeDy, true}, {701.0f, 0.5f, false}, {100.0f, c.wakeDy + 1.0f, false}};
    for (const stWake& w : wakes) {
      SCOPED_TRACE(std::to_string(w.dx) + " " + std::to_string(w.dy));
      Reset();
      auto boss = AddBoss(c.id, 600.0f, 1000.0f);
      AddMortal(600.0f + w.dx, 1000.0f + w.dy);
      Run(3);
      EXPECT_EQ(boss->GetState() != kBossWait, w.wakes);
    }
    Reset();
    auto boss = AddBoss(c.id, 600.0f, 1000.0f);
    ASSERT_TRUE(boss);
    auto player = AddMortal(300.0f, 1010.0f);
    Run(1);
    EXPECT_EQ(boss->GetAnimation(), Zot::kHoverLeft);
    EXPECT_EQ(boss->GetSprite()->GetColour(), 0xFFFFFFFFu) << "fully seen while it waits";
    EXPECT_EQ(boss->GetState(), kBossOpeningTalk);
    Run(1);
    EXPECT_EQ(boss->GetState(), kBossFight1);
    EXPECT_EQ(Requests(), std::vector<std::string>{"CStateIngameTalk"});
    EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 21);
    Run(1);
    EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 20);
    EXPECT_TRUE(boss->TestFlag(kFlagNoPlayerShot));
    EXPECT_TRUE(boss->TestFlag(kFlagNoArm));
    EXPECT_FALSE(boss->TestFlag(kFlagWalkerBody));
    EXPECT_FALSE(boss->TestFlag(kFlagNoTerrain));
    for (int fight = 0; fight < 3; ++fight) {
      SCOPED_TRACE(fight);
      EXPECT_EQ(boss->GetHitPoints(), c.points[fight]);
      boss->AddDamage(boss->GetHitPoints(), 0);
      Run(1);
      const int32_t next = fight < 2 ? kBossBreak1 + 2 * fight : kBossBurst;
      EXPECT_EQ(StateAfter(*boss, next, 3), 1) << "settled, then tested on the next frame";
      Run(1);
      if (fight < 2) {
        int items = 0;
        Manager().ForEachActor([&](CActBase& a) { items += a.GetKind() == kActorObject && a.GetId() == 247; });
        EXPECT_EQ(items, fight + 1) << "one power-up a break for the one player";
        EXPECT_EQ(StateAfter(*boss, next + 1, 70), 59) << "the break lasts 60 frames";
        Run(1);
      }
    }
    EXPECT_EQ(player->GetNoDamage(), 1);
    EXPECT_EQ(boss->GetAlpha(), 0) << "gone in the burst";
    EXPECT_EQ(boss->GetSprite()->GetColour(), 0x00FFFFFFu);
    EXPECT_EQ(StateAfter(*boss, kBossClosingTalk, 70), 59);
    Requests().clear();
    Sounds().clear();
    Run(1);
    EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 22);
    EXPECT_EQ(boss->GetState(), kBossClear) << "no second closing talk";
    Run(2);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"CStateIngameTalk", "CStateIngameClear", "CStateIngameClear"}));
    EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), 1);
    EXPECT_EQ(boss->GetAlpha(), 0);
  }
}

// Hit points by fight state and by the number of players (0 counts as one).
TEST_F(BossZotTest, HitPointsByFightAndPlayers) {
  struct stCase {
    int32_t id, state, players, points;
  } const cases[] = {
      {128, kBossFight1, 0, 5},  {128, kBossFight1, 2, 7},  {128, kBossFight2, 3, 9},  {128, kBossFight3, 4, 12},
      {108, kBossFight1, 1, 9},  {108, kBossFight1, 2, 10}, {108, kBossFight1, 4, 13}, {108, kBossFight2, 3, 11},
      {108, kBossFight2, 4, 14}, {108, kBossFight3, 1, 10}, {108, kBossFight3, 3, 13}, {108, kBossFight3, 4, 15},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " state " + std::to_string(c.state) + " players " + std::to_string(c.players));
    Manager().DetachAll();
    CIngameConstant::GetInstance()->playerCount = c.players;
    auto boss = AddBoss(c.id, 600.0f, 1000.0f);
    boss->SetState(c.state);
    Run(1);
    EXPECT_EQ(boss->GetHitPoints(), c.points);
  }
}

// The set-up and the eight cells of the sheet: sizes, sources, durations; the first pose by the speed.
TEST_F(BossZotTest, SetUpAndItsCells) {
  const stAnimEntry* anims = Zot::Animations();
  struct stCell {
    int frames;
    float x, y, duration, height;
  } const cells[Zot::kAnimationCount] = {{6, 0, 0, 7, 60},    {6, 480, 0, 7, 60},  {4, 0, 60, 5, 60},
                                         {4, 480, 60, 5, 60}, {2, 0, 120, 4, 60},  {2, 480, 120, 4, 60},
                                         {2, 0, 238, 4, 78},  {2, 480, 238, 4, 78}};
  for (int k = 0; k < Zot::kAnimationCount; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(anims[k].frameCount, cells[k].frames);
    EXPECT_FLOAT_EQ(anims[k].sourceX, cells[k].x);
    EXPECT_FLOAT_EQ(anims[k].sourceY, cells[k].y);
    EXPECT_FLOAT_EQ(anims[k].duration, cells[k].duration);
    EXPECT_FLOAT_EQ(anims[k].cellWidth, 80.0f);
    EXPECT_FLOAT_EQ(anims[k].cellHeight, cells[k].height);
    EXPECT_FLOAT_EQ(anims[k].pivotX, 40.0f);
    EXPECT_FLOAT_EQ(anims[k].pivotY, 40.0f);
    EXPECT_EQ(anims[k].depth, 32767);
    EXPECT_EQ(anims[k].loop, 1);
  }
  for (const float speed : {1.0f, 0.0f, -1.0f}) {
    stPlacement p;
    p.id = ZotUra::kId;
    p.speed = speed;
    auto boss = std::dynamic_pointer_cast<Zot>(CActEnemyFactory::CreateEnemy(p));
    ASSERT_TRUE(boss);
    EXPECT_EQ(boss->GetAnimation(), speed > 0.0f ? 0 : 1);
    EXPECT_EQ(boss->GetSprite()->GetImage(), 43);
    EXPECT_EQ(boss->GetSprite()->GetCount(), 8);
    EXPECT_EQ(boss->GetInvincibleFrames(), 30);
    EXPECT_EQ(boss->GetHitPoints(), 1);
    EXPECT_EQ(boss->GetBodyRect()[0], -15.0f);
    EXPECT_EQ(boss->GetBodyRect()[1], -40.0f);
    EXPECT_EQ(boss->GetBodyRect()[2], 15.0f);
    EXPECT_EQ(boss->GetBodyRect()[3], 20.0f);
  }
}

// Only a stomp costs a hit point; touching it from the side hurts the player; shots pass through (flag 5).
TEST_F(BossZotTest, OnlyAStompHurtsIt) {
  auto boss = AddProbe<Zot>(600.0f, 1000.0f, kBossFight1, 6, 0);
  auto above = AddMortal(600.0f, 940.0f);  // feet at 980, above the body's centre line at 990
  Run(1);
  EXPECT_EQ(boss->GetHitPoints(), 49);
  EXPECT_EQ(above->Count(kEventStomped), 1);
  EXPECT_TRUE(above->damage.empty());
  Manager().DetachAll();
  CPlayerMonitor::GetInstance()->Clear();
  auto boss2 = AddProbe<Zot>(600.0f, 1000.0f, kBossFight1, 6, 0);
  auto side = AddMortal(630.0f, 1000.0f);
  Run(1);
  EXPECT_EQ(boss2->GetHitPoints(), 50);
  ASSERT_EQ(side->damage.size(), 1u);
  EXPECT_EQ(side->damage[0].second, 1);
  EXPECT_TRUE(boss2->TestFlag(kFlagNoPlayerShot));
}

// The approaches: aimed on their first frame, the old speed kept for 9 frames, then toward the player's side
// (left for angles 0x4000..0xC000, so straight up or down counts as left), facing the way they move; each
// ends after its own number of frames.
TEST_F(BossZotTest, ApproachesTowardThePlayersSide) {
  struct stCase {
    bool ura;
    int32_t state;
    float speed;
    int length;
  } const cases[] = {{false, kBossFight1, 4.0f, 120},
                     {false, kBossFight2, 5.0f, 70},
                     {true, kBossFight1, 4.0f, 60},
                     {true, kBossFight2, 5.0f, 30}};
  struct stWhere {
    float dx, dy;
    float sign;
  } const wheres[] = {{300.0f, -200.0f, 1.0f},
                      {300.0f, 200.0f, 1.0f},
                      {-300.0f, -5.0f, -1.0f},
                      {0.0f, 200.0f, -1.0f},
                      {0.0f, -200.0f, -1.0f}};
  for (const stCase& c : cases) {
    for (const stWhere& w : wheres) {
      SCOPED_TRACE(std::to_string(c.ura) + " " + std::to_string(c.state) + " " + std::to_string(w.dx) + "," +
                   std::to_string(w.dy));
      Reset();
      std::shared_ptr<Zot> boss;
      if (c.ura) {
        auto p = AddProbe<ZotUra>(600.0f, 1000.0f, c.state, 0, 0);
        p->Motion(-1.5f, 0.0f);
        boss = p;
      } else {
        auto p = AddProbe<Zot>(600.0f, 1000.0f, c.state, 0, 0);
        p->Motion(-1.5f, 0.0f);
        boss = p;
      }
      AddMortal(600.0f + w.dx, 1000.0f + w.dy);
      Run(9);
      EXPECT_FLOAT_EQ(boss->GetVX(), -1.5f) << "kept for the first 9 frames";
      EXPECT_EQ(boss->GetAnimation(), Zot::kMoveLeft);
      Run(1);
      EXPECT_FLOAT_EQ(boss->GetVX(), w.sign * c.speed);
      Run(1);
      EXPECT_EQ(boss->GetAnimation(), w.sign > 0 ? Zot::kMoveRight : Zot::kMoveLeft);
      Run(c.length - 12);
      EXPECT_EQ(boss->GetAttackStep(), 0);
      Run(1);
      EXPECT_EQ(boss->GetAttackStep(), 1);
    }
  }
}

// The hops: the jump on the first frame, a drift of 2 (second fight 1) the way it moved, a fall slowing by
// 0.1 a frame, and the volley once it hangs still after the minimum frames.
TEST_F(BossZotTest, HopsThenHangs) {
  struct stCase {
    bool ura;
    int32_t state;
    float drift, jump;
    int minimum;
  } const cases[] = {{false, kBossFight1, 2.0f, -7.0f, 10},
                     {false, kBossFight2, 1.0f, -7.0f, 10},
                     {true, kBossFight1, 2.0f, -9.0f, 25},
                     {true, kBossFight2, 1.0f, -9.0f, 20}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.ura) + " " + std::to_string(c.state));
    Reset();
    std::shared_ptr<Zot> boss;
    if (c.ura) {
      auto p = AddProbe<ZotUra>(600.0f, 1000.0f, c.state, 1, 0);
      p->Motion(4.0f, 0.0f);
      boss = p;
    } else {
      auto p = AddProbe<Zot>(600.0f, 1000.0f, c.state, 1, 0);
      p->Motion(4.0f, 0.0f);
      boss = p;
    }
    Run(1);
    EXPECT_FLOAT_EQ(boss->GetVX(), c.drift);
    EXPECT_FLOAT_EQ(boss->GetVY(), c.jump + 0.1f);
    EXPECT_FLOAT_EQ(boss->GetY(), 1000.0f + c.jump + 0.1f);
    EXPECT_EQ(boss->GetAnimation(), Zot::kMoveRight);
    int frames = 1;
    while (boss->GetAttackStep() == 1 && frames < 200) {
      Run(1);
      ++frames;
    }
    EXPECT_EQ(boss->GetAttackStep(), 2);
    EXPECT_GT(frames, c.minimum);
    EXPECT_NEAR(frames, std::round(-c.jump / 0.1f), 1.0) << "once the fall has slowed to nothing";
    EXPECT_FLOAT_EQ(boss->GetX(), 600.0f + c.drift * float(frames));
  }
}

// Every volley and every shot of the scripts' fixed aims: the step frames they come on, each shot as the
// tables give it from (x - 20, y - 20), the sound, and the step's end.
TEST_F(BossZotTest, VolleysFollowTheirTables) {
  const auto V = [](int32_t pattern, int32_t kind, float speed, int32_t angle, int32_t lifetime, float acc,
                    int32_t moveInt) { return stExpected{pattern, kind, speed, angle, lifetime, acc, moveInt}; };
  const stExpected first = V(6, 16, 7.0f, 0, 600, 0.2f, 20);
  const std::vector<stExpected> zot7 = {first, V(6, 13, 4, 3000, 300, 0.1f, 20), V(6, 13, 4, -3000, 300, 0.1f, 20),
                                        V(6, 13, 4, 5000, 300, 0.1f, 20), V(6, 13, 4, -5000, 300, 0.1f, 20)};
  std::vector<stExpected> zot9 = zot7;
  zot9.push_back(V(6, 8, 2, 7000, 300, 0.1f, 20));
  zot9.push_back(V(6, 8, 2, -7000, 300, 0.1f, 20));
  const std::vector<stExpected> ura7 = {V(6, 16, 8, 0, 600, 0.2f, 20), V(6, 13, 4, 3000, 300, 0.1f, 20),
                                        V(6, 13, 4, -3000, 300, 0.1f, 20), V(6, 13, 2, 7000, 300, 0.1f, 20),
                                        V(6, 13, 2, -7000, 300, 0.1f, 20)};
  const std::vector<stExpected> ura9 = {V(6, 16, 6, 0, 600, 0.2f, 20),     V(6, 13, 3, 2000, 300, 0.1f, 20),
                                        V(6, 13, 3, -2000, 300, 0.1f, 20), V(6, 13, 4, 5000, 300, 0.1f, 20),
                                        V(6, 13, 4, -5000, 300, 0.1f, 20), V(6, 8, 8, 8000, 300, 0.1f, 20),
                                        V(6, 8, 8, -8000, 300, 0.1f, 20)};
  const std::vector<stExpected> up = {V(1, 14, 7, 0xC000, 600, 0.1f, 20)};
  const std::vector<stExpected> upFan = {V(1, 14, 7, 0xC000, 600, 0.1f, 20), V(1, 14, 7, 0xC000 + 1500, 600, 0.1f, 20),
                                         V(1, 14, 7, 0xC000 - 1500, 600, 0.1f, 20)};
  const std::vector<stExpected> crosses = {V(1, 15, 8, 0, 1200, -0.05f, 320), V(1, 15, 8, 0x8000, 1200, -0.05f, 320),
                                           V(1, 15, 8, 0xC000, 1200, -0.05f, 320)};
  constexpr int32_t kAimed = 0x7FFFFFF0;  // the angle to the player, and that plus half a turn
  const std::vector<stExpected> pairs = {V(1, 15, 8, kAimed, 1200, -0.05f, 320),
                                         V(1, 15, 8, kAimed + 1, 1200, -0.05f, 320)};
  struct stCase {
    bool ura;
    int32_t state, step;
    std::vector<int32_t> at;
    const std::vector<stExpected>* shots;
    int32_t sound;  // on each volley; -1: none
    int length;     // frames until the step changes
    int32_t next;
  };
  const std::vector<stCase> cases = {
      {false, kBossFight1, 2, {30, 60, 90, 120, 150, 180}, &zot7, 43, 200, 3},
      {false, kBossFight2, 2, {30, 60, 90, 120, 150, 180}, &zot9, 43, 200, 3},
      {true, kBossFight1, 2, {20, 40, 60, 80, 100, 120, 140, 160, 180, 200}, &ura7, 43, 200, 3},
      {true, kBossFight2, 2, {20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240}, &ura9, 43, 250, 3},
      {false, kBossFight2, 7, {3, 6, 9}, &up, -1, 360, 0},
      {true, kBossFight2, 8, {3, 6, 9}, &upFan, -1, 360, 0},
      {true, kBossFight2, 4, {250, 300, 350, 400, 450}, &crosses, -1, 460, 5},
      {true, kBossFight1, 4, {250, 300, 350, 400, 450}, &pairs, -1, 460, 5},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.ura) + " state " + std::to_string(c.state) + " step " + std::to_string(c.step));
    Reset();
    std::shared_ptr<Zot> boss;
    if (c.ura) {
      boss = AddProbe<ZotUra>(600.0f, 1000.0f, c.state, c.step, 0);
    } else {
      boss = AddProbe<Zot>(600.0f, 1000.0f, c.state, c.step, 0);
    }
    auto player = AddMortal(300.0f, 1200.0f);
    std::vector<int32_t> at;
    int frames = 0;
    while (boss->GetAttackStep() == c.step && frames < 1000) {
      const float x = boss->GetX(), y = boss->GetY();
      const size_t before = Shots().size();
      Sounds().clear();
      Run(1);
      ++frames;
      if (Shots().size() == before) {
        EXPECT_EQ(SoundCount(Zot::kShotSound), 0);
        continue;
      }
      at.push_back(boss->GetStepFrames() == 0 ? frames : boss->GetStepFrames());
      ASSERT_EQ(Shots().size() - before, c.shots->size());
      const int32_t aimed = VeskMath::Atan2(player->GetX() - x, player->GetY() - y);
      for (size_t k = 0; k < c.shots->size(); ++k) {
        stExpected e = (*c.shots)[k];
        if (e.angle == kAimed) e.angle = aimed;
        if (e.angle == kAimed + 1) e.angle = aimed + 0x8000;
        ExpectShot(Shots()[before + k], e, x - 20.0f, y - 20.0f);
      }
      if (c.sound >= 0) {
        EXPECT_EQ(SoundCount(c.sound), 1);
      }
    }
    EXPECT_EQ(at, c.at);
    EXPECT_EQ(frames, c.length);
    EXPECT_EQ(boss->GetAttackStep(), c.next);
  }
}

// The rings: shots of kind 50 (and in the alternate's second fight kind 51 every 5th frame) at random angles
// (the alternate's first fight: random speeds too, the angle drawn first) on every even step frame from 120
// (80), falling meanwhile, until the step ends.
TEST_F(BossZotTest, RingsFollowTheirTables) {
  struct stCase {
    bool ura;
    int32_t state;
    int from, length;
    float speed;  // 0: 1 + RandFloatRange(0, 6)
    int32_t moveInt;
    bool second;  // kind 51 every 5th frame
  } const cases[] = {{false, kBossFight1, 120, 400, 3.0f, 600, false},
                     {false, kBossFight2, 120, 440, 4.0f, 900, false},
                     {true, kBossFight1, 80, 450, 0.0f, 500, false},
                     {true, kBossFight2, 120, 440, 4.0f, 1200, true}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.ura) + " state " + std::to_string(c.state));
    Reset();
    std::shared_ptr<Zot> boss;
    if (c.ura) {
      auto p = AddProbe<ZotUra>(600.0f, 1000.0f, c.state, 3, 0);
      p->Pose(Zot::kMoveLeft);
      boss = p;
    } else {
      auto p = AddProbe<Zot>(600.0f, 1000.0f, c.state, 3, 0);
      p->Pose(Zot::kMoveLeft);
      boss = p;
    }
    AddMortal(300.0f, 1000.0f);
    // The shots the tables make, from the same seed.
    VeskMath::SetRandSeed(11);
    std::vector<stExpected> expected;
    for (int f = 1; f <= c.length; ++f) {
      if (f >= c.from && f % 2 == 0) {
        const int32_t angle = VeskMath::RandInt(0, 0x10000);
        const float speed = c.speed > 0.0f ? c.speed : 1.0f + VeskMath::RandFloatRange(0.0f, 6.0f);
        expected.push_back({1, 50, speed, angle, 1200, -0.05f, c.moveInt});
      }
      if (c.second && f >= 120 && f % 5 == 0) {
        expected.push_back({1, 51, 2.0f, VeskMath::RandInt(0, 0x10000), 1800, -0.05f, 500});
      }
    }
    VeskMath::SetRandSeed(11);
    int frames = 0;
    float lastY = boss->GetY(), lastVY = 0.0f;
    while (boss->GetAttackStep() == 3 && frames < 1000) {
      Run(1);
      ++frames;
      if (frames < c.from) {
        EXPECT_TRUE(Shots().empty());
        EXPECT_EQ(boss->GetAnimation(), Zot::kMoveLeft) << "no pose before the first shot";
      }
      EXPECT_FLOAT_EQ(boss->GetVY(), std::fmin(lastVY + 0.4f, 8.0f)) << "gravity";
      EXPECT_FLOAT_EQ(boss->GetY(), lastY + boss->GetVY());
      lastY = boss->GetY();
      lastVY = boss->GetVY();
    }
    EXPECT_EQ(frames, c.length);
    EXPECT_EQ(boss->GetAnimation(), Zot::kShootLeft);
    ASSERT_EQ(Shots().size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE(k);
      const stShot& s = Shots()[k];
      EXPECT_EQ(s.kind, expected[k].kind);
      EXPECT_EQ(s.angle, expected[k].angle);
      EXPECT_FLOAT_EQ(s.speed, expected[k].speed);
      EXPECT_EQ(s.lifetime, expected[k].lifetime);
      EXPECT_EQ(s.intValue, expected[k].moveInt);
      EXPECT_FLOAT_EQ(s.acceleration, -0.05f);
    }
  }
}

// The shooting pose: a boss that faced right shows 6 for one frame and 7 from then on; one that faced left 7.
// The second fight's volley shows 7 at once.
TEST_F(BossZotTest, TheShootingPose) {
  struct stCase {
    int32_t state, before;
    std::vector<int32_t> poses;
  } const cases[] = {{kBossFight1, Zot::kMoveRight, {6, 7, 7}},
                     {kBossFight1, Zot::kMoveLeft, {7, 7, 7}},
                     {kBossFight2, Zot::kMoveRight, {7, 7, 7}}};
  for (const auto& c : cases) {
    Reset();
    auto boss = AddProbe<Zot>(600.0f, 1000.0f, c.state, 2, 0);
    boss->Pose(c.before);
    std::vector<int32_t> poses;
    for (int n = 0; n < 3; ++n) {
      Run(1);
      poses.push_back(boss->GetAnimation());
    }
    EXPECT_EQ(poses, c.poses);
  }
}

// Rise, then dive at the player: up at 8 from step frame 60, slowing by 0.05, the dive pose and a fresh aim
// once it hangs still, then straight along the angle (the alternate's first dive steered for 60 frames) until
// the floor line is reached before a move; the landing's dust and thud, and the next step.
TEST_F(BossZotTest, RisesThenDivesAtThePlayer) {
  struct stCase {
    bool ura;
    int32_t state, rise;
    float speed, floor;
    int32_t dust, dustCount;  // effect kind and count at the landing
    int32_t after;
  } const cases[] = {{false, kBossFight1, 4, 8.0f, 1400.0f, 26, 3, 6},
                     {false, kBossFight2, 4, 11.0f, 1400.0f, 26, 0, 6},
                     {true, kBossFight1, 5, 9.0f, 1360.0f, 26, 3, 7},
                     {true, kBossFight2, 5, 11.0f, 1360.0f, 43, 3, 7}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.ura) + " state " + std::to_string(c.state));
    Reset();
    std::shared_ptr<Zot> boss;
    if (c.ura) {
      boss = AddProbe<ZotUra>(600.0f, 1300.0f, c.state, c.rise, 0);
    } else {
      boss = AddProbe<Zot>(600.0f, 1300.0f, c.state, c.rise, 0);
    }
    auto player = AddMortal(400.0f, 1400.0f);
    Run(59);
    EXPECT_FLOAT_EQ(boss->GetY(), 1300.0f);
    Run(1);
    EXPECT_FLOAT_EQ(boss->GetVY(), -7.95f);
    int frames = 60;
    while (boss->GetAttackStep() == c.rise && frames < 400) {
      Run(1);
      ++frames;
    }
    EXPECT_NEAR(frames, 220, 1);
    EXPECT_EQ(boss->GetAnimation(), Zot::kDive);
    EXPECT_NEAR(boss->GetY(), 1300.0f - 8.0f * 160.0f / 2.0f, 10.0f);
    const int32_t angle = VeskMath::Atan2(player->GetX() - boss->GetX(), player->GetY() - boss->GetY());
    EXPECT_EQ(boss->GetNearestAngle(), angle);
    EXPECT_TRUE(boss->GetSprite()->IsRotated()) << "the dive pose turned toward the player";
    EXPECT_EQ(boss->GetSprite()->GetAngle(), angle);
    Sounds().clear();
    int dive = 0;
    float lastY = boss->GetY();
    while (boss->GetAttackStep() == c.rise + 1 && dive < 400) {
      const float x = boss->GetX(), y = boss->GetY();
      Run(1);
      ++dive;
      const int32_t a = boss->GetNearestAngle();
      if (!c.ura || c.state != kBossFight1 || dive > 61) {
        EXPECT_NEAR(boss->GetX() - x, c.speed * VeskMath::Cos(a), 1e-3f);
        EXPECT_NEAR(boss->GetY() - y, c.speed * VeskMath::Sin(a), 1e-3f);
      }
      if (boss->GetAttackStep() == c.rise + 1) {
        EXPECT_LT(y, c.floor);
        EXPECT_EQ(SoundCount(Zot::kLandingSound), 0);
      } else {
        EXPECT_GE(y, c.floor) << "the floor line reached before the move";
      }
      lastY = boss->GetY();
    }
    (void)lastY;
    EXPECT_EQ(boss->GetAttackStep(), c.after);
    EXPECT_LT(dive, 180);
    EXPECT_EQ(SoundCount(Zot::kLandingSound), 1);
    EXPECT_EQ(Effects(c.dust), c.dustCount);
    EXPECT_EQ(boss->GetStepFrames(), 0);
  }
}

// Every dive ends after 180 frames where no floor line comes (aimed up at a player above), with the
// landing's dust and thud, and goes on to the next step; nobody in play keeps the last angle.
TEST_F(BossZotTest, EveryDiveEndsInTime) {
  struct stCase {
    bool ura;
    int32_t state, dive, after;
    bool player;
  } const cases[] = {{false, kBossFight1, 5, 6, true},  {false, kBossFight2, 5, 6, true},
                     {true, kBossFight1, 6, 7, true},   {true, kBossFight2, 6, 7, true},
                     {false, kBossFight1, 5, 6, false}, {true, kBossFight2, 6, 7, false}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.ura) + " state " + std::to_string(c.state) + " player " + std::to_string(c.player));
    Reset();
    std::shared_ptr<Zot> boss;
    if (c.ura) {
      auto p = AddProbe<ZotUra>(600.0f, 1000.0f, c.state, c.dive, 0);
      p->Aim(0xC000);
      boss = p;
    } else {
      auto p = AddProbe<Zot>(600.0f, 1000.0f, c.state, c.dive, 0);
      p->Aim(0xC000);
      boss = p;
    }
    if (c.player) AddMortal(600.0f, 100.0f);
    Run(179);
    EXPECT_EQ(boss->GetAttackStep(), c.dive);
    EXPECT_LT(boss->GetY(), 0.0f) << "flying up the whole time";
    Sounds().clear();
    Run(1);
    EXPECT_EQ(boss->GetAttackStep(), c.after);
    EXPECT_EQ(SoundCount(Zot::kLandingSound), 1);
    Run(400);
    EXPECT_TRUE(std::isfinite(boss->GetX()) && std::isfinite(boss->GetY()));
  }
}

// After the second fight's dive it watches: a player close across and far up or down makes it jump and shoot
// (up at 8, slowing by 0.08), anyone else sends it back to its approach after 300 frames.
TEST_F(BossZotTest, WatchesThenJumpsAndShoots) {
  struct stCase {
    bool ura;
    int32_t watch;
    float dx, dy;
    int32_t next;
    int frames;
  } const cases[] = {{false, 6, 60.0f, -80.0f, 7, 1},
                     {false, 6, 61.0f, -200.0f, 0, 300},
                     {false, 6, 10.0f, -79.0f, 0, 300},
                     {true, 7, -60.0f, 80.0f, 8, 1},
                     {true, 7, 200.0f, 0.5f, 0, 300}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.ura) + " " + std::to_string(c.dx) + "," + std::to_string(c.dy));
    Reset();
    std::shared_ptr<Zot> boss;
    if (c.ura) {
      boss = AddProbe<ZotUra>(600.0f, 1000.0f, kBossFight2, c.watch, 0);
    } else {
      boss = AddProbe<Zot>(600.0f, 1000.0f, kBossFight2, c.watch, 0);
    }
    AddMortal(600.0f + c.dx, 1000.0f + c.dy);
    int frames = 0;
    while (boss->GetAttackStep() == c.watch && frames < 400) {
      Run(1);
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(boss->GetAttackStep(), c.next);
    if (c.next != 0) {
      Run(1);
      EXPECT_EQ(boss->GetAnimation(), Zot::kShootLeft);
      EXPECT_FLOAT_EQ(boss->GetVY(), -8.0f + 0.08f);
      EXPECT_FLOAT_EQ(boss->GetVX(), 0.0f);
      EXPECT_FLOAT_EQ(boss->GetY(), 1000.0f - 8.0f + 0.08f);
    }
  }
}

// The last fight state of the normal version: to the middle band (560..600) and down to the floor line, the
// shock wave there (ten rings of sparks, every player in play thrown away from it and bounced), then the
// curtains: eight rising shots every 50 frames (and slow ones every 89) with a gap around the middle, and
// rows across from both sides every 70.
TEST_F(BossZotTest, TheShockWaveAndTheCurtains) {
  auto boss = AddProbe<Zot>(700.0f, 1300.0f, kBossFight3, 0, 0);
  auto right = AddMortal(900.0f, 1400.0f);
  auto left = AddMortal(200.0f, 1400.0f);
  auto out = AddMortal(800.0f, 1400.0f, true);
  Run(1);
  EXPECT_FLOAT_EQ(boss->GetVX(), -5.0f);
  EXPECT_FLOAT_EQ(boss->GetVY(), 5.0f);
  int frames = 1;
  while (boss->GetAttackStep() == 0 && frames < 100) {
    Run(1);
    ++frames;
  }
  ASSERT_EQ(boss->GetAttackStep(), 1);
  EXPECT_EQ(frames, 21) << "down 5 a frame from 1300 to past 1400";
  EXPECT_GE(boss->GetX(), 560.0f - 5.0f);
  EXPECT_EQ(Effects(Zot::kWaveEffect), 0);
  const float x = boss->GetX();
  Run(1);
  EXPECT_EQ(boss->GetAnimation(), Zot::kShootLeft);
  EXPECT_FLOAT_EQ(boss->GetVX(), 0.0f);
  EXPECT_FLOAT_EQ(boss->GetX(), x);
  std::vector<int32_t> angles;
  CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) {
    if (e.GetKind() != Zot::kWaveEffect) return;
    EXPECT_FLOAT_EQ(e.GetX(), x);
    angles.push_back(e.GetParamA());
  });
  std::vector<int32_t> expected;
  for (int32_t k = 0; k < 10; ++k) expected.push_back(k * 0x1999);
  EXPECT_EQ(angles, expected);
  EXPECT_EQ(right->Count(kEventBounce), 1);
  EXPECT_FLOAT_EQ(right->springImpulse.x, 22.0f);
  EXPECT_FLOAT_EQ(right->springImpulse.y, -2.0f);
  EXPECT_EQ(left->Count(kEventBounce), 1);
  EXPECT_FLOAT_EQ(left->springImpulse.x, -22.0f);
  EXPECT_EQ(left->Count(kEventFlingLeft), 0);
  EXPECT_TRUE(out->events.empty()) << "a player out of play is left alone";
  Run(18);
  EXPECT_EQ(boss->GetAttackStep(), 1);
  Run(1);
  EXPECT_EQ(boss->GetAttackStep(), 2);
  EXPECT_EQ(boss->GetAnimation(), Zot::kMoveRight);
  recorder_->shots.clear();
  frame_ = 0;
  Sounds().clear();
  Run(890);
  std::vector<int> rising4, rising15, across;
  for (const stShot& s : Shots()) {
    if (s.kind == 7) {
      EXPECT_EQ(s.pattern, 1);
      EXPECT_EQ(s.angle, 0xC000);
      EXPECT_FLOAT_EQ(s.y, 1560.0f);
      EXPECT_EQ(s.lifetime, 1200);
      EXPECT_FALSE(s.x > 500.0f && s.x < 660.0f) << "the gap around the middle";
      (s.speed == 4.0f ? rising4 : rising15).push_back(s.frame);
    } else {
      ASSERT_EQ(s.kind, 8);
      EXPECT_EQ(s.lifetime, 1200);
      EXPECT_TRUE((s.x == -20.0f && s.angle == 0 && s.speed == 3.0f) ||
                  (s.x == 1200.0f && s.angle == 0x8000 && s.speed == 2.0f));
      across.push_back(s.frame);
    }
    EXPECT_FLOAT_EQ(s.acceleration, 0.0f);
    EXPECT_EQ(s.intValue, 0);
  }
  const auto Every = [](int every, int last, int count) {
    std::vector<int> frames;
    for (int f = every; f <= last; f += every) frames.insert(frames.end(), count, f);
    return frames;
  };
  EXPECT_EQ(rising4, Every(50, 890, 8));
  EXPECT_EQ(rising15, Every(89, 890, 8));
  EXPECT_EQ(across, Every(70, 890, 10));
  EXPECT_EQ(SoundCount(Zot::kSmallShotSound), int(Every(50, 890, 1).size() + Every(89, 890, 1).size()));
  EXPECT_EQ(boss->GetAttackStep(), 2) << "the curtains never end";
  // Rows at 880, 1020, 1160, 1300 and 1440, each from the left first.
  std::vector<float> rows;
  for (const stShot& s : Shots()) {
    if (s.kind == 8 && s.frame == 70) rows.push_back(s.x == -20.0f ? s.y : -s.y);
  }
  EXPECT_EQ(rows, (std::vector<float>{880, -880, 1020, -1020, 1160, -1160, 1300, -1300, 1440, -1440}));
}

// The alternate's last fight state: it hovers between 1320 and 1360 in the middle band, throws the players
// with their side told, then rains still shots that speed off at random angles while it falls, and starts
// again after 810 frames.
TEST_F(BossZotTest, TheAlternatesShockWaveAndRain) {
  auto boss = AddProbe<ZotUra>(580.0f, 1400.0f, kBossFight3, 0, 0);
  auto right = AddMortal(580.0f, 1400.0f + 1.0f);
  auto left = AddMortal(300.0f, 1400.0f);
  Run(1);
  EXPECT_EQ(boss->GetAttackStep(), 1) << "already in the band and low enough";
  EXPECT_FLOAT_EQ(boss->GetVY(), -2.0f);
  Run(1);
  EXPECT_EQ(Effects(Zot::kWaveEffect), 10);
  EXPECT_EQ(Effects(ZotUra::kWaveRingEffect), 1);
  EXPECT_FLOAT_EQ(right->springImpulse.x, 18.0f);
  EXPECT_EQ(right->events, (std::vector<int32_t>{kEventFlingRight, kEventBounce}));
  EXPECT_FLOAT_EQ(left->springImpulse.x, -18.0f);
  EXPECT_EQ(left->events, (std::vector<int32_t>{kEventFlingLeft, kEventBounce}));
  Run(19);
  ASSERT_EQ(boss->GetAttackStep(), 2);
  recorder_->shots.clear();
  frame_ = 0;
  VeskMath::SetRandSeed(21);
  std::vector<int32_t> angles;
  for (int k = 0; k < 29 * 8; ++k) angles.push_back(VeskMath::RandInt(0, 0x10000));
  VeskMath::SetRandSeed(21);
  Sounds().clear();
  Run(809);
  EXPECT_EQ(boss->GetAttackStep(), 2);
  ASSERT_EQ(Shots().size(), 29u * 8u);
  for (size_t k = 0; k < Shots().size(); ++k) {
    SCOPED_TRACE(k);
    const stShot& s = Shots()[k];
    const int f = 5 * int(k / 8 + 1);
    const size_t i = k % 8;
    EXPECT_EQ(s.frame, f);
    EXPECT_EQ(s.angle, angles[k]);
    EXPECT_FLOAT_EQ(s.speed, 0.0f);
    EXPECT_EQ(s.intValue, 600);
    if (i < 5) {
      EXPECT_EQ(s.kind, 7);
      EXPECT_FLOAT_EQ(s.x, 80.0f + 200.0f * float(i));
      EXPECT_FLOAT_EQ(s.y, 8.0f * float(f) + 400.0f);
      EXPECT_EQ(s.lifetime, 2500);
      EXPECT_FLOAT_EQ(s.acceleration, 0.005f);
    } else {
      const float ys[] = {1040.0f, 1200.0f, 1520.0f};
      EXPECT_EQ(s.kind, 6);
      EXPECT_FLOAT_EQ(s.x, 8.0f * float(f));
      EXPECT_FLOAT_EQ(s.y, ys[i - 5]);
      EXPECT_EQ(s.lifetime, 1500);
      EXPECT_FLOAT_EQ(s.acceleration, 0.004f);
    }
  }
  EXPECT_EQ(SoundCount(Zot::kSmallShotSound), 58);
  EXPECT_GT(boss->GetY(), 1400.0f) << "falling the while";
  Run(1);
  EXPECT_EQ(boss->GetAttackStep(), 0) << "again after 810 frames";
}

// Nobody in play: it waits, looking for nobody; forced into each fight state it runs its scripts safely and
// drops no items at a break.
TEST_F(BossZotTest, NobodyInPlay) {
  for (const int32_t id : {Zot::kId, ZotUra::kId}) {
    SCOPED_TRACE(id);
    Reset();
    auto boss = AddBoss(id, 600.0f, 1000.0f);
    AddMortal(600.0f, 1000.0f, true);
    Run(100);
    EXPECT_EQ(boss->GetState(), kBossWait);
    for (const int32_t state : {kBossFight1, kBossFight2, kBossFight3}) {
      boss->SetState(state);
      Run(2500);
      EXPECT_EQ(boss->GetState(), state);
      EXPECT_TRUE(std::isfinite(boss->GetX()) && std::isfinite(boss->GetY()));
    }
    boss->SetState(kBossBreak1);
    Run(2);
    int items = 0;
    Manager().ForEachActor([&](CActBase& a) { items += a.GetKind() == kActorObject; });
    EXPECT_EQ(items, 0);
  }
}

// A push from the side turns the facing and nothing else; a head bump or a landing stops the fall.
TEST_F(BossZotTest, EventsStopTheFallAndTurnTheFacing) {
  auto boss = AddProbe<Zot>(600.0f, 1000.0f, kBossFight1, 6, 0);
  boss->Pose(Zot::kMoveRight);
  boss->OnEvent(kEventPushedSide);
  EXPECT_FLOAT_EQ(boss->GetFacing(), -1.0f);
  EXPECT_EQ(boss->GetAnimation(), Zot::kMoveRight);
  for (const int32_t code : {kEventCeiling, kEventLanded}) {
    boss->Motion(3.0f, 6.0f);
    boss->OnEvent(code);
    EXPECT_FLOAT_EQ(boss->GetVY(), 0.0f);
    EXPECT_FLOAT_EQ(boss->GetVX(), 3.0f);
  }
  boss->OnEvent(kEventPlayerAttack);
  EXPECT_NE(boss->GetEventBits() & CActEnemyBase::kEventBitHit, 0u);
}

// The aim marker only in the fight states; a draw changes nothing of the simulation.
TEST_F(BossZotTest, DrawingShowsTheMarkerOnlyInFights) {
  auto boss = AddBoss(Zot::kId, 600.0f, 1000.0f);
  AddMortal(300.0f, 900.0f);
  for (const int32_t state : {kBossWait, kBossFight1, kBossBreak1, kBossFight2, kBossFight3, kBossBurst}) {
    SCOPED_TRACE(state);
    boss->SetState(state);
    Run(1);
    std::string before, after;
    boss->DumpState(&before);
    Queue().Clear();
    boss->Draw();
    boss->DumpState(&after);
    EXPECT_EQ(before, after);
    const bool fight = state == kBossFight1 || state == kBossFight2 || state == kBossFight3;
    EXPECT_EQ(Queue().GetSpriteCount(), fight ? 2u : 1u);
  }
}

}  // namespace
