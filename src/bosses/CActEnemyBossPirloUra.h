#pragma once
// Pirlo's alternate version (enemy id 102): lower minimum and caps, and once her stamina is spent she slows
// even with a player close; an aim marker over her while she can be fought.
#include "src/bosses/CActEnemyBossPirlo.h"

class CActEnemyBossPirloUra : public CActEnemyBossPirlo {
 public:
  CActEnemyBossPirloUra();

  // The sprite, then the marker in the fight and break states (7 to 11).
  void Draw() override;
};
