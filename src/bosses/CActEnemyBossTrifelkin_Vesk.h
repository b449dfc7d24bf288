#pragma once
// The first companion of the three-fairy fight (enemy id 132): its pairs of bullets fly out both ways and
// turn back; it shows an aim marker, and a placement command 8 holds it with 100 hit points.
#include <cstdint>

#include "src/bosses/CActEnemyTrifelkinCompanion.h"

class CActEnemyBossTrifelkin_Vesk : public CActEnemyTrifelkinCompanion {
 public:
  static const stKind kKind;

  CActEnemyBossTrifelkin_Vesk() : CActEnemyTrifelkinCompanion(kKind) {}
  // Only while awake: the sprite, then the aim marker at the alpha.
  void Draw() override;
};
