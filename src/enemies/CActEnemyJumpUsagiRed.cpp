/*
 * Fires its burst last, from the position after the move.
 */
#include "src/enemies/CActEnemyJumpUsagiRed.h"

#include "src/enemies/UsagiAttacks.h"

void CActEnemyJumpUsagiRed::Update() {
  if (!BeginFrame()) return;
  Move();
  FaceByMotion();
  Finish();
  UsagiAttacks::RedBurst(*this, attackCounter_);
}
