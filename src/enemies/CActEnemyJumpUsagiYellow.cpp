/*
 * Fills in the attack hook, which the base update calls after the move, and spawns a projectile
 * when the throw timer comes due.
 */
#include "src/enemies/CActEnemyJumpUsagiYellow.h"

#include "engine/math/VeskMath.h"
#include "src/enemies/UsagiAttacks.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActEnemyFactory.h"

void CActEnemyJumpUsagiYellow::Attack() {
  if (!UsagiAttacks::AdvanceThrow(attackCounter_, placementInt2_)) return;
  RequestSound(UsagiAttacks::kThrowSound);
  stPlacement p;
  p.id = UsagiAttacks::kProjectileId;
  p.int1 = 1;
  if (mode_ == 1) {
    p.x = position_.x;
    p.y = position_.y;
    p.speed = static_cast<float>(VeskMath::RandInt(-4, 4));
  } else {
    p.x = position_.x - 20.0f;
    p.y = position_.y - 30.0f;
    // Pictures 0 and 2 face right, so the throw follows the drawn direction.
    p.speed = animation_ == 0 || animation_ == 2 ? 3.0f : -3.0f;
  }
  CActEnemyFactory::SpawnEnemy(p);
}
