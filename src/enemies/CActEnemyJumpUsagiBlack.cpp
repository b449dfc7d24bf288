/*
 * Corrects the horizontal direction between the speed update and the move, which is why it cannot
 * use Move.
 */
#include "src/enemies/CActEnemyJumpUsagiBlack.h"

#include <cstdint>

void CActEnemyJumpUsagiBlack::Update() {
  if (!BeginFrame()) return;
  CountInvincibility();
  SetOldPosition(position_.x, position_.y);
  UpdateWalkSpeed();
  ApplyGravity();
  const int32_t angle = FindNearestPlayer() & 0xFFFF;
  // Straight up or down, 0x4000 or 0xC000, counts as left.
  const bool playerRight = angle < 0x4000 || angle > 0xC000;
  if ((playerRight && vx_ < 0.0f) || (!playerRight && vx_ > 0.0f)) vx_ = -vx_;
  SetPosition(position_.x + vx_, position_.y + vy_);
  FaceByMotion();
  Finish();
}
