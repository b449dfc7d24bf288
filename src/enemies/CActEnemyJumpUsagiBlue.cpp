/*
 * Runs a shot timer ahead of the usual hop steps; flash and bullet are separate results of that
 * timer.
 */
#include "src/enemies/CActEnemyJumpUsagiBlue.h"

#include <cstdint>

#include "src/enemies/UsagiAttacks.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActBulletFactory.h"

void CActEnemyJumpUsagiBlue::Update() {
  if (!BeginFrame()) return;
  CountInvincibility();
  const UsagiAttacks::stShot due = UsagiAttacks::AdvanceSingleShot(attackCounter_, placementInt2_, 110);
  if (due.flash) UsagiAttacks::Flash(position_.x, position_.y + 30.0f);
  if (due.shot) {
    RequestSound(UsagiAttacks::kShotSound);
    // Leftward is half a turn plus the angle, the mirror image of the negated angle used
    // rightward; speed 0 counts as left. The sum is unsigned so that it wraps.
    const int32_t angle = speed_ > 0.0f ? UsagiAttacks::AngleOf(-placementFloat2_)
                                        : static_cast<int32_t>(0x8000u + static_cast<uint32_t>(
                                                                             UsagiAttacks::AngleOf(placementFloat2_)));
    CActBulletFactory::CreateBullet({1, 1, 2.0f, 99999}, position_.x - 20.0f, position_.y - 30.0f, angle);
  }
  Move();
  FaceByMotion();
  Finish();
}
