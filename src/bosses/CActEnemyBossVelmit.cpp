/*
 * Runs a floating boss from a table of fights, each a cycle of up to four steps. On each attack
 * frame UpdateAttack picks the current fight and RunStep moves the boss, then turns it, calls
 * wisps and shoots, so wisps and bullets start from the moved position. Drift and Rise share one
 * wave angle, and aiming and spraying share nearestAngle_, which a step may turn on from shot to
 * shot. The base class keeps the states, talks and hit points, and the overrides here add poses,
 * the halo and the marker.
 */
#include "src/bosses/CActEnemyBossVelmit.h"

#include <cstdint>

#include "engine/graphics/Vertex2D.h"
#include "engine/math/VeskMath.h"
#include "src/enemies/LineSwing.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"

namespace {

// 40 x 65 frames around (20, 33): floating (6 frames x 7), hurt, and a spare pose, right and left.
constexpr stAnimEntry Pose(int16_t number, int16_t frames, float x, float y) {
  // Frames are 40 wide, so a strip of six takes 240; that is why the left-facing floating strip
  // starts at x 240.
  return {number, frames, x, y, 7.0f, 20.0f, 33.0f, 40.0f, 65.0f, 40.0f, 65.0f, 32767, 1, 0, {0, 0}};
}
// The order has to match eAnimation, whose values index this table, and the count of 6 passed to
// MakeSprite has to match its length.
const stAnimEntry kAnims[] = {
    Pose(0, 6, 0.0f, 0.0f),    Pose(1, 6, 240.0f, 0.0f), Pose(2, 1, 0.0f, 65.0f),
    Pose(3, 1, 240.0f, 65.0f), Pose(4, 1, 40.0f, 65.0f), Pose(5, 1, 280.0f, 65.0f),
};

constexpr int32_t kTalkOpening = 17;
constexpr int32_t kTalkClosing = 18;
constexpr int32_t kMusic = 21;

using VelmitSteps::Drift;
using VelmitSteps::kNoCall;
using VelmitSteps::kNoSpray;
using VelmitSteps::Rise;
using VelmitSteps::Still;

// Aimed bullets (pattern 6, offset 0, lifetime 12000) around the boss: spread and back-off.
constexpr stVelmitSpray Aimed(int32_t from, bool aimFirst, int32_t spread, float back) {
  return {from, aimFirst, 0, 6, spread, back, 12000, 0};
}

// The last number of a step is the index of the one that follows: the second fight runs 0, 1, 2, 3
// and back to 0, the third swaps between 0 and 1. An index must stay below its fight's count.
constexpr stVelmitScript kScript = {
    900.0f,
    330.0f,
    800.0f,
    {
        {3,
         {Drift(1.0f, 0.8f, 900, 2.0f, 1000, 1), Rise(200, 2),
          Still(eVelmitFace::kEveryFrame, Aimed(0, false, 120, 80.0f), kNoCall, 400, 0)}},
        {4,
         {Drift(1.5f, 0.9f, 900, 2.0f, 800, 1),
          Still(eVelmitFace::kNever, kNoSpray,
                {180, 4, false, {{-40.0f, -20.0f}, {-40.0f, 20.0f}, {40.0f, -20.0f}, {40.0f, 20.0f}}}, 300, 2),
          Rise(200, 3), Still(eVelmitFace::kEveryFrame, Aimed(0, false, 200, 120.0f), kNoCall, 400, 0)}},
        {2,
         {Drift(2.0f, 1.0f, 900, 2.0f, 800, 1),
          Still(eVelmitFace::kNever, Aimed(300, true, 200, 120.0f), kNoCall, 700, 0)}},
    },
};

// Angles run 65536 to a turn, with 0 to the right. Straight up and straight down (exactly 0xC000
// and 0x4000) count as left.
bool PlayerToTheRight(int32_t angle) { return angle > 0xC000 || angle < 0x4000; }

stBossParams VelmitParams(const stVelmitScript& script) {
  stBossParams p;
  p.wakeDx = script.wakeDx;
  p.wakeDy = script.wakeDy;
  p.talks[0] = kTalkOpening;
  p.talks[1] = kTalkClosing;
  p.music = kMusic;
  p.fights = 3;
  // The same for any number of players.
  for (int32_t fight = 0; fight < 3; ++fight) {
    // Gives 1, 2 and 3 hit points for the three fights, the first matching the 1 set in Setup.
    for (int32_t& points : p.hitPoints[fight]) points = fight + 1;
  }
  p.breakFrames = 60;
  p.dropsItems = true;
  return p;
}

}  // namespace

CActEnemyBossVelmit::CActEnemyBossVelmit() : CActEnemyBossVelmit(kScript) {}

// Keeps the script's address, not a copy, so the script must outlive the boss; the tables passed
// here are constants that last as long as the program.
CActEnemyBossVelmit::CActEnemyBossVelmit(const stVelmitScript& script)
    : CActEnemyBoss(VelmitParams(script)), script_(&script) {}

void CActEnemyBossVelmit::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(kImage, kAnims, 6)->SetColour(0xFFFFFFFFu);
  SetBodyRect(-12.0f, -30.0f, 12.0f, 30.0f);
  SetHitPoints(1);
  // A speed of exactly 0 starts the boss facing left.
  SetAnimation(speed_ > 0.0f ? kFloatRight : kFloatLeft);
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
  invincibleFrames_ = 10;
}

void CActEnemyBossVelmit::RaiseFlags() {
  SetFlag(kFlagNoTerrain);
  SetFlag(kFlagWalkerBody);
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
}

void CActEnemyBossVelmit::ResetAttack() {
  CActEnemyBoss::ResetAttack();
  waveAngle_ = 0;
}

void CActEnemyBossVelmit::Update() {
  // Turned here, not in the draw, so that a skipped draw changes nothing; the draw shows the same angle.
  spinAngle_ = AddAngle(spinAngle_, kHaloTurn);
  CActEnemyBoss::Update();
}

void CActEnemyBossVelmit::RunState() {
  const bool hurtPose = state_ == kBossBreak1 || state_ == kBossBreak2 || state_ == kBossBurst;
  // Set on frame 1 alone, so the animation is not restarted on each later frame of the state.
  if (hurtPose && stateFrames_ == 1) SetAnimation(kHurtRight);
  CActEnemyBoss::RunState();
}

void CActEnemyBossVelmit::UpdateAttack() {
  // Has to come before the step runs, because Drift and Rise both measure against this height.
  lowestHeight_ = script_->lowestHeight;
  TickStep();
  const int32_t fightIndex = FightIndex();
  if (fightIndex >= 0) {
    const stVelmitFight& fight = script_->fights[fightIndex];
    // The cap at 4 keeps the cycle inside the steps array even if a table gives a larger count.
    RunStepTable(fight.steps, fight.count < 4 ? fight.count : 4, [this](const stVelmitStep& step) { RunStep(step); });
  }
  // Outside the test above, so touching the boss hurts even on a frame when no fight index
  // applies.
  AddBodyBox(&CActEnemyBoss::HurtingBodyHit, kCollActorBody);
}

void CActEnemyBossVelmit::RunStep(const stVelmitStep& step) {
  // Inside the class, Drift and Rise name the member functions, not the VelmitSteps helpers of the
  // same names.
  if (step.move == eVelmitMove::kDrift) Drift(step.drift);
  if (step.move == eVelmitMove::kRise) Rise();
  if (step.face == eVelmitFace::kEveryFrame || (step.face == eVelmitFace::kFirstTwoFrames && stepFrames_ <= 1)) {
    FaceNearest();
  }
  if (step.call.frame >= 0 && stepFrames_ == step.call.frame) CallWisps(step.call);
  const stVelmitSpray& spray = step.spray;
  if (spray.from >= 0 && stepFrames_ >= spray.from && stepFrames_ % 2 == 0) {
    if (spray.aimFirst) FindNearestPlayer();
    // The turn adds up from shot to shot only while nothing aims again; a step that faces the
    // player every frame, or aims first, starts over from the fresh angle.
    nearestAngle_ = AddAngle(nearestAngle_, spray.turn);
    Spray(spray);
  }
}

int32_t CActEnemyBossVelmit::FaceNearest() {
  const int32_t angle = FindNearestPlayer();
  SetAnimation(PlayerToTheRight(angle) ? kFloatRight : kFloatLeft);
  return angle;
}

// Moves by the aim plus the wave: with a wave step of 900 the wave repeats about every 73 frames.
void CActEnemyBossVelmit::Drift(const stVelmitDrift& drift) {
  float s = 0.0f, c = 0.0f;
  VeskMath::SinCos(FaceNearest(), &s, &c);
  float x = position_.x + drift.h * c;
  float y = position_.y + drift.v * s;
  y += drift.waveHeight * VeskMath::Sin(waveAngle_);
  waveAngle_ = AddAngle(waveAngle_, drift.waveStep);
  // A pull of 1 a frame, not a stop: the boss can still be below the lowest height, and with v 0.8
  // even a straight downward aim then nets 0.2 upward before the wave.
  if (y > lowestHeight_) y -= 1.0f;
  SetPosition(x, y);
}

void CActEnemyBossVelmit::Rise() {
  const float x = position_.x + VeskMath::Cos(FaceNearest());
  // The upward speed grows by 0.1 a frame to about 3, which takes some 30 frames from rest.
  if (vy_ > kRiseTop) vy_ -= kRiseGain;
  float y = position_.y + vy_;
  // With a lowest height of 800 the rise stops at 400. The wave is added after this limit, so the
  // boss still bobs by up to 1 around it.
  if (y < lowestHeight_ - kRiseLimit) y = lowestHeight_ - kRiseLimit;
  y += VeskMath::Sin(waveAngle_);
  waveAngle_ = AddAngle(waveAngle_, kRiseWaveStep);
  SetPosition(x, y);
}

void CActEnemyBossVelmit::Spray(const stVelmitSpray& spray) {
  // With spread 120 and back 80 the bullet starts between 80 before and 40 past the boss on each
  // axis, so the cloud is not centred on it.
  const int32_t rx = VeskMath::RandInt(0, spray.spread);
  const int32_t ry = VeskMath::RandInt(0, spray.spread);
  int32_t angle = nearestAngle_;
  // Pattern 1 takes the absolute angle; the others take an offset from the aim. A half of 6000
  // gives -6000 to 6000, and a half of 0 draws no random number at all.
  if (spray.pattern != 1)
    angle = spray.offsetHalf != 0 ? VeskMath::RandInt(0, 2 * spray.offsetHalf) - spray.offsetHalf : 0;
  const float x = position_.x, y = position_.y;
  CActBulletFactory::CreateBullet(spray.pattern, kBulletKind, x - spray.back + static_cast<float>(rx),
                                  y - spray.back + static_cast<float>(ry), kBulletSpeed, angle, spray.lifetime,
                                  kBulletAcceleration, kBulletSpeedUpFrames, 0.0f);
  if (CEffectManager::HasInstance()) {
    CActBase* const noOwner = nullptr;
    // Reuses the bullet's random point so that the flash moves with it.
    CEffectManager::GetInstance()->CreateEffect(x - kShotEffectBack + static_cast<float>(rx),
                                                y - kShotEffectBack + static_cast<float>(ry), kShotEffect, 0, 0,
                                                noOwner);
  }
}

void CActEnemyBossVelmit::CallWisps(const stVelmitCall& call) {
  // The second bound matches the four offsets a call can hold.
  for (int32_t i = 0; i < call.count && i < 4; ++i) {
    const float x = position_.x + call.offsets[i][0];
    const float y = position_.y + call.offsets[i][1];
    if (call.flash && CEffectManager::HasInstance()) {
      CActBase* const noOwner = nullptr;
      CEffectManager::GetInstance()->CreateEffect(x, y, kShotEffect, 0, 0, noOwner);
    }
    stPlacement p;
    p.id = kWispId;
    p.x = x;
    p.y = y;
    p.mode = 0;
    p.speed = kWispSpeed;
    p.int1 = kWispPeriod;
    CActEnemyFactory::SpawnEnemy(p);
  }
}

void CActEnemyBossVelmit::Draw() {
  CActEnemyBoss::Draw();
  float cx = 0.0f, cy = 0.0f;
  // Without a camera the offset stays 0 and the halo is placed at its stage position.
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  constexpr float kSize = 128.0f;
  const stRect2D source{785.0f, 815.0f, kSize, kSize};
  const stRect2D destination{position_.x - cx - kSize / 2, position_.y - cy - kSize / 2, kSize, kSize};
  // At 400 units a frame the halo makes a full turn in about 164 frames. It is drawn in every
  // state, unlike the marker below.
  CDrawRequestQueue::GetInstance()->PushSpriteEx(kHaloLayer, kHaloImage, &source, &destination, 32767.0f, spinAngle_,
                                                 0.0f, 0.0f, kHaloColour);
  if (state_ == kBossFight1 || state_ == kBossFight2 || state_ == kBossFight3) DrawAimMarker(kAimAlpha);
}

void CActEnemyBossVelmit::VisitFields(IFieldVisitor& f) const {
  CActEnemyBoss::VisitFields(f);
  f.Field("wave", waveAngle_);
  f.Field("lowest", lowestHeight_);
  f.Field("spin", spinAngle_);
}
