#pragma once
// The red big fairy (enemy id 51): flies along its placed line and every 520 counts fires a fan of five
// shots after a flash: mode 0 aimed at the nearest player, mode 1 straight around the second placement float
// with a random spread. Other modes never fire.
#include "src/bosses/CActEnemyBigFairy.h"

class CActEnemyBigFairyRed : public CActEnemyBigFairy {
 public:
  CActEnemyBigFairyRed() : CActEnemyBigFairy(kRed) {}

  void Update() override;
};
