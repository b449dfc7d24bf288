#pragma once
// The floor spring (object id 186): an invisible strip along the floor of its tile that throws a player
// landing on it upward at the speed value, showing its firing picture for 9 frames. It is not solid.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjJimenBane : public CActObject {
 public:
  enum eAnimation : int32_t { kResting = 0, kFiring = 1 };
  // The firing picture shows while the counter has not passed this.
  static constexpr int32_t kFiringFrames = 8;

  CActObjJimenBane() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  // The hit callback of the strip: (tested record, the spring's record).
  static void FloorHit(CCollision* tested, CCollision* own);

  int32_t GetFiringCounter() const { return firingCounter_; }
  void VisitFields(IFieldVisitor& visit) const override;

  // Both springs that fire in place: the animations (resting draws nothing) and the firing count.
  static const stAnimEntry* Animations();
  static void CountFiring(CActObject& spring, int32_t& counter);

 private:
  int32_t firingCounter_ = 0;
};
