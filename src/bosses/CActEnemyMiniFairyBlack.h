#pragma once
// The black small fairy (enemy id 29): flies along its placed line and fires rings and crosses of straight
// shots by mode: 0 a cross every 180 counts, 1 a ring of thirty every 120th count from 60 on, 2 a shot in a
// random direction every P-th count from 60 on (P = the second placement float, 60 when 0), 3 a cross every
// 160 counts turned an eighth further each time (the turn is kept in the second placement float).
#include <cstdint>

#include "src/bosses/CActEnemyMiniFairy.h"

class CActEnemyMiniFairyBlack : public CActEnemyMiniFairy {
 public:
  static constexpr float kDefaultPeriod = 60.0f;
  static constexpr float kCrossTurn = 8192.0f;

  CActEnemyMiniFairyBlack() : CActEnemyMiniFairy(kBlack) {}

  void Update() override;

 private:
  // Shots of a kind at k x step + offset, k = 1..count, with the volley's sound.
  void Volley(int32_t kind, int32_t lifetime, int32_t count, int32_t step, int32_t offset);
};
