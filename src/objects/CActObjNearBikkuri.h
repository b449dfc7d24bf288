#pragma once
// The near-surprise block (object id 214): a solid block that looks like a map tile (the mode value is the
// chip number) and fades into sight while a player is within placement int1 of it on both axes, by 4 a
// frame once its alpha has reached placement int2; away from players it fades out by 2 a frame. It is solid
// however faint.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjNearBikkuri : public CActObject {
 public:
  static constexpr int32_t kFadeIn = 4;
  static constexpr int32_t kFadeOut = 2;

  CActObjNearBikkuri() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  int32_t GetAlpha() const { return alpha_; }
  void VisitFields(IFieldVisitor& visit) const override;

 private:
  int32_t alpha_ = 0;
};
