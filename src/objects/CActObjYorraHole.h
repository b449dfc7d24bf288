#pragma once
// The hole the boss Yorra leaves (object id 150): shown for 180 frames, then fading by 4 a frame until it
// is gone and removes itself, 244 frames after it was made. Its box stops the grabbing arm, not bodies.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjYorraHole : public CActObject {
 public:
  static constexpr float kShownFrames = 180.0f;
  static constexpr int32_t kFadeOut = 4;

  CActObjYorraHole() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  int32_t GetAlpha() const { return alpha_; }
  void VisitFields(IFieldVisitor& visit) const override;

 private:
  void ApplyAlpha();

  int32_t alpha_ = 255;
};
