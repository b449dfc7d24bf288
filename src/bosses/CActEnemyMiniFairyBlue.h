#pragma once
// The blue small fairy (enemy id 27): flies along its placed line and fires single straight shots at a fixed
// angle (the second placement float), on a timing and with a bullet chosen by its mode (0..3; other modes
// never fire).
#include <cstdint>

#include "src/bosses/CActEnemyMiniFairy.h"

class CActEnemyMiniFairyBlue : public CActEnemyMiniFairy {
 public:
  CActEnemyMiniFairyBlue() : CActEnemyMiniFairy(kBlue) {}

  void Update() override;

  // Whether a mode fires at count c: 0 at 100 and every 300th, 1 and 2 every 10th from 80, 3 every 60th.
  static bool Fires(int32_t mode, int64_t c);
};
