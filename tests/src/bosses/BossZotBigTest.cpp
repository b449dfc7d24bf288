// The big final boss and its alternate version: the machine with its own states (the wake, the talks 23, 25
// and 26, the entrance that shows the body, hit points by players, the breaks' bursts and items, the defeat's
// fade and the ending), the pose operations, the aims of parts B and C, the weak point's touch, part A's
// damage box, the draw (flash, body, parts, glow) and a boss with nobody in play.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/CSceneRequest.h"
#include "src/stage/CDrawRequestQueue.h"
#include "tests/src/bosses/ZotBigTestSupport.h"

namespace {

using enemytest::CMortalPlayer;
using objtest::Requests;
using zotbigtest::Big;
using zotbigtest::kBigId;
using zotbigtest::kUraId;

constexpr float kPointCX = 715.0f;  // part C's point at the rest layout
constexpr float kPointCY = 1575.0f;
constexpr float kPointBX = 1467.0f;  // part B's point, closed, at the rest layout
constexpr float kPointBY = 1233.0f;

class BossZotBigTest : public zotbigtest::ZotBigFixture {
 protected:
  static int CountRequests(const std::string& name) {
    int n = 0;
    for (const std::string& r : Requests()) n += r == name;
    return n;
  }
  // The sprites a draw queued on a layer.
  static std::vector<stDrawRequest> Layer(int32_t layer) {
    std::vector<stDrawRequest> out;
    for (size_t i = 0; i < Queue().GetLayerSize(layer); ++i) out.push_back(*Queue().GetLayerRequest(layer, i));
    return out;
  }
  static void ExpectRect(const stRect2D& r, float x, float y, float w, float h, const std::string& what) {
    EXPECT_FLOAT_EQ(r.x, x) << what;
    EXPECT_FLOAT_EQ(r.y, y) << what;
    EXPECT_FLOAT_EQ(r.width, w) << what;
    EXPECT_FLOAT_EQ(r.height, h) << what;
  }
  static std::vector<const CEffectBase*> Effects(int32_t kind) {
    std::vector<const CEffectBase*> out;
    CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) {
      if (e.GetKind() == kind) out.push_back(&e);
    });
    return out;
  }
  static void ClearEffects() { CEffectManager::GetInstance()->InitPool(); }
  // A pose operation run n times on a fresh boss at the rest layout.
  std::shared_ptr<Big> Posed(const std::function<void(Big&)>& pose, int n) {
    Manager().DetachAll();
    auto boss = AddBoss(kBigId);
    boss->ResetParts();
    for (int i = 0; i < n; ++i) pose(*boss);
    return boss;
  }
};

// From waiting to the ending: the wake, talk 23, the entrance (999 hit points, the body from frame 30, the
// music on frame 180), talk 25 with one sway, the three fights with one player's hit points, the breaks'
// bursts on parts C and B with items, the defeat (players safe, the fade on frame 170), talk 26 on frame 200
// and the ending asked for on every frame.
TEST_F(BossZotBigTest, TheMachineRunsFromWaitingToTheEnding) {
  auto boss = AddBoss(kBigId, 700.0f, 1500.0f);  // stands at (720, 1520)
  auto player = AddMortal(720.0f + 601.0f, 1520.0f + 200.0f);
  Run(5);
  EXPECT_EQ(boss->GetState(), kBossWait);
  player->SetPosition(720.0f + 600.0f, 1520.0f + 200.0f);
  Run();
  EXPECT_EQ(boss->GetState(), kBossOpeningTalk);
  Run();
  EXPECT_EQ(boss->GetState(), Big::kEntrance);
  EXPECT_EQ(CountRequests("CStateIngameTalk"), 1);
  EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 23);

  Run(29);
  EXPECT_EQ(boss->GetHitPoints(), 999);
  EXPECT_EQ(boss->IsShown(), 0);
  EXPECT_EQ(boss->GetAnimation(), 1) << "the small form still shows";
  EXPECT_EQ(boss->GetBodyAlpha(), 0);
  Run();  // frame 30
  EXPECT_EQ(boss->IsShown(), 1);
  EXPECT_EQ(boss->GetAnimation(), Big::kEmptyAnimation);
  EXPECT_EQ(boss->GetX(), 200.0f);
  EXPECT_EQ(boss->GetY(), 1280.0f);
  EXPECT_EQ(boss->GetPartA().x, 674.0f);
  EXPECT_EQ(boss->GetPartA().y, 1630.0f);
  EXPECT_EQ(boss->GetPartB().x, 1367.0f);
  EXPECT_EQ(boss->GetPartB().y, 1133.0f);
  EXPECT_EQ(boss->GetPartC().x, 565.0f);
  EXPECT_EQ(boss->GetPartC().y, 1475.0f);
  EXPECT_EQ(boss->GetBodyAlpha(), 4);
  Run(62);  // frame 92
  EXPECT_EQ(boss->GetBodyAlpha(), 252);
  Run();
  EXPECT_EQ(boss->GetBodyAlpha(), 255);
  Run(86);  // frame 179
  EXPECT_EQ(boss->GetState(), Big::kEntrance);
  EXPECT_EQ(boss->GetHitPoints(), 999) << "nothing can hurt it while it enters";
  Run();
  EXPECT_EQ(boss->GetState(), Big::kSecondTalk);
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 22);
  Run();
  EXPECT_EQ(boss->GetState(), Big::kFightC);
  EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 25);
  EXPECT_EQ(boss->GetPoseCounter(), 1) << "one sway in the talk's frame";
  Run();
  EXPECT_EQ(boss->GetHitPoints(), 10);

  struct stBreak {
    int32_t fight, brk, next, nextPoints;
    bool partC;
  };
  const stBreak breaks[] = {{Big::kFightC, Big::kBreakC, Big::kFightB, 12, true},
                            {Big::kFightB, Big::kBreakB, Big::kFightLast, 15, false}};
  for (const stBreak& b : breaks) {
    SCOPED_TRACE(b.brk);
    boss->AddDamage(boss->GetHitPoints(), 2);
    Run();
    ClearEffects();
    objtest::Sounds().clear();
    const int items = CountLive(kActorObject, Big::kItemObjectId);
    Run();
    ASSERT_EQ(boss->GetState(), b.brk);
    Run();  // the break's first frame
    const float x = b.partC ? boss->GetPartC().x + 20.0f : boss->GetPartB().x + 50.0f;
    const float y = b.partC ? boss->GetPartC().y + 30.0f : boss->GetPartB().y + 90.0f;
    EXPECT_EQ(SoundCount(Big::kBreakSound), 1);
    EXPECT_EQ(Effects(47).size(), 6u);
    EXPECT_EQ(Effects(48).size(), 6u);
    ASSERT_EQ(Effects(49).size(), 11u);
    EXPECT_FLOAT_EQ(Effects(49)[0]->GetX(), x);
    EXPECT_FLOAT_EQ(Effects(49)[0]->GetY(), y);
    EXPECT_EQ(CountLive(kActorObject, Big::kItemObjectId), items + 1) << "one item for the one player";
    Run(58);
    EXPECT_EQ(boss->GetState(), b.brk);
    Run();
    EXPECT_EQ(boss->GetState(), b.next) << "the break lasts 60 frames";
    Run();
    EXPECT_EQ(boss->GetHitPoints(), b.nextPoints);
    EXPECT_NEAR(boss->GetPartC().y, 1475.0f, 0.11f) << "the fight starts from the rest layout (one sway since)";
  }

  boss->AddDamage(boss->GetHitPoints(), 2);
  Run();
  ClearEffects();
  Run();
  ASSERT_EQ(boss->GetState(), Big::kDefeat);
  EXPECT_EQ(player->GetNoDamage(), 1) << "the last fight over: the players are safe";
  Run();  // the defeat's first frame
  EXPECT_EQ(Effects(47).size(), 12u);
  EXPECT_EQ(Effects(48).size(), 12u);
  EXPECT_EQ(Effects(49).size(), 16u);
  Run(63);
  EXPECT_EQ(boss->GetBodyAlpha(), 0) << "faded out within 64 frames";
  EXPECT_EQ(boss->GetFlashAlpha(), 255);
  DeleteSceneRequest();
  Run(105);  // frame 169
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kNone);
  Run();
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeOut);
  EXPECT_EQ(GetSceneRequest()->variant, 1);
  EXPECT_EQ(GetSceneRequest()->count, 0);
  EXPECT_FALSE(GetSceneRequest()->done);
  Run(29);
  EXPECT_EQ(boss->GetState(), Big::kDefeat);
  Run();
  EXPECT_EQ(boss->GetState(), Big::kClosingTalk) << "frame 200";
  Requests().clear();
  Run();
  EXPECT_EQ(boss->GetState(), Big::kEnding);
  EXPECT_EQ(CIngameConstant::GetInstance()->talkNumber, 26);
  EXPECT_EQ(CountRequests("CStateIngameTalk"), 1);
  objtest::Sounds().clear();
  Requests().clear();
  Run(3);
  EXPECT_EQ(CountRequests("CStateIngameEnding"), 3) << "asked for on every frame";
  EXPECT_EQ(SoundCount(Big::kBreakSound), 0) << "no sound with the ending";
  EXPECT_FALSE(boss->IsKilled());
}

TEST_F(BossZotBigTest, ItWakesWithin600AcrossAnd200UpOrDown) {
  struct stCase {
    float dx, dy;
    bool dead, wakes;
  } cases[] = {{600, 200, false, true},
               {-600, -200, false, true},
               {601, 100, false, false},
               {100, 201, false, false},
               {10, 10, true, false}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy));
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    auto boss = AddBoss(kUraId, 700.0f, 1500.0f);
    AddMortal(720.0f + c.dx, 1520.0f + c.dy, c.dead);
    Run(3);
    EXPECT_EQ(boss->GetState() != kBossWait, c.wakes);
  }
}

TEST_F(BossZotBigTest, HitPointsOfEachFightByPlayerCount) {
  const int32_t expected[3][4] = {{10, 13, 16, 19}, {12, 16, 20, 24}, {15, 19, 25, 30}};
  const int32_t fights[3] = {Big::kFightC, Big::kFightB, Big::kFightLast};
  for (int32_t id : {kBigId, kUraId}) {
    for (int f = 0; f < 3; ++f) {
      for (int32_t players = 0; players <= 4; ++players) {
        SCOPED_TRACE(std::to_string(id) + " fight " + std::to_string(fights[f]) + " players " +
                     std::to_string(players));
        Manager().DetachAll();
        CIngameConstant::GetInstance()->playerCount = players;
        auto boss = AddBoss(id);
        StartFight(*boss, fights[f]);
        Run();
        EXPECT_EQ(boss->GetHitPoints(), expected[f][players < 1 ? 0 : players - 1]);
      }
    }
  }
}

// Each pose's motion on a given frame of its counter: stretch and the three parts' y, and the counter after.
TEST_F(BossZotBigTest, PosesMoveThePartsByTheirCounters) {
  using Pose = std::function<void(Big&)>;
  const Pose sway = [](Big& b) { b.Sway(); };
  const Pose strain = [](Big& b) { b.Strain(); };
  const Pose openC = [](Big& b) { b.OpenPartC(); };
  const Pose openAC = [](Big& b) { b.OpenPartsAC(); };
  const Pose strike = [](Big& b) { b.StrikeWithPartA(); };
  struct stCase {
    const char* name;
    const Pose* pose;
    int frame;  // the counter this call reaches
    float stretch, a, b, c;
    int32_t counterAfter;
  } cases[] = {
      {"sway down", &sway, 1, -0.1f, 0.1f, 0.1f, 0.1f, 1},
      {"sway last down", &sway, 70, -0.1f, 0.1f, 0.1f, 0.1f, 70},
      {"sway up", &sway, 71, 0.1f, -0.1f, -0.1f, -0.1f, 71},
      {"sway wraps", &sway, 141, 0.1f, -0.1f, -0.1f, -0.1f, 0},
      {"sway again", &sway, 142, -0.1f, 0.1f, 0.1f, 0.1f, 1},
      {"strain sinks", &strain, 60, -0.1f, 0.1f, 0.1f, 0.3f, 60},
      {"strain up", &strain, 62, 1.0f, -1.0f, -1.0f, -1.0f, 62},
      {"strain down", &strain, 64, -1.0f, 1.0f, 1.0f, 1.0f, 64},
      {"strain rests", &strain, 65, 0.0f, 0.0f, 0.0f, 0.0f, 60},
      {"strain trembles", &strain, 66, 1.0f, -1.0f, -1.0f, -1.0f, 61},
      {"open C still", &openC, 30, 0.0f, 0.0f, 0.0f, 0.0f, 30},
      {"open C trembles", &openC, 61, 1.0f, -1.0f, -1.0f, -1.0f, 61},
      {"open A and C still", &openAC, 10, 0.0f, 0.0f, 0.0f, 0.0f, 10},
      {"open A and C up", &openAC, 12, 1.0f, -1.0f, -1.0f, -1.0f, 12},
      {"open A and C down", &openAC, 13, -1.0f, 1.0f, 1.0f, 1.0f, 13},
      {"open A and C rests", &openAC, 15, 0.0f, 0.0f, 0.0f, 0.0f, 10},
      {"strike sways", &strike, 2, -0.1f, 0.1f, 0.1f, 0.1f, 2},
      {"strike wraps", &strike, 141, 0.1f, -0.1f, -0.1f, -0.1f, 0},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto boss = Posed(*c.pose, c.frame - 1);
    const float s0 = boss->GetStretch(), a0 = boss->GetPartA().y, b0 = boss->GetPartB().y, c0 = boss->GetPartC().y;
    (*c.pose)(*boss);
    EXPECT_NEAR(boss->GetStretch() - s0, c.stretch, 1e-3f);
    EXPECT_NEAR(boss->GetPartA().y - a0, c.a, 1e-3f);
    EXPECT_NEAR(boss->GetPartB().y - b0, c.b, 1e-3f);
    EXPECT_NEAR(boss->GetPartC().y - c0, c.c, 1e-3f);
    EXPECT_EQ(boss->GetPoseCounter(), c.counterAfter);
  }
}

// Which parts open or strike on which counter; the strike leaves counter 1 alone after a wrap.
TEST_F(BossZotBigTest, PosesOpenAndStrikeOnTheirSecondFrame) {
  auto boss = Posed([](Big& b) { b.OpenPartC(); }, 1);
  EXPECT_EQ(boss->GetPartC().state, 0);
  boss->OpenPartC();
  EXPECT_EQ(boss->GetPartC().state, Big::kPartOpen);
  EXPECT_EQ(boss->GetPartB().state, 0);

  boss = Posed([](Big& b) { b.OpenPartB(); }, 2);
  EXPECT_EQ(boss->GetPartB().state, Big::kPartOpen);
  EXPECT_EQ(boss->GetPartC().state, 0);

  boss = Posed([](Big& b) { b.OpenPartsAC(); }, 2);
  EXPECT_EQ(boss->GetPartA().state, Big::kPartOpen);
  EXPECT_EQ(boss->GetPartC().state, Big::kPartOpen);

  boss = Posed([](Big& b) { b.OpenPartsAC(); }, 2);
  for (int i = 0; i < 139; ++i) boss->Sway();  // the counter wraps to 0, as a change of step sets it
  ASSERT_EQ(boss->GetPoseCounter(), 0);
  boss->StrikeWithPartA();
  EXPECT_EQ(boss->GetPartA().state, Big::kPartOpen) << "counter 1: nothing set yet";
  boss->StrikeWithPartA();
  EXPECT_EQ(boss->GetPartA().state, Big::kPartStriking);
  EXPECT_EQ(boss->GetPartC().state, 0);
  boss->UpdatePartFrames();
  EXPECT_EQ(boss->GetPartA().offX, -200.0f);
  EXPECT_EQ(boss->GetPartA().offY, 170.0f);
}

// Settling eases each coordinate towards the rest layout by its step (0.2, part C 0.3) and stops within it.
TEST_F(BossZotBigTest, SettlingEasesBackToTheRestLayout) {
  auto boss = Posed([](Big& b) { b.OpenPartC(); }, 2);
  ASSERT_EQ(boss->GetPartC().state, Big::kPartOpen);
  for (int i = 0; i < 58; ++i) boss->Strain();  // counters 3 to 60: sinking
  EXPECT_NEAR(boss->GetStretch(), -5.8f, 1e-2f);
  EXPECT_NEAR(boss->GetPartC().y, 1475.0f + 17.4f, 1e-2f);
  boss->SettleParts();
  EXPECT_EQ(boss->GetPartC().state, 0);
  EXPECT_NEAR(boss->GetStretch(), -5.6f, 1e-2f);
  EXPECT_NEAR(boss->GetPartA().y, 1630.0f + 5.6f, 1e-2f);
  EXPECT_NEAR(boss->GetPartB().y, 1133.0f + 5.6f, 1e-2f);
  EXPECT_NEAR(boss->GetPartC().y, 1475.0f + 17.1f, 1e-2f);
  EXPECT_EQ(boss->GetPartC().x, 565.0f) << "already at rest: no step";
  for (int i = 0; i < 200; ++i) boss->SettleParts();
  const float stretch = boss->GetStretch(), cy = boss->GetPartC().y;
  EXPECT_LE(std::fabs(stretch), 0.201f);
  EXPECT_LE(std::fabs(cy - 1475.0f), 0.301f);  // sums of float steps
  boss->SettleParts();
  EXPECT_EQ(boss->GetStretch(), stretch) << "within its step it stays";
  EXPECT_EQ(boss->GetPartC().y, cy);
}

// The nearest player in play from a part's point: ties keep the lower index, a player exactly on the point and
// players out of play are never chosen; nobody: index 0 and 5000, the angle towards player 0 all the same.
TEST_F(BossZotBigTest, AimsChooseTheNearestPlayerInPlay) {
  struct stP {
    float dx, dy;
    bool dead;
  };
  struct stCase {
    const char* name;
    bool partB;
    std::vector<stP> players;
    int32_t index;
    float distance;
  } cases[] = {
      {"one", false, {{30, 40, false}}, 0, 50.0f},
      {"nearer later", false, {{300, 0, false}, {0, -100, false}}, 1, 100.0f},
      {"tie keeps the lower", false, {{0, 100, false}, {100, 0, false}, {-100, 0, false}}, 0, 100.0f},
      {"on the point never", false, {{0, 0, false}, {0, 200, false}}, 1, 200.0f},
      {"out never", true, {{10, 0, true}, {0, 300, false}}, 1, 300.0f},
      {"nobody in play", true, {{10, 0, true}}, 0, 5000.0f},
      {"too far", false, {{5000, 0, false}}, 0, 5000.0f},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    auto boss = AddBoss(kBigId);
    boss->ResetParts();
    boss->UpdatePartFrames();
    const float px = c.partB ? kPointBX : kPointCX;
    const float py = c.partB ? kPointBY : kPointCY;
    for (const stP& p : c.players) AddMortal(px + p.dx, py + p.dy, p.dead);
    if (c.partB) {
      boss->AimPartB();
      EXPECT_EQ(boss->GetPartBDistance(), c.distance);
    } else {
      boss->AimPartC();
      EXPECT_EQ(boss->GetPartCDistance(), c.distance);
    }
    EXPECT_EQ(boss->GetNearestIndex(), c.index);
    const stP& target = c.players[c.index];
    EXPECT_EQ(boss->GetNearestAngle(), VeskMath::Atan2(target.dx, target.dy));
  }
}

// Touching the weak point within 80: a hit point every 30 frames, the damage sound and the throw on every frame
// of contact, six sparks at the point; the first fight throws 8 further sideways. (The parts sway from the first
// frame on, so the cases at the edge of the reach are only exact on it.)
TEST_F(BossZotBigTest, TheWeakPointCostsAHitPointEvery30FramesOfContact) {
  struct stCase {
    int32_t id, state;
    bool partB;
    float dx, dy;
    bool touches;
    float impulseX, impulseY;
    int bounces;  // the alternate's first hit (10 to 9) throws as well
    bool edge;    // at the reach's edge or on the point: the first frame only
  } cases[] = {
      {kBigId, Big::kFightC, false, 80.0f, 0.0f, true, 17.0f, 0.0f, 1, true},
      {kBigId, Big::kFightC, false, -48.0f, 64.0f, true, -9.0f * 0.6f - 8.0f, 9.0f * 0.8f, 1, true},
      {kBigId, Big::kFightC, false, 80.5f, 0.0f, false, 0, 0, 0, true},
      {kBigId, Big::kFightC, false, 0.0f, 0.0f, false, 0, 0, 0, true},
      {kBigId, Big::kFightC, false, -50.0f, 0.0f, true, -17.0f, 0.0f, 1, false},
      {kBigId, Big::kFightB, true, 0.0f, -70.0f, true, 0.0f, -9.0f, 1, false},
      {kBigId, Big::kFightB, false, 10.0f, 0.0f, false, 0, 0, 0, false},
      {kBigId, Big::kFightLast, false, 60.0f, 0.0f, true, 9.0f, 0.0f, 1, false},
      {kUraId, Big::kFightC, false, 60.0f, 0.0f, true, 17.0f, 0.0f, 2, false},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " state " + std::to_string(c.state) + " " + std::to_string(c.dx) + "," +
                 std::to_string(c.dy));
    Manager().DetachAll();
    CPlayerMonitor::GetInstance()->Clear();
    auto boss = AddBoss(c.id);
    StartFight(*boss, c.state);
    const float px = c.partB ? kPointBX : kPointCX;
    const float py = c.partB ? kPointBY : kPointCY;
    auto player = AddMortal(px + c.dx, py + c.dy);
    ClearEffects();
    objtest::Sounds().clear();
    Run();
    const int32_t full = boss->GetHitPoints() + (c.touches ? 1 : 0);
    if (!c.touches) {
      EXPECT_EQ(SoundCount(57), 0);
      EXPECT_EQ(player->Count(kEventBounce), 0);
      EXPECT_EQ(boss->GetHitCooldown(), 0);
      if (!c.edge) {
        Run(40);
        EXPECT_EQ(boss->GetHitCooldown(), 0);
      }
      continue;
    }
    EXPECT_EQ(boss->GetHitCooldown(), 30);
    EXPECT_EQ(SoundCount(57), 1);
    ASSERT_EQ(Effects(8).size(), 6u);
    EXPECT_FLOAT_EQ(Effects(8)[0]->GetX(), px);
    EXPECT_FLOAT_EQ(Effects(8)[0]->GetY(), py);
    EXPECT_EQ(player->Count(kEventBounce), c.bounces);
    EXPECT_NEAR(player->springImpulse.x, c.impulseX, 1e-2f);
    EXPECT_NEAR(player->springImpulse.y, c.impulseY, 1e-2f);
    if (c.edge) continue;
    Run(29);  // frame 30
    EXPECT_EQ(boss->GetHitPoints(), full - 1);
    EXPECT_EQ(SoundCount(57), 30) << "the sound on every frame of contact";
    Run();  // frame 31
    EXPECT_EQ(boss->GetHitPoints(), full - 2);
    Run(30);
    EXPECT_EQ(boss->GetHitPoints(), full - 3);
  }
}

// The alternate version throws the player away from part C whenever the hit points it loses there reach a
// multiple of 3: with 12 at 9, 6, 3 and 0; the aimed throw after it replaces its impulse.
TEST_F(BossZotBigTest, TheAlternateThrowsOnEveryThirdHit) {
  CIngameConstant::GetInstance()->playerCount = 1;
  auto boss = AddBoss(kUraId);
  StartFight(*boss, Big::kFightB);
  auto player = AddMortal(kPointBX, kPointBY + 50.0f);
  std::vector<int32_t> throwsAt;
  for (int n = 0; n < 12 * 30 && boss->GetState() == Big::kFightB; ++n) {
    const int before = player->Count(kEventFlingRight);
    ClearEffects();
    Run();
    if (player->Count(kEventFlingRight) > before) {
      throwsAt.push_back(boss->GetHitPoints());
      EXPECT_EQ(Effects(53).size(), 1u);
      EXPECT_NEAR(player->springImpulse.x, 0.0f, 1e-3f) << "the aimed throw, straight down from part B";
      EXPECT_NEAR(player->springImpulse.y, 9.0f, 1e-3f);
    }
  }
  EXPECT_EQ(throwsAt, (std::vector<int32_t>{9, 6, 3, 0}));
  EXPECT_EQ(player->Count(kEventFlingLeft), 0);
  Run();
  EXPECT_EQ(boss->GetState(), Big::kBreakB);
}

// The weak point's box from the part's corner to its point doubled, a box that does nothing; part A's damage
// box from the second frame of the strike, which hurts a player inside it.
TEST_F(BossZotBigTest, TheWeakPointsBoxAndPartAsDamageBox) {
  auto boss = AddBoss(kBigId);
  StartFight(*boss, Big::kFightB);
  Run();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_FALSE(boxes_[0].attack);
  EXPECT_EQ(boxes_[0].group, kCollActorBody);
  EXPECT_EQ(boxes_[0].x1, 1367.0f);
  EXPECT_EQ(boxes_[0].y1, boss->GetPartB().y) << "where this frame's sway left it";
  EXPECT_EQ(boxes_[0].x2, 1567.0f) << "part B closed: 200 x 200";
  EXPECT_EQ(boxes_[0].y2, boss->GetPartB().y + 200.0f);
  EXPECT_EQ(boxes_[0].hit, &CActEnemyBoss::HarmlessBodyHit);

  StartFight(*boss, Big::kFightLast);
  Run();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].x1, 565.0f);
  EXPECT_EQ(boxes_[0].x2, 865.0f);
  EXPECT_EQ(boxes_[0].y2, boss->GetPartC().y + 200.0f);
  ASSERT_GT(Until(*boss, 5), 0);
  ClearMinionsAndLifts();
  auto inside = AddMortal(400.0f, 1900.0f);
  auto outside = AddMortal(900.0f, 1900.0f);
  Run();  // f = 1
  for (const zotbigtest::stBox& b : boxes_) EXPECT_FALSE(b.attack) << "no damage box on the strike's first frame";
  EXPECT_TRUE(inside->damage.empty());
  for (int f = 2; f <= 5; ++f) {
    const float ax = boss->GetPartA().x, ay = boss->GetPartA().y;
    const float ox = f == 2 ? 100.0f : -200.0f;  // the striking offsets count from the frame after
    const float oy = f == 2 ? 0.0f : 170.0f;
    Run();
    const zotbigtest::stBox* attack = nullptr;
    for (const zotbigtest::stBox& b : boxes_) {
      if (b.attack) attack = &b;
    }
    ASSERT_NE(attack, nullptr) << f;
    EXPECT_EQ(attack->group, kCollActorBody);
    EXPECT_EQ(attack->hit, &Big::BossPartHit);
    EXPECT_FLOAT_EQ(attack->x1, ax + ox - 200.0f);
    EXPECT_FLOAT_EQ(attack->y1, ay + oy);
    EXPECT_FLOAT_EQ(attack->x2, ax + ox + 70.0f);
    EXPECT_FLOAT_EQ(attack->y2, ay + oy + 400.0f);
  }
  EXPECT_FALSE(inside->damage.empty());
  EXPECT_EQ(inside->damage[0], (std::pair<int32_t, int32_t>{1, 1}));
  EXPECT_TRUE(outside->damage.empty());
}

// The draw: the small form while waiting, the flash over the screen in the entrance and the defeat, the body
// and its parts by their states at the body alpha, the glow on the weak part; drawing changes nothing.
TEST_F(BossZotBigTest, TheDrawShowsTheFormsTheFlashAndTheGlow) {
  auto boss = AddBoss(kBigId);
  Queue().Clear();
  boss->Draw();
  ASSERT_EQ(Layer(5).size(), 1u);
  EXPECT_EQ(Layer(5)[0].imageSlot, Big::kSmallImage);
  EXPECT_EQ(Layer(0).size(), 0u);
  EXPECT_EQ(Layer(9).size(), 0u);

  boss->SetState(Big::kEntrance);
  const int32_t flash[][2] = {{2, 0}, {3, 6}, {44, 252}, {45, 255}, {102, 255}, {103, 250}, {152, 5}, {153, 0}};
  int frame = 0;
  for (const auto& f : flash) {
    Run(f[0] - frame);
    frame = f[0];
    EXPECT_EQ(boss->GetFlashAlpha(), f[1]) << "frame " << f[0];
  }
  Queue().Clear();
  boss->Draw();
  ASSERT_EQ(Layer(9).size(), 1u);
  ExpectRect(Layer(9)[0].source, 742, 59, 32, 32, "flash");
  ExpectRect(Layer(9)[0].destination, 0, 0, 1024, 576, "flash");
  EXPECT_EQ(Layer(9)[0].imageSlot, Big::kFlashImage);

  const float cx = CCameraObject::GetInstance()->GetX(), cy = CCameraObject::GetInstance()->GetY();
  StartFight(*boss, Big::kFightLast);
  Run(20);
  std::string before, after;
  boss->DumpState(&before);
  Queue().Clear();
  boss->Draw();
  boss->DumpState(&after);
  EXPECT_EQ(before, after) << "drawing changes nothing";
  std::vector<stDrawRequest> body = Layer(0);
  ASSERT_EQ(body.size(), 4u);
  const float stretch = std::trunc(boss->GetStretch());
  ExpectRect(body[0].source, 0, 0, 1790, 773, "body");
  ExpectRect(body[0].destination, 200 - cx, 1280 - stretch - cy, 1790, 773 + stretch, "body");
  EXPECT_EQ(body[0].colour, 0xFFFFFFFFu);
  ExpectRect(body[1].source, 690, 1195, 460, 366, "B closed");
  ExpectRect(body[2].source, 423, 773, 304, 366, "C closed");
  ExpectRect(body[3].source, 728, 773, 406, 358, "A rest");
  ExpectRect(body[3].destination, boss->GetPartA().x - cx, boss->GetPartA().y - cy, 406, 358, "A rest");
  std::vector<stDrawRequest> glow;
  for (const stDrawRequest& r : Layer(5)) {
    if (r.imageSlot == Big::kGlowImage) glow.push_back(r);
  }
  ASSERT_EQ(glow.size(), 1u);
  EXPECT_EQ(glow[0].type, 1);
  EXPECT_EQ(glow[0].angle, boss->GetGlowRotation());
  EXPECT_EQ(glow[0].colour, 0x41FFFFFFu);
  ExpectRect(glow[0].source, 726, 157, 216, 216, "glow");
  ExpectRect(glow[0].destination, boss->GetPartC().x - cx, boss->GetPartC().y - 20 - cy, 316, 316, "glow");
  const int32_t turn = boss->GetGlowRotation();
  Run();
  EXPECT_EQ(boss->GetGlowRotation(), (turn + 300) & 0xFFFF) << "the glow turns in the update";

  // The open and striking pictures, each where its state puts it.
  ASSERT_GT(Until(*boss, 4), 0);
  Run(3);
  Queue().Clear();
  boss->Draw();
  body = Layer(0);
  ExpectRect(body[2].source, 0, 773, 424, 356, "C open");
  ExpectRect(body[2].destination, boss->GetPartC().x - 50 - cx, boss->GetPartC().y - 70 - cy, 424, 356, "C open");
  ExpectRect(body[3].source, 1133, 773, 352, 424, "A raised");
  ExpectRect(body[3].destination, boss->GetPartA().x + 213 - cx, boss->GetPartA().y - 255 - cy, 352, 424, "A raised");
  ASSERT_GT(Until(*boss, 5), 0);
  Run(3);
  Queue().Clear();
  boss->Draw();
  body = Layer(0);
  ExpectRect(body[3].source, 0, 1136, 692, 434, "A striking");
  ExpectRect(body[3].destination, boss->GetPartA().x - 350 - cx, boss->GetPartA().y - cy, 692, 434, "A striking");
  ASSERT_GT(Until(*boss, 8), 0);
  Run(3);
  Queue().Clear();
  boss->Draw();
  ExpectRect(Layer(0)[1].source, 1150, 1195, 458, 368, "B open");

  StartFight(*boss, Big::kFightB);
  Run();
  Queue().Clear();
  boss->Draw();
  glow.clear();
  for (const stDrawRequest& r : Layer(5)) {
    if (r.imageSlot == Big::kGlowImage) glow.push_back(r);
  }
  ASSERT_EQ(glow.size(), 1u);
  ExpectRect(glow[0].destination, boss->GetPartB().x - cx, boss->GetPartB().y - 20 - cy, 316, 316, "glow on B");
}

// Items at a break come from part C as coin kind 3, one per player in play; elsewhere from the stage's corner.
TEST_F(BossZotBigTest, ItemsComeFromPartCForThePlayersInPlay) {
  auto boss = AddBoss(kBigId);
  AddMortal(100.0f, 100.0f);
  AddMortal(200.0f, 100.0f, true);
  AddMortal(300.0f, 100.0f);
  AddMortal(400.0f, 100.0f);
  StartFight(*boss, Big::kBreakC);
  Run();
  std::vector<zotbigtest::stSpawn> items = SpawnsOf(kActorObject, Big::kItemObjectId);
  ASSERT_EQ(items.size(), 3u);
  for (const zotbigtest::stSpawn& s : items) {
    EXPECT_EQ(s.x, 565.0f + 120.0f);
    EXPECT_EQ(s.y, 1475.0f - 20.0f);
    EXPECT_EQ(s.mode, Big::kItemKind);
    EXPECT_GE(s.speed, -1.2f);
    EXPECT_LE(s.speed, 1.2f);
  }
  spawns_.clear();
  boss->SetState(Big::kFightC);
  boss->DropItems();
  Run();
  items = SpawnsOf(kActorObject, Big::kItemObjectId);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].x, 20.0f);
  EXPECT_EQ(items[0].y, 20.0f);
}

// Nobody in play: it waits for ever, and each fight runs its script without a touch, its aims at 5000.
TEST_F(BossZotBigTest, WithNobodyInPlayItWaitsAndFightsSafely) {
  for (int32_t id : {kBigId, kUraId}) {
    Manager().DetachAll();
    auto boss = AddBoss(id);
    Run(300);
    EXPECT_EQ(boss->GetState(), kBossWait);
    for (int32_t state : {Big::kFightC, Big::kFightB, Big::kFightLast}) {
      SCOPED_TRACE(std::to_string(id) + " " + std::to_string(state));
      StartFight(*boss, state);
      Run();
      const int32_t points = boss->GetHitPoints();
      Run(3000);
      EXPECT_EQ(boss->GetHitPoints(), points);
      EXPECT_EQ(boss->GetPartCDistance(), 5000.0f);
      EXPECT_LE(boss->LiveLifts(), Big::kMaxLifts);
    }
  }
}

}  // namespace
