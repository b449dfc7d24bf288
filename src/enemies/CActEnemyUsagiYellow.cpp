/*
 * Supplies the yellow rabbit's attack step: the shared throw timer picks the frame, then the sound
 * and a projectile placement go out, the latter through the enemy factory.
 */
#include "src/enemies/CActEnemyUsagiYellow.h"

#include "engine/math/VeskMath.h"
#include "src/enemies/UsagiAttacks.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActEnemyFactory.h"

void CActEnemyUsagiYellow::Attack() {
  if (!UsagiAttacks::AdvanceThrow(attackCounter_, placementInt2_)) return;
  RequestSound(UsagiAttacks::kThrowSound);
  stPlacement p;
  p.id = UsagiAttacks::kProjectileId;
  p.x = position_.x - 20.0f;
  p.y = position_.y - 20.0f;
  p.int1 = 1;
  // Outside mode 1 the picture sets the sign: animation 0 throws at 3, others at -3.
  if (mode_ == 1) {
    p.speed = static_cast<float>(VeskMath::RandInt(-4, 4));
  } else {
    p.speed = animation_ == 0 ? 3.0f : -3.0f;
  }
  CActEnemyFactory::SpawnEnemy(p);
}
