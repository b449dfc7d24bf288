// The floating boss and its alternate version: the machine with their numbers (wake, talks, hit points, breaks,
// defeat, clear), each fight's step cycle with its moves, bullets and wisps, the sliding shell that takes its
// hit points, and what it must not do (be hurt by stomps and shots, hurt anyone while not fighting).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/VeskMath.h"
#include "src/bosses/CActEnemyBossVelmit.h"
#include "src/bosses/CActEnemyBossVelmitUra.h"
#include "src/enemies/CActEnemyHitodama.h"
#include "src/enemies/KedamaRules.h"
#include "src/shell/CBGMManager.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CIngameConstant.h"
#include "tests/src/bosses/BossTestSupport.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using enemytest::CMortalPlayer;
using enemytest::stShot;
using objtest::Requests;

constexpr float kBossX = 1000.0f;
constexpr float kBossY = 780.0f;

class BossVelmitTest : public bosstest::BossFixture {
 protected:
  void SetUp() override {
    BossFixture::SetUp();
    CCameraObject::GetInstance()->SetLookAt(kBossX, kBossY);
    VeskMath::SetRandSeed(7);
  }
  // The boss as the factory makes it from its id.
  std::shared_ptr<CActEnemyBossVelmit> AddBoss(int32_t id, float x = kBossX, float y = kBossY) {
    stPlacement p;
    p.id = id;
    p.x = x - 20.0f;
    p.y = y - 20.0f;
    return std::dynamic_pointer_cast<CActEnemyBossVelmit>(CActEnemyFactory::SpawnEnemy(p));
  }
  void Step() { Run(1); }
  void Steps(int n) { Run(n); }
  // Frames until the state is `state`; -1 past the limit.
  int Until(const CActEnemyBoss& boss, int32_t state, int limit = 3000) {
    for (int n = 1; n <= limit; ++n) {
      Step();
      if (boss.GetState() == state) return n;
    }
    return -1;
  }
  // Woken by a player below and to the left, then taken through the earlier fights by damage: the frame after
  // this one is the first frame of fight `fight` (0..2).
  std::shared_ptr<CActEnemyBossVelmit> BossAtFight(int32_t id, int32_t fight, float playerDx = -300.0f,
                                                   float playerDy = 300.0f) {
    auto boss = AddBoss(id);
    player_ = AddMortal(kBossX + playerDx, kBossY + playerDy);
    EXPECT_EQ(Until(*boss, kBossFight1, 5), 2);
    for (int32_t f = 0; f < fight; ++f) {
      Step();
      boss->AddDamage(f + 1, 1);
      EXPECT_GT(Until(*boss, kBossFight1 + 2 * (f + 1), 100), 0);
    }
    recorder_->shots.clear();
    return boss;
  }
  // Steps until `done` holds, at most `limit` frames; false when it never did.
  template <class Done>
  bool StepUntil(Done done, int limit = 4000) {
    for (int n = 0; n < limit && !done(); ++n) Step();
    return done();
  }
  static int HaloCount() {
    int n = 0;
    for (size_t i = 0; i < Queue().GetLayerSize(CActEnemyBossVelmit::kHaloLayer); ++i) {
      n += Queue().GetLayerRequest(CActEnemyBossVelmit::kHaloLayer, i)->imageSlot == CActEnemyBossVelmit::kHaloImage;
    }
    return n;
  }
  static int MarkerCount() {
    int n = 0;
    for (size_t i = 0; i < Queue().GetLayerSize(CActEnemyBase::kAimLayer); ++i) {
      n += Queue().GetLayerRequest(CActEnemyBase::kAimLayer, i)->imageSlot == CActEnemyBase::kAimImage;
    }
    return n;
  }
  static std::string Dump(const CActEnemyBossVelmit& boss) {
    std::string out;
    boss.DumpState(&out);
    return out;
  }
  static int CountEnemies(int32_t id) {
    int n = 0;
    Manager().ForEachActor([&](CActBase& a) { n += a.GetKind() == kActorEnemy && a.GetId() == id; });
    return n;
  }
  static int CountObjects(int32_t id) {
    int n = 0;
    Manager().ForEachActor([&](CActBase& a) { n += a.GetKind() == kActorObject && a.GetId() == id; });
    return n;
  }

  std::shared_ptr<CMortalPlayer> player_;
};

// Both wake distances, each on its own bound; with nobody in play the boss waits.
TEST_F(BossVelmitTest, WakesWithinBothDistances) {
  struct stCase {
    int32_t id;
    float dx, dy;
    bool wakes;
  } const cases[] = {
      {126, 900.0f, 330.0f, true},   {126, 901.0f, 10.0f, false},   {126, 10.0f, 331.0f, false},
      {106, 700.0f, 300.0f, true},   {106, 701.0f, 10.0f, false},   {106, 10.0f, 301.0f, false},
      {126, -900.0f, -330.0f, true}, {106, -700.0f, -300.0f, true},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.dx) + " " + std::to_string(c.dy));
    TearDown();
    SetUp();
    auto boss = AddBoss(c.id);
    AddMortal(kBossX + c.dx, kBossY + c.dy);
    Steps(3);
    EXPECT_EQ(boss->GetState() != kBossWait, c.wakes);
  }
  TearDown();
  SetUp();
  auto alone = AddBoss(126);
  Steps(200);
  EXPECT_EQ(alone->GetState(), kBossWait) << "nobody in play: it waits";
  EXPECT_TRUE(recorder_->shots.empty());
}

// From the wake to the clear: talks 17 and 18, music 21, hit points 1, 2 and 3 whatever the number of players,
// breaks of 60 frames that start with the hurt pose and drop items, the defeat's burst, then the clear.
TEST_F(BossVelmitTest, TheMachineRunsWithItsNumbers) {
  for (int32_t id : {126, 106}) {
    for (int32_t players : {1, 2, 3, 4}) {
      SCOPED_TRACE(std::to_string(id) + " with " + std::to_string(players) + " players");
      TearDown();
      SetUp();
      CIngameConstant::GetInstance()->playerCount = players;
      auto boss = AddBoss(id);
      AddMortal(kBossX - 300.0f, kBossY + 200.0f);
      Step();
      EXPECT_EQ(boss->GetState(), kBossOpeningTalk);
      Step();
      EXPECT_EQ(boss->GetState(), kBossFight1);
      EXPECT_EQ(Requests(), std::vector<std::string>{"CStateIngameTalk"});
      EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 17);
      for (int32_t fight = 0; fight < 3; ++fight) {
        Step();
        EXPECT_EQ(boss->GetHitPoints(), fight + 1);
        if (fight == 0) {
          EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 21);
        }
        boss->AddDamage(fight + 1, 1);
        Steps(3);  // settled, seen, then the next state's first frame
        if (fight == 2) break;
        EXPECT_EQ(boss->GetState(), kBossBreak1 + 2 * fight);
        EXPECT_EQ(boss->GetAnimation(), CActEnemyBossVelmit::kHurtRight) << "the hurt pose on the break's first frame";
        EXPECT_EQ(SoundCount(CActEnemyBoss::kBreakSound), fight + 1);
        EXPECT_EQ(CountObjects(CActEnemyBoss::kItemObjectId), fight + 1) << "an item for the one player";
        EXPECT_EQ(Until(*boss, kBossFight2 + 2 * fight, 100), 59) << "the break lasts 60 frames";
      }
      EXPECT_EQ(boss->GetState(), kBossBurst);
      EXPECT_EQ(boss->GetAnimation(), CActEnemyBossVelmit::kHurtRight);
      EXPECT_EQ(CountObjects(CActEnemyBoss::kItemObjectId), 2) << "no items at the defeat";
      EXPECT_EQ(Until(*boss, kBossClosingTalk, 100), 59);
      Step();
      EXPECT_EQ(boss->GetState(), kBossClear);
      EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 18);
      Requests().clear();
      Step();
      EXPECT_EQ(Requests(), std::vector<std::string>{"CStateIngameClear"});
    }
  }
}

// The flag bits of every frame, in every state: terrain, shots and arms pass it by, a sliding shell strikes back.
TEST_F(BossVelmitTest, RaisesItsFlagsInEveryState) {
  auto boss = AddBoss(126);
  for (int n = 0; n < 3; ++n) {
    if (n == 1) AddMortal(kBossX - 300.0f, kBossY + 100.0f);
    Step();
    SCOPED_TRACE(boss->GetState());
    for (uint32_t bit : {kFlagNoTerrain, kFlagNoPlayerShot, kFlagNoArm, kFlagWalkerBody}) {
      EXPECT_TRUE(boss->TestFlag(bit)) << bit;
    }
    EXPECT_FALSE(boss->TestFlag(kFlagTerrain));
  }
}

// Touching it hurts from any side while it fights, stomping it does nothing to it; waiting, breaking and
// bursting it has no body at all.
TEST_F(BossVelmitTest, ItsBodyHurtsOnlyWhileItFights) {
  auto boss = BossAtFight(126, 1);
  Step();
  ASSERT_EQ(boss->GetState(), kBossFight2);
  struct stTouch {
    float dx, dy;
  } const touches[] = {{0.0f, -60.0f}, {-25.0f, 0.0f}, {25.0f, 40.0f}};
  for (const stTouch& t : touches) {
    auto body = AddMortal(boss->GetX() + t.dx, boss->GetY() + t.dy);
    body->damage.clear();
    Step();
    EXPECT_EQ(body->damage, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}})) << t.dx << " " << t.dy;
    EXPECT_EQ(body->Count(kEventStomped), 0) << "nobody bounces off it";
    body->dead = true;
    Step();
  }
  EXPECT_EQ(boss->GetHitPoints(), 2) << "touches and stomps take nothing";

  boss->AddDamage(2, 1);
  ASSERT_GT(Until(*boss, kBossBreak2, 3), 0);
  auto during = AddMortal(boss->GetX(), boss->GetY());
  Steps(30);
  EXPECT_TRUE(during->damage.empty()) << "no body during the break";
}

// A big green fuzzball kicked into a slide meets it: the boss loses one hit point, the shell is struck too.
TEST_F(BossVelmitTest, ASlidingShellCostsItAHitPointAndIsStruckToo) {
  auto boss = BossAtFight(126, 2, -600.0f, 300.0f);
  Step();
  ASSERT_EQ(boss->GetHitPoints(), 3);
  stPlacement p;
  p.id = 62;
  p.x = boss->GetX() - 200.0f - 40.0f;
  p.y = boss->GetY() - 40.0f;
  auto shell = CActEnemyFactory::SpawnEnemy(p);
  ASSERT_NE(shell, nullptr);
  shell->OnEvent(kEventPlayerAttack);
  shell->OnEvent(KedamaRules::kEventKickRight);
  int frames = 0;
  while (boss->GetHitPoints() == 3 && frames < 60) {
    // Held in the air, so that it slides straight at the boss.
    shell->SetPosition(shell->GetX(), boss->GetY());
    Step();
    ++frames;
  }
  EXPECT_EQ(boss->GetHitPoints(), 2);
  EXPECT_LT(frames, 40);
  Step();
  EXPECT_TRUE(shell->IsKilled() || shell->IsDead()) << "the shell takes the hit as well";
  EXPECT_TRUE(boss->IsInvincible());
}

// The lowest height is set by the script, the halo turns by 400 a frame in every state, and a draw changes
// nothing: it shows the angle the update left, and the aim marker only while the boss fights.
TEST_F(BossVelmitTest, HaloTurnsInEveryStateAndTheDrawChangesNothing) {
  for (int32_t id : {126, 106}) {
    TearDown();
    SetUp();
    auto boss = AddBoss(id);
    EXPECT_EQ(boss->GetLowestHeight(), 0.0f);
    Steps(5);
    EXPECT_EQ(boss->GetSpinAngle(), -2000) << "waiting";
    const std::string before = Dump(*boss);
    Queue().Clear();
    boss->Draw();
    boss->Draw();
    EXPECT_EQ(Dump(*boss), before);
    ASSERT_EQ(HaloCount(), 2) << "two draws, two halos";
    EXPECT_EQ(MarkerCount(), 0) << "no marker while waiting";
    const stDrawRequest* halo = nullptr;
    for (size_t i = 0; !halo; ++i) {
      const stDrawRequest* r = Queue().GetLayerRequest(CActEnemyBossVelmit::kHaloLayer, i);
      if (r->imageSlot == CActEnemyBossVelmit::kHaloImage) halo = r;
    }
    EXPECT_EQ(halo->angle, -2000);
    EXPECT_EQ(halo->imageSlot, CActEnemyBossVelmit::kHaloImage);
    EXPECT_EQ(halo->colour, 0xCDFFFFFFu);
    EXPECT_EQ(halo->source.x, 785.0f);
    EXPECT_EQ(halo->source.y, 815.0f);
    EXPECT_EQ(halo->destination.width, 128.0f);

    AddMortal(kBossX - 200.0f, kBossY + 100.0f);
    Steps(3);
    EXPECT_EQ(boss->GetState(), kBossFight1);
    EXPECT_EQ(boss->GetSpinAngle(), -3200);
    EXPECT_EQ(boss->GetLowestHeight(), id == 126 ? 800.0f : 840.0f);
    Queue().Clear();
    boss->Draw();
    EXPECT_EQ(HaloCount(), 1);
    EXPECT_EQ(MarkerCount(), 1) << "the aim marker while it fights";
  }
}

// Drifting, as the text gives it for each fight: toward the player by h cos and v sin of the nearest angle,
// on a wave of k sin(wave angle) that advances by w, pulled up by 1 while below the lowest height; facing
// the player's side.
TEST_F(BossVelmitTest, DriftFollowsThePlayerOnAWave) {
  struct stCase {
    int32_t id, fight;
    float h, v;
    int32_t w;
    float k, lowest;
    float playerDx, playerDy;
  } const cases[] = {
      {126, 0, 1.0f, 0.8f, 900, 2.0f, 800.0f, -400.0f, 300.0f},
      {126, 1, 1.5f, 0.9f, 900, 2.0f, 800.0f, 400.0f, 250.0f},
      {126, 2, 2.0f, 1.0f, 900, 2.0f, 800.0f, -400.0f, -100.0f},
      {106, 0, 1.2f, 0.8f, 700, 2.5f, 840.0f, 300.0f, 200.0f},
      {106, 1, 1.5f, 0.9f, 900, 2.3f, 840.0f, -300.0f, 200.0f},
      {106, 2, 2.0f, 1.0f, 800, 2.4f, 840.0f, 300.0f, 100.0f},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " fight " + std::to_string(c.fight));
    TearDown();
    SetUp();
    auto boss = BossAtFight(c.id, c.fight, c.playerDx, c.playerDy);
    int32_t wave = 0;
    for (int n = 0; n < 150; ++n) {
      const float x0 = boss->GetX(), y0 = boss->GetY();
      const int32_t a = VeskMath::Atan2(player_->GetX() - x0, player_->GetY() - y0);
      Step();
      ASSERT_EQ(boss->GetAttackStep(), 0);
      float x = x0 + c.h * VeskMath::Cos(a);
      float y = y0 + c.v * VeskMath::Sin(a);
      y += c.k * VeskMath::Sin(wave);
      wave += c.w;
      if (y > c.lowest) y -= 1.0f;
      ASSERT_NEAR(boss->GetX(), x, 1e-3f) << n;
      ASSERT_NEAR(boss->GetY(), y, 1e-3f) << n;
      ASSERT_EQ(boss->GetWaveAngle(), wave);
      ASSERT_EQ(boss->GetAnimation(), c.playerDx > 0.0f ? 0 : 1);
    }
    EXPECT_TRUE(recorder_->shots.empty());
  }
}

// The steps of every fight in turn, each ending once its step frames pass its length; seen after each frame,
// the first step 0 (entered at step frame 1) shows for `length` frames, every later step for length + 1.
TEST_F(BossVelmitTest, StepsCycleWithTheirLengths) {
  struct stCase {
    int32_t id, fight;
    std::vector<std::pair<int32_t, int>> runs;  // step, frames seen in it
  } const cases[] = {
      {126, 0, {{0, 1000}, {1, 201}, {2, 401}, {0, 1001}}},
      {126, 1, {{0, 800}, {1, 301}, {2, 201}, {3, 401}, {0, 801}}},
      {126, 2, {{0, 800}, {1, 701}, {0, 801}}},
      {106, 0, {{0, 700}, {1, 201}, {2, 441}, {0, 701}}},
      {106, 1, {{0, 700}, {1, 301}, {2, 201}, {3, 501}, {0, 701}}},
      {106, 2, {{0, 500}, {1, 701}, {0, 501}}},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " fight " + std::to_string(c.fight));
    TearDown();
    SetUp();
    auto boss = BossAtFight(c.id, c.fight, -500.0f, 290.0f);
    std::vector<std::pair<int32_t, int>> runs;
    int total = 0;
    for (const auto& r : c.runs) total += r.second;
    for (int n = 0; n < total; ++n) {
      Step();
      ASSERT_EQ(boss->GetState(), kBossFight1 + 2 * c.fight);
      if (runs.empty() || runs.back().first != boss->GetAttackStep()) runs.push_back({boss->GetAttackStep(), 0});
      ++runs.back().second;
    }
    EXPECT_EQ(runs, c.runs);
  }
}

// Rising: toward the player by cos a, up by a speed that grows by 0.1 a frame to -3 and is kept for the next
// rise, held 400 above the lowest height, on a wave that advances by 600.
TEST_F(BossVelmitTest, RiseSpeedsUpIsHeldBelowTheTopAndIsKept) {
  auto boss = BossAtFight(126, 0, -500.0f, 290.0f);
  Steps(1001);
  ASSERT_EQ(boss->GetAttackStep(), 1);
  std::vector<float> firstVy;
  for (int n = 0; n < 200; ++n) {
    const float x0 = boss->GetX(), y0 = boss->GetY(), vy0 = boss->GetVY();
    const int32_t wave0 = boss->GetWaveAngle();
    const int32_t a = VeskMath::Atan2(player_->GetX() - x0, player_->GetY() - y0);
    Step();
    ASSERT_EQ(boss->GetAttackStep(), 1);
    const float vy = vy0 > -3.0f ? vy0 - 0.1f : vy0;
    float y = y0 + vy;
    if (y < 400.0f) y = 400.0f;
    y += VeskMath::Sin(wave0);
    ASSERT_NEAR(boss->GetX(), x0 + VeskMath::Cos(a), 1e-3f) << n;
    ASSERT_EQ(boss->GetVY(), vy) << n;
    ASSERT_NEAR(boss->GetY(), y, 1e-3f) << n;
    ASSERT_EQ(boss->GetWaveAngle(), wave0 + 600);
    ASSERT_GE(boss->GetY(), 399.0f);
    ASSERT_EQ(boss->GetAnimation(), 1);
  }
  const float held = boss->GetVY();
  EXPECT_LE(held, -3.0f + 1e-4f);
  // Spraying, drifting and rising again: the second rise goes on at the same speed.
  ASSERT_TRUE(StepUntil([&] { return boss->GetAttackStep() == 1 && boss->GetStepFrames() == 0; }));
  Step();
  EXPECT_EQ(boss->GetVY(), held) << "not reset between steps";
}

// The bullets of each spraying step: how many, their arguments, and their random point drawn x first, then y
// (then the offset), from the text's numbers; an effect 3 beside each.
TEST_F(BossVelmitTest, SprayFiresItsBulletsWithTheirRandomPoints) {
  struct stCase {
    int32_t id, fight, step;
    int count;
    int32_t pattern, spread;
    float back;
    int32_t lifetime, offsetHalf, turn;
  } const cases[] = {
      {126, 0, 2, 201, 6, 120, 80.0f, 12000, 0, 0},  {126, 1, 3, 201, 6, 200, 120.0f, 12000, 0, 0},
      {126, 2, 1, 201, 6, 200, 120.0f, 12000, 0, 0}, {106, 0, 2, 221, 6, 200, 120.0f, 12000, 0, 0},
      {106, 1, 3, 251, 1, 120, 80.0f, 3000, 0, 340}, {106, 2, 1, 321, 6, 200, 120.0f, 12000, 6000, 0},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " fight " + std::to_string(c.fight));
    TearDown();
    SetUp();
    auto boss = BossAtFight(c.id, c.fight, -500.0f, 290.0f);
    // From the step before, whose last frame runs this one's frame 0.
    ASSERT_TRUE(StepUntil([&] { return boss->GetAttackStep() == c.step - 1; }));
    const auto ours = [&] {
      std::vector<stShot> v;
      for (const stShot& s : recorder_->shots) {
        if (s.kind == CActEnemyBossVelmit::kBulletKind) v.push_back(s);
      }
      return v;
    };
    int checked = 0;
    int32_t lastAngle = 0;
    bool seen = false;
    for (int guard = 0; guard < 2000; ++guard) {
      const int32_t stepBefore = boss->GetAttackStep();
      if (stepBefore == c.step) seen = true;
      if (stepBefore != c.step && (seen || stepBefore != c.step - 1)) break;
      const stMtState state = VeskMath::GetRandState();
      const size_t shots = ours().size();
      Step();
      if (ours().size() == shots) continue;
      // A spraying boss stands still: where it is now is where it fired from.
      const float x = boss->GetX(), y = boss->GetY();
      ASSERT_EQ(ours().size(), shots + 1);
      ASSERT_EQ(boss->GetAttackStep(), c.step);
      ASSERT_EQ(boss->GetStepFrames() % 2, 0) << "on even step frames";
      const stShot s = ours().back();
      // The draws again from the same state, in the text's order.
      const stMtState after = VeskMath::GetRandState();
      VeskMath::SetRandState(state);
      const int32_t rx = VeskMath::RandInt(0, c.spread);
      const int32_t ry = VeskMath::RandInt(0, c.spread);
      const int32_t offset = c.offsetHalf ? VeskMath::RandInt(0, 2 * c.offsetHalf) - c.offsetHalf : 0;
      VeskMath::SetRandState(after);
      EXPECT_EQ(s.pattern, c.pattern);
      EXPECT_EQ(s.x, x - c.back + float(rx));
      EXPECT_EQ(s.y, y - c.back + float(ry));
      EXPECT_EQ(s.speed, 0.1f);
      EXPECT_EQ(s.lifetime, c.lifetime);
      EXPECT_EQ(s.acceleration, 0.01f);
      EXPECT_EQ(s.intValue, 370);
      EXPECT_EQ(s.floatValue, 0.0f);
      if (c.turn != 0) {
        // Aimed afresh on step frames 0 and 1, so the first two shots share their angle; then it turns on.
        const int32_t expected =
            checked <= 1 ? VeskMath::Atan2(player_->GetX() - x, player_->GetY() - y) + c.turn : lastAngle + c.turn;
        EXPECT_EQ(s.angle, expected) << "a turning fan, shot " << checked;
        lastAngle = s.angle;
      } else {
        EXPECT_EQ(s.angle, offset);
      }
      int flashes = 0;
      CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) {
        flashes += e.GetKind() == CActEnemyBossVelmit::kShotEffect && e.GetX() == x - 70.0f + float(rx) &&
                   e.GetY() == y - 70.0f + float(ry);
      });
      // Where no wisps crowd the effect pool.
      if (c.fight == 0) {
        EXPECT_GE(flashes, 1) << "an effect 3 beside the shot";
      }
      ++checked;
    }
    EXPECT_EQ(checked, c.count);
    EXPECT_EQ(int(ours().size()), c.count) << "no shots in the other steps";
  }
}

// The wisps: at step frame 180 of the second fight's step 1 around the boss (four, or two for the alternate
// one), and for the alternate one also at step frame 300 of the third fight's drift, with a flash; each an
// enemy 9 with mode 0, speed 2 and period 120, placed at the point (the factory adds its 20).
TEST_F(BossVelmitTest, WillOWispsAppearAroundIt) {
  struct stCase {
    int32_t id, fight, step, frame;
    std::vector<std::pair<float, float>> at;
    bool flash;
  } const cases[] = {
      {126, 1, 1, 180, {{-40.0f, -20.0f}, {-40.0f, 20.0f}, {40.0f, -20.0f}, {40.0f, 20.0f}}, false},
      {106, 1, 1, 180, {{-40.0f, 20.0f}, {40.0f, 20.0f}}, false},
      {106, 2, 0, 300, {{-40.0f, -20.0f}}, true},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " fight " + std::to_string(c.fight));
    TearDown();
    SetUp();
    auto boss = BossAtFight(c.id, c.fight, -500.0f, 290.0f);
    ASSERT_TRUE(StepUntil([&] {
      EXPECT_EQ(CountEnemies(9), 0);
      return boss->GetAttackStep() == c.step && boss->GetStepFrames() == c.frame - 1;
    }));
    const int effects = EffectCount(CActEnemyBossVelmit::kShotEffect);
    Step();
    const float x = boss->GetX(), y = boss->GetY();
    std::vector<std::pair<float, float>> wisps;
    Manager().ForEachActor([&](CActBase& a) {
      auto* w = dynamic_cast<CActEnemyHitodama*>(&a);
      if (!w) return;
      EXPECT_EQ(w->GetMode(), 0);
      EXPECT_EQ(w->GetSpeed(), 2.0f);
      EXPECT_EQ(w->GetPlacementInt1(), 120);
      EXPECT_EQ(w->GetPlacementInt2(), 0);
      wisps.push_back({w->GetHomeX() - 20.0f - x, w->GetHomeY() - 20.0f - y});
    });
    ASSERT_EQ(wisps.size(), c.at.size());
    for (size_t i = 0; i < wisps.size(); ++i) {
      EXPECT_NEAR(wisps[i].first, c.at[i].first, 1e-3f) << i;
      EXPECT_NEAR(wisps[i].second, c.at[i].second, 1e-3f) << i;
    }
    EXPECT_EQ(EffectCount(CActEnemyBossVelmit::kShotEffect) - effects, c.flash ? int(c.at.size()) : 0);
    Steps(400);
    EXPECT_EQ(CountEnemies(9), int(c.at.size())) << "called once a cycle";
  }
}

// Its own fields are in the list the frame hash and the dump walk.
TEST_F(BossVelmitTest, ItsFieldsAreDumped) {
  auto boss = BossAtFight(126, 0);
  Steps(10);
  const std::string dump = Dump(*boss);
  for (const char* name : {" bstate ", " wave ", " lowest ", " spin "})
    EXPECT_NE(dump.find(name), std::string::npos) << name;
}

}  // namespace
