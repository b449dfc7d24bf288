#pragma once
// The alternate small final boss (enemy id 108): Zot with more hit points, a wake height of 430 and denser
// scripts: wider volleys, rings of random speeds, aimed pairs and crosses of shots, a dive that follows the
// player for its first second, and in its last fight state a rain of still shots that speed off in every
// direction, repeated every 810 frames.
#include <cstdint>

#include "src/bosses/CActEnemyBossZot.h"

class CActEnemyBossZotUra : public CActEnemyBossZot {
 public:
  static constexpr int32_t kId = 108;

  CActEnemyBossZotUra();

 protected:
  // A rain of still shots that speed off in every direction, again every 810 frames.
  void Storm() override;
};
