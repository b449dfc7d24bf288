#pragma once
// The alternate three-fairy group boss (enemy id 111, companions 112 and 113): the group boss's script with
// its own points and volleys (a window late in each step, a random pair in the second fight), one closing
// talk, and the sprite alone on screen.
#include <cstdint>

#include "src/bosses/CActEnemyBossTrifelkin.h"

class CActEnemyBossTrifelkinUra : public CActEnemyBossTrifelkin {
 public:
  static constexpr int32_t kId = 111;
  static const stKind kUraKind;

  CActEnemyBossTrifelkinUra() : CActEnemyBossTrifelkin(kUraKind) {}

  void Draw() override { CActEnemyBoss::Draw(); }
};
