/*
 * Runs a boss that shares its fights with two companions and cannot finish one without their
 * reports. ResetAttack clears old reports where needed and sends the start command. UpdateAttack
 * then goes from the fade of step 0 to steps 1 to 4, each flying a route and firing volleys, until
 * the hit points fall to the fight's threshold and step 10 takes over. There RunBeaten waits for
 * both reports in mode_ and speed_ and sets the hit points to 0. RunState handles the second break
 * itself and puts alpha_ on the sprite after the frame's work.
 */
#include "src/bosses/CActEnemyBossTrifelkin.h"

#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CCollision.h"

namespace {

using FairyFlight::Above;
using FairyFlight::Below;
using FairyFlight::kPoseByX;
using FairyFlight::kPoseThen;

// Serves both as the fade of step 0 and as the value handed to FlyFrame. At 3 a frame, an alpha of
// 255 takes 85 frames to reach 0.
constexpr int32_t kFadeOut = 3;
constexpr int32_t kBeatenAlpha = 200;
constexpr int32_t kBeatenPoseFrames = 3;  // in the first fight, pose 4 only while the step counter is below it
constexpr int32_t kMovePattern = 6;
constexpr int32_t kLifetime = 1200;
constexpr float kAcceleration = 0.01f;
constexpr int32_t kRandomSpread = 5000;

using Step = CActEnemyBossTrifelkin::stStep;
using Fight = CActEnemyBossTrifelkin::stFight;

constexpr FairyFlight::stPose ByX(int32_t a, int32_t b) { return {kPoseByX, {a, b}}; }
constexpr FairyFlight::stPose Then(int32_t a, int32_t b) { return {kPoseThen, {a, b}}; }

// The four points and volleys of both fight states; the second one turns differently, and its second point
// moves back faster.
constexpr Step kPoint1 = Step{}
                             .Flies(Below(770, 1), Above(760, -1), Above(1040, -1), Below(1050, 1))
                             .Lasting(1700, 2)
                             .Fires(300, 33, 32, 32);
// Each setter returns a changed copy, so the fights below can reuse a point and override one part
// of it. The second number of Lasting must differ from the point's own number, or the step could
// follow itself.
constexpr Step kPoint2 = Step{}
                             .Flies(Above(1240, -1), Below(1240, 2), Above(720, -2), Below(730, 2))
                             .Lasting(1700, 1)
                             .Fires(350, 30, 31, 31);
// With a volley every 350 frames, the counts 350, 700, 1050 and 1400 fall within the 1700 frames
// of the step.
constexpr Step kPoint3 =
    Step{}.Flies(Below(640, 1), Above(640, -1), Above(560, -1), Below(570, 1)).Lasting(1700, 4).Fires(350, 31, 33, 33);
constexpr Step kPoint4 =
    Step{}.Flies(Below(320, 1), Above(320, -1), Above(280, -1), Below(290, 1)).Lasting(1700, 2).Fires(350, 32, 30, 30);

}  // namespace

stBossParams CActEnemyBossTrifelkin::GroupParams(int32_t secondClosingTalk) {
  stBossParams p;
  p.wakeDx = 700.0f;
  p.talks[0] = 10;
  p.talks[1] = 11;
  p.talks[2] = secondClosingTalk;
  p.music = 20;
  // The third fight state is never reached; the second break leads to the defeat (RunState).
  p.fights = 3;
  for (auto& fight : p.hitPoints) {
    // Written through references, so the whole table in p is filled and not a copy of it.
    for (int32_t& points : fight) points = CActEnemyBossTrifelkin::kHitPoints;
  }
  p.breakFrames = 60;
  p.dropsItems = true;
  return p;
}

// Values follow the member order of stKind. A threshold of 897 against 900 hit points means that
// the boss is beaten after losing three points.
const CActEnemyBossTrifelkin::stKind CActEnemyBossTrifelkin::kKind = {
    kId,
    132,
    133,
    GroupParams(24),
    {Fight{}
         .BeatenAt(897, kFadeOut)
         .Steps(kPoint1.Poses(ByX(3, 2)), kPoint2.Poses(ByX(3, 2)), kPoint3.Poses(Then(0, 1)),
                kPoint4.Poses(Then(0, 1)))
         .Spread(1000)
         .Bullets(1.0f, 100),
     Fight{}
         .BeatenAt(897, kFadeOut)
         .Steps(kPoint1.Poses(Then(2, 3)),
                kPoint2.Flies(Above(1240, -2), Below(1240, 2), Above(720, -2), Below(730, 2)).Poses(Then(3, 2)),
                kPoint3.Poses(Then(2, 3)), kPoint4.Poses(Then(2, 3)))
         .Spread(4000)
         .Bullets(0.5f, 100)},
    170,
};

// kind_ is a reference, so the argument must outlive the boss; a temporary would leave it
// dangling.
CActEnemyBossTrifelkin::CActEnemyBossTrifelkin(const stKind& kind) : CActEnemyBoss(kind.params), kind_(kind) {}

void CActEnemyBossTrifelkin::Setup(void* param) {
  CActEnemyBoss::Setup(param);
  // The base chose the first pose by the received float; the new sheet shows it from the start.
  MakeSprite(FairyFlight::kFairySheetImage, FairyFlight::kFairySheetAnims, FairyFlight::kPoseCount)->Play(animation_);
  SetBodyRect(-25.0f, -30.0f, 25.0f, 30.0f);
  SetHitPoints(kHitPoints);
  invincibleFrames_ = kInvincibleFrames;
}

void CActEnemyBossTrifelkin::RaiseFlags() { SetFlag(kFlagNoTerrain); }

void CActEnemyBossTrifelkin::ResetAttack() {
  CActEnemyBoss::ResetAttack();
  if (state_ != kBossFight1 && state_ != kBossFight2) return;
  int32_t command = kStartFirstPattern;
  // The clearing must come before the messages go out. Reports of 10 and 10.0 left from the first
  // fight would pass RunBeaten's test as soon as step 10 began.
  if (state_ == kBossFight2) {
    // Each fight state needs reports of its own.
    mode_ = 0;
    speed_ = 0.0f;
    command = kStartSecondPattern;
  }
  // Without a manager there is nobody to pass on the command, so the companions are not started
  // from here.
  if (!CActManager::HasInstance()) return;
  CActManager::GetInstance()->SendInt(kind_.first, command);
  CActManager::GetInstance()->SendInt(kind_.second, command);
}

void CActEnemyBossTrifelkin::OnBreak() { SetAnimation(FairyFlight::kPoseHurt); }

void CActEnemyBossTrifelkin::RunState() {
  // Saved before anything below can change the state or its frame count.
  const bool first = stateFrames_ == 1;
  // The base is not called in this state, so its own handling of a break does not run; the length
  // still comes from breakFrames, here 60.
  if (state_ == kBossBreak2) {
    // The second break has no items and ends the fight.
    if (first) {
      BreakBurst();
      SetAnimation(FairyFlight::kPoseHurt);
    }
    if (stateFrames_ >= GetParams().breakFrames) {
      ProtectPlayers();
      SetState(kBossBurst);
    }
  } else {
    if (state_ == kBossBurst && first) {
      SetAnimation(FairyFlight::kPoseHurt);
      // The beaten step leaves alpha at 200, so the burst makes the sprite opaque again.
      alpha_ = 255;
    }
    CActEnemyBoss::RunState();
  }
  // Done last, so the sprite shows the alpha that this frame's fading, volley or beaten step has
  // left.
  if (sprite_) sprite_->SetColour(FairyFlight::WhiteWithAlpha(alpha_));
}

void CActEnemyBossTrifelkin::UpdateAttack() {
  if (state_ != kBossFight1 && state_ != kBossFight2) return;  // the third fight state has no script
  const stFight& fight = kind_.fights[state_ == kBossFight1 ? 0 : 1];
  TickStep();
  // The step test makes the burst happen once; without it the low hit points would set it off on
  // every frame.
  if (hitPoints_ <= fight.beatenAt && attackStep_ != kBeatenStep) {
    BreakBurst();
    attackStep_ = kBeatenStep;
  }
  // The step is tested first, so FadedOut is not called in the other steps.
  if (attackStep_ == 0 && FairyFlight::FadedOut(alpha_, fight.fade)) {
    GoToStep(VeskMath::RandInt(1, 3));
  }
  // In ascending order: a step chosen here runs in this same call when its number is higher.
  for (int32_t step = 1; step <= 4; ++step) {
    // Going from step 1 to 3 therefore runs both in one frame, while going from 3 to 1 waits until
    // the next.
    if (attackStep_ == step) RunStep(fight, step);
  }
  if (attackStep_ == kBeatenStep) RunBeaten();
  // Once beaten, the boss registers no body box while it waits for the companions.
  if (attackStep_ != kBeatenStep) AddBodyBox(&BossBodyHit, kCollActorBody);
}

void CActEnemyBossTrifelkin::RunStep(const stFight& fight, int32_t number) {
  // Steps are numbered from 1 and the array from 0. The reference stays on this step even if
  // GoToStep picks another below, so a volley on that frame still uses the old step's timing and
  // kinds.
  const stStep& step = fight.steps[number - 1];
  FairyFlight::FlyFrame(*this, position_, step, stepFrames_, kFadeOut, alpha_);
  if (stepFrames_ >= step.length) {
    GoToStep(FairyFlight::NextStep(number, step.instead));
  }
  // Both ends of the window count: with a window of 600 to 900 and a volley every 300 frames, it
  // fires at 600 and at 900.
  const bool inWindow = fight.volleyTo < 0 || (stepFrames_ >= fight.volleyFrom && stepFrames_ <= fight.volleyTo);
  if (inWindow && stepFrames_ % step.every == 0) {
    Volley(fight, step);
    // Overwrites what FlyFrame did to the alpha on this frame.
    alpha_ = kind_.volleyAlpha;
  }
}

void CActEnemyBossTrifelkin::Volley(const stFight& fight, const stStep& step) {
  const float x = position_.x - 20.0f;
  const float y = position_.y - 20.0f;
  stShot shot;
  shot.pattern = kMovePattern;
  shot.speed = fight.speed;
  shot.lifetime = kLifetime;
  shot.acceleration = kAcceleration;
  shot.intValue = fight.moveInt;
  // Captures shot by reference and changes just its kind, so the bullets of a volley share speed,
  // lifetime and the rest.
  const auto shoot = [&](int32_t kind, int32_t angle) {
    shot.kind = kind;
    CActBulletFactory::CreateBullet(shot, x, y, angle);
  };
  if (fight.randomPair) {
    // Each side draws its own number, so the two angles need not mirror each other.
    const int32_t left = -VeskMath::RandInt(0, kRandomSpread);
    shoot(step.kinds[0], left);
    const int32_t right = VeskMath::RandInt(0, kRandomSpread);
    shoot(step.kinds[0], right);
    return;
  }
  // At the first point of the first fight this gives kind 33 at angle 0 and kind 32 at -1000 and
  // at 1000.
  shoot(step.kinds[0], 0);
  shoot(step.kinds[1], -fight.spread);
  shoot(step.kinds[2], fight.spread);
}

void CActEnemyBossTrifelkin::RunBeaten() {
  alpha_ = kBeatenAlpha;
  if (state_ == kBossFight2 || stepFrames_ < kBeatenPoseFrames) SetAnimation(FairyFlight::kPoseHurt);
  // Both reports must be present at once, and either may come first because each has its own
  // member.
  if (mode_ == kReport && speed_ == kFloatReport) {
    hitPoints_ = 0;
    if (state_ == kBossFight2) ProtectPlayers();
  }
}

void CActEnemyBossTrifelkin::Draw() {
  DrawSprite();
  DrawAimMarker(alpha_);
}

void CActEnemyBossTrifelkin::VisitFields(IFieldVisitor& f) const {
  CActEnemyBoss::VisitFields(f);
  f.Field("alpha", alpha_);
}
