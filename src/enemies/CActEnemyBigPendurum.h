#pragma once
// The big pendulum (id 411): falls to y 1440, lands, and fires two slow bullets at random angles at every
// bump.
#include "src/enemies/CActEnemyPendulumBase.h"

class CActEnemyBigPendurum : public CActEnemyPendulumBase {
 public:
  static const stPendulumKind kKind;

  CActEnemyBigPendurum() : CActEnemyPendulumBase(kKind) {}
};
