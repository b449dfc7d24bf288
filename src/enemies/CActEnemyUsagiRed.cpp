/*
 * Runs the shared walker steps in its own frame and leaves the shot timing to RedBurst.
 */
#include "src/enemies/CActEnemyUsagiRed.h"

#include "src/enemies/UsagiAttacks.h"

void CActEnemyUsagiRed::Update() {
  if (!BeginFrame()) return;
  Move();
  FaceBySpeed();
  AddBody();
  if (placementInt1_ == 1) AddLedgeFeeler();
  AdvanceSprite();
  Attack();
}

void CActEnemyUsagiRed::Attack() {
  UsagiAttacks::RedBurst(*this, attackCounter_);
}
