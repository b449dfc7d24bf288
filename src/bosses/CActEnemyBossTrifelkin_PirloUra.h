#pragma once
// The second companion of the alternate group (enemy id 113): flies by twos between bands; its rings of the
// second pattern are fast and slow down.
#include <cstdint>

#include "src/bosses/CActEnemyTrifelkinCompanion.h"

class CActEnemyBossTrifelkin_PirloUra : public CActEnemyTrifelkinCompanion {
 public:
  static const stKind kKind;

  CActEnemyBossTrifelkin_PirloUra() : CActEnemyTrifelkinCompanion(kKind) {}
  // The shared enemy draw: the sprite while awake.
  void Draw() override { DrawWhenActive(); }
};
