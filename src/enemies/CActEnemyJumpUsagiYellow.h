#pragma once
// The yellow hopping rabbit (id 41): hops as the plain one (gravity 0.4) and throws projectiles as the
// yellow walker does, from 10 higher up; mode 1 throws from 20 right of and 20 below its centre.
#include "src/enemies/CActEnemyJumpUsagi.h"

class CActEnemyJumpUsagiYellow : public CActEnemyJumpUsagi {
 public:
  CActEnemyJumpUsagiYellow() : CActEnemyJumpUsagi(1) {}
 protected:
  void Attack() override;
};
