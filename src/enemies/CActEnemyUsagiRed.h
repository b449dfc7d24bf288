#pragma once
// The red walking rabbit (id 24): walks as the plain one and fires a burst of three shots every
// 200 frames (mode 0) or one shot at the nearest player at 60 and every 200 frames (mode 1). It does not count
// its invincibility down, and feels for ledges only with placement int 1 of exactly 1.
#include "src/enemies/CActEnemyUsagi.h"

class CActEnemyUsagiRed : public CActEnemyUsagi {
 public:
  CActEnemyUsagiRed() : CActEnemyUsagi(4) {}
 void Update() override;

 protected:
  void Attack() override;
};
