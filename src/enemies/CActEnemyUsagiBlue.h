#pragma once
// The blue walking rabbit (id 22): walks as the plain one and fires one shot every period (placement
// int 2, 0 for 120) from frame 50 on, raised by placement float 2 and mirrored when walking left; a flash 20
// frames before.
#include "src/enemies/CActEnemyUsagi.h"

class CActEnemyUsagiBlue : public CActEnemyUsagi {
 public:
  CActEnemyUsagiBlue() : CActEnemyUsagi(2) {}
 protected:
  void Attack() override;
};
