#pragma once
// The gate (object ids 276, 277): a solid block that slides down by the speed value each frame for
// placement int1 frames while its mode value is 1, and back up the same way otherwise; messages to its id
// (a push switch's) set the mode, and a change halfway turns it around at once.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjGate : public CActObject {
 public:
  CActObjGate() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}
  void VisitFields(IFieldVisitor& f) const override;

  int32_t GetTravel() const { return travel_; }

 private:
  int32_t travel_ = 0;  // frames travelled down from the raised place, 0 to placement int1
};
