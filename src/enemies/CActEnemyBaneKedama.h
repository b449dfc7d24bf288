#pragma once
// The spring fuzzball (enemy id 15): a floating fuzzball in a spinning halo that hurts nobody and cannot be
// hurt by players; the nearest player whose position comes within 37 units is flung away from it with the
// second placement float as the speed, every frame it stays within reach. Mode 0 moves it along its placed
// line (speed, period = placement int1, angle = placement int2); any other mode keeps it in place.
#include <cstdint>

#include "src/enemies/LineSwing.h"
#include "src/stage/CActEnemyBase.h"

class CCollision;

class CActEnemyBaneKedama : public CActEnemyBase {
 public:
  static constexpr float kReach = 37.0f;
  static constexpr int32_t kSpringSound = 3;  // "SE/bane.wav"
  static constexpr int32_t kHaloTurn = 6000;  // per awake frame
  static constexpr int32_t kHaloImage = 50;   // "img/dot/addeffect.png"
  static constexpr uint32_t kHaloColour = 0xCDFFFFFFu;

  CActEnemyBaneKedama();

  void Setup(void* param) override;
  void Update() override;
  // The sprite and the halo turned by the halo rotation, only while awake.
  void Draw() override;
  // Events change nothing, not even the event bits: the kill zone leaves it alone.
  void OnEvent(int32_t) override {}
  void ResetPosition() override { ResetPositionOneHit(); }

  int32_t GetHaloRotation() const { return haloRotation_; }

  void VisitFields(IFieldVisitor& visit) const override;

 private:
  // Whatever touches the body is left alone.
  static void NoHit(CCollision*, CCollision*) {}
  void Spring();

  stLineSwing swing_;
  int32_t haloRotation_ = 0;
};
