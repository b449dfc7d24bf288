// The big final boss's attack scripts, both versions: how long each step lasts and the cycle back to step 0,
// what each step calls into the arena (thunder, clouds, minions with their values), the fans and streams of
// shots from parts B and C, the rain of the alternate's strike, and the cap on the clouds alive at once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "tests/src/bosses/ZotBigTestSupport.h"

namespace {

using enemytest::stShot;
using zotbigtest::Big;
using zotbigtest::kBigId;
using zotbigtest::kUraId;
using zotbigtest::stSpawn;

constexpr float kRandom = std::numeric_limits<float>::quiet_NaN();  // a thunder x drawn from 10..2000

struct stScript {
  int32_t id, state;
  std::vector<int> lengths;  // frames of each step
};

const stScript kScripts[] = {
    {kBigId, Big::kFightC, {140, 210, 140, 140, 130, 130}},
    {kBigId, Big::kFightB, {120, 210, 140, 200, 130, 210}},
    {kBigId, Big::kFightLast, {140, 210, 280, 60, 60, 190, 170, 60, 210}},
    {kUraId, Big::kFightC, {140, 210, 140, 100, 300, 160, 130}},
    {kUraId, Big::kFightB, {120, 210, 260, 300, 200, 130, 210}},
    {kUraId, Big::kFightLast, {140, 210, 240, 60, 60, 190, 170, 60, 210}},
};

const std::vector<int>& LengthsOf(int32_t id, int32_t state) {
  for (const stScript& s : kScripts) {
    if (s.id == id && s.state == state) return s.lengths;
  }
  static const std::vector<int> none;
  return none;
}

// The frame of the fight state on which step `step` runs its frame f.
int FrameOf(int32_t id, int32_t state, int step, int f) {
  const std::vector<int>& l = LengthsOf(id, state);
  return std::accumulate(l.begin(), l.begin() + step, 0) + f;
}

int32_t Wrap(int32_t angle) { return angle & 0xFFFF; }

class BossZotBigAttackTest : public zotbigtest::ZotBigFixture {
 protected:
  // A boss of the id in the fight state, with one player at `at` to aim at.
  std::shared_ptr<Big> Fight(int32_t id, int32_t state, bool withPlayer = true) {
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    auto boss = AddBoss(id);
    StartFight(*boss, state);
    if (withPlayer) player_ = AddMortal(1000.0f, 1700.0f);
    return boss;
  }
  // Runs to the frame of the state; the shots of that frame.
  std::vector<stShot> ShotsOn(int frame) {
    Run(frame - 1 - frame_);
    ClearMinionsAndLifts();  // the minions shoot too
    Run();
    std::vector<stShot> out;
    for (const stShot& s : recorder_->shots) {
      if (s.frame == frame) out.push_back(s);
    }
    return out;
  }
  int32_t AngleFrom(float x, float y) const { return VeskMath::Atan2(player_->GetX() - x, player_->GetY() - y); }
  std::shared_ptr<enemytest::CMortalPlayer> player_;
};

// Every step lasts its frames and the last goes back to step 0; the pose counter restarts with each step.
TEST_F(BossZotBigAttackTest, StepsLastTheirFramesAndCycle) {
  for (const stScript& s : kScripts) {
    SCOPED_TRACE(std::to_string(s.id) + " state " + std::to_string(s.state));
    auto boss = Fight(s.id, s.state, false);
    std::vector<int> changes;
    int32_t step = 0;
    const int cycle = std::accumulate(s.lengths.begin(), s.lengths.end(), 0);
    for (int n = 1; n <= cycle + s.lengths[0]; ++n) {
      Run();
      if (boss->GetAttackStep() != step) {
        step = boss->GetAttackStep();
        changes.push_back(n);
        EXPECT_EQ(boss->GetPoseCounter(), 0);
        EXPECT_EQ(boss->GetStepFrames(), 0);
      }
    }
    std::vector<int> expected;
    int at = 0;
    for (int l : s.lengths) expected.push_back(at += l);
    expected.push_back(at + s.lengths[0]);
    EXPECT_EQ(changes, expected);
  }
}

// What each script calls into the arena over one cycle: thunder at the boss's y - 20, clouds drifting in from
// both sides (mode 1, the speed as their value) and minions with their modes and values; all placed by their
// factories 20 further right and down.
TEST_F(BossZotBigAttackTest, EachStepCallsThunderCloudsAndMinions) {
  struct stCall {
    int step, f;
    int32_t kind, id;
    float x, y;
    int32_t mode;
    float speed;
  };
  struct stCase {
    int32_t id, state;
    std::vector<stCall> calls;
  };
  const int32_t E = kActorEnemy, O = kActorObject;
  std::vector<stCall> fourThunder, fourLifts;
  for (float x : {100.0f, 600.0f, 1100.0f, 1600.0f}) fourThunder.push_back({2, 50, E, 413, x, 1260, 0, 0});
  const std::vector<stCall> liftsLow = {{3, 30, O, 145, 0, 1760, 1, 2},
                                        {3, 30, O, 145, 2000, 1760, 1, -2},
                                        {3, 90, O, 145, 0, 1620, 1, 1},
                                        {3, 90, O, 145, 2000, 1620, 1, -1}};
  auto join = [](std::vector<stCall> a, const std::vector<stCall>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto thunders = [](int step, int first, int last, int every, float (*x)(int)) {
    std::vector<stCall> out;
    for (int f = first; f <= last; f += every) out.push_back({step, f, kActorEnemy, 413, x(f), 1260, 0, 0});
    return out;
  };
  auto atRandom = [](int) { return kRandom; };
  std::vector<stCase> cases;
  cases.push_back(
      {kBigId, Big::kFightC,
       join(join(fourThunder, liftsLow), {{4, 80, E, 26, 0, 1420, 1, 1}, {4, 80, E, 26, 2000, 1420, 1, 1}})});
  {
    std::vector<stCall> c = {{1, 80, E, 5, 0, 1420, 0, 2}, {1, 80, E, 5, 2000, 1420, 0, -2}};
    std::vector<stCall> t = thunders(2, 30, 140, 10, atRandom);
    t.insert(t.begin() + 9, {{2, 110, O, 145, 0, 1760, 1, 2}, {2, 110, O, 145, 2000, 1760, 1, -2}});
    c = join(c, t);
    c = join(c, {{3, 90, O, 145, 2000, 1620, 1, -1}, {3, 160, O, 145, 0, 1460, 1, 1.2f}});
    c = join(c, {{4, 80, E, 3, 0, 1380, 0, 1}, {4, 80, E, 3, 2000, 1380, 0, -1}});
    cases.push_back({kBigId, Big::kFightB, c});
  }
  {
    std::vector<stCall> c = {{1, 80, E, 28, 0, 1460, 0, 2}, {1, 80, E, 28, 2000, 1460, 0, -2}};
    std::vector<stCall> t = thunders(2, 30, 270, 30, [](int f) { return 15.0f * f; });
    t.insert(t.begin() + 3, {{2, 110, O, 145, 0, 1760, 1, 2}, {2, 110, O, 145, 2000, 1760, 1, -2}});
    c = join(c, t);
    c = join(c, {{6, 80, E, 23, 0, 1580, 0, 2}, {6, 80, E, 23, 2000, 1580, 0, -2}});
    cases.push_back({kBigId, Big::kFightLast, c});
  }
  cases.push_back(
      {kUraId, Big::kFightC,
       join(join(fourThunder, liftsLow), {{6, 80, E, 26, 0, 1420, 1, 1}, {6, 80, E, 26, 2000, 1420, 1, 1}})});
  {
    std::vector<stCall> c = {{1, 80, E, 5, 0, 1420, 0, 2}, {1, 80, E, 5, 2000, 1420, 0, -2}};
    std::vector<stCall> t = thunders(2, 40, 260, 20, atRandom);
    t.insert(t.begin() + 4, {{2, 110, O, 145, 0, 1760, 1, 2}, {2, 110, O, 145, 2000, 1760, 1, -2}});
    c = join(c, t);
    c = join(c, {{4, 90, O, 145, 2000, 1620, 1, -1}, {4, 160, O, 145, 0, 1460, 1, 1.2f}});
    c = join(c, {{5, 80, E, 3, 0, 1380, 0, 1}, {5, 80, E, 3, 2000, 1380, 0, -1}});
    cases.push_back({kUraId, Big::kFightB, c});
  }
  {
    std::vector<stCall> c = {{1, 80, E, 26, 0, 1460, 1, 2},
                             {1, 80, E, 26, 2000, 1460, 1, -2},
                             {1, 80, E, 26, 0, 1460, 1, 1},
                             {1, 80, E, 26, 2000, 1460, 1, -1}};
    std::vector<stCall> t = thunders(2, 18, 234, 18, [](int f) { return 10.0f * f - 230.0f; });
    t.insert(t.begin() + 6, {{2, 110, O, 145, 0, 1760, 1, 2}, {2, 110, O, 145, 2000, 1760, 1, -2}});
    c = join(c, t);
    c = join(c, {{6, 80, E, 23, 0, 1580, 0, 2}, {6, 80, E, 23, 2000, 1580, 0, -2}});
    cases.push_back({kUraId, Big::kFightLast, c});
  }

  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " state " + std::to_string(c.state));
    auto boss = Fight(c.id, c.state, false);
    const std::vector<int>& l = LengthsOf(c.id, c.state);
    Run(std::accumulate(l.begin(), l.end(), 0));
    std::vector<stSpawn> got;
    for (const stSpawn& s : spawns_) {
      const bool called = s.kind == kActorObject ? s.id == 145
                                                 : s.kind == kActorEnemy && (s.id == 413 || s.id == 3 || s.id == 5 ||
                                                                             s.id == 23 || s.id == 26 || s.id == 28);
      if (called) got.push_back(s);
    }
    ASSERT_EQ(got.size(), c.calls.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const stCall& e = c.calls[i];
      const stSpawn& s = got[i];
      SCOPED_TRACE("call " + std::to_string(i) + " id " + std::to_string(e.id));
      EXPECT_EQ(s.frame, FrameOf(c.id, c.state, e.step, e.f));
      EXPECT_EQ(s.kind, e.kind);
      EXPECT_EQ(s.id, e.id);
      if (std::isnan(e.x)) {
        EXPECT_GE(s.x, 30.0f);
        EXPECT_LE(s.x, 2020.0f);
        EXPECT_EQ(s.x, std::floor(s.x));
      } else {
        EXPECT_EQ(s.x, e.x + 20.0f);
      }
      EXPECT_EQ(s.y, e.y + 20.0f);
      EXPECT_EQ(s.mode, e.mode);
      EXPECT_FLOAT_EQ(s.speed, e.speed);
    }
  }
}

// The aimed fans: the count, the start point (part B's point, or part C's mouth 160 left of and 20 above its
// point), the speeds and the angles from the aim, with lifetime, acceleration and the int.
TEST_F(BossZotBigAttackTest, FansStartAtTheirPartAndSpreadFromTheAim) {
  struct stFan {
    int32_t id, state;
    int step;
    std::vector<int> frames;
    int count;
    int32_t kind, pattern;
    bool fromMouth;
    float speed, speedStep;
    int32_t angle, angleStep;
    float acceleration;
    int32_t intValue;
  } fans[] = {
      {kBigId, Big::kFightC, 5, {40}, 11, 51, 1, false, 1.0f, 0.0f, -5000, 1000, 0.01f, 300},
      {kUraId, Big::kFightC, 4, {70, 120, 180}, 15, 51, 1, true, 1.0f, 1.0f, 0, 0, 0.01f, 400},
      {kUraId, Big::kFightC, 5, {40, 90}, 12, 60, 1, false, 1.0f, 0.0f, -9000, 1500, 0.01f, 400},
      {kUraId, Big::kFightB, 3, {70, 120, 180}, 18, 51, 8, true, 5.0f, 0.0f, 0, 3640, 0.04f, 200},
  };
  for (const stFan& fan : fans) {
    SCOPED_TRACE(std::to_string(fan.id) + " state " + std::to_string(fan.state) + " step " + std::to_string(fan.step));
    auto boss = Fight(fan.id, fan.state);
    for (int f : fan.frames) {
      SCOPED_TRACE(f);
      const std::vector<stShot> shots = ShotsOn(FrameOf(fan.id, fan.state, fan.step, f));
      ASSERT_EQ(boss->GetAttackStep(), fan.step);
      ASSERT_EQ(static_cast<int>(shots.size()), fan.count);
      const Big::stPart& part = fan.fromMouth ? boss->GetPartC() : boss->GetPartB();
      const float x = part.PointX() - (fan.fromMouth ? 160.0f : 0.0f);
      const float y = part.PointY() - (fan.fromMouth ? 20.0f : 0.0f);
      const int32_t aim = AngleFrom(part.PointX(), part.PointY());
      for (int i = 1; i <= fan.count; ++i) {
        const stShot& s = shots[i - 1];
        EXPECT_EQ(s.kind, fan.kind);
        EXPECT_EQ(s.pattern, fan.pattern);
        EXPECT_FLOAT_EQ(s.x, x);
        EXPECT_FLOAT_EQ(s.y, y);
        EXPECT_FLOAT_EQ(s.speed, fan.speed + fan.speedStep * i);
        EXPECT_EQ(Wrap(s.angle), Wrap(aim + fan.angle + fan.angleStep * i)) << i;
        EXPECT_EQ(s.lifetime, 2000);
        EXPECT_FLOAT_EQ(s.acceleration, fan.acceleration);
        EXPECT_EQ(s.intValue, fan.intValue);
        EXPECT_EQ(s.floatValue, 0.0f);
      }
    }
  }
}

// The streams from part B every 5 frames of their step, at random angles within their range (the alternate's
// last one around the aim), and the flare at part B with each.
TEST_F(BossZotBigAttackTest, StreamsFromPartBEveryFiveFrames) {
  struct stStream {
    int32_t id, state;
    int step;
    float speed;
    int32_t low, high;
    bool aimed;
    float acceleration;
    int32_t intValue;
  } streams[] = {
      {kBigId, Big::kFightB, 5, 2.0f, 8000, 24000, false, 0.0f, 0},
      {kBigId, Big::kFightLast, 8, 4.0f, 6000, 26000, false, 0.0f, 0},
      {kUraId, Big::kFightB, 6, 2.0f, 8000, 24000, false, 0.0f, 0},
      {kUraId, Big::kFightLast, 8, 2.0f, -10000, 10000, true, 0.02f, 200},
  };
  for (const stStream& st : streams) {
    SCOPED_TRACE(std::to_string(st.id) + " state " + std::to_string(st.state));
    auto boss = Fight(st.id, st.state);
    const int first = FrameOf(st.id, st.state, st.step, 1);
    Run(first - 1 - frame_);
    ClearMinionsAndLifts();  // the minions shoot too
    int shots = 0;
    for (int f = 1; f <= 210; ++f) {
      const size_t before = recorder_->shots.size();
      Run();
      ASSERT_EQ(boss->GetAttackStep(), f == 210 ? 0 : st.step);
      const size_t made = recorder_->shots.size() - before;
      ASSERT_EQ(made, f % 5 == 0 ? 1u : 0u) << f;
      if (!made) continue;
      ++shots;
      const stShot& s = recorder_->shots.back();
      const Big::stPart& b = boss->GetPartB();
      EXPECT_EQ(s.kind, 60);
      EXPECT_EQ(s.pattern, 1);
      EXPECT_FLOAT_EQ(s.x, b.PointX());
      EXPECT_FLOAT_EQ(s.y, b.PointY());
      EXPECT_FLOAT_EQ(s.speed, st.speed);
      int32_t angle = s.angle;
      if (st.aimed) angle = s.angle - AngleFrom(b.PointX(), b.PointY());
      EXPECT_GE(angle, st.low);
      EXPECT_LE(angle, st.high);
      EXPECT_EQ(s.lifetime, 2000);
      EXPECT_FLOAT_EQ(s.acceleration, st.acceleration);
      EXPECT_EQ(s.intValue, st.intValue);
    }
    EXPECT_EQ(shots, 42);
  }
}

// The alternate's strike rains 16 shots below part C on frames 3 to 18 of the step, every 3.
TEST_F(BossZotBigAttackTest, TheAlternatesStrikeRainsBelowPartC) {
  auto boss = Fight(kUraId, Big::kFightLast);
  const int start = FrameOf(kUraId, Big::kFightLast, 5, 0);
  Run(start - frame_);
  ClearMinionsAndLifts();
  objtest::Sounds().clear();
  for (int f = 1; f <= 30; ++f) {
    const size_t before = recorder_->shots.size();
    Run();
    const size_t made = recorder_->shots.size() - before;
    const bool rains = f >= 3 && f <= 18 && f % 3 == 0;
    ASSERT_EQ(made, rains ? 16u : 0u) << f;
    EXPECT_EQ(SoundCount(11), f >= 3 ? 1 : 0);
    const Big::stPart& c = boss->GetPartC();
    for (size_t i = before; i < recorder_->shots.size(); ++i) {
      const stShot& s = recorder_->shots[i];
      EXPECT_EQ(s.kind, 52);
      EXPECT_EQ(s.pattern, 8);
      EXPECT_GE(s.angle, -18384);
      EXPECT_LE(s.angle, -14384);
      EXPECT_GE(s.speed, 9.0f);
      EXPECT_LE(s.speed, 13.0f);
      EXPECT_EQ(s.speed, std::floor(s.speed));
      EXPECT_GE(s.x, c.PointX() - 270.0f);
      EXPECT_LE(s.x, c.PointX() + 270.0f);
      EXPECT_FLOAT_EQ(s.y, c.PointY() + 280.0f);
      EXPECT_EQ(s.lifetime, 2000);
      EXPECT_FLOAT_EQ(s.acceleration, 0.05f);
      EXPECT_EQ(s.intValue, 300);
    }
  }
  // The normal version's strike only thuds.
  boss = Fight(kBigId, Big::kFightLast);
  Run(FrameOf(kBigId, Big::kFightLast, 5, 30) - frame_);
  EXPECT_EQ(ShotsOfKind(52).size(), 0u);
}

// Each opening of part C roars once, on the step's first frame.
TEST_F(BossZotBigAttackTest, OpeningPartCRoars) {
  for (const stScript& s : kScripts) {
    SCOPED_TRACE(std::to_string(s.id) + " state " + std::to_string(s.state));
    Fight(s.id, s.state, false);
    objtest::Sounds().clear();
    Run(FrameOf(s.id, s.state, 2, 0));
    EXPECT_EQ(SoundCount(21), 0);
    Run();
    EXPECT_EQ(SoundCount(21), 1);
    Run(20);
    EXPECT_EQ(SoundCount(21), 1);
  }
}

// Clouds never pile up: in long fights of each script the boss keeps fewer alive than its cap, releasing the
// ones that have crossed the arena and drifted well past it.
TEST_F(BossZotBigAttackTest, CloudsAreReleasedOnceFarPastTheArena) {
  for (const stScript& s : kScripts) {
    SCOPED_TRACE(std::to_string(s.id) + " state " + std::to_string(s.state));
    auto boss = Fight(s.id, s.state, false);
    int most = 0;
    for (int n = 0; n < 12000; ++n) {
      Run();
      most = std::max(most, boss->LiveLifts());
    }
    EXPECT_GE(most, 2) << "the script's clouds were made";
    EXPECT_LT(most, Big::kMaxLifts);
    EXPECT_FALSE(boss->HasLoggedLiftCap());
    EXPECT_LE(boss->LiveMinions(), Big::kMaxMinions) << "nobody beats them in this fight: they stop at the cap";
    Manager().ForEachActor([](CActBase& a) {
      if (a.GetKind() == kActorObject && a.GetId() == 145 && !a.IsKilled()) {
        EXPECT_GE(a.GetX(), Big::kLiftSpanLeft - 3.0f);
        EXPECT_LE(a.GetX(), Big::kLiftSpanRight + 3.0f);
      }
    });
  }
}

class CLiftBoss : public CActEnemyBossZotBig {
 public:
  using CActEnemyBossZotBig::Enemy;
  using CActEnemyBossZotBig::Lift;
};

// Over the cap a cloud is skipped (logged once); a cloud far past the arena is released and its place reused.
TEST_F(BossZotBigAttackTest, CloudsOverTheCapAreSkipped) {
  auto boss = std::make_shared<CLiftBoss>();
  boss->SetKind(kActorEnemy);
  boss->SetId(kBigId);
  boss->Setup(nullptr);
  Manager().AttachActor(boss);
  for (int i = 0; i < Big::kMaxLifts + 3; ++i) boss->Lift(500.0f, 1500.0f, 0.0f);
  Manager().Update();
  EXPECT_EQ(boss->LiveLifts(), Big::kMaxLifts);
  EXPECT_EQ(CountLive(kActorObject, 145), Big::kMaxLifts);
  EXPECT_TRUE(boss->HasLoggedLiftCap());
  std::shared_ptr<CActBase> far;
  Manager().ForEachActor([&](CActBase& a) {
    if (!far && a.GetKind() == kActorObject && a.GetId() == 145) far = a.GetSelf();
  });
  ASSERT_TRUE(far);
  far->SetPosition(Big::kLiftSpanRight + 1.0f, 1500.0f);
  boss->Lift(500.0f, 1500.0f, 0.0f);
  EXPECT_TRUE(far->IsKilled());
  EXPECT_EQ(boss->LiveLifts(), Big::kMaxLifts);
}

// A fight that stalls piles up no more than the cap of minions; one beaten frees its place.
TEST_F(BossZotBigAttackTest, MinionsOverTheCapAreSkipped) {
  auto boss = std::make_shared<CLiftBoss>();
  boss->SetKind(kActorEnemy);
  boss->SetId(kBigId);
  boss->Setup(nullptr);
  Manager().AttachActor(boss);
  for (int i = 0; i < Big::kMaxMinions + 4; ++i) boss->Enemy(Big::kFairy, 500.0f, 1500.0f, 1, 1.0f);
  EXPECT_EQ(boss->LiveMinions(), Big::kMaxMinions);
  EXPECT_EQ(CountLive(kActorEnemy, Big::kFairy), Big::kMaxMinions);
  EXPECT_TRUE(boss->HasLoggedMinionCap());
  bool beaten = false;
  Manager().ForEachActor([&](CActBase& a) {
    if (beaten || a.GetKind() != kActorEnemy || a.GetId() != Big::kFairy) return;
    a.Kill();
    beaten = true;
  });
  boss->Enemy(Big::kGreenFuzz, 500.0f, 1500.0f, 0, 1.0f);
  EXPECT_EQ(CountLive(kActorEnemy, Big::kGreenFuzz), 1);
  EXPECT_EQ(boss->LiveMinions(), Big::kMaxMinions);
}

}  // namespace
