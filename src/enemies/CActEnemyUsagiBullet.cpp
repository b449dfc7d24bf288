/*
 * Moves a projectile that is either thrown in an arc or rolled along the ground, chosen each frame
 * by placementInt1_. Update ends it once it is no longer awake, and otherwise moves it and adds a
 * body box that hurts on touch. attackCounter_ counts its awake frames and marks the first one,
 * when the throw begins.
 */
#include "src/enemies/CActEnemyUsagiBullet.h"

#include <cstdint>
#include <limits>

#include "src/enemies/CActEnemyUsagi.h"
#include "src/enemies/KedamaRules.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CCollision.h"
#include "src/stage/CSpriteAct.h"

namespace {

// Three 40 x 40 pictures around their centre; only the first is shown.
const stAnimEntry kPictures[3] = {
    {0, 1, 440.0f, 280.0f, 10.0f, 20.0f, 20.0f, 40.0f, 40.0f, 40.0f, 40.0f, 32767, 1, 0, {0, 0}},
    {1, 1, 480.0f, 280.0f, 10.0f, 20.0f, 20.0f, 40.0f, 40.0f, 40.0f, 40.0f, 32767, 1, 0, {0, 0}},
    {2, 1, 520.0f, 280.0f, 10.0f, 20.0f, 20.0f, 40.0f, 40.0f, 40.0f, 40.0f, 32767, 1, 0, {0, 0}},
};

}  // namespace

void CActEnemyUsagiBullet::Setup(void* param) {
  CActEnemyBase::Setup(param);
  SetBodyRect(-12.0f, -12.0f, 12.0f, 12.0f);
  SetHitPoints(1);
  moveTable_ = &kDefaultTable;
  MakeSprite(kImage, kPictures, 3);
}

void CActEnemyUsagiBullet::Update() {
  CActEnemyBase::Update();
  if (activeState_ != kActivityAwake) {
    Kill();
    activeState_ = kActivityDead;
    return;
  }
  CountInvincibility();
  SetOldPosition(position_.x, position_.y);
  // Stops at the maximum instead of wrapping, so the count can never come round to 1 and throw
  // again.
  if (attackCounter_ < std::numeric_limits<int32_t>::max()) ++attackCounter_;
  const bool thrown = placementInt1_ == 1;
  if (thrown) {
    if (attackCounter_ == 1) {
      vy_ = -8.0f;
      if (sprite_) {
        sprite_->SetRotated(true);
        sprite_->SetAngle(0);
        sprite_->SetSpin(kSpin);
      }
    }
    // Tested before adding, so the fall ends slightly above 6: from -8 the speed turns downward
    // after 54 frames and settles near 6.1 after 94.
    if (vy_ < 6.0f) vy_ += 0.15f;
    UpdateWalkSpeed();
  } else {
    UpdateWalkSpeed();
    ApplyGravity();
  }
  SetPosition(position_.x + vx_ + carryVelocity_.x, position_.y + vy_ + carryVelocity_.y);
  SetCarryVelocity(0.0f, 0.0f);
  // A thrown one registers under group 0 instead of as an actor body, which keeps terrain from
  // stopping its arc.
  AddBodyBox(&KedamaRules::TouchHurtBodyHit, thrown ? 0 : kCollActorBody);
  AdvanceSprite();
}

void CActEnemyUsagiBullet::OnEvent(int32_t code) {
  CActEnemyBase::OnEvent(code);
  if (code == kEventCeiling || code == kEventLanded) vy_ = 0.0f;
  // Turns by flipping facing_ and leaves speed_ alone, unlike the rabbits, which reverse speed_.
  if (code == kEventPushedSide) facing_ = -facing_;
}

void CActEnemyUsagiBullet::ResetPosition() {
  CActEnemyBase::ResetPosition();
  SetHitPoints(1);
}

void CActEnemyUsagiBullet::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("atk", attackCounter_);
  f.Field("atk2", attackCounter2_);
}
