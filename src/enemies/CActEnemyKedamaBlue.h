#pragma once
// The blue fuzzball (enemy id 4): walks and jumps whenever a player starts a jump within 120 units in front of
// it, at placement int 2 (0 or less: 5).
#include "src/enemies/CActEnemyKedama.h"

class CActEnemyKedamaBlue : public CActEnemyKedama {
 public:
  CActEnemyKedamaBlue();
};
