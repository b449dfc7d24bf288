#pragma once
// The red hopping rabbit (id 44): hops as the plain one (gravity 0.4) and fires as the red walker. It does
// not count its invincibility down.
#include "src/enemies/CActEnemyJumpUsagi.h"

class CActEnemyJumpUsagiRed : public CActEnemyJumpUsagi {
 public:
  CActEnemyJumpUsagiRed() : CActEnemyJumpUsagi(4) {}
 void Update() override;
};
