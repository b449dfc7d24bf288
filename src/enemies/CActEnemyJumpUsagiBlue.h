#pragma once
// The blue hopping rabbit (id 42): fires as the blue walker (period 0 for 110), with a sound, the flash at
// its feet and the shot from 10 higher up; it fires before it moves.
#include "src/enemies/CActEnemyJumpUsagi.h"

class CActEnemyJumpUsagiBlue : public CActEnemyJumpUsagi {
 public:
  CActEnemyJumpUsagiBlue() : CActEnemyJumpUsagi(2) {}
 void Update() override;
};
