#pragma once
// The floating boss's alternate version (enemy id 106): the same script with a wake closer in, a lowest
// height 40 lower, and its own steps: a turning fan of straight shots in the second fight, and a wisp and
// offsets at random in the third.
#include "src/bosses/CActEnemyBossVelmit.h"

class CActEnemyBossVelmitUra : public CActEnemyBossVelmit {
 public:
  CActEnemyBossVelmitUra();
};
