#pragma once
// The black hopping rabbit (id 43): every frame it moves toward the nearest player (vx reversed for the
// frame when it points away); its speed and facing stay.
#include "src/enemies/CActEnemyJumpUsagi.h"

class CActEnemyJumpUsagiBlack : public CActEnemyJumpUsagi {
 public:
  CActEnemyJumpUsagiBlack() : CActEnemyJumpUsagi(3) {}
 void Update() override;
};
