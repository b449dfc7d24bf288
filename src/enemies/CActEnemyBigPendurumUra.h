#pragma once
// The alternate big pendulum (id 416): falls to y 1300, lands, and fires three accelerating bullets at
// random angles at every bump.
#include "src/enemies/CActEnemyPendulumBase.h"

class CActEnemyBigPendurumUra : public CActEnemyPendulumBase {
 public:
  static const stPendulumKind kKind;

  CActEnemyBigPendurumUra() : CActEnemyPendulumBase(kKind) {}
};
