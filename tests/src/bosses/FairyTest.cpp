// The fairies: flight along the placed line, homing and circling, every volley's timing and bullets as the
// real bullet pool hands them out, stomps and shots, the ring of no shots, and every fairy id with hostile
// placement values running and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/bosses/CActEnemyBigFairy.h"
#include "src/bosses/CActEnemyMiniFairy.h"
#include "src/bosses/StageBosses.h"
#include "src/enemies/CActBullet.h"
#include "src/enemies/CActBulletPool.h"
#include "src/enemies/StageEnemies.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CCameraObject.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

constexpr float kLook = 500.0f;
const int32_t kFairyIds[] = {26, 27, 28, 29, 30, 49, 50, 51, 52};

// A shot as the pool handed it out: the bullet's own fields, read as it was made.
struct stShot {
  int frame;
  int32_t pattern, kind;
  float x, y;  // the corner passed in (the bullet stands 25 further on)
  float speed;
  int32_t angle;
  float lifetime, acceleration;
  int32_t intValue;
  float floatValue;
};

// The real pool, noting every bullet it hands out with the frame it came in.
class CCountingPool : public IBulletPool {
 public:
  std::shared_ptr<CActBulletBase> CreateBullet(const ::stShot& shot, float x, float y, int32_t angle) override {
    std::shared_ptr<CActBulletBase> made = pool.CreateBullet(shot, x, y, angle);
    if (made) {
      const auto* b = static_cast<const CActBullet*>(made.get());
      shots.push_back({*frame, b->GetMovePattern(), b->GetBulletKind(), made->GetX() - 25.0f, made->GetY() - 25.0f,
                       b->GetSpeed(), b->GetAngle(), b->GetLifetime(), b->GetAcceleration(), shot.intValue, shot.floatValue});
    }
    return made;
  }
  void Init() override { pool.Init(); }
  void Release() override { pool.Release(); }
  void Recycle() override { pool.Recycle(); }

  CActBulletPool pool;
  std::vector<stShot> shots;
  const int* frame = nullptr;
};

int32_t Norm(int64_t angle) { return static_cast<int32_t>(angle & 0xFFFF); }

class FairyTest : public enemytest::EnemyFixture {
 protected:
  void SetUp() override {
    EnemyFixture::SetUp();
    VeskMath::SetRandSeed(1);
    pool_ = std::make_shared<CCountingPool>();
    pool_->frame = &frame_;
    GamePorts::SetBulletPool(pool_);
    pool_->Init();
    CActEnemyFactory::Entries().Clear();
    StageEnemies::RegisterEntries();
    StageBosses::RegisterEntries();
    CCameraObject::GetInstance()->SetLookAt(kLook, kLook);
    Manager();  // spawned enemies attach to the manager only once it exists
  }
  void TearDown() override {
    Manager().DetachAll();
    GamePorts::SetBulletPool(nullptr);
    pool_.reset();
    CActEnemyFactory::Entries().Clear();
    EnemyFixture::TearDown();
  }
  // The fairy of an id standing at (x, y).
  template <class T = CActEnemyBase>
  std::shared_ptr<T> Spawn(int32_t id, float x, float y, int32_t mode, float speed = 0.0f, int32_t int1 = 0,
                           int32_t int2 = 0, float float2 = 0.0f) {
    stPlacement p;
    p.id = id;
    p.x = x - 20.0f;
    p.y = y - 20.0f;
    p.mode = mode;
    p.speed = speed;
    p.int1 = int1;
    p.int2 = int2;
    p.float2 = float2;
    return std::dynamic_pointer_cast<T>(CActEnemyFactory::SpawnEnemy(p));
  }
  // Frames of play, noting the frames of new flashes (or another effect kind) and of sounds.
  void Run(int n, int32_t effectKind = 35) {
    for (int i = 0; i < n; ++i) {
      ++frame_;
      const int effectsBefore = EffectCount(effectKind);
      const size_t soundsBefore = objtest::Sounds().size();
      pool_->Recycle();
      Frame();
      for (int k = EffectCount(effectKind) - effectsBefore; k > 0; --k) effects_.push_back(frame_);
      const std::vector<int32_t>& heard = objtest::Sounds();
      for (size_t s = soundsBefore; s < heard.size(); ++s) sounds_.emplace_back(frame_, heard[s]);
    }
  }
  // Back to an empty stage with a fresh count of frames, shots, effects and sounds.
  void Restart() {
    Manager().DetachAll();
    pool_->pool.ResetLists();
    CEffectManager::GetInstance()->ClearAll();
    CEffectManager::GetInstance()->InitPool();
    CPlayerMonitor::GetInstance()->Clear();
    pool_->shots.clear();
    effects_.clear();
    sounds_.clear();
    objtest::Sounds().clear();
    frame_ = 0;
  }
  // (frame, shots) for every frame that fired.
  std::vector<std::pair<int, int>> Volleys() const {
    std::map<int, int> byFrame;
    for (const stShot& s : pool_->shots) ++byFrame[s.frame];
    return std::vector<std::pair<int, int>>(byFrame.begin(), byFrame.end());
  }
  std::vector<int> SoundFrames(int32_t id) const {
    std::vector<int> frames;
    for (const auto& s : sounds_) {
      if (s.second == id) frames.push_back(s.first);
    }
    return frames;
  }
  std::vector<stShot> ShotsOf(int frame) const {
    std::vector<stShot> out;
    for (const stShot& s : pool_->shots) {
      if (s.frame == frame) out.push_back(s);
    }
    return out;
  }

  std::shared_ptr<CCountingPool> pool_;
  int frame_ = 0;
  std::vector<int> effects_;
  std::vector<std::pair<int, int32_t>> sounds_;
};

// --- Flight ---

// Along the placed line at constant speed with no period; the plain big fairy flies only in modes 0 and 1,
// the plain small one only in mode 0, the others in every mode. The picture faces the way it flies.
TEST_F(FairyTest, FliesAlongItsLineWithoutAPeriod) {
  struct stRow {
    int32_t id, mode;
    float speed;
    int32_t angle;
    float dx, dy;
    int32_t animation;
  } const rows[] = {
      {26, 0, 0.0f, 0, 0.0f, 0.0f, 1},          {26, 0, 1.5f, 0x4000, 0.0f, 150.0f, -1},
      {26, 3, 1.5f, 0, 0.0f, 0.0f, -1},         {30, 9, 2.0f, 0x8000, -200.0f, 0.0f, 1},
      {27, 0, 1.0f, 0, 100.0f, 0.0f, 0},        {28, 7, -1.0f, 0, -100.0f, 0.0f, 1},
      {29, 2, 1.0f, 0x4000, 0.0f, 100.0f, -1},  {49, 1, 1.0f, 0, 100.0f, 0.0f, 0},
      {49, 3, 1.0f, 0, 0.0f, 0.0f, -1},         {50, 7, 1.0f, 0x8000, -100.0f, 0.0f, 1},
      {51, 2, 1.0f, 0xC000, 0.0f, -100.0f, -1}, {52, 0, -1.0f, 0, -100.0f, 0.0f, 1},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.id << " mode " << row.mode << " angle " << row.angle);
    Restart();
    auto fairy = Spawn(row.id, 500.0f, 500.0f, row.mode, row.speed, 0, row.angle);
    ASSERT_NE(fairy, nullptr);
    Run(100);
    EXPECT_NEAR(fairy->GetX(), 500.0f + row.dx, 1e-2f);
    EXPECT_NEAR(fairy->GetY(), 500.0f + row.dy, 1e-2f);
    if (row.animation >= 0) {
      EXPECT_EQ(fairy->GetAnimation(), row.animation);
    }
  }
}

// With a period P the fairy's speed along the line swings by 0.05 a frame: up to 0.05 P within its speed it
// surges and stops but never goes back; at twice its speed or more it flies back and forth, P frames each
// way; in between it goes back for less time than forward. Both sizes, and the picture turns with the
// direction.
TEST_F(FairyTest, SwingSurgesOrFliesBackAndForth) {
  enum eSwing { kSurges, kBackAndForth, kShortBack };
  struct stRow {
    int32_t id;
    float speed;
    int32_t period;
    eSwing swing;
  } const rows[] = {
      {26, 2.0f, 20, kSurges},       {49, 1.0f, 20, kSurges},    {30, 0.5f, 40, kBackAndForth},
      {52, 1.0f, 40, kBackAndForth}, {27, 0.8f, 25, kShortBack}, {50, 0.8f, 25, kShortBack},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.id << " speed " << row.speed << " period " << row.period);
    Restart();
    auto fairy = Spawn(row.id, 500.0f, 500.0f, 0, row.speed, row.period, 0);
    float minStep = 1e9f, x = fairy->GetX();
    int lastSign = 0, lastTurn = 0, stops = 0;
    std::vector<int> legs;  // frames between turns, the first one backward
    for (int f = 1; f <= 400; ++f) {
      Run(1);
      const float step = fairy->GetX() - x;
      x = fairy->GetX();
      minStep = std::min(minStep, step);
      if (f > row.period && std::fabs(step) < 0.06f) ++stops;
      const int sign = step > 1e-4f ? 1 : step < -1e-4f ? -1 : 0;
      if (sign != 0) {
        EXPECT_EQ(fairy->GetAnimation(), sign > 0 ? 0 : 1) << f;
      }
      if (sign != 0 && lastSign != 0 && sign != lastSign) {
        if (lastTurn != 0) legs.push_back(f - lastTurn);
        lastTurn = f;
      }
      if (sign != 0) lastSign = sign;
    }
    EXPECT_LT(std::fabs(fairy->GetY() - 500.0f), 1e-3f);
    if (row.swing == kSurges) {
      EXPECT_GE(minStep, -1e-5f) << "never goes back";
      EXPECT_GT(stops, 0) << "stops between surges";
      EXPECT_GT(fairy->GetX(), 600.0f);
      continue;
    }
    EXPECT_LT(minStep, -0.3f);
    ASSERT_GE(legs.size(), 4u);
    for (size_t i = 0; i + 1 < legs.size(); i += 2) {
      EXPECT_NEAR(legs[i] + legs[i + 1], 2 * row.period, 1) << "a back and a forth leg";
      if (row.swing == kBackAndForth) {
        EXPECT_NEAR(legs[i], row.period, 1);
      } else {
        EXPECT_LT(legs[i], legs[i + 1]) << "back for less time than forth";
      }
    }
  }
}

// Mode 1 homes in on the nearest player at its speed; mode 2 circles by placement int 1 a frame; others hover.
TEST_F(FairyTest, SmallFairyHomesInCirclesOrHovers) {
  AddPlayer(300.0f, 500.0f);
  auto homing = Spawn<CActEnemyMiniFairy>(26, 500.0f, 500.0f, 1, 2.0f);
  auto circling = Spawn<CActEnemyMiniFairy>(26, 600.0f, 400.0f, 2, 2.0f, 0x400);
  auto hovering = Spawn<CActEnemyMiniFairy>(26, 700.0f, 400.0f, 5, 2.0f, 0x400, 0x4000);
  Run(10);
  EXPECT_NEAR(homing->GetX(), 480.0f, 1e-3f);
  EXPECT_NEAR(homing->GetY(), 500.0f, 1e-3f);
  EXPECT_EQ(homing->GetAnimation(), 1);
  Run(22);
  EXPECT_GT(std::hypot(circling->GetX() - 600.0f, circling->GetY() - 400.0f), 35.0f) << "across the circle";
  Run(32);
  EXPECT_NEAR(circling->GetX(), 600.0f, 1e-2f) << "a whole circle in 64 frames";
  EXPECT_NEAR(circling->GetY(), 400.0f, 1e-2f);
  EXPECT_EQ(hovering->GetX(), 700.0f);
  EXPECT_EQ(hovering->GetY(), 400.0f);
}

// Asleep, a fairy freezes and keeps its counters; the circling one flies on and still hurts a player it
// touches, but is drawn only while awake.
TEST_F(FairyTest, OnlyTheCirclingFairyGoesOnWhileAsleep) {
  auto circling = Spawn<CActEnemyMiniFairy>(26, 3000.0f, 500.0f, 2, 1.0f, 0x800);
  auto frozen = Spawn<CActEnemyMiniFairy>(27, 3000.0f, 900.0f, 3, 1.0f, 10);
  auto player = AddPlayer(3000.0f, 490.0f);
  Run(40);
  EXPECT_EQ(circling->GetActiveState(), CActPlaced::kActivityAsleep);
  EXPECT_NE(circling->GetX(), 3000.0f);
  EXPECT_FALSE(player->damage.empty()) << "its body box is there while asleep";
  EXPECT_EQ(frozen->GetX(), 3000.0f);
  EXPECT_EQ(frozen->GetShotCounter(), 0);
  EXPECT_EQ(frozen->GetSwing().counter, 0);
  EXPECT_TRUE(pool_->shots.empty());
  Queue().Clear();
  circling->Draw();
  EXPECT_EQ(Queue().GetLayerSize(5), 0u);
}

// --- Volleys ---

// When each kind fires, how many shots each volley holds, when the warning comes and which sound goes with
// the volley. The count is 1 on the first awake frame, so frames are counts until the first restart.
TEST_F(FairyTest, VolleyTimingByKindAndMode) {
  using FrameCounts = std::vector<std::pair<int, int>>;
  using Frames = std::vector<int>;
  struct stRow {
    const char* what;
    int32_t id, mode, int1, int2;
    float float2;
    int frames;
    FrameCounts volleys;
    int32_t effect;
    Frames effects;
    int32_t sound;
    Frames sounds;
  };
  // Each row: what, id, mode, int1, int2, float2, frames to run; (frame, shots) of every volley; the warning's
  // effect kind and its frames; the volley's sound (-1: no sound at all) and its frames.
  // clang-format off
  const stRow rows[] = {
      {"blue 0: early, then every 300", 27, 0, 0, 0, 0.0f, 900,
       {{100, 1}, {300, 1}, {600, 1}, {900, 1}}, 35, {}, -1, {}},
      {"blue 1: every 10th from 80", 27, 1, 0, 0, 0.0f, 100,
       {{80, 1}, {90, 1}, {100, 1}}, 35, {}, -1, {}},
      {"blue 3", 27, 3, 0, 0, 0.0f, 180,
       {{60, 1}, {120, 1}, {180, 1}}, 35, {}, -1, {}},
      {"blue 4 fires never", 27, 4, 0, 0, 0.0f, 400,
       {}, 35, {}, -1, {}},
      {"green 0, P 120 by default", 28, 0, 0, 0, 0.0f, 240,
       {{120, 3}, {240, 3}}, 35, {120, 240}, -1, {}},
      {"green 3, P 7", 28, 3, 0, 0, 7.0f, 21,
       {{7, 1}, {14, 1}, {21, 1}}, 35, {7, 14, 21}, -1, {}},
      {"green 4 waves", 28, 4, 0, 0, 0.0f, 240,
       {{102, 1}, {111, 2}, {120, 3}, {222, 1}, {231, 2}, {240, 3}}, 35, {102, 111, 120, 222, 231, 240}, -1, {}},
      {"green 5 repeats", 28, 5, 30, 24, 0.0f, 110,
       {{36, 1}, {48, 1}, {91, 1}, {103, 1}}, 35, {30, 85}, 46, {36, 48, 91, 103}},
      {"green 6 bursts once", 28, 6, 30, 24, 0.0f, 400,
       {{36, 1}, {45, 1}, {54, 1}}, 35, {30}, 46, {36, 45, 54}},
      {"black 0 cross", 29, 0, 0, 0, 0.0f, 360,
       {{180, 4}, {360, 4}}, 35, {160, 340}, 38, {180, 360}},
      {"black 1 ring", 29, 1, 0, 0, 0.0f, 240,
       {{120, 30}, {240, 30}}, 35, {100, 220}, 38, {120, 240}},
      {"black 2, P 60 by default", 29, 2, 0, 0, 0.0f, 180,
       {{120, 1}, {180, 1}}, 3, {100, 160}, 38, {120, 180}},
      {"black 3 turning cross", 29, 3, 0, 0, 0.0f, 320,
       {{160, 4}, {320, 4}}, 35, {140, 300}, 38, {160, 320}},
      {"big ring of 8 every 501", 49, 0, 0, 8, 0.0f, 600,
       {{90, 8}, {591, 8}}, 35, {}, 30, {90, 591}},
      {"big ring of 0", 49, 1, 0, 0, 0.0f, 600,
       {}, 35, {}, 30, {90, 591}},
      {"big, mode 3 fires never", 49, 3, 0, 8, 0.0f, 600,
       {}, 35, {}, 30, {}},
      {"big green 0 up to 135", 50, 0, 0, 10, 135.0f, 1335,
       {{90, 5}, {105, 5}, {120, 5}, {135, 5}, {1290, 5}, {1305, 5}, {1320, 5}, {1335, 5}},
       35, {70, 85, 100, 115, 1270, 1285, 1300, 1315}, 43, {90, 105, 120, 135, 1290, 1305, 1320, 1335}},
      {"big green 0 up to 0 fires never", 50, 0, 0, 10, 0.0f, 1300,
       {}, 35, {}, 43, {}},
      {"big green 1 stream of 60", 50, 1, 0, 0, 0.0f, 200,
       {{70, 1}, {77, 1}, {84, 1}, {91, 1}, {98, 1}, {105, 1}, {112, 1}, {119, 1}, {126, 1}},
       35, {50}, 46, {70, 77, 84, 91, 98, 105, 112, 119, 126}},
      {"big red 0 fan every 520", 51, 0, 0, 0, 0.0f, 640,
       {{120, 5}, {640, 5}}, 35, {100, 620}, 43, {120, 640}},
      {"big red 2 fires never", 51, 2, 0, 0, 0.0f, 640,
       {}, 35, {}, 43, {}},
      {"big black 0 turning rings", 52, 0, 0, 0, 0.0f, 830,
       {{240, 6}, {250, 6}, {260, 6}, {270, 6}, {280, 6}, {290, 6},
        {780, 6}, {790, 6}, {800, 6}, {810, 6}, {820, 6}, {830, 6}},
       35, {220, 230, 240, 250, 260, 270, 760, 770, 780, 790, 800, 810},
       46, {240, 250, 260, 270, 280, 290, 780, 790, 800, 810, 820, 830}},
      {"big black 1 streams", 52, 1, 0, 0, 0.0f, 130,
       {{120, 2}, {125, 2}, {130, 2}}, 35, {100, 105, 110, 115, 120, 125, 130}, 46, {120, 125, 130}},
      {"plain small never fires", 26, 0, 0, 0, 0.0f, 600,
       {}, 35, {}, -1, {}},
      {"grey small never fires", 30, 0, 0, 0, 0.0f, 600,
       {}, 35, {}, -1, {}},
  };
  // clang-format on
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    Restart();
    AddPlayer(800.0f, 200.0f);
    ASSERT_NE(Spawn(row.id, 500.0f, 500.0f, row.mode, 0.0f, row.int1, row.int2, row.float2), nullptr);
    Run(row.frames, row.effect);
    EXPECT_EQ(Volleys(), row.volleys);
    EXPECT_EQ(effects_, row.effects);
    if (row.sound >= 0) {
      EXPECT_EQ(SoundFrames(row.sound), row.sounds);
    } else {
      EXPECT_TRUE(sounds_.empty());
    }
  }
}

struct stBullet {
  int32_t pattern, kind;
  float speed;
  int32_t angle, lifetime;
  float acceleration;
  int32_t intValue;
  float floatValue;
};

// `count` bullets alike but for the angle k x step + offset, k = 1..count.
std::vector<stBullet> Ring(stBullet b, int count, int64_t step, int64_t offset) {
  std::vector<stBullet> ring;
  for (int k = 1; k <= count; ++k) {
    b.angle = Norm(k * step + offset);
    ring.push_back(b);
  }
  return ring;
}

// Every fixed volley's bullets, from where each kind shoots, read from the bullets the pool handed out.
TEST_F(FairyTest, VolleyBulletsByKindAndMode) {
  struct stRow {
    const char* what;
    int32_t id, mode, int2;
    float float2;
    int frame;
    float corner;  // the shots start this far left of and above the fairy
    std::vector<stBullet> bullets;
  } const rows[] = {
      {"blue 0", 27, 0, 0, -3000.0f, 100, 20.0f, {{1, 30, 2.0f, -3000, 300, 0.0f, 0, 0.0f}}},
      {"blue 2", 27, 2, 0, 1234.0f, 80, 20.0f, {{1, 34, 3.0f, 1234, 900, 0.0f, 0, 0.0f}}},
      {"blue 3", 27, 3, 0, 0.0f, 60, 20.0f, {{1, 31, 2.0f, 0, 600, 0.0f, 0, 0.0f}}},
      {"green 0",
       28,
       0,
       0,
       0.0f,
       120,
       20.0f,
       {{6, 17, 1.0f, 0, 1200, 0.02f, 100, 0.0f},
        {6, 17, 1.0f, -1000, 1200, 0.02f, 100, 0.0f},
        {6, 17, 1.0f, 1000, 1200, 0.02f, 100, 0.0f}}},
      {"green 1", 28, 1, 0, 0.0f, 120, 20.0f, {{6, 15, 0.2f, 0, 600, 0.05f, 80, 0.0f}}},
      {"green 2", 28, 2, 777, 0.0f, 120, 20.0f, {{3, 16, 0.2f, 777, 600, 0.05f, 0, 0.0f}}},
      {"green 3", 28, 3, 0, 0.0f, 120, 20.0f, {{6, 33, 2.0f, 0, 600, 0.05f, 300, 0.0f}}},
      {"green 4, second wave",
       28,
       4,
       0,
       0.0f,
       111,
       20.0f,
       {{6, 17, 1.0f, -500, 1200, 0.02f, 100, 0.0f}, {6, 17, 1.0f, 500, 1200, 0.02f, 100, 0.0f}}},
      {"green 4, third wave",
       28,
       4,
       0,
       0.0f,
       120,
       20.0f,
       {{6, 17, 1.0f, 0, 1200, 0.02f, 100, 0.0f},
        {6, 17, 1.0f, -1300, 1200, 0.02f, 100, 0.0f},
        {6, 17, 1.0f, 1300, 1200, 0.02f, 100, 0.0f}}},
      {"black 0", 29, 0, 0, 0.0f, 180, 20.0f, Ring({1, 9, 2.0f, 0, 300, 0.0f, 1000, 120.0f}, 4, 0x3FFF, 0)},
      {"black 1", 29, 1, 0, 0.0f, 120, 20.0f, Ring({1, 8, 2.0f, 0, 40, 0.0f, 1000, 120.0f}, 30, 0x888, 0)},
      {"black 3, first cross", 29, 3, 0, 100.0f, 160, 20.0f,
       Ring({1, 36, 2.0f, 0, 300, 0.0f, 1000, 120.0f}, 4, 0x3FFF, 100)},
      {"black 3, turned by an eighth", 29, 3, 0, 100.0f, 320, 20.0f,
       Ring({1, 36, 2.0f, 0, 300, 0.0f, 1000, 120.0f}, 4, 0x3FFF, 100 + 8192)},
      {"big 0", 49, 0, 8, 0.0f, 90, 25.0f, Ring({1, 6, 2.2f, 0, 99999, 0.0f, 0, 0.0f}, 8, 0xFFFF / 8, 0)},
      {"big 1", 49, 1, 3, 0.0f, 90, 25.0f, Ring({1, 9, 2.6f, 0, 99999, 0.0f, 0, 0.0f}, 3, 0xFFFF / 3, 0)},
      {"big green 0", 50, 0, 50, 135.0f, 90, 25.0f, Ring({2, 11, 2.0f, 0, 1200, 0.0f, 50, 120.0f}, 5, 0x3333, 0)},
      {"big red 0",
       51,
       0,
       0,
       0.0f,
       120,
       20.0f,
       {{6, 14, 5.0f, 0, 600, 0.2f, 20, 0.0f},
        {6, 10, 3.0f, 300, 300, 0.1f, 20, 0.0f},
        {6, 10, 3.0f, -300, 300, 0.1f, 20, 0.0f},
        {6, 6, 1.0f, 1200, 300, 0.1f, 20, 0.0f},
        {6, 6, 1.0f, -1200, 300, 0.1f, 20, 0.0f}}},
      {"big black 0", 52, 0, 0, 0.0f, 240, 25.0f, Ring({3, 34, 1.0f, 0, 600, 0.05f, 0, 0.0f}, 6, 0x2AAA, 240 * 200)},
      {"big black 1", 52, 1, 0, 0.0f, 125, 25.0f, Ring({1, 35, 3.0f, 0, 99999, 0.0f, 0, 0.0f}, 2, 0x7FFF, 125 * 100)},
      {"big black 2", 52, 2, 0, 0.0f, 125, 25.0f, Ring({1, 36, 3.0f, 0, 99999, 0.0f, 0, 0.0f}, 2, 0x7FFF, -125 * 100)},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    Restart();
    AddPlayer(800.0f, 200.0f);
    ASSERT_NE(Spawn(row.id, 400.0f, 450.0f, row.mode, 0.0f, 0, row.int2, row.float2), nullptr);
    Run(row.frame);
    const std::vector<stShot> shots = ShotsOf(row.frame);
    ASSERT_EQ(shots.size(), row.bullets.size());
    for (size_t i = 0; i < shots.size(); ++i) {
      SCOPED_TRACE(i);
      const stShot& s = shots[i];
      const stBullet& b = row.bullets[i];
      EXPECT_EQ(s.pattern, b.pattern);
      EXPECT_EQ(s.kind, b.kind);
      EXPECT_EQ(s.speed, b.speed);
      EXPECT_EQ(Norm(s.angle), Norm(b.angle));
      EXPECT_EQ(s.lifetime, static_cast<float>(b.lifetime));
      EXPECT_EQ(s.acceleration, b.acceleration);
      EXPECT_EQ(s.intValue, b.intValue);
      EXPECT_EQ(s.floatValue, b.floatValue);
      EXPECT_EQ(s.x, 400.0f - row.corner);
      EXPECT_EQ(s.y, 450.0f - row.corner);
    }
  }
}

// The shots with a random part: every angle within its spread and not all alike.
TEST_F(FairyTest, RandomAnglesStayWithinTheirSpread) {
  struct stRow {
    const char* what;
    int32_t id, mode, int1, int2;
    float float2;
    int frames;
    int32_t kind;
    int64_t low, high;  // angle range, both ends included
    float dx, dy;
  } const rows[] = {
      {"green 5 around the aim", 28, 5, 12, 500, 0.0f, 400, 22, -8000, 8000, -26.0f, -24.0f},
      {"green 6 around the aim", 28, 6, 9, 500, 0.0f, 400, 24, -8000, 8000, -26.0f, -24.0f},
      {"black 2 anywhere", 29, 2, 0, 0, 5.0f, 400, 33, 0, 65536, -20.0f, -20.0f},
      {"big green 1 anywhere", 50, 1, 0, 0, 400.0f, 400, 12, 0, 65536, -25.0f, -25.0f},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    Restart();
    AddPlayer(700.0f, 500.0f);  // straight to the right: the aim is 0
    ASSERT_NE(Spawn(row.id, 500.0f, 500.0f, row.mode, 0.0f, row.int1, row.int2, row.float2), nullptr);
    Run(row.frames);
    ASSERT_GE(pool_->shots.size(), 10u);
    std::map<int32_t, int> seen;
    for (const stShot& s : pool_->shots) {
      EXPECT_EQ(s.kind, row.kind);
      EXPECT_LE(Norm(s.angle - row.low), row.high - row.low) << s.angle;
      EXPECT_EQ(s.x, 500.0f + row.dx);
      EXPECT_EQ(s.y, 500.0f + row.dy);
      ++seen[Norm(s.angle)];
    }
    EXPECT_GT(seen.size(), pool_->shots.size() / 2);
  }
}

// The red big fairy's straight fan: the middle shot on the placed angle, the inner pair 50..500 and the outer
// pair 100..1000 to either side.
TEST_F(FairyTest, RedStraightFanSpreadsAroundThePlacedAngle) {
  Spawn(51, 500.0f, 500.0f, 1, 0.0f, 0, 0, 3000.0f);
  Run(120 + 520 * 3);
  ASSERT_EQ(pool_->shots.size(), 20u);
  struct stPlace {
    int32_t kind;
    float speed;
    int64_t low, high;
  } const places[] = {
      {15, 5.0f, 0, 0}, {11, 3.0f, 50, 500}, {11, 3.0f, -500, -50}, {7, 1.5f, 100, 1000}, {7, 1.5f, -1000, -100}};
  for (size_t i = 0; i < pool_->shots.size(); ++i) {
    const stShot& s = pool_->shots[i];
    const stPlace& p = places[i % 5];
    EXPECT_EQ(s.frame, 120 + 520 * static_cast<int>(i / 5));
    EXPECT_EQ(s.pattern, 1);
    EXPECT_EQ(s.kind, p.kind);
    EXPECT_EQ(s.speed, p.speed);
    EXPECT_EQ(s.lifetime, 300.0f);
    EXPECT_EQ(s.acceleration, 0.2f);
    EXPECT_EQ(s.intValue, 20);
    EXPECT_LE(Norm(s.angle - 3000 - p.low), p.high - p.low) << i;
  }
}

// A ring of n shots divides the turn by n: none for a count of 0 or below, and no more than the pool holds.
TEST_F(FairyTest, BigFairyRingCountIsBounded) {
  struct stRow {
    int32_t count;
    size_t shots;
    int32_t step;
  } const rows[] = {{0, 0, 0},
                    {-5, 0, 0},
                    {std::numeric_limits<int32_t>::min(), 0, 0},
                    {1, 1, 0xFFFF},
                    {600, 512, 0xFFFF / 512},
                    {std::numeric_limits<int32_t>::max(), 512, 0xFFFF / 512}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.count);
    Restart();
    Spawn(49, 500.0f, 500.0f, 0, 0.0f, 0, row.count);
    Run(90);
    ASSERT_EQ(pool_->shots.size(), row.shots);
    for (size_t k = 0; k < pool_->shots.size(); ++k) {
      EXPECT_EQ(Norm(pool_->shots[k].angle), Norm(static_cast<int64_t>(k + 1) * row.step));
    }
    EXPECT_EQ(SoundFrames(30), std::vector<int>{90});
    Run(10);
  }
}

// --- Hits ---

// A small fairy is stomped when the player's feet are less than 10 below the centre of its box; a big one
// only when they are above the centre. Otherwise the player is hurt and the fairy is not.
TEST_F(FairyTest, StompLineBySize) {
  struct stRow {
    int32_t id;
    float feet;  // the player's box bottom, from the centre of the fairy's box
    bool stomp;
  } const rows[] = {{26, 9.9f, true},  {28, 10.0f, false}, {30, -15.0f, true}, {49, -0.1f, true},
                    {50, 0.0f, false}, {51, 5.0f, false},  {52, -25.0f, true}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.id << " feet " << row.feet);
    Restart();
    auto fairy = Spawn(row.id, 500.0f, 500.0f, 0);
    auto player = AddPlayer(500.0f, 500.0f + row.feet - 40.0f);
    const int32_t points = fairy->GetHitPoints();
    Run(1);
    if (row.stomp) {
      EXPECT_EQ(player->Count(kEventLanded), 1);
      EXPECT_EQ(player->Count(kEventStomped), 1);
      EXPECT_TRUE(player->damage.empty());
      EXPECT_EQ(fairy->GetHitPoints(), points - 1);
      EXPECT_EQ(SoundCount(CActEnemyBase::kStompSound), 1);
    } else {
      EXPECT_EQ(player->Count(kEventStomped), 0);
      ASSERT_EQ(player->damage.size(), 1u);
      EXPECT_EQ(player->damage[0], std::make_pair(1, 1));
      EXPECT_EQ(fairy->GetHitPoints(), points);
    }
  }
}

// Players' shots from the pool: a small fairy falls to the first, a big one to the second (it has no
// invincibility to wait out); it is gone the frame after it died.
TEST_F(FairyTest, HitsToKillBySize) {
  for (int32_t id : kFairyIds) {
    SCOPED_TRACE(id);
    Restart();
    auto fairy = Spawn(id, 500.0f, 500.0f, 0);
    const bool big = id >= 49;
    EXPECT_EQ(fairy->GetHitPoints(), big ? 2 : 1);
    EXPECT_EQ(fairy->GetMaxHitPoints(), big ? 2 : 1);
    Run(1);
    int shots = 0;
    while (!fairy->IsDead() && shots < 5) {
      CActBulletFactory::CreateBullet({1, 27, 0.0f, 99999}, 475.0f, 475.0f, 0);
      ++shots;
      Run(1);
    }
    EXPECT_EQ(shots, big ? 2 : 1);
    EXPECT_FALSE(fairy->IsKilled());
    Run(1);
    EXPECT_TRUE(fairy->IsKilled());
  }
}

// The kill zone takes an awake fairy of either size at once.
TEST_F(FairyTest, KillZoneTakesAnAwakeFairy) {
  for (int32_t id : {26, 49}) {
    auto fairy = Spawn(id, 500.0f, 500.0f, 0);
    Run(1);
    fairy->OnEvent(kEventKilled);
    fairy->AfterCollision();
    EXPECT_TRUE(fairy->IsDead()) << id;
  }
}

// --- Set-up, reset, state ---

// Hit points, the walkers' table (carried by the plain small fairy and all big ones), the first picture of
// the big colours by the sign of the speed, and flag 4 (no terrain push-out) on every awake frame.
TEST_F(FairyTest, SetUpByKind) {
  struct stRow {
    int32_t id;
    bool table;
    int32_t animationRight, animationLeft;  // after set-up, speed 1 and -1
  } const rows[] = {{26, true, 0, 0}, {27, false, 0, 0}, {28, false, 0, 0}, {29, false, 0, 0}, {30, false, 0, 0},
                    {49, true, 0, 0}, {50, true, 0, 1},  {51, true, 0, 1},  {52, true, 0, 1}};
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.id);
    stPlacement p;
    p.id = row.id;
    p.speed = 1.0f;
    auto right = CActEnemyFactory::CreateEnemy(p);
    p.speed = -1.0f;
    auto left = CActEnemyFactory::CreateEnemy(p);
    ASSERT_TRUE(right && left);
    EXPECT_EQ(right->GetMoveTable() != nullptr, row.table);
    EXPECT_EQ(right->GetAnimation(), row.animationRight);
    EXPECT_EQ(left->GetAnimation(), row.animationLeft);
    EXPECT_EQ(right->GetActiveState(), CActPlaced::kActivityAsleep);
    auto flying = Spawn(row.id, 500.0f, 500.0f, 0);
    Run(1);
    EXPECT_TRUE(flying->TestFlag(kFlagNoTerrain));
  }
}

// Reset brings a big fairy home with its swing stopped and two hit points; a small one home with one hit
// point, facing by its speed. The shot counter is kept.
TEST_F(FairyTest, ResetPositionBySize) {
  auto big = Spawn<CActEnemyBigFairy>(49, 500.0f, 500.0f, 0, 1.0f, 30);
  auto small = Spawn<CActEnemyMiniFairy>(27, 500.0f, 400.0f, 0, -1.0f, 30);
  Run(45);
  big->AddDamage(1, 2);
  small->AddDamage(1, 2);
  Manager().AfterCollisionPass();
  ASSERT_EQ(big->GetHitPoints(), 1);
  ASSERT_NE(big->GetSwing().speed, 0.0f);
  big->ResetPosition();
  small->ResetPosition();
  EXPECT_EQ(big->GetX(), 500.0f);
  EXPECT_EQ(big->GetSwing().speed, 0.0f);
  EXPECT_EQ(big->GetSwing().counter, 0);
  EXPECT_EQ(big->GetSwing().phase, 0);
  EXPECT_EQ(big->GetHitPoints(), 2);
  EXPECT_EQ(big->GetMaxHitPoints(), 2);
  EXPECT_EQ(big->GetShotCounter(), 45);
  EXPECT_EQ(small->GetX(), 500.0f);
  EXPECT_EQ(small->GetHitPoints(), 1);
  EXPECT_EQ(small->GetAnimation(), 1);
}

// The counters that change in play are part of the state the frame hash and the dump read.
TEST_F(FairyTest, CountersShowInTheStateDump) {
  auto small = Spawn(29, 500.0f, 500.0f, 0, 1.0f, 30);
  auto big = Spawn(52, 500.0f, 500.0f, 0, 1.0f, 30);
  Run(35);
  for (const auto& fairy : {small, big}) {
    std::string dump;
    fairy->DumpState(&dump);
    for (const char* field : {"swsp", "swc", "swph", "shotc"}) EXPECT_NE(dump.find(field), std::string::npos) << field;
  }
}

// Every fairy id in every mode with hostile placement values runs for some hundreds of frames next to a
// player, drawing each frame; positions stay finite and drawing changes no state.
TEST_F(FairyTest, HostileValuesRunAndDraw) {
  AddPlayer(500.0f, 500.0f);
  const float floats[] = {0.0f,
                          1e30f,
                          -1e30f,
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          0.5f};
  const int32_t ints[] = {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1, 7};
  std::vector<std::shared_ptr<CActEnemyBase>> fairies;
  for (int32_t id : kFairyIds) {
    for (int32_t mode = -1; mode <= 8; ++mode) {
      for (size_t k = 0; k < 6; ++k) {
        stPlacement p;
        p.id = id;
        p.x = 480.0f;
        p.y = 470.0f;
        p.mode = mode;
        p.int1 = ints[k];
        p.int2 = ints[(k + 2) % 6];
        p.int3 = ints[(k + 3) % 6];
        p.speed = floats[k];
        p.float2 = floats[(k + 1) % 7];
        fairies.push_back(CActEnemyFactory::SpawnEnemy(p));
        ASSERT_NE(fairies.back(), nullptr);
      }
    }
  }
  for (int i = 0; i < 300; ++i) {
    Run(1);
    Manager().Draw();
  }
  for (const auto& fairy : fairies) {
    SCOPED_TRACE(fairy->GetId());
    EXPECT_TRUE(std::isfinite(fairy->GetX()) && std::isfinite(fairy->GetY()));
    std::string before, after;
    fairy->DumpState(&before);
    fairy->Draw();
    fairy->DumpState(&after);
    EXPECT_EQ(before, after);
  }
}

}  // namespace
