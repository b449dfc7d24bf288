#pragma once
// The plain fuzzball (enemy id 1): walks at its speed, the sign giving the direction, and turns at walls.
// Mode 1 hops up once at the speed (negative is up) and then falls straight down. Also the base of the four
// small colours.
#include "src/enemies/CActEnemyKedamaFamily.h"

class CActEnemyKedama : public CActEnemyKedamaFamily {
 public:
  CActEnemyKedama();

 protected:
  explicit CActEnemyKedama(eKedamaColour colour);
};
