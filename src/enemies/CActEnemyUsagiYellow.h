#pragma once
// The yellow walking rabbit (id 21): walks as the plain one and throws a projectile (id 400) at counter
// p, 2p and 3p of every 5p frames (p = placement int 2, 0 for 10); mode 1 throws at a random speed.
#include "src/enemies/CActEnemyUsagi.h"

class CActEnemyUsagiYellow : public CActEnemyUsagi {
 public:
  CActEnemyUsagiYellow() : CActEnemyUsagi(1) {}
 protected:
  void Attack() override;
};
