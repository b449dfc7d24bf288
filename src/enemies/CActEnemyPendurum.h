#pragma once
// The small pendulum (id 410): circles through the boss's arena, mode 0 slowly, modes 1 and 2 faster; mode 2
// tells the boss with a float, the others with an int. Its glow does not turn.
#include "src/enemies/CActEnemyPendulumBase.h"

class CActEnemyPendurum : public CActEnemyPendulumBase {
 public:
  static const stPendulumKind kKind;

  CActEnemyPendurum() : CActEnemyPendulumBase(kKind) {}
};
