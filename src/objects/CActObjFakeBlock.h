#pragma once
// A block that looks like a map tile (object id 188; the mode value is the chip whose picture it shows) but
// is nothing to stand on: it fades by 2 a frame, down to the first value below placement int2, while the
// nearest living player is within placement int1 on both axes, and comes back by 2 a frame otherwise.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjFakeBlock : public CActObject {
 public:
  // Pictures of chips 0..359; a mode outside them shows nothing.
  static constexpr int32_t kPictureCount = 360;
  static constexpr int32_t kFadeStep = 2;

  CActObjFakeBlock() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  int32_t GetAlpha() const { return alpha_; }
  void VisitFields(IFieldVisitor& visit) const override;

 private:
  int32_t alpha_ = 255;
};
