#pragma once
// The second companion of the three-fairy fight (enemy id 133): slow, it fires rings of bullets that fly
// straight out, and reports with a float.
#include <cstdint>

#include "src/bosses/CActEnemyTrifelkinCompanion.h"

class CActEnemyBossTrifelkin_Pirlo : public CActEnemyTrifelkinCompanion {
 public:
  static const stKind kKind;

  CActEnemyBossTrifelkin_Pirlo() : CActEnemyTrifelkinCompanion(kKind) {}
  // The shared enemy draw: the sprite while awake.
  void Draw() override { DrawWhenActive(); }
};
