/*
 * Turns a rolling speed into sprite spin and applies terrain events to the caller's own speed
 * variables, which it changes by reference.
 */
#include "src/enemies/HazardRules.h"

#include "src/stage/CActBase.h"
#include "src/stage/CActEnemyBase.h"
#include "src/stage/CSpriteAct.h"

namespace HazardRules {

int32_t SpinOfSpeed(float speed) {
  // Bounded first, so that the product always fits an int.
  return static_cast<int32_t>(CActPlaced::BoundedSpeed(speed) * 300.0f);
}

void StartRolling(CSpriteAct& sprite, float speed) {
  sprite.SetRotated(true);
  sprite.SetAngle(0);
  sprite.SetSpin(SpinOfSpeed(speed));
}

void RollingEvent(CActEnemyBase& actor, int32_t code, float& vy, float& speed, CSpriteAct* sprite) {
  // The qualified call skips virtual dispatch, so an override that forwards here is not entered
  // again.
  actor.CActEnemyBase::OnEvent(code);
  if (code == kEventCeiling) vy = 0.0f;
  if (code == kEventLanded) vy = BouncedFallSpeed(vy);
  if (code == kEventPushedSide) {
    // Negate first: the spin is computed from the new speed.
    speed = -speed;
    if (sprite) sprite->SetSpin(SpinOfSpeed(speed));
  }
}

}  // namespace HazardRules
