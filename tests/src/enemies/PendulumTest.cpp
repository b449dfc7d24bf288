// The pendulums: the small ones' circles, the big ones' fall and landing, hit points by players, bump timing
// and throws, the big ones' bullets, the message each sends its boss, drawing, the spawner path that puts one
// on a stage, and that every pendulum survives hostile placement values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "src/bosses/StageBosses.h"
#include "src/enemies/CActEnemyBigPendurum.h"
#include "src/enemies/CActEnemyBigPendurumUra.h"
#include "src/enemies/CActEnemyPendurum.h"
#include "src/enemies/CActEnemyPendurumUra.h"
#include "src/enemies/StageEnemies.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActMap.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CStageInfo.h"
#include "tests/src/enemies/EnemyTestSupport.h"

namespace {

using Pendulum = CActEnemyPendulumBase;

using enemytest::CShotRecorder;
using enemytest::stShot;

class PendulumTest : public enemytest::EnemyFixture {
 protected:
  void SetUp() override {
    EnemyFixture::SetUp();
    recorder_ = std::make_shared<CShotRecorder>();
    recorder_->frame = &frame_;
    GamePorts::SetBulletPool(recorder_);
    CActEnemyFactory::Entries().Clear();
    StageEnemies::RegisterEntries();
    StageBosses::RegisterEntries();
    CCameraObject::GetInstance()->SetLookAt(640.0f, 1100.0f);
    VeskMath::SetRandSeed(1);
    Manager();  // spawned enemies attach to the manager only once it exists
  }
  void TearDown() override {
    GamePorts::SetBulletPool(nullptr);
    CActEnemyFactory::Entries().Clear();
    EnemyFixture::TearDown();
  }
  // Spawned as a boss spawns it: at (x, y), the mode as the only argument.
  static std::shared_ptr<Pendulum> Spawn(int32_t id, float x, float y, int32_t mode) {
    stPlacement p;
    p.id = id;
    p.x = x - 20.0f;
    p.y = y - 20.0f;
    p.mode = mode;
    return std::dynamic_pointer_cast<Pendulum>(CActEnemyFactory::SpawnEnemy(p));
  }
  void Run(int n) {
    for (int i = 0; i < n; ++i) {
      ++frame_;
      Frame();
    }
  }
  // Kills what is left and sweeps it, with its messages and the sounds, for the next row.
  void Clean() {
    Manager().ForEachActor([](CActBase& a) { a.Kill(); });
    Frame();
    Frame();
    CPlayerMonitor::GetInstance()->Clear();
    objtest::Sounds().clear();
    recorder_->shots.clear();
    frame_ = 0;
  }
  static int SoundsOf(int32_t id) { return SoundCount(id); }
  static std::string State(const CActBase& actor) {
    std::string out;
    actor.DumpState(&out);
    return out;
  }

  std::shared_ptr<CShotRecorder> recorder_;
  int frame_ = 0;
};

// The small pendulums' circles: the orbit angle frame by frame (mode 2 held at the half turn for its first two
// frames), the first step, and one turn of the circle: back where it started, with the circle below the
// start for modes 0 and 1 and above it for mode 2. Modes that name no circle stay where they are.
TEST_F(PendulumTest, SmallPendulumsCircleByMode) {
  struct stAngleAt {
    int frames;
    int32_t angle;
  };
  struct stRow {
    int32_t id, mode;
    float speed;
    float firstDx, firstDy;  // speed x (cos, sin) of the first angle
    std::vector<stAngleAt> angles;
    int turnFrames;
    float diameter;  // + below the start, - above it
  } const rows[] = {
      {410, 0, 3.0f, 2.99914f, 0.07190f, {{1, 250}, {2, 500}, {262, 65500}, {263, 214}}, 262, 250.3f},
      {415, 0, 3.0f, 2.99914f, 0.07190f, {{1, 250}, {263, 214}}, 262, 250.3f},
      {410, 1, 4.0f, 3.99835f, 0.11504f, {{1, 300}, {218, 65400}, {219, 164}}, 218, 278.1f},
      {415, 1, 4.0f, 3.99835f, 0.11504f, {{1, 300}, {219, 164}}, 218, 278.1f},
      {410,
       2,
       4.0f,
       -3.99835f,
       -0.11504f,
       {{1, 0x812C}, {2, 0x812C}, {3, 0x8258}, {110, 65468}, {111, 232}},
       218,
       -278.1f},
      {415, 2, 4.0f, -3.99835f, -0.11504f, {{1, 0x812C}, {2, 0x812C}, {111, 232}}, 218, -278.1f},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.id) + " mode " + std::to_string(row.mode));
    auto p = Spawn(row.id, 640.0f, 1080.0f, row.mode);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetOrbitSpeed(), 3.0f);
    Run(1);
    EXPECT_EQ(p->GetOrbitSpeed(), row.speed);
    EXPECT_NEAR(p->GetX() - 640.0f, row.firstDx, 1e-3f);
    EXPECT_NEAR(p->GetY() - 1080.0f, row.firstDy, 1e-3f);
    float lowest = 1080.0f, highest = 1080.0f;
    size_t next = 0;
    for (int f = 1; f <= 400; ++f) {
      if (f > 1) Run(1);
      while (next < row.angles.size() && row.angles[next].frames == f) {
        EXPECT_EQ(p->GetOrbitAngle(), row.angles[next].angle) << "frame " << f;
        ++next;
      }
      EXPECT_GT(p->GetOrbitAngle(), -0x10000);
      EXPECT_LE(p->GetOrbitAngle(), 0x10000);
      if (f <= row.turnFrames) {
        lowest = std::min(lowest, p->GetY());
        highest = std::max(highest, p->GetY());
      }
      if (f == row.turnFrames) {
        EXPECT_NEAR(p->GetX(), 640.0f, 4.0f);
        EXPECT_NEAR(p->GetY(), 1080.0f, 4.0f);
      }
    }
    EXPECT_EQ(next, row.angles.size());
    if (row.diameter > 0.0f) {
      EXPECT_NEAR(highest - 1080.0f, row.diameter, 1.0f);
      EXPECT_NEAR(lowest, 1080.0f, 0.5f);
    } else {
      EXPECT_NEAR(lowest - 1080.0f, row.diameter, 1.0f);
      EXPECT_NEAR(highest, 1080.0f, 0.5f);
    }
    Clean();
  }
  for (int32_t mode : {3, -1, 7, std::numeric_limits<int32_t>::max()}) {
    auto still = Spawn(410, 640.0f, 1080.0f, mode);
    Run(50);
    EXPECT_EQ(still->GetX(), 640.0f) << mode;
    EXPECT_EQ(still->GetY(), 1080.0f) << mode;
    EXPECT_EQ(still->GetOrbitAngle(), 0) << mode;
    EXPECT_EQ(still->GetOrbitSpeed(), 3.0f) << mode;
    Clean();
  }
}

// A big pendulum falls 4 a frame while above its line, lands on the first frame that finds it there (the
// landing sound once, mode 1), and then stays; it hangs straight down from its first frame.
TEST_F(PendulumTest, BigPendulumsFallAndLandOnTheirLine) {
  struct stRow {
    int32_t id;
    float x, startY, line;
    int landingFrame;
  } const rows[] = {
      {411, 640.0f, 1000.0f, 1440.0f, 111},
      {416, 620.0f, 1000.0f, 1300.0f, 76},
      {411, 640.0f, 1438.0f, 1440.0f, 2},  // 1442 is past the line: no step back up
      {416, 620.0f, 1500.0f, 1300.0f, 1},  // already below it
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.id) + " from " + std::to_string(row.startY));
    auto p = Spawn(row.id, row.x, row.startY, Pendulum::kModeFalling);
    ASSERT_NE(p, nullptr);
    Run(1);
    EXPECT_EQ(p->GetOrbitAngle(), Pendulum::kHanging);
    ASSERT_NE(p->GetSprite(), nullptr);
    EXPECT_EQ(p->GetSprite()->GetAngle(), Pendulum::kHanging);
    Run(row.landingFrame - 2);
    if (row.landingFrame > 1) {
      EXPECT_EQ(p->GetMode(), Pendulum::kModeFalling);
      EXPECT_EQ(SoundsOf(Pendulum::kLandSound), 0);
      Run(1);
    }
    const float landedY = p->GetY();
    EXPECT_GE(landedY, row.line);
    EXPECT_LT(landedY, std::max(row.line, row.startY) + 4.0f);
    EXPECT_EQ(p->GetMode(), Pendulum::kModeLanded);
    EXPECT_EQ(SoundsOf(Pendulum::kLandSound), 1);
    Run(100);
    EXPECT_EQ(p->GetY(), landedY);
    EXPECT_EQ(p->GetX(), row.x);
    EXPECT_EQ(SoundsOf(Pendulum::kLandSound), 1);
    EXPECT_EQ(p->GetOrbitAngle(), Pendulum::kHanging);
    Clean();
  }
}

// In the sample arena made for it, the big pendulum falls from where its boss spawns it (the boss's point plus
// (20, 20)) through the stage's own tiles to its line, lands there and gets its full points back; a ledge or
// floor under its body line (38 below its centre) would hold it above the line for good.
TEST_F(PendulumTest, BigPendulumsLandOnTheirLineInTheSampleArenas) {
  struct stRow {
    const char* stage;
    int32_t id;
    float x, y, line;
  } const rows[] = {
      {"stage/2_1.dsm", 411, 660.0f, 1020.0f, 1440.0f},
      {"stage/2_4.dsm", 416, 640.0f, 1020.0f, 1300.0f},
  };
  ASSERT_TRUE(VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str()));
  VeskFile::SetPackFile(1, "data", "data.bin");
  CIngameConstant::GetInstance()->playerCount = 1;
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.stage);
    CStageInfo stage;
    std::string error;
    ASSERT_TRUE(LoadStageFile(&stage, row.stage, &error)) << error;
    const CMapModel& map = stage.model.maps.at(0);
    for (size_t i = 0; i < map.chips.size(); ++i) {
      const float x = static_cast<float>(i % map.width) * 40.0f, y = static_cast<float>(i / map.width) * 40.0f;
      if (map.chips[i].chip > 0) Manager().AttachActor(CActMap::Create(map.chips[i].chip, x, y));
    }
    auto p = Spawn(row.id, row.x, row.y, Pendulum::kModeFalling);
    ASSERT_NE(p, nullptr);
    Run(20);
    p->AddDamage(6, 2);  // taken while it falls: lost at the landing
    Run(1);
    ASSERT_EQ(p->GetHitPoints(), 4);
    for (int f = 0; f < 200 && p->GetMode() == Pendulum::kModeFalling; ++f) Run(1);
    EXPECT_EQ(p->GetMode(), Pendulum::kModeLanded) << "held at y " << p->GetY();
    EXPECT_EQ(p->GetY(), row.line);
    EXPECT_EQ(p->GetX(), row.x);
    EXPECT_EQ(p->GetHitPoints(), 10);
    EXPECT_EQ(SoundsOf(Pendulum::kLandSound), 1);
    Run(30);
    EXPECT_EQ(p->GetY(), row.line);
    Clean();
  }
  VeskFile::Finalize();
}

// Set-up points before the first frame, then the table's by mode and the run's players (0 and below count as
// 1, above 4 as 4). A mode the table does not name keeps the set-up points.
TEST_F(PendulumTest, HitPointsByModeAndPlayers) {
  struct stRow {
    int32_t id, mode;
    int32_t setup;
    int32_t points[4];
  } const rows[] = {
      {410, 0, 5, {5, 7, 9, 11}},    {410, 1, 5, {5, 7, 9, 12}},    {410, 2, 5, {5, 7, 9, 12}},
      {415, 0, 5, {8, 10, 12, 14}},  {415, 1, 5, {6, 8, 10, 12}},   {415, 2, 5, {6, 8, 10, 12}},
      {411, 0, 1, {10, 16, 22, 28}}, {411, 1, 1, {10, 16, 22, 28}}, {416, 0, 1, {10, 16, 22, 28}},
      {416, 1, 1, {10, 16, 22, 28}}, {410, 3, 5, {5, 5, 5, 5}},     {415, -1, 5, {5, 5, 5, 5}},
      {411, 2, 1, {1, 1, 1, 1}},     {416, -7, 1, {1, 1, 1, 1}},
  };
  struct stPlayers {
    int32_t count, column;
  } const players[] = {{1, 0}, {2, 1},  {3, 2}, {4, 3},
                       {0, 0}, {-3, 0}, {5, 3}, {std::numeric_limits<int32_t>::max(), 3}};
  for (const stRow& row : rows) {
    for (const stPlayers& n : players) {
      SCOPED_TRACE(std::to_string(row.id) + " mode " + std::to_string(row.mode) + " players " +
                   std::to_string(n.count));
      CIngameConstant::GetInstance()->playerCount = n.count;
      auto p = Spawn(row.id, 640.0f, 1000.0f, row.mode);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->GetHitPoints(), row.setup);
      Run(1);
      EXPECT_EQ(p->GetHitPoints(), row.points[n.column]);
      Run(5);
      EXPECT_EQ(p->GetHitPoints(), row.points[n.column]) << "set on the first frame only";
      Clean();
    }
  }
}

// A player kept within reach is thrown back every frame, but a bump costs a point only when the counter is
// above 5: frames 7, 11, 15, ... . The last point sends the boss its message, once, and the pendulum goes.
// Nobody is hurt by touching it.
TEST_F(PendulumTest, BumpsThrowEveryFrameButCostAPointEveryFourth) {
  CIngameConstant::GetInstance()->playerCount = 1;
  auto player = AddPlayer(670.0f, 1080.0f);
  CIngameConstant::GetInstance()->playerCount = 1;
  auto p = Spawn(410, 640.0f, 1080.0f, 0);
  std::vector<int> costly;
  int frame = 0;
  for (; frame < 40 && !p->IsKilled(); ++frame) {
    player->SetPosition(p->GetX() + 30.0f, p->GetY() + 10.0f);
    const int32_t before = frame == 0 ? 5 : p->GetHitPoints();
    const int bumpSounds = SoundsOf(Pendulum::kBumpSound);
    Run(1);
    EXPECT_EQ(player->Count(kEventBounce), frame + 1);
    // Away from where the pendulum stood at the bump, after this frame's step.
    const float away = std::atan2(player->GetY() - p->GetY(), player->GetX() - p->GetX());
    EXPECT_NEAR(player->springImpulse.x, 12.0f * std::cos(away), 0.01f);
    EXPECT_NEAR(player->springImpulse.y, 12.0f * std::sin(away), 0.01f);
    if (p->GetHitPoints() < before) {
      costly.push_back(frame + 1);
      EXPECT_EQ(p->GetHitPoints(), before - 1);
      EXPECT_EQ(SoundsOf(Pendulum::kBumpSound), bumpSounds + 1);
    }
    EXPECT_GE(EffectCount(Pendulum::kBumpEffect), 6);
  }
  EXPECT_EQ(costly, (std::vector<int>{7, 11, 15, 19, 23}));
  EXPECT_TRUE(p->IsKilled());
  EXPECT_TRUE(player->damage.empty());
  const std::vector<stActMessage>& sent = Manager().GetQueuedMessages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].targetId, 120);
  EXPECT_EQ(sent[0].flags, CActManager::kMessageInt);
  EXPECT_EQ(sent[0].intValue, 10);
  Run(2);
  EXPECT_TRUE(Manager().GetQueuedMessages().empty());
  int left = 0;
  Manager().ForEachActor([&](CActBase& a) { left += dynamic_cast<CActEnemyPendurum*>(&a) != nullptr; });
  EXPECT_EQ(left, 0);
}

// Only the nearest living player within 80 (bounds included) is thrown, 12 away from the pendulum, and the
// bump spawns six sparks; nobody in reach, nothing.
TEST_F(PendulumTest, ThrowsOnlyTheNearestLivingPlayerWithinReach) {
  struct stBody {
    float x, y;
    bool dead;
  };
  struct stRow {
    const char* what;
    std::vector<stBody> players;
    int thrown;  // index, -1 nobody
    float ix, iy;
  } const rows[] = {
      {"right", {{550.0f, 500.0f, false}}, 0, 12.0f, 0.0f},
      {"above", {{500.0f, 440.0f, false}}, 0, 0.0f, -12.0f},
      {"at 80 exactly", {{500.0f, 580.0f, false}}, 0, 0.0f, 12.0f},
      {"at 81", {{500.0f, 581.0f, false}}, -1, 0.0f, 0.0f},
      {"the nearer of two", {{500.0f, 450.0f, false}, {460.0f, 500.0f, false}}, 1, -12.0f, 0.0f},
      {"the nearer one is dead", {{500.0f, 450.0f, false}, {460.0f, 500.0f, true}}, 0, 0.0f, -12.0f},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::shared_ptr<enemytest::CMortalPlayer>> bodies;
    for (const stBody& b : row.players) bodies.push_back(AddMortal(b.x, b.y, b.dead));
    auto p = Spawn(410, 500.0f, 500.0f, 9);  // a mode without a circle: it stays put
    Run(1);
    for (size_t i = 0; i < bodies.size(); ++i) {
      const bool thrown = static_cast<int>(i) == row.thrown;
      EXPECT_EQ(bodies[i]->Count(kEventBounce), thrown ? 1 : 0) << i;
      if (thrown) {
        EXPECT_NEAR(bodies[i]->springImpulse.x, row.ix, 1e-3f);
        EXPECT_NEAR(bodies[i]->springImpulse.y, row.iy, 1e-3f);
      }
    }
    EXPECT_EQ(EffectCount(Pendulum::kBumpEffect), row.thrown >= 0 ? 6 : 0);
    EXPECT_EQ(p->GetHitPoints(), 5) << "the first frames' bumps cost nothing";
    Clean();
    CEffectManager::GetInstance()->ClearAll();
    CEffectManager::GetInstance()->InitPool();
  }
}

// Killed by shots, a pendulum still tells its boss, on its next frame: the target and the kind of message
// by class and mode, so the two pendulums of one fight send different ones.
TEST_F(PendulumTest, EachPendulumTellsItsBossWhenItsPointsRunOut) {
  struct stRow {
    int32_t id, mode;
    int32_t boss;
    bool asFloat;
  } const rows[] = {
      {410, 0, 120, false}, {410, 1, 120, false}, {410, 2, 120, true},  {415, 0, 100, false},
      {415, 1, 100, false}, {415, 2, 100, true},  {411, 0, 120, false}, {416, 0, 100, false},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.id) + " mode " + std::to_string(row.mode));
    auto p = Spawn(row.id, 640.0f, 1000.0f, row.mode);
    Run(3);
    p->AddDamage(100, 2);  // a player's shot
    Run(1);
    EXPECT_TRUE(p->IsDead());
    EXPECT_FALSE(p->IsKilled());
    EXPECT_TRUE(Manager().GetQueuedMessages().empty());
    Run(1);
    EXPECT_TRUE(p->IsKilled());
    const std::vector<stActMessage>& sent = Manager().GetQueuedMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].targetId, row.boss);
    if (row.asFloat) {
      EXPECT_EQ(sent[0].flags, CActManager::kMessageFloat);
      EXPECT_EQ(sent[0].floatValue, 10.0f);
    } else {
      EXPECT_EQ(sent[0].flags, CActManager::kMessageInt);
      EXPECT_EQ(sent[0].intValue, 10);
    }
    Run(1);
    EXPECT_TRUE(Manager().GetQueuedMessages().empty()) << "once";
    Clean();
  }
}

// Landing gives the full points again (damage taken while falling is lost) and restarts the bump count: with a
// player kept in reach, the bump at frame 7 counts, the next one only 6 frames after landing at frame 9.
TEST_F(PendulumTest, LandingRestoresThePointsAndRestartsTheBumpCount) {
  CIngameConstant::GetInstance()->playerCount = 1;
  auto player = AddPlayer(640.0f, 1408.0f);
  CIngameConstant::GetInstance()->playerCount = 1;
  auto p = Spawn(411, 640.0f, 1408.0f, 0);
  std::vector<int> costly;
  for (int f = 1; f <= 18; ++f) {
    player->SetPosition(p->GetX() + 40.0f, p->GetY());
    if (f == 3) p->AddDamage(4, 2);
    const int sounds = SoundsOf(Pendulum::kBumpSound);
    Run(1);
    if (SoundsOf(Pendulum::kBumpSound) > sounds) costly.push_back(f);
    if (f == 3) {
      EXPECT_EQ(p->GetHitPoints(), 6);
    }
    if (f == 8) {
      EXPECT_EQ(p->GetHitPoints(), 5);
    }
    if (f == 9) {
      EXPECT_EQ(p->GetMode(), Pendulum::kModeLanded);
      EXPECT_EQ(p->GetHitPoints(), 10);
    }
  }
  EXPECT_EQ(costly, (std::vector<int>{7, 15}));
  EXPECT_EQ(p->GetHitPoints(), 9);
}

// Every bump frame of a big pendulum, counted or not, fires its bullets from 20 up and left of it, at
// random angles; the small ones fire nothing.
TEST_F(PendulumTest, BigPendulumsFireAtEveryBump) {
  struct stRow {
    int32_t id, mode;  // modes that stay put
    float y;
    size_t perBump;
    int32_t pattern, kind;
    float speed;
    int32_t lifetime;
    float acceleration;
    int32_t intValue;
  } const rows[] = {
      {411, Pendulum::kModeLanded, 1440.0f, 2, 1, 4, 0.5f, 99999, 0.0f, 0},
      {416, Pendulum::kModeLanded, 1300.0f, 3, 3, 4, 0.7f, 9999, 0.01f, 500},
      {410, 9, 1000.0f, 0, 0, 0, 0.0f, 0, 0.0f, 0},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.id);
    auto p = Spawn(row.id, 640.0f, row.y, row.mode);
    auto player = AddPlayer(690.0f, row.y);
    Run(10);
    EXPECT_EQ(player->Count(kEventBounce), 10);
    ASSERT_EQ(recorder_->shots.size(), 10 * row.perBump);
    std::vector<int32_t> angles;
    for (size_t i = 0; i < recorder_->shots.size(); ++i) {
      const stShot& s = recorder_->shots[i];
      EXPECT_EQ(s.frame, static_cast<int>(i / row.perBump) + 1);
      EXPECT_EQ(s.pattern, row.pattern);
      EXPECT_EQ(s.kind, row.kind);
      EXPECT_EQ(s.x, 620.0f);
      EXPECT_EQ(s.y, row.y - 20.0f);
      EXPECT_EQ(s.speed, row.speed);
      EXPECT_EQ(s.lifetime, row.lifetime);
      EXPECT_EQ(s.acceleration, row.acceleration);
      EXPECT_EQ(s.intValue, row.intValue);
      EXPECT_EQ(s.floatValue, 0.0f);
      EXPECT_GE(s.angle, 0);
      EXPECT_LE(s.angle, 65536);
      angles.push_back(s.angle);
    }
    std::sort(angles.begin(), angles.end());
    if (!angles.empty()) {
      EXPECT_GT(std::unique(angles.begin(), angles.end()) - angles.begin(), 1);
    }
    Clean();
  }
}

// The sprite turned with the orbit (a quarter turn back for the small ones) and the glow over it: the glow's
// size, alpha and turn by class. Drawing changes nothing of the simulation.
TEST_F(PendulumTest, DrawsTheTurnedSpriteAndItsGlow) {
  struct stRow {
    int32_t id, mode;
    float y;
    stRect2D source;
    float pivotX, pivotY;
    int32_t spriteAngle;  // after 3 frames
    float glowSize;
    int32_t glowAngle;
    uint32_t glowColour;
  } const rows[] = {
      {410, 0, 1080.0f, {953.0f, 320.0f, 71.0f, 56.0f}, 35.0f, 28.0f, 750 - 0x4000, 124.0f, 0, 0x96FFFFFFu},
      {415, 1, 1080.0f, {953.0f, 320.0f, 71.0f, 56.0f}, 35.0f, 28.0f, 900 - 0x4000, 124.0f, 900, 0x96FFFFFFu},
      {411, 0, 1000.0f, {851.0f, 376.0f, 172.0f, 136.0f}, 86.0f, 68.0f, 0x4000, 248.0f, 900, 0x64FFFFFFu},
      {416, 0, 1000.0f, {851.0f, 376.0f, 172.0f, 136.0f}, 86.0f, 68.0f, 0x4000, 248.0f, 900, 0x64FFFFFFu},
  };
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.id);
    auto p = Spawn(row.id, 640.0f, row.y, row.mode);
    Run(3);
    const std::string before = State(*p);
    Queue().Clear();
    p->Draw();
    p->Draw();
    EXPECT_EQ(State(*p), before);
    const float sx = p->GetX() - CCameraObject::GetInstance()->GetX();
    const float sy = p->GetY() - CCameraObject::GetInstance()->GetY();
    ASSERT_EQ(Queue().GetLayerSize(5), 4u);
    const stDrawRequest* sprite = Queue().GetLayerRequest(5, 0);
    EXPECT_EQ(sprite->type, 1);
    EXPECT_EQ(sprite->imageSlot, Pendulum::kImage);
    EXPECT_EQ(sprite->angle, row.spriteAngle);
    EXPECT_EQ(sprite->source.x, row.source.x);
    EXPECT_EQ(sprite->source.y, row.source.y);
    EXPECT_EQ(sprite->destination.width, row.source.width);
    EXPECT_EQ(sprite->destination.height, row.source.height);
    EXPECT_EQ(sprite->destination.x, sx - row.pivotX);
    EXPECT_EQ(sprite->destination.y, sy - row.pivotY);
    EXPECT_EQ(sprite->depth, 32767.0f);
    const stDrawRequest* glow = Queue().GetLayerRequest(5, 1);
    EXPECT_EQ(glow->type, 1);
    EXPECT_EQ(glow->imageSlot, Pendulum::kGlowImage);
    EXPECT_EQ(glow->source.x, 128.0f);
    EXPECT_EQ(glow->source.y, 574.0f);
    EXPECT_EQ(glow->source.width, 124.0f);
    EXPECT_EQ(glow->source.height, 124.0f);
    EXPECT_EQ(glow->destination.x, sx - row.glowSize / 2);
    EXPECT_EQ(glow->destination.y, sy - row.glowSize / 2);
    EXPECT_EQ(glow->destination.width, row.glowSize);
    EXPECT_EQ(glow->destination.height, row.glowSize);
    EXPECT_EQ(glow->depth, 32817.0f);
    EXPECT_EQ(glow->angle, row.glowAngle);
    EXPECT_EQ(glow->colour, row.glowColour);
    EXPECT_EQ(Queue().GetLayerRequest(5, 3)->angle, row.glowAngle) << "the second draw turns nothing";
    Queue().Clear();
    Clean();
  }
}

// A stage shows a pendulum through a house: its content names the pendulum and its second placement int
// is the pendulum's mode.
TEST_F(PendulumTest, AHouseReleasesAPendulum) {
  CCameraObject::GetInstance()->SetLookAt(420.0f, 420.0f);
  stPlacement house = At(234, 10, 10);
  house.mode = 410;
  house.int1 = 30;
  house.int2 = 2;
  ASSERT_NE(Place<CActObject>(house), nullptr);
  Frames(36);
  CActEnemyPendurum* p = nullptr;  // the manager keeps it
  Manager().ForEachActor([&](CActBase& a) {
    if (auto* found = dynamic_cast<CActEnemyPendurum*>(&a)) p = found;
  });
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetMode(), 2);
  EXPECT_EQ(p->GetHomeX(), 420.0f);
  Frames(1);
  EXPECT_EQ(p->GetOrbitAngle(), 0x812C);
}

// Every pendulum with hostile placement values, and with a hostile number of players, runs 300 frames among
// players and draws every frame.
TEST_F(PendulumTest, HostileValuesRunAndDraw) {
  AddPlayer(640.0f, 1080.0f);
  AddPlayer(700.0f, 1300.0f);
  const float floats[] = {0.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::infinity()};
  const int32_t ints[] = {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 2};
  for (int32_t players : {-5, 0, 9}) {
    CIngameConstant::GetInstance()->playerCount = players;
    for (int32_t id : {410, 411, 415, 416}) {
      for (int32_t mode : {-1, 0, 1, 2, 3, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        for (size_t k = 0; k < 5; ++k) {
          stPlacement p;
          p.id = id;
          p.x = 600.0f + 10.0f * static_cast<float>(k);
          p.y = 1000.0f + 60.0f * static_cast<float>(k);
          p.mode = mode;
          p.int1 = ints[k];
          p.int2 = ints[(k + 2) % 5];
          p.int3 = ints[(k + 3) % 5];
          p.speed = floats[k];
          p.float2 = floats[(k + 1) % 5];
          ASSERT_NE(CActEnemyFactory::SpawnEnemy(p), nullptr);
        }
      }
    }
    for (int i = 0; i < 300; ++i) {
      Run(1);
      Manager().Draw();
      Queue().Clear();
    }
  }
  SUCCEED();
}

}  // namespace
