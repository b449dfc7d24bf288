#include "src/bosses/CActEnemyBossFandorUra.h"

namespace {

using namespace FandorCues;

constexpr float kMiddle = 680.0f;

// A faster run, seven pairs of shots, a minion, then back off toward the nearer wall and fire along the floor.
constexpr stFandorCue kRunAtThePlayer[] = {
    At(1, Aim()),
    From(10, Pace(4.0f, kRun)),
    At(150, Stop()),
    At(150, Flash()),
};
constexpr stFandorCue kSevenPairs[] = {
    Every(0, 1, 1, Flash()),
    Every(0, 60, 10, Sound(kSmallShotSound)),
    Every(0, 60, 10, Aimed({6, 26, 6.2f, 1300, -0.04f, 100, 0.0f}, -6000, 2, 12000)),
    Every(0, 60, 10, Face(kShoot)),
    At(60, Face(kStand)),
};
constexpr stFandorCue kBackOffAndFire[] = {
    // It backs away from x 680, facing the middle; at either end it stays, and fires away from the right one.
    Every(0, 1, 1, RunFrom(kMiddle, -3.0f)),
    Every(0, 1, 1, StopAtTheEnds()),
    At(200, Stop()),
    At(220, Flash()),
    Every(240, 300, 10, Sound(kSmallShotSound)),
    Every(240, 300, 10, Sideways({1, 26, 6.2f, 1300, 0.04f, 100, 0.0f}, FromLine(FandorCommon::kRightEnd))),
    Every(240, 300, 10, Face(kShoot, FromLine(FandorCommon::kRightEnd))),
};
constexpr stFandorStep kFirstFight[] = {Step(kRunAtThePlayer, 150, 1), Step(kSevenPairs, 60, 2),
                                        Step(kCallAMinion, 240, 3), Step(kBackOffAndFire, 390, 0)};

// One cycle of 770 frames: a minion, a run, a leap with a spray, two wide fans, a run and two rabbits.
constexpr stFandorCue kCycle[] = {
    At(1, CallMinion(2)),
    Every(20, 560, 540, RunFrom(kMiddle, 4.0f)),
    At(80, Stop()),
    At(80, Lift(-6.0f)),
    At(80, Aim()),
    Every(136, 184, 8, Sound(kSmallShotSound)),
    Every(136, 184, 8, Aim()),
    Every(136, 184, 8, Face(kShoot)),
    Every(136, 184, 8, AtTheAim({1, 26, 6.2f, 1900, -0.03f, 180, 0.0f}, 9000)),
    At(200, Face(kStand)),
    At(200, Stop()),
    At(200, Aim()),
    At(280, Face(kJump)),
    Every(340, 480, 140, Aim()),
    Every(340, 480, 140, Sound(kMediumShotSound)),
    Every(340, 480, 140, Aimed({6, 13, 1.2f, 600, 0.04f, 100, 0.0f}, -22500, 10, 5000)),
    Every(660, 700, 40, SendRabbit(-2.0f)),
    At(770, Stop()),
    At(770, Face(kStand)),
};
constexpr stFandorStep kSecondFight[] = {Step(kCycle, 770, 0)};

// Three minions, then: a leap with curving shots, a run with a spray, hanging in the air firing, backing off
// with rabbits sent in, and a run with three slow shots. Each step adds its own gravity (the last none).
constexpr stFandorCue kLeap[] = {
    At(20, RunFrom(600.0f, 3.0f, kJump)),
    At(20, Lift(-6.0f)),
    At(120, Sound(kSmallShotSound)),
    At(120, Ring({2, 36, 2.2f, 2300, 0.0f, 700, 140.0f}, 16, 4095)),
    At(200, Land()),
};
constexpr stFandorCue kRunAndHang[] = {
    At(20, Aim()),
    At(20, Pace(3.0f, kRun, ToLine(kMiddle))),
    At(70, Stop()),
    At(70, Aim()),
    Every(80, 130, 10, Flash()),
    Every(80, 130, 10, Aim()),
    Every(80, 130, 10, Face(kShoot)),
    Every(80, 130, 10, AtTheAim({1, 10, 1.2f, 1400, 0.02f, 300, 0.0f}, 3000)),
    At(170, Face(kJump)),
    At(170, Lift(-6.0f)),
    // It hangs in the air while it fires.
    Every(256, 304, 8, Lift(0.0f)),
    Every(256, 304, 8, Aim()),
    Every(256, 304, 8, Sound(kMediumShotSound)),
    Every(256, 304, 8, AtTheAim({1, 11, 3.0f, 900, -0.01f, 200, 0.0f})),
};
constexpr stFandorCue kBackOffWithRabbits[] = {
    // It backs away, facing the player.
    Every(0, kEver, 60, Aim()),        Every(0, kEver, 60, Pace(-1.5f, kWalk)),
    Every(100, 340, 120, Flash()),     Every(0, 360, 120, SendRabbit(-3.0f)),
    Every(10, 370, 120, Face(kStand)),
};
constexpr stFandorCue kSlowShots[] = {
    From(0, RunFrom(kMiddle, 3.0f)),
    From(0, StopAtTheEnds()),
    At(120, AtTheAim({1, 15, 0.0f, 900, 0.005f, 600, 0.0f}, 0, -7000, 3, 7000)),
};
constexpr stFandorStep kThirdFight[] = {Step(kThreeMinions, 20, 1, 0.05f), Step(kLeap, 200, 2, 0.08f),
                                        Step(kRunAndHang, 390, 3, 0.05f), Step(kBackOffWithRabbits, 380, 4, 0.05f),
                                        Step(kSlowShots, 380, 1)};

constexpr stFandorScript kScript = {
    CActEnemyBossFandorUra::kMinionId,
    {Fight(kFirstFight, 0.05f), Fight(kSecondFight, 0.05f, true), Fight(kThirdFight, 0.0f)},
};

constexpr int32_t kHitPoints[3][4] = {{7, 9, 11, 13}, {7, 9, 11, 13}, {8, 10, 14, 16}};

}  // namespace

CActEnemyBossFandorUra::CActEnemyBossFandorUra() : CActEnemyBossFandor(Params(kHitPoints, false), kScript) {}

void CActEnemyBossFandorUra::Draw() {
  CActEnemyBoss::Draw();
  if (state_ == kBossFight1 || state_ == kBossFight2 || state_ == kBossFight3) DrawAimMarker(kAimAlpha);
}
