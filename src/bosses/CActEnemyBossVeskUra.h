#pragma once
// Vesk's alternate version (enemy id 101): faster starts and more stamina, and once her stamina is spent she
// slows even with a player close; an aim marker over her while she can be fought.
#include "src/bosses/CActEnemyBossVesk.h"

class CActEnemyBossVeskUra : public CActEnemyBossVesk {
 public:
  CActEnemyBossVeskUra();

  // As Vesk, then the marker in the fight and break states (7 to 11).
  void Draw() override;
};
