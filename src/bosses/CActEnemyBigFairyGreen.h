#pragma once
// The green big fairy (enemy id 50): flies along its placed line; mode 0 fires rings of five curving shots
// every 15 counts from count 90 up to the second placement float (the curve per frame is placement int 2),
// mode 1 a stream in random directions from count 70 for as many counts as the second placement float (60
// when 0). Both start their count again at 1200; other modes never fire.
#include "src/bosses/CActEnemyBigFairy.h"

class CActEnemyBigFairyGreen : public CActEnemyBigFairy {
 public:
  static constexpr float kDefaultStream = 60.0f;

  CActEnemyBigFairyGreen() : CActEnemyBigFairy(kGreen) {}

  void Update() override;
};
