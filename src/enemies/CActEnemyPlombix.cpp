/*
 * Runs a hazard that drops from the ceiling, as a small state machine split over two methods.
 * Update starts the fall and moves the body; OnEvent, told what the body ran into, ends the fall
 * and later the climb. Both share mode_ and animationCounter_, whose meaning changes with the
 * state.
 */
#include "src/enemies/CActEnemyPlombix.h"

#include <cstdint>

#include "src/enemies/HazardRules.h"
#include "src/enemies/KedamaRules.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CCollision.h"

namespace {

const stAnimEntry kAnims[] = {
    {0, 1, 120.0f, 0.0f, 1.0f, 20.0f, 40.0f, 80.0f, 80.0f, 80.0f, 80.0f, 32767, 1, 0, {}},
    {1, 1, 200.0f, 0.0f, 1.0f, 20.0f, 40.0f, 80.0f, 80.0f, 80.0f, 80.0f, 32767, 1, 0, {}},
};

}  // namespace

CActEnemyPlombix::CActEnemyPlombix() { activeState_ = kActivityAsleep; }

void CActEnemyPlombix::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(kImage, kAnims, 2);
  SetBodyRect(-5.0f, -20.0f, 45.0f, 40.0f);
  SetHitPoints(1);
  moveTable_ = &kDefaultTable;
  facing_ = 1.0f;
  SetAnimation(speed_ > 0.0f ? 0 : 1);
}

void CActEnemyPlombix::Update() {
  CActEnemyBase::Update();
  if (activeState_ != kActivityAwake) return;
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
  SetOldPosition(position_.x, position_.y);
  animationCounter_ += 1.0f;
  if (mode_ == kWaiting) {
    FindNearestPlayerAxis();
    // The counter starts at -30 after a climb and gains 1 a frame, so it reaches 0 and allows the
    // next drop on the 30th frame.
    if (nearestAbsDX_ <= kReach && animationCounter_ >= 0.0f) {
      mode_ = kFalling;
      RequestSound(kDropSound);
    }
  } else if (mode_ == kFalling) {
    ApplyGravity();
  } else if (mode_ == kResting) {
    if (animationCounter_ >= kRestFrames) SetPosition(position_.x, position_.y - kClimbSpeed);
  }
  SetPosition(position_.x + vx_, position_.y + vy_);
  AddBodyBox(&KedamaRules::TouchHurtBodyHit, kCollActorBody);
  AdvanceSprite();
}

void CActEnemyPlombix::OnEvent(int32_t code) {
  CActEnemyBase::OnEvent(code);
  // Tested before the falling case below: the other way round, a head bump while falling would
  // become a rest and then at once a wait.
  if (code == kEventCeiling && mode_ == kResting) {
    mode_ = kWaiting;
    animationCounter_ = -kWaitAfterClimb;
  }
  if (code == kEventCeiling || code == kEventLanded) {
    vy_ = 0.0f;
    // A head bump while falling counts as landing.
    if (mode_ == kFalling) {
      mode_ = kResting;
      animationCounter_ = 0.0f;
    }
  }
  if (code == kEventPushedSide) {
    facing_ = -facing_;
    SetAnimation(facing_ * speed_ > 0.0f ? 0 : 1);
  }
}
