/*
 * Runs a boss that fades and flies from step to step of a table, firing as it goes. In a fight
 * state RunState leads to UpdateAttack, through the base class or directly; that ticks the step
 * counter, runs the fade of step 0 or the current step, and adds the body box. RunStep flies,
 * draws the next step once the length is reached and hands a due volley to Volley. alpha_ ties
 * these together: step 0 waits on it, a volley can set it, and RunState puts it on the sprite
 * last.
 */
#include "src/bosses/CActEnemyBossMirv.h"

#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CCollision.h"

namespace {

using FairyFlight::Above;
using FairyFlight::Below;
using FairyFlight::kPoseThen;
using Mirv = CActEnemyBossMirv;

constexpr int32_t kFadeOut = 2;
constexpr int32_t kFanSpread = 1000;
// Angles count 65536 units to a full turn, so 65535 is the last one before 0 and the fan's spread
// of 1000 is about 5.5 degrees.
constexpr int32_t kFullTurnLast = 65535;

// State 7's fans, by step; state 9's still bullets; state 11's fuzzballs.
constexpr Mirv::stVolley Fan(int32_t a, int32_t b, int32_t c) {
  return Mirv::stVolley::Of(Mirv::kFan)
      .Every(200)
      .Kinds(a, b, c)
      .Bullet(6, 1.0f, 1200, 0.01f)
      .Moves(100, 0.0f)
      .AlphaAfter(100);
}
constexpr Mirv::stVolley kStill =
    Mirv::stVolley::Of(Mirv::kSingle).Every(50).Kind(8).Bullet(6, 0.0f, 900, 0.0f).AlphaAfter(100);
constexpr Mirv::stVolley kThrow = Mirv::stVolley::Of(Mirv::kFuzzball).Every(200);
// Each setter returns a changed copy, so the three fights of kKind can all start from this one
// without altering it.
constexpr Mirv::stFight kFight = Mirv::stFight{}.Fade(kFadeOut).FirstDrawn(1, 3).NextDrawn(1, 4, 1);

constexpr FairyFlight::stPose Then(int32_t a, int32_t b) { return {kPoseThen, {a, b}}; }

// The four points, the same in every fight state; only the volleys differ.
constexpr Mirv::stStep Step1(const Mirv::stVolley& v) {
  // The number before the volley is the step taken when a step draws itself: step 1 drawing 1 goes
  // on to 2, so no point follows itself.
  return {{Above(240, -2), Below(240, 2)}, {Above(640, -2), Below(650, 2)}, Then(3, 2), 2, v};
}
constexpr Mirv::stStep Step2(const Mirv::stVolley& v) {
  return {{Below(1000, 2), Above(1000, -2)}, {Above(640, -2), Below(650, 2)}, Then(2, 3), 1, v};
}
constexpr Mirv::stStep Step3(const Mirv::stVolley& v) {
  return {{Below(600, 2), Above(600, -2)}, {Above(480, -2), Below(490, 2)}, Then(2, 3), 4, v};
}
constexpr Mirv::stStep Step4(const Mirv::stVolley& v) {
  return {{Below(600, 2), Above(600, -2)}, {Above(800, -2), Below(810, 2)}, Then(2, 3), 2, v};
}

}  // namespace

// The first fight has 3 hit points for both bosses. The inner loop writes one number into all
// entries of a fight, so MirvParams(4, 5) gives 3, 4 and 5.
stBossParams CActEnemyBossMirv::MirvParams(int32_t hp9, int32_t hp11) {
  stBossParams p;
  p.wakeDx = 700.0f;
  p.talks[0] = 8;
  p.talks[1] = 9;
  p.music = 21;
  p.fights = 3;
  const int32_t points[3] = {3, hp9, hp11};
  for (int32_t fight = 0; fight < 3; ++fight) {
    for (int32_t& hp : p.hitPoints[fight]) hp = points[fight];
  }
  p.breakFrames = 60;
  p.dropsItems = true;
  return p;
}

const CActEnemyBossMirv::stKind CActEnemyBossMirv::kKind = {
    MirvParams(3, 3),
    {kFight.Lasting(600).Steps(
         {Step1(Fan(33, 32, 32)), Step2(Fan(30, 31, 31)), Step3(Fan(31, 33, 33)), Step4(Fan(32, 30, 30))}),
     kFight.Lasting(400).Steps({Step1(kStill), Step2(kStill), Step3(kStill), Step4(kStill)}),
     kFight.Lasting(300).Steps({Step1(kThrow), Step2(kThrow), Step3(kThrow), Step4(kThrow)})},
    false,
    false,
};

// The base takes kind.params, not kind_.params, because it is constructed before kind_ is bound.
CActEnemyBossMirv::CActEnemyBossMirv(const stKind& kind) : CActEnemyBoss(kind.params), kind_(kind) {}

void CActEnemyBossMirv::Setup(void* param) {
  CActEnemyBoss::Setup(param);
  // The base chose the first pose by the received float; the new sheet shows it from the start.
  MakeSprite(FairyFlight::kFairySheetImage, FairyFlight::kFairySheetAnims, FairyFlight::kPoseCount)->Play(animation_);
  invincibleFrames_ = kInvincibleFrames;
}

void CActEnemyBossMirv::ResetAttack() {
  // Only the first fight state starts the script afresh; the later ones go on with the step and its counter.
  if (state_ != kBossFight1) return;
  CActEnemyBoss::ResetAttack();
  SpawnBigFairies();
}

void CActEnemyBossMirv::SpawnBigFairies() {
  static constexpr float kPoints[3][2] = {{60.0f, 620.0f}, {1060.0f, 620.0f}, {580.0f, 420.0f}};
  for (const auto& point : kPoints) {
    stPlacement p;
    p.id = kBigFairyId;
    p.x = point[0];
    p.y = point[1];
    p.int2 = 8;
    CActEnemyFactory::SpawnEnemy(p);
  }
}

void CActEnemyBossMirv::OnBreak() { SetAnimation(FairyFlight::kPoseHurt); }

// Only the step number goes back. That is enough to begin with the fade, which works from alpha_
// and not from the step counter.
void CActEnemyBossMirv::OnBreakEnd() {
  if (kind_.restartAfterBreak) attackStep_ = 0;
}

// For frames 1 to 59 of such a late state the base is bypassed, so the hit points are set here.
// ResetAttack returns at once in these states; the return to step 0 comes from OnBreakEnd.
void CActEnemyBossMirv::RunState() {
  const bool first = stateFrames_ == 1;
  const bool lateFight = state_ == kBossFight2 || state_ == kBossFight3;
  if (kind_.lateFightsLast && lateFight && stateFrames_ < kLateFightFrames) {
    // Its hit points may run out early: the state still runs on to its 60th frame.
    if (first) {
      SetFightHitPoints((state_ - kBossFight1) / 2);
      ResetAttack();
    }
    UpdateAttack();
  } else {
    // The alpha is restored before the sprite's colour is set below, so a boss beaten while faded
    // bursts in full view.
    if (state_ == kBossBurst && first) {
      SetAnimation(FairyFlight::kPoseHurt);
      alpha_ = 255;
    }
    CActEnemyBoss::RunState();
  }
  if (sprite_) sprite_->SetColour(FairyFlight::WhiteWithAlpha(alpha_));
}

void CActEnemyBossMirv::UpdateAttack() {
  if (state_ != kBossFight1 && state_ != kBossFight2 && state_ != kBossFight3) return;
  const stFight& fight = kind_.fights[(state_ - kBossFight1) / 2];
  TickStep();
  // The step is tested first, so FadedOut is called in step 0 only. From 255 at 2 a frame the fade
  // takes about 128 frames.
  if (attackStep_ == 0 && FairyFlight::FadedOut(alpha_, fight.fade)) {
    GoToStep(VeskMath::RandInt(fight.firstMin, fight.firstMax));
  }
  // In ascending order: a step chosen here runs in this same call when its number is higher.
  for (int32_t step = 1; step <= fight.stepCount; ++step) {
    // Step 1 drawing 3 runs step 3 in this call too, while step 3 drawing 1 waits for the next
    // frame.
    if (attackStep_ == step) RunStep(fight, step);
  }
  AddBodyBox(&BossBodyHit, kCollActorBody);
}

// Steps are numbered from 1, as 0 is the fade. The reference stays on the step that began the call
// even after GoToStep, so a volley fired then is still that step's own.
void CActEnemyBossMirv::RunStep(const stFight& fight, int32_t number) {
  const stStep& step = fight.steps[number - 1];
  FairyFlight::FlyFrame(*this, position_, step, stepFrames_, kFadeOut, alpha_);
  // At or past the length: a counter carried over from a longer fight state ends the step too.
  if (stepFrames_ >= fight.length) {
    const int32_t drawn = VeskMath::RandInt(number == 1 ? fight.afterFirstMin : fight.nextMin, fight.nextMax);
    GoToStep(drawn == number ? step.instead : drawn);
  }
  const stVolley& v = step.volley;
  // An unset interval is 0, so it must be ruled out before the remainder, which would divide by
  // zero.
  if (v.type == kNoVolley || v.every < 1 || stepFrames_ % v.every != 0) return;
  // A negative upper bound switches off the lower one as well.
  if (v.to >= 0 && (stepFrames_ < v.from || stepFrames_ > v.to)) return;
  Volley(v);
  if (v.alpha >= 0) alpha_ = v.alpha;
}

void CActEnemyBossMirv::Volley(const stVolley& v) {
  const float nearX = position_.x - 20.0f, nearY = position_.y - 20.0f;
  const float farX = position_.x - 25.0f, farY = position_.y - 25.0f;
  stShot shot;
  shot.pattern = v.pattern;
  shot.speed = v.speed;
  shot.lifetime = v.lifetime;
  shot.acceleration = v.acceleration;
  shot.intValue = v.moveInt;
  shot.floatValue = v.moveFloat;
  const auto shoot = [&](int32_t kind, float x, float y, int32_t angle) {
    shot.kind = kind;
    CActBulletFactory::CreateBullet(shot, x, y, angle);
  };
  switch (v.type) {
    case kFan:
      shoot(v.kinds[0], nearX, nearY, 0);
      shoot(v.kinds[1], nearX, nearY, -kFanSpread);
      shoot(v.kinds[2], nearX, nearY, kFanSpread);
      break;
    case kSingle:
      shoot(v.kinds[0], nearX, nearY, v.randomAngle ? VeskMath::RandInt(0, kFullTurnLast) : 0);
      break;
    case kRing:
      for (int32_t k = 1; k <= v.count; ++k) shoot(v.kinds[0], farX, farY, v.ringStep * k);
      break;
    case kScatter:
      for (int32_t k = 0; k < 3; ++k) shoot(v.kinds[0], farX, farY, VeskMath::RandInt(0, kFullTurnLast));
      break;
    case kFuzzball: {
      stPlacement p;
      p.id = kFuzzballId;
      p.x = nearX;
      p.y = nearY;
      p.speed = static_cast<float>(VeskMath::RandInt(-2, 2));
      CActEnemyFactory::SpawnEnemy(p);
      break;
    }
    default:
      break;
  }
}

void CActEnemyBossMirv::VisitFields(IFieldVisitor& f) const {
  CActEnemyBoss::VisitFields(f);
  f.Field("alpha", alpha_);
}
