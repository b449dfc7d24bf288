/*
 * Plays fights written as tables: a fight is a list of steps, and a step is a list of cues tied to
 * frames of the step clock. UpdateAttack picks the table by FightIndex, RunStepTable finds the
 * present step, and RunCues performs the cues due, which set velocity, picture and shots. Gravity
 * and the move come after the cues. The hit points and the script are handed to the constructor,
 * so the code below holds no fight of its own.
 */
#include "src/bosses/CActEnemyBossFandor.h"

#include <memory>

#include "engine/math/VeskMath.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CCollision.h"

namespace {

using namespace FandorCues;

constexpr float kMiddle = 600.0f;
constexpr stShot kAimedShot{6, 26, 6.2f, 600, -0.04f, 100, 0.0f};
constexpr stShot kSideShot{1, 26, 6.2f, 600, -0.04f, 100, 0.0f};

// Runs at the player, five aimed shots, calls a minion, runs back across the arena.
constexpr stFandorCue kRunAtThePlayer[] = {
    At(1, Aim()),
    From(10, Pace(3.0f, kRun)),
    At(180, Stop()),
    At(180, Flash()),
};
// Due at 0, 10, 20, 30 and 40, hence five shots. At 40 both pictures are set, and the standing one
// wins because it comes later in the table.
constexpr stFandorCue kFiveShots[] = {
    Every(0, 40, 10, Sound(kSmallShotSound)),
    Every(0, 40, 10, Aimed(kAimedShot)),
    Every(0, 40, 10, Face(kShoot)),
    At(40, Face(kStand)),
};
constexpr stFandorCue kRunBack[] = {At(1, RunFrom(kMiddle, 3.0f))};
constexpr stFandorStep kFirstFight[] = {Step(kRunAtThePlayer, 180, 1), Step(kFiveShots, 40, 2),
                                        Step(kCallAMinion, 240, 3), Step(kRunBack, 360, 0)};

// One cycle of 490 frames: a minion, a run, two volleys to the side, a jump and a fan.
constexpr stFandorCue kCycle[] = {
    At(1, CallMinion(2)),
    At(20, RunFrom(kMiddle, 4.0f)),
    At(200, Face(kStand)),
    Every(110, 200, 90, Stop()),
    Every(110, 200, 90, Aim()),
    Every(120, 150, 10, Sound(kSmallShotSound)),
    Every(120, 150, 10, Sideways(kSideShot)),
    Every(120, 150, 10, Face(kShoot)),
    Every(220, 250, 10, Sideways(kSideShot)),
    Every(220, 250, 10, Face(kShoot)),
    At(280, Face(kJump)),
    At(280, Lift(-5.0f)),
    At(340, Sound(kMediumShotSound)),
    // Centred on +500, not on the aim.
    At(340, Aimed(kAimedShot, -1500, 5, 1000)),
    At(490, Stop()),
    At(490, Face(kStand)),
};
// The only step names itself as next, so the cycle repeats until the fight is lost.
constexpr stFandorStep kSecondFight[] = {Step(kCycle, 490, 0)};

// Three minions, then: a leap with a ring, a run and four shots, a jump with a ring, a slow walk shooting.
// Each step adds its own gravity, so a step entered in the frame adds its gravity too.
constexpr stFandorCue kLeap[] = {
    At(20, RunFrom(kMiddle, 3.0f, kJump)),
    At(20, Lift(-6.0f)),
    At(80, Sound(kSmallShotSound)),
    At(80, Ring({1, 36, 2.2f, kForever, 0.0f, 0, 0.0f}, 8, 8191)),
    At(200, Land()),
};
// The volley is due at 80, 90, 100 and 110, four shots. Cues of one frame run in table order, so
// Aim() has to stay ahead of Sideways().
constexpr stFandorCue kRunAndJump[] = {
    At(20, Aim()),
    At(20, Pace(3.0f, kRun)),
    At(70, Stop()),
    At(70, Aim()),
    Every(80, 110, 10, Flash()),
    Every(80, 110, 10, Aim()),
    Every(80, 110, 10, Sideways(kSideShot)),
    Every(80, 110, 10, Face(kShoot)),
    At(140, Face(kJump)),
    At(140, Lift(-5.0f)),
    At(200, Sound(kMediumShotSound)),
    At(200, Ring({1, 26, 2.2f, kForever, 0.0f, 0, 0.0f}, 6, 10922)),
};
// Shots fall at 0, 120, 240 and 360, and each one after the first has its flash 20 frames earlier.
// The walking picture is due on those frames too, so Face(kShoot) must stand after Pace() to be
// seen.
constexpr stFandorCue kWalkShooting[] = {
    Every(0, kEver, 30, Aim()),       Every(0, kEver, 30, Pace(0.5f, kWalk)),     Every(100, 340, 120, Flash()),
    Every(0, 360, 120, Face(kShoot)), Every(0, 360, 120, Sound(kSmallShotSound)), Every(0, 360, 120, Aimed(kAimedShot)),
    Every(10, 370, 120, Face(kWalk)),
};
// The last step leads back to step 1, so the three minions are called only once. In the leap a
// lift of 6 against 0.08 a frame lasts 75 frames; the ring, 60 frames after the lift, comes
// shortly before the top.
constexpr stFandorStep kThirdFight[] = {Step(kThreeMinions, 20, 1, 0.05f), Step(kLeap, 200, 2, 0.08f),
                                        Step(kRunAndJump, 350, 3, 0.05f), Step(kWalkShooting, 380, 1, 0.05f)};

constexpr stFandorScript kScript = {
    CActEnemyBossFandor::kMinionId,
    {Fight(kFirstFight, 0.05f), Fight(kSecondFight, 0.05f), Fight(kThirdFight, 0.0f)},
};

// A row per fight, a column per player count: the third fight with three players takes 11.
constexpr int32_t kHitPoints[3][4] = {{5, 7, 9, 12}, {5, 7, 9, 12}, {5, 8, 11, 15}};

constexpr int32_t kRabbitId = 20;
constexpr float kRabbitPoint = 1400.0f;

}  // namespace

CActEnemyBossFandor::CActEnemyBossFandor() : CActEnemyBossFandor(Params(kHitPoints, true), kScript) {}

// Static, so it can build the base's argument before the object exists. The array reference
// accepts only a 3 x 4 table. Without the second closing talk the 0 sends the base from the first
// one straight to the clear.
stBossParams CActEnemyBossFandor::Params(const int32_t (&hitPoints)[3][4], bool secondClosingTalk) {
  stBossParams p;
  p.wakeDx = 2000.0f;
  p.talks[0] = 14;
  p.talks[1] = 15;
  p.talks[2] = secondClosingTalk ? 16 : 0;
  p.music = 20;
  p.fights = 3;
  for (int f = 0; f < 3; ++f) {
    for (int n = 0; n < 4; ++n) p.hitPoints[f][n] = hitPoints[f][n];
  }
  p.breakFrames = 60;
  p.dropsItems = true;
  return p;
}

CActEnemyBossFandor::CActEnemyBossFandor(const stBossParams& params, const stFandorScript& script)
    : CActEnemyBoss(params), script_(script) {}

// Calls CActEnemyBase::Setup and skips the boss base's, which would make the default sprite; that
// is why the facing and the move table are set again here.
void CActEnemyBossFandor::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(FandorCommon::kImage, FandorCommon::kBossAnims, FandorCommon::kAnimCount)->SetColour(0xFFFFFFFFu);
  SetBodyRect(-16.0f, -30.0f, 16.0f, 30.0f);
  SetHitPoints(999);  // until the first fight state sets them
  SetAnimation(speed_ > 0.0f ? 0 : 1);
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
  invincibleFrames_ = kInvincibleFrames;
}

void CActEnemyBossFandor::UpdateAttack() {
  // Ticked before the table is read, so a fight, or a step reached by going back, starts at frame
  // 1, while a step reached from a lower one runs frame 0 in the same pass. Cues that open a fight
  // therefore stand at 1, not 0.
  TickStep();
  const int32_t fightIndex = FightIndex();
  if (fightIndex >= 0) {
    const stFandorFight& fight = script_.fights[fightIndex];
    RunStepTable(fight.steps, fight.count, [this](const stFandorStep& step) {
      RunCues(step.cues);
      // Added after the cues, so a lift set in this frame already loses one frame of gravity.
      if (step.gravity != 0.0f) vy_ += step.gravity;
    });
    if (fight.gravity != 0.0f) vy_ += fight.gravity;
    // Replaces the picture the cues chose while the body falls at 1 or faster; with no sideways
    // speed the left-facing one is used.
    if (fight.fallPose && vy_ >= 1.0f) SetAnimation(vx_ > 0.0f ? kJump : kJump + 1);
  }
  // Terrain pushes out by where the body was before this move.
  SetOldPosition(position_.x, position_.y);
  SetPosition(position_.x + vx_, position_.y + vy_);
  AddBodyBox(&CActEnemyBoss::BossBodyHit, kCollActorBody);
}

void CActEnemyBossFandor::RunCues(const stFandorCues& cues) {
  const int32_t frame = stepFrames_;
  for (int32_t i = 0; i < cues.count; ++i) {
    const stFandorCue& cue = cues.cues[i];
    // Perform returns true for the acts it carries out itself; what falls through are those that
    // create an actor and need the script or this class.
    if (!FandorCommon::Due(cue, frame) || FandorCommon::Perform(*this, vx_, vy_, cue.act)) continue;
    if (cue.act.kind == eFandorAct::kCallMinion) {
      // A negative number asks for a random mode; the draw is made only when such a cue is due.
      const int32_t mode = cue.act.number < 0 ? VeskMath::RandInt(0, 1) : cue.act.number;
      FandorCommon::SpawnMinion(*this, script_.minionId, mode);
    }
    if (cue.act.kind == eFandorAct::kSendRabbit) SendRabbit(cue.act.value);
  }
}

// The base calls this on the first frame of a break between fights, after the burst and the items,
// but not for the final burst.
void CActEnemyBossFandor::OnBreak() {
  if (CActManager::HasInstance()) {
    CActManager::GetInstance()->SendInt(script_.minionId, FandorCommon::kMinionBurstMessage);
  }
}

// The rabbit starts at the fixed point (1400, 1400), wherever the boss stands; only its speed
// comes from the cue. If the factory returns null, nothing is attached.
void CActEnemyBossFandor::SendRabbit(float speed) {
  stPlacement p;
  p.id = kRabbitId;
  p.x = kRabbitPoint;
  p.y = kRabbitPoint;
  p.speed = speed;
  std::shared_ptr<CActEnemyBase> rabbit = CActEnemyFactory::CreateEnemy(p);
  if (rabbit && CActManager::HasInstance()) CActManager::GetInstance()->AttachActor(rabbit);
}
