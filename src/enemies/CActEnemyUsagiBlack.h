#pragma once
// The black walking rabbit (id 23): every 20 frames while standing it turns toward the nearest player, and
// at a ledge it hops over the gap (vy -10) instead of turning.
#include "src/enemies/CActEnemyUsagi.h"

class CActEnemyUsagiBlack : public CActEnemyUsagi {
 public:
  CActEnemyUsagiBlack() : CActEnemyUsagi(3) {}
 void Update() override;
  void AfterCollision() override;
  // Recorded; ceiling: stop rising; landing: stop, note it (event bit 0) and end the curve; wall: turn.
  void OnEvent(int32_t code) override;
};
