#pragma once
// The green small fairy (enemy id 28): flies along its placed line and, by mode (0..6), fires aimed shots,
// spreads, waves or a burst toward the nearest player. P, the period of modes 0..4, is the second placement
// float (120 when 0). Modes 5 and 6 fire in a window from count placement int 1 to that plus placement int 2;
// mode 5 then starts its count again, mode 6 bursts only once.
#include <cstdint>

#include "src/bosses/CActEnemyMiniFairy.h"

class CActEnemyMiniFairyGreen : public CActEnemyMiniFairy {
 public:
  static constexpr float kDefaultPeriod = 120.0f;

  CActEnemyMiniFairyGreen() : CActEnemyMiniFairy(kGreen) {}

  void Update() override;

 private:
  // A flash and the spread of shots at the given offsets from the aim.
  void AimedSpread(const int32_t* angles, int count);
  // Modes 5 and 6: the aim at the window's start, then a shot every `every` counts within it.
  void Burst(int64_t c, int64_t every, int32_t kind);
};
