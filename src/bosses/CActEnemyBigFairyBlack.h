#pragma once
// The black big fairy (enemy id 52): flies along its placed line; mode 0 fires six turning rings between
// counts 240 and 290 of every 540, modes 1 and 2 two opposite streams every 5 counts from 120 on, turning one
// way (1) or the other (2) by 500 a volley, for the rest of its life. Other modes never fire.
#include "src/bosses/CActEnemyBigFairy.h"

class CActEnemyBigFairyBlack : public CActEnemyBigFairy {
 public:
  CActEnemyBigFairyBlack() : CActEnemyBigFairy(kBlack) {}

  void Update() override;
};
