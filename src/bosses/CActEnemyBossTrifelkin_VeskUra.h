#pragma once
// The first companion of the alternate group (enemy id 112): flies by twos on both axes between bands, its
// pair fired late in each step (the second bullet turning the other way in the first pattern).
#include <cstdint>

#include "src/bosses/CActEnemyTrifelkinCompanion.h"

class CActEnemyBossTrifelkin_VeskUra : public CActEnemyTrifelkinCompanion {
 public:
  static const stKind kKind;

  CActEnemyBossTrifelkin_VeskUra() : CActEnemyTrifelkinCompanion(kKind) {}
  // Only while awake: the sprite, then the aim marker at the alpha.
  void Draw() override;
};
