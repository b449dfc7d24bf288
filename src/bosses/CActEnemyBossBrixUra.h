#pragma once
// Brix's alternate version (enemy id 104): the same chase on another course, higher at its start, with a
// later first stop, a slower rabbit (the black ones) and an aim marker over it while it can be fought.
#include "src/bosses/CActEnemyBossBrix.h"

class CActEnemyBossBrixUra : public CActEnemyBossBrix {
 public:
  static constexpr int32_t kMarkerAlpha = 130;

  CActEnemyBossBrixUra();

  // The sprite, then the marker in the fight and break states (7 to 11).
  void Draw() override;
};
