#pragma once
// The alternate small pendulum (id 415): circles as the small one, with more hit points in mode 0, and a
// turning glow.
#include "src/enemies/CActEnemyPendulumBase.h"

class CActEnemyPendurumUra : public CActEnemyPendulumBase {
 public:
  static const stPendulumKind kKind;

  CActEnemyPendurumUra() : CActEnemyPendulumBase(kKind) {}
};
