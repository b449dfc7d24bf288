#pragma once
// The yellow rabbits' projectile (enemy id 400), an enemy rather than a bullet: it only hurts a
// player's body on contact. With placement int 1 of 1 it is thrown: up at 8, slowing by 0.15 a frame until
// it falls at 6, through walls and shots; otherwise it rolls under gravity, pushed by terrain, and turns at
// walls. It is destroyed as soon as it is outside the wake box.
#include <cstdint>

#include "src/stage/CActEnemyBase.h"


class CActEnemyUsagiBullet : public CActEnemyBase {
 public:
  static constexpr int32_t kImage = 33;  // "img/dot/object.png"
  static constexpr int32_t kSpin = 1000;

  CActEnemyUsagiBullet() { activeState_ = kActivityAsleep; }

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t code) override;
  void Draw() override { DrawWhenActive(); }
  void ResetPosition() override;
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetAttackCounter() const { return attackCounter_; }

 private:
  int32_t attackCounter_ = 0;
  int32_t attackCounter2_ = 0;  // kept for the layout of the fields; unused
};
