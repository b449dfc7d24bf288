/*
 * Runs a companion as a small state machine on mode_, with every number taken from its stKind. In
 * the two pattern modes Update calls RunPattern, which checks for defeat and then lets RunStep fly
 * the current step and call Volley when a shot is due. flightStep_, flightFrames_ and alpha_ carry
 * the state between frames. This code itself moves mode_ only from a pattern to its rest or
 * sinking mode; the other changes come from outside.
 */
#include "src/bosses/CActEnemyTrifelkinCompanion.h"

#include <cstdint>

#include "src/bosses/CActEnemyBoss.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CCollision.h"

namespace {

constexpr int32_t kRestAlpha = 200;
constexpr int32_t kEarlyFrames = 3;
constexpr int32_t kRingPattern = 1;
constexpr int32_t kPairPattern = 2;
constexpr int32_t kHalfTurn = 32768;
// Drawing itself again: 1 gives 2, 2 gives 1, 3 gives 4, 4 gives 2.
constexpr int32_t kInstead[5] = {0, 2, 1, 4, 2};

// The entry takes ax and ay ahead of the width, unlike the parameters here, and the width and the
// height of 53 are each written twice.
constexpr stAnimEntry Cut(int16_t number, int16_t frames, float x, float y, float ticks, float w, float ax, float ay) {
  return {number, frames, x, y, ticks, ax, ay, w, 53.0f, w, 53.0f, 32767, 1, 0, {0, 0}};
}

}  // namespace

const stAnimEntry CActEnemyTrifelkinCompanion::kVeskSheetAnims[FairyFlight::kPoseCount] = {
    Cut(0, 6, 0.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),   Cut(1, 6, 198.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),
    Cut(2, 4, 0.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),   Cut(3, 4, 198.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),
    Cut(4, 2, 0.0f, 106.0f, 8.0f, 40.0f, 20.0f, 33.0f), Cut(5, 2, 198.0f, 106.0f, 8.0f, 40.0f, 20.0f, 33.0f),
};
const stAnimEntry CActEnemyTrifelkinCompanion::kPirloSheetAnims[FairyFlight::kPoseCount] = {
    Cut(0, 6, 0.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),   Cut(1, 6, 198.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),
    Cut(2, 4, 0.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),   Cut(3, 4, 198.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),
    Cut(4, 2, 0.0f, 106.0f, 8.0f, 40.0f, 20.0f, 33.0f), Cut(5, 2, 200.0f, 106.0f, 8.0f, 40.0f, 20.0f, 33.0f),
};

// kind_ is kept as a reference, so the table passed in must outlive the companion. alpha_ is
// declared before kind_ and so is set first, which is why it reads the parameter and not the
// member.
CActEnemyTrifelkinCompanion::CActEnemyTrifelkinCompanion(const stKind& kind) : alpha_(kind.startAlpha), kind_(kind) {
  activeState_ = kActivityAsleep;
}

void CActEnemyTrifelkinCompanion::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(kind_.image, kind_.anims, FairyFlight::kPoseCount);
  SetBodyRect(-15.0f, -18.0f, 15.0f, 18.0f);
  SetHitPoints(kHitPoints);
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
}

void CActEnemyTrifelkinCompanion::Update() {
  CActEnemyBase::Update();
  SetFlag(kFlagNoTerrain);
  // Counted before the mode runs, so a step that was reset to 0 sees 1 on its next frame. The test
  // stops the counter at its maximum instead of overflowing.
  if (flightFrames_ < INT32_MAX) ++flightFrames_;
  CountInvincibility();
  SetOldPosition(position_.x, position_.y);
  switch (mode_) {
    case kWaiting:
      flightStep_ = 1;
      break;
    case kFirstPattern:
      RunPattern(0, kResting);
      break;
    case kResting:
      // Refilled on each resting frame, so the second pattern starts from the full 900.
      hitPoints_ = kHitPoints;
      alpha_ = kRestAlpha;
      if (kind_.restZeroesCounter) flightFrames_ = 0;
      // Tested after the line above: a kind that zeroes the counter always passes the early test,
      // while another passes it only while the counter is 0 to 2.
      if (kind_.restPose == kRestPoseAlways || (kind_.restPose == kRestPoseEarly && flightFrames_ < kEarlyFrames)) {
        SetAnimation(FairyFlight::kPoseHurt);
      }
      break;
    case kSecondPattern:
      RunPattern(1, kSinking);
      break;
    case kSinking:
      SetAnimation(FairyFlight::kPoseHurt);
      alpha_ = kRestAlpha;
      // y grows downward, so this sinks one unit a frame: from 1000 it takes 440 frames to reach
      // the floor at 1440.
      if (position_.y < kSinkFloor) SetPosition(position_.x, position_.y + 1.0f);
      break;
    case kHeld:
      if (!kind_.knowsHeld) break;
      hitPoints_ = kHeldHitPoints;
      flightFrames_ = 0;
      break;
    default:
      break;
  }
  SetPosition(position_.x + vx_, position_.y + vy_);
  // mode_ is read after the switch, so a companion beaten in this frame already has no body box to
  // stomp.
  if (mode_ != kResting && mode_ != kSinking) AddBodyBox(&CompanionBodyHit, kCollActorBody);
  if (sprite_) sprite_->SetColour(FairyFlight::WhiteWithAlpha(alpha_));
  AdvanceSprite();
}

void CActEnemyTrifelkinCompanion::RunPattern(int32_t index, int32_t next) {
  const stPattern& pattern = kind_.patterns[index];
  // The mode changes in the same frame as the report, so each defeat is reported once.
  if (hitPoints_ <= pattern.beatenAt) {
    if (kind_.beatenPoseAlways || flightFrames_ < kEarlyFrames) SetAnimation(FairyFlight::kPoseHurt);
    CActEnemyBoss::BreakBurstAt(position_.x, position_.y);
    mode_ = next;
    if (CActManager::HasInstance()) {
      CActManager* manager = CActManager::GetInstance();
      if (kind_.reportsFloat) {
        manager->SendFloat(kind_.boss, static_cast<float>(kReport));
      } else {
        manager->SendInt(kind_.boss, kReport);
      }
    }
  }
  // Runs in the beaten frame too, so the step still flies and may fire one last volley before the
  // next mode takes over.
  RunStep(pattern);
}

void CActEnemyTrifelkinCompanion::RunStep(const stPattern& pattern) {
  // A step outside 1..4 (none has run yet) flies nothing until the waiting command sets one.
  if (flightStep_ < 1 || flightStep_ > 4) return;
  const stStep& step = pattern.steps[flightStep_ - 1];
  FairyFlight::FlyFrame(*this, position_, step, flightFrames_, kind_.fadeOut, alpha_);
  // Only the members move on here; step still names the finished one. With a length of 100 and a
  // volley every 30, the shots come at 30, 60 and 90, and again at the change, where the count is
  // 0, if the window allows it.
  if (flightFrames_ >= step.length) {
    flightFrames_ = 0;
    flightStep_ = FairyFlight::NextStep(flightStep_, kInstead[flightStep_]);
  }
  const bool inWindow =
      pattern.windowTo < 0 || (flightFrames_ >= pattern.windowFrom && flightFrames_ <= pattern.windowTo);
  // Testing every first also keeps the remainder from dividing by zero.
  const bool due = step.every > 0 ? flightFrames_ % step.every == 0 : flightFrames_ == step.at;
  if (inWindow && due) {
    Volley(pattern, step);
    alpha_ = step.alphaAfter;
  }
}

void CActEnemyTrifelkinCompanion::Volley(const stPattern& pattern, const stStep& step) {
  stShot shot;
  shot.pattern = kind_.ring ? kRingPattern : kPairPattern;
  shot.kind = step.kind;
  shot.speed = step.speed;
  shot.lifetime = pattern.lifetime;
  shot.acceleration = pattern.acceleration;
  shot.intValue = pattern.moveInts[0];
  shot.floatValue = pattern.moveFloat;
  if (kind_.ring) {
    const float x = position_.x - 25.0f, y = position_.y - 25.0f;
    // Starts one step in and leaves out the limit: a step of 8192 with a limit of 65536 gives
    // seven bullets, 8192 to 57344. The test for a positive step prevents an endless loop, and the
    // 64-bit angle cannot overflow on the last addition.
    for (int64_t angle = step.ringStep; step.ringStep > 0 && angle < step.ringLimit; angle += step.ringStep) {
      CActBulletFactory::CreateBullet(shot, x, y, static_cast<int32_t>(angle));
    }
    return;
  }
  const float x = position_.x - 20.0f, y = position_.y - 20.0f;
  CActBulletFactory::CreateBullet(shot, x, y, 0);
  shot.intValue = pattern.moveInts[1];
  CActBulletFactory::CreateBullet(shot, x, y, kHalfTurn);
}

void CActEnemyTrifelkinCompanion::CompanionBodyHit(CCollision* tested, CCollision* own) {
  if (!tested || !own || !own->owner || !tested->owner) return;
  if (tested->group != kCollPlayerBody || !tested->IsBox() || tested->owner == own->owner) return;
  const float centre = (own->a.y + own->b.y) * 0.5f;
  // For a box from 482 to 518 the centre is 500, so with a reach of 10 the player's bottom must be
  // above 510. A player touching the companion from lower down changes nothing.
  if (!(tested->b.y < centre + kStompReach)) return;
  tested->owner->OnEvent(kEventLanded);
  tested->owner->OnEvent(kEventStomped);
  own->owner->OnEvent(kEventPlayerAttack);
  own->owner->AddDamage(1, 0);
}

void CActEnemyTrifelkinCompanion::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("cstep", flightStep_);
  f.Field("cstepf", flightFrames_);
  f.Field("alpha", alpha_);
}
