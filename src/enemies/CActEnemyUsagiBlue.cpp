/*
 * Adds a timed, aimed shot to the plain rabbit's walk through the Attack hook.
 */
#include "src/enemies/CActEnemyUsagiBlue.h"

#include <cstdint>

#include "src/enemies/UsagiAttacks.h"
#include "src/stage/CActBulletFactory.h"

// The two angles mirror each other across the vertical: if the raise comes to 0x1000, the shot
// leaves at 0xF000 walking right and at 0x9000 walking left, equally steep.
void CActEnemyUsagiBlue::Attack() {
  const UsagiAttacks::stShot due = UsagiAttacks::AdvanceSingleShot(attackCounter_, placementInt2_, 120);
  if (due.flash) UsagiAttacks::Flash(position_.x, position_.y);
  if (!due.shot) return;
  // Only the low 16 bits of an angle count, so the mirrored angle may wrap.
  const int32_t angle = speed_ > 0.0f ? UsagiAttacks::AngleOf(-placementFloat2_)
                                      : static_cast<int32_t>(0x8000u + static_cast<uint32_t>(
                                                                           UsagiAttacks::AngleOf(placementFloat2_)));
  CActBulletFactory::CreateBullet({1, 1, 2.0f, 99999}, position_.x - 20.0f, position_.y - 20.0f, angle);
}
