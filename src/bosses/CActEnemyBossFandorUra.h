#pragma once
// The alternate Fandor (enemy id 105): the same boss with more hit points, denser scripts, its own minions
// (id 414), rabbits sent in from the arena's right side, and an aim marker while it fights.
#include <cstdint>

#include "src/bosses/CActEnemyBossFandor.h"

class CActEnemyBossFandorUra : public CActEnemyBossFandor {
 public:
  static constexpr int32_t kMinionId = 414;
  static constexpr int32_t kAimAlpha = 100;

  CActEnemyBossFandorUra();

  // The boss's draw, then the aim marker in the fight states.
  void Draw() override;
};
