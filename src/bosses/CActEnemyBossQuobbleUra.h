#pragma once
// The first boss's alternate version (id 100): its own pendulums (415, 416), a wider wake, no second closing
// talk, and a script that drifts towards target points in a repeating cycle and shoots harder. Beaten the same
// way: only its pendulums' messages end its fight states.
#include <cstdint>

#include "src/bosses/CActEnemyBossQuobble.h"

class CActEnemyBossQuobbleUra : public CActEnemyBossQuobble {
 public:
  static const stQuobbleKind kUraKind;

  CActEnemyBossQuobbleUra() : CActEnemyBossQuobble(kUraKind) {}

  void UpdateAttack() override;
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetTargetX() const { return targetX_; }
  int32_t GetTargetY() const { return targetY_; }

 private:
  int32_t targetX_ = 0;
  int32_t targetY_ = 0;
};
