// Brix and its alternate version: waking, the talks, one stomp ending the run, the timed flight and the clear;
// the chase along its fixed course (the runs, the waits for the camera, the rabbits' message, the clock that
// restarts with every change of picture); the edge cases of stomps at every phase and during the flight, no
// player or camera at all, and the alternate's aim marker.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/bosses/CActEnemyBossBrix.h"
#include "src/bosses/CActEnemyBossBrixUra.h"
#include "src/enemies/CActEnemyUsagi.h"
#include "src/shell/CBGMManager.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CIngameConstant.h"
#include "tests/src/bosses/BossTestSupport.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using objtest::Requests;
using objtest::Sounds;

constexpr int32_t kRabbit = 20;
constexpr int32_t kBlackRabbit = 23;
constexpr float kStartX = 1000.0f;

struct stVersion {
  const char* name;
  int32_t id;
  float waitY, firstStopX, firstCameraX;
  int32_t rabbitId, otherRabbitId;
  float rabbitSpeed;
};
const stVersion kVersions[] = {
    {"normal", 124, 820.0f, 5680.0f, 4700.0f, kRabbit, kBlackRabbit, -4.0f},
    {"alternate", 104, 420.0f, 6240.0f, 5340.0f, kBlackRabbit, kRabbit, -2.0f},
};

class BossBrixTest : public bosstest::BossFixture {
 protected:
  void SetUp() override {
    BossFixture::SetUp();
    SetCamera(0.0f);
  }
  void Restart() {
    TearDown();
    SetUp();
  }

  // The boss as the stage makes it: by its id from a placement whose tile corner lies 20 up and left.
  std::shared_ptr<CActEnemyBossBrix> AddBoss(const stVersion& v, float speed = 0.0f) {
    stPlacement p;
    p.id = v.id;
    p.x = kStartX - 20.0f;
    p.y = 500.0f - 20.0f;
    p.speed = speed;
    auto boss = std::dynamic_pointer_cast<CActEnemyBossBrix>(CActEnemyFactory::CreateEnemy(p));
    if (boss) Manager().AttachActor(boss);
    return boss;
  }
  std::shared_ptr<CActEnemyUsagi> AddRabbit(int32_t id, float x) {
    stPlacement p;
    p.id = id;
    p.x = x;
    p.y = 300.0f;
    p.speed = 1.0f;
    auto rabbit = std::dynamic_pointer_cast<CActEnemyUsagi>(CActEnemyFactory::CreateEnemy(p));
    if (rabbit) Manager().AttachActor(rabbit);
    return rabbit;
  }
  static void SetCamera(float x) { CCameraObject::GetInstance()->SetPosition(x, 0.0f); }
  using CMortalPlayerPtr = std::shared_ptr<enemytest::CMortalPlayer>;
  static void Move(enemytest::CMortalPlayer& player, float x, float y) {
    player.SetPosition(x, y);
    player.SetOldPosition(x, y);
  }
  static int CountObjects(int32_t id) {
    int n = 0;
    Manager().ForEachActor([&](CActBase& a) { n += a.GetKind() == kActorObject && a.GetId() == id; });
    return n;
  }

  // A player far below the course, near enough in x to wake the boss, never touching it.
  CMortalPlayerPtr AddWatcher() { return AddMortal(kStartX - 100.0f, 5000.0f); }
  // The frames until the boss is in `state` (at most `limit`); -1 when it never is.
  int FramesUntil(const CActEnemyBossBrix& boss, int32_t state, int limit) {
    return Until([&] { return boss.GetState() == state; }, limit);
  }
  // Wakes it with a watcher and runs until the fight's first frame has run.
  CMortalPlayerPtr Wake(const CActEnemyBossBrix& boss) {
    CMortalPlayerPtr watcher = AddWatcher();
    EXPECT_GT(FramesUntil(boss, kBossFight1, 30), 0);
    Frame();
    return watcher;
  }
  // One real stomp: the player's feet just inside the top of the boss's box.
  void Stomp(CActEnemyBossBrix& boss, enemytest::CMortalPlayer& player) {
    Move(player, boss.GetX(), boss.GetY() - 75.0f);
    Frame();
    Move(player, kStartX - 100.0f, 5000.0f);
  }
};

TEST_F(BossBrixTest, TheFactoryMakesEachVersionOnItsSheet) {
  for (const stVersion& v : kVersions) {
    for (float speed : {1.0f, -1.0f, 0.0f}) {
      SCOPED_TRACE(std::string(v.name) + " speed " + std::to_string(speed));
      Restart();
      auto boss = AddBoss(v, speed);
      ASSERT_NE(boss, nullptr);
      EXPECT_EQ(dynamic_cast<CActEnemyBossBrixUra*>(boss.get()) != nullptr, v.id == 104);
      ASSERT_NE(boss->GetSprite(), nullptr);
      EXPECT_EQ(boss->GetSprite()->GetImage(), CActEnemyBossBrix::kSheet);
      EXPECT_EQ(boss->GetSprite()->GetCount(), 6);
      EXPECT_EQ(boss->GetSprite()->GetEntry(), speed > 0.0f ? 0 : 1) << "the entry shown is the one chosen";
      EXPECT_EQ(boss->GetAnimation(), speed > 0.0f ? 0 : 1);
      EXPECT_EQ(boss->GetHitPoints(), 1);
      EXPECT_EQ(boss->GetInvincibleFrames(), 60);
      EXPECT_EQ(boss->GetFacing(), 1.0f);
      EXPECT_EQ(boss->GetState(), kBossWait);
      EXPECT_EQ(boss->GetPhase(), 0);
    }
  }
}

// It stands at its wait height facing left, and wakes once a player is within 800 in x and it has waited 20
// frames; a dead player or none never wakes it.
TEST_F(BossBrixTest, ItWaitsTwentyFramesAndForAPlayerWithin800) {
  struct stCase {
    float dx;
    bool dead, player;
    int wakesAt;  // frame of the change to the opening talk, -1 never
  };
  const stCase cases[] = {
      {800.0f, false, true, 20}, {-800.0f, false, true, 20}, {10.0f, false, true, 20},
      {801.0f, false, true, -1}, {10.0f, true, true, -1},    {0.0f, false, false, -1},
  };
  for (const stVersion& v : kVersions) {
    for (const stCase& c : cases) {
      SCOPED_TRACE(std::string(v.name) + " dx " + std::to_string(c.dx) + (c.dead ? " dead" : "") +
                   (c.player ? "" : " nobody"));
      Restart();
      auto boss = AddBoss(v);
      if (c.player) AddMortal(kStartX - c.dx, 100.0f, c.dead);
      EXPECT_EQ(FramesUntil(*boss, kBossOpeningTalk, 60), c.wakesAt);
      if (c.wakesAt < 0) {
        EXPECT_EQ(boss->GetY(), v.waitY);
        EXPECT_EQ(boss->GetX(), kStartX);
        EXPECT_EQ(boss->GetAnimation(), CActEnemyBossBrix::kAnimStandLeft);
      }
    }
  }
}

// The whole machine: talk 12, the fight with one point and music 21, one stomp, the break's burst without
// items, the flight of exactly 200 frames at phase 4 whatever its points, talk 13, then the clear with the
// break sound; no defeat burst and the players are never protected.
TEST_F(BossBrixTest, OneStompThenABreakAFlightOf200FramesAndTheClear) {
  for (const stVersion& v : kVersions) {
    SCOPED_TRACE(v.name);
    Restart();
    auto boss = AddBoss(v);
    auto player = AddWatcher();
    ASSERT_EQ(FramesUntil(*boss, kBossOpeningTalk, 30), 20);
    Frame();
    EXPECT_EQ(boss->GetState(), kBossFight1);
    EXPECT_EQ(Requests(), std::vector<std::string>{"CStateIngameTalk"});
    EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 12);
    Frames(5);
    EXPECT_EQ(boss->GetHitPoints(), 1);
    EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 21);
    EXPECT_EQ(boss->GetPhase(), 0);

    Stomp(*boss, *player);
    EXPECT_EQ(boss->GetHitPoints(), 0);
    EXPECT_EQ(player->Count(kEventStomped), 1);
    Sounds().clear();
    Frame();
    EXPECT_EQ(boss->GetState(), kBossBreak1);
    Frame();
    EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), 1);
    EXPECT_EQ(EffectCount(CActEnemyBoss::kBurstSparkEffect), 11);
    EXPECT_EQ(CountObjects(CActEnemyBoss::kItemObjectId), 0) << "no items";
    EXPECT_EQ(FramesUntil(*boss, kBossFight2, 80), 59) << "the break lasts 60 frames";
    EXPECT_EQ(boss->GetPhase(), CActEnemyBossBrix::kPhaseFlee);
    const float x = boss->GetX();
    Frame();
    EXPECT_EQ(boss->GetHitPoints(), 1);
    EXPECT_EQ(boss->GetX(), x + 7.0f);
    EXPECT_EQ(boss->GetAnimation(), CActEnemyBossBrix::kAnimFlee);
    EXPECT_EQ(FramesUntil(*boss, kBossClosingTalk, 300), 199) << "the flight lasts 200 frames";
    EXPECT_EQ(boss->GetX(), x + 7.0f * 200.0f);
    Requests().clear();
    Sounds().clear();
    Frame();
    EXPECT_EQ(boss->GetState(), kBossClear) << "no second closing talk";
    EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 13);
    Frames(3);
    EXPECT_EQ(Count(Requests(), "CStateIngameTalk"), 1);
    EXPECT_EQ(Count(Requests(), "CStateIngameClear"), 3);
    EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), 1);
    EXPECT_EQ(player->GetNoDamage(), 0) << "never protected";
  }
}

// The course from the fight's start: 1000 frames at 3 a frame, the jump to the first stop, the wait for the
// camera, the message to every rabbit of its id, two waits of 120 frames (the first move restarts the clock)
// and the run at 4 a frame until the clock reaches 420, the jump to 8280, the wait for the camera at 7500 and
// the slow walk; then the flight at 7 a frame.
TEST_F(BossBrixTest, TheChaseFollowsItsCourse) {
  for (const stVersion& v : kVersions) {
    SCOPED_TRACE(v.name);
    Restart();
    auto boss = AddBoss(v);
    auto nearRabbit = AddRabbit(v.rabbitId, 400.0f);
    auto farRabbit = AddRabbit(v.rabbitId, 90000.0f);
    auto otherRabbit = AddRabbit(v.otherRabbitId, 500.0f);
    ASSERT_TRUE(nearRabbit && farRabbit && otherRabbit);
    auto player = Wake(*boss);
    // Phase 0: the fight's first frame ran: one step, the clock started afresh by the change of picture.
    EXPECT_EQ(boss->GetX(), kStartX + 3.0f);
    EXPECT_EQ(boss->GetY(), v.waitY);
    EXPECT_EQ(boss->GetAnimation(), CActEnemyBossBrix::kAnimRun);
    EXPECT_EQ(boss->GetAnimationCounter(), 0.0f);
    Frames(999);
    EXPECT_EQ(boss->GetPhase(), 0);
    EXPECT_EQ(boss->GetX(), kStartX + 3000.0f);
    Frame();
    EXPECT_EQ(boss->GetPhase(), 1);
    EXPECT_EQ(boss->GetX(), v.firstStopX);
    EXPECT_EQ(boss->GetY(), 860.0f);
    EXPECT_EQ(boss->GetAnimation(), CActEnemyBossBrix::kAnimStandLeft);
    EXPECT_EQ(boss->GetAnimationCounter(), 0.0f);

    // Phase 1 waits for the camera alone, whatever the players do.
    SetCamera(v.firstCameraX - 1.0f);
    Move(*player, v.firstStopX - 10.0f, 5000.0f);
    Frames(500);
    EXPECT_EQ(boss->GetPhase(), 1);
    EXPECT_EQ(boss->GetX(), v.firstStopX);
    EXPECT_EQ(EffectCount(CActEnemyBossBrix::kSignalEffect), 0);
    Sounds().clear();
    SetCamera(v.firstCameraX);
    Frame();
    EXPECT_EQ(boss->GetPhase(), 2);
    EXPECT_EQ(boss->GetAnimationCounter(), 0.0f);
    EXPECT_EQ(EffectCount(CActEnemyBossBrix::kSignalEffect), 1);
    EXPECT_EQ(SoundCount(CActEnemyBossBrix::kSignalSound), 1);
    Frame();  // messages arrive at the start of the next frame
    EXPECT_EQ(nearRabbit->GetSpeed(), v.rabbitSpeed);
    EXPECT_EQ(farRabbit->GetSpeed(), v.rabbitSpeed) << "far from the camera too";
    EXPECT_EQ(otherRabbit->GetSpeed(), 1.0f) << "the other rabbits are not told";

    // Phase 2: the clock is 1 now; it moves 4 once at 120, starts the clock again, waits until 120 again.
    Frames(118);
    EXPECT_EQ(boss->GetX(), v.firstStopX);
    Frame();
    EXPECT_EQ(boss->GetX(), v.firstStopX + 4.0f);
    EXPECT_EQ(boss->GetAnimation(), CActEnemyBossBrix::kAnimRun);
    EXPECT_EQ(boss->GetAnimationCounter(), 0.0f);
    Frames(119);
    EXPECT_EQ(boss->GetX(), v.firstStopX + 4.0f);
    Frames(300);
    EXPECT_EQ(boss->GetPhase(), 2);
    EXPECT_EQ(boss->GetAnimationCounter(), 419.0f);
    EXPECT_EQ(boss->GetX(), v.firstStopX + 4.0f + 4.0f * 300.0f);
    Frame();
    EXPECT_EQ(boss->GetPhase(), 3);
    EXPECT_EQ(boss->GetX(), CActEnemyBossBrix::kLastStopX);
    EXPECT_EQ(boss->GetAnimation(), CActEnemyBossBrix::kAnimStand) << "phase 3 ran in the same frame";

    // Phase 3: standing until the camera reaches 7500, then 1 a frame.
    SetCamera(7499.0f);
    Frames(100);
    EXPECT_EQ(boss->GetX(), CActEnemyBossBrix::kLastStopX);
    EXPECT_EQ(boss->GetY(), 860.0f);
    SetCamera(7500.0f);
    Frames(10);
    EXPECT_EQ(boss->GetX(), CActEnemyBossBrix::kLastStopX + 10.0f);
    EXPECT_EQ(boss->GetAnimation(), CActEnemyBossBrix::kAnimRun);
    EXPECT_EQ(boss->GetState(), kBossFight1);
    EXPECT_EQ(EffectCount(CActEnemyBossBrix::kSignalEffect), 1) << "one message only";
  }
}

// One stomp ends the fight in any phase; the flight follows from where it was, at 7 a frame, at the run's
// height.
TEST_F(BossBrixTest, OneStompInAnyPhaseEndsTheRun) {
  struct stCase {
    int32_t phase;
    float camera;  // during the last phase: standing (0) or walking (8000)
  };
  const stCase cases[] = {{0, 0.0f}, {1, 0.0f}, {2, 8000.0f}, {3, 0.0f}, {3, 8000.0f}};
  for (const stVersion& v : kVersions) {
    for (const stCase& c : cases) {
      SCOPED_TRACE(std::string(v.name) + " phase " + std::to_string(c.phase) + " camera " + std::to_string(c.camera));
      Restart();
      auto boss = AddBoss(v);
      auto player = Wake(*boss);
      if (c.phase < 2) {
        Frames(c.phase == 0 ? 10 : 1010);
      } else {
        Frames(1000);
        SetCamera(8000.0f);
        Frames(c.phase == 2 ? 10 : 600);
        SetCamera(c.camera);
      }
      ASSERT_EQ(boss->GetPhase(), c.phase);
      Stomp(*boss, *player);
      EXPECT_EQ(FramesUntil(*boss, kBossBreak1, 2), 1);
      EXPECT_EQ(FramesUntil(*boss, kBossFight2, 80), 60);
      const float x = boss->GetX();
      const float y = boss->GetY();
      Frames(3);
      EXPECT_EQ(boss->GetX(), x + 21.0f);
      EXPECT_EQ(boss->GetY(), y);
      EXPECT_EQ(boss->GetPhase(), CActEnemyBossBrix::kPhaseFlee);
    }
  }
}

// A stomp during the flight takes its point, bounces the player and changes nothing else: only time ends it.
TEST_F(BossBrixTest, AStompDuringTheFlightChangesNothing) {
  auto boss = AddBoss(kVersions[0]);
  auto player = Wake(*boss);
  Stomp(*boss, *player);
  ASSERT_EQ(FramesUntil(*boss, kBossFight2, 80), 61);
  Frames(50);
  player->events.clear();
  Stomp(*boss, *player);
  EXPECT_EQ(player->Count(kEventStomped), 1);
  EXPECT_EQ(boss->GetHitPoints(), 0);
  EXPECT_EQ(boss->GetState(), kBossFight2);
  EXPECT_EQ(FramesUntil(*boss, kBossClosingTalk, 300), 200 - 51);
}

// Nobody in play and no camera: it waits at its start; forced into the fight, it runs its first leg and then
// stands at the first stop (the missing camera's view is at 0).
TEST_F(BossBrixTest, WithoutPlayersOrCameraItWaitsSafely) {
  for (const stVersion& v : kVersions) {
    SCOPED_TRACE(v.name);
    Restart();
    CCameraObject::DestroyInstance();
    auto boss = AddBoss(v);
    Frames(300);
    EXPECT_EQ(boss->GetState(), kBossWait);
    boss->SetState(kBossFight1);
    Frames(1500);
    EXPECT_EQ(boss->GetState(), kBossFight1);
    EXPECT_EQ(boss->GetPhase(), 1);
    EXPECT_EQ(boss->GetX(), v.firstStopX);
    boss->Draw();
    EXPECT_FALSE(CCameraObject::HasInstance()) << "neither the script nor the draw makes a camera";
  }
}

// The alternate version draws its aim marker in the fight and break states only; the normal one never.
TEST_F(BossBrixTest, OnlyTheAlternateDrawsItsMarkerWhileItCanBeFought) {
  const auto markers = [] {
    int n = 0;
    CDrawRequestQueue& q = Queue();
    for (size_t i = 0; i < q.GetLayerSize(CActEnemyBase::kAimLayer); ++i) {
      n += q.GetLayerRequest(CActEnemyBase::kAimLayer, i)->imageSlot == CActEnemyBase::kAimImage;
    }
    return n;
  };
  for (const stVersion& v : kVersions) {
    auto boss = AddBoss(v);
    for (int32_t state : {0, 1, 2, 6, 7, 8, 9, 10, 11, 12, 22, 23}) {
      SCOPED_TRACE(std::string(v.name) + " state " + std::to_string(state));
      boss->SetState(state);
      Queue().Clear();
      std::string before;
      boss->DumpState(&before);
      boss->Draw();
      EXPECT_EQ(markers(), v.id == 104 && state >= 7 && state <= 11 ? 1 : 0);
      std::string after;
      boss->DumpState(&after);
      EXPECT_EQ(after, before) << "drawing changes nothing";
    }
    Manager().DetachAll();
  }
}

TEST_F(BossBrixTest, ThePhaseIsDumped) {
  auto boss = AddBoss(kVersions[0]);
  Wake(*boss);
  Frames(1000);
  std::string dump;
  CFieldDumper dumper(&dump);
  boss->VisitFields(dumper);
  EXPECT_NE(dump.find("phase 1"), std::string::npos) << dump;
  EXPECT_NE(dump.find("bstate 7"), std::string::npos) << dump;
}

}  // namespace
