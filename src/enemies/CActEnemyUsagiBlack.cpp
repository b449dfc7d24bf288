/*
 * Replaces the plain walker's frame with one that turns toward players, and its ledge turn with a
 * hop. OnEvent sets the landed bit that AfterCollision reads in the same frame.
 */
#include "src/enemies/CActEnemyUsagiBlack.h"

#include <cstdint>

void CActEnemyUsagiBlack::Update() {
  if (!BeginFrame()) return;
  CountInvincibility();
  if (attackCounter_ < INT32_MAX) ++attackCounter_;
  // The counter runs on in the air, so an overdue turn comes on the first frame with vy_ at 0.
  // This is tested before Move applies gravity.
  if (attackCounter_ >= 20 && vy_ == 0.0f) {
    attackCounter_ = 0;
    const int32_t angle = FindNearestPlayer() & 0xFFFF;
    // Angles below 0x4000 or above 0xC000 point right: 0x2000 is right, 0x8000 is left.
    const bool playerRight = angle < 0x4000 || angle > 0xC000;
    if (playerRight != (speed_ > 0.0f)) speed_ = -speed_;
  }
  if (speed_ < 0.0f) SetAnimation(1);
  if (speed_ > 0.0f) SetAnimation(0);
  Move();
  AddBody();
  AddLedgeFeeler();
  AdvanceSprite();
}

void CActEnemyUsagiBlack::AfterCollision() {
  if ((eventBits_ & kEventBitLedge) == 0 && activeState_ == kActivityAwake && (animation_ == 0 || animation_ == 1) &&
      (eventBits_ & kEventBitLanded) != 0) {
    vy_ = -10.0f;
  }
  CActEnemyBase::AfterCollision();
}

void CActEnemyUsagiBlack::OnEvent(int32_t code) {
  CActEnemyBase::OnEvent(code);
  if (code == kEventCeiling) vy_ = 0.0f;
  if (code == kEventLanded) {
    vy_ = 0.0f;
    eventBits_ |= kEventBitLanded;
    FinishVerticalCurve();
  }
  if (code == kEventPushedSide) {
    speed_ = -speed_;
    SetAnimation(speed_ > 0.0f ? 0 : 1);
  }
}
