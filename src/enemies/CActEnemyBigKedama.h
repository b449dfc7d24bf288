#pragma once
// The big fuzzball (enemy id 60): the plain one at double size with a larger body, walking at its speed (the sign
// gives the direction) and turning at walls; mode 1 hops once and falls. A player stomps it only with his feet
// above the centre of its body. Also the base of the four big colours.
#include "src/enemies/CActEnemyKedamaFamily.h"

class CActEnemyBigKedama : public CActEnemyKedamaFamily {
 public:
  CActEnemyBigKedama();

 protected:
  explicit CActEnemyBigKedama(eKedamaColour colour);
};
