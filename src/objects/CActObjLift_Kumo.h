#pragma once
// The cloud (object id 145; bosses release it too): a 240-unit platform that drifts along its mode value's
// angle at its speed value from the first frame, for ever. Only a body coming down onto it lands; it carries
// whoever stands on it.
#include <cstdint>

#include "src/stage/CActObject.h"
#include "src/stage/CSpriteAct.h"

class CActObjLift_Kumo : public CActObject {
 public:
  CActObjLift_Kumo() = default;

  void Setup(void* param) override;
  void Update() override;
  void Draw() override;
  // Event 12 (ridden) only marks it ridden; it moves regardless.
  void OnEvent(int32_t code) override;
  void ResetPosition() override {}

  float GetRiderX() const { return riderX_; }
  float GetRiderY() const { return riderY_; }

  void VisitFields(IFieldVisitor& visit) const override;

 private:
  float riderX_ = 0.0f;  // the motion handed to riders this frame
  float riderY_ = 0.0f;
  const stAnimEntry* drawTable_ = nullptr;  // null draws nothing
};
