#pragma once
// A disguised spawner that turns into a random actor (object id 245): a solid block that looks like the map
// chip of its mode value, fades by 8 a frame while a player is within 140, down to the first value below
// placement int2, and at 10 or less turns into one of 22 actors drawn with equal chance: enemies 1..5 and
// 20..24, a coin (ids 247..251, of kind placement int2) or map chip 101..107. With no player near it fades
// back by 5 a frame.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjFaker_Random : public CActObject {
 public:
  static constexpr int32_t kPictureCount = 360;
  static constexpr float kReach = 140.0f;
  static constexpr int32_t kFadeStep = 8;
  static constexpr int32_t kTurnSound = 39;
  static constexpr int32_t kTurnEffect = 9;
  static constexpr int32_t kChoices = 22;

  CActObjFaker_Random() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  int32_t GetAlpha() const { return alpha_; }
  void VisitFields(IFieldVisitor& visit) const override;

 private:
  void Release();
  int32_t alpha_ = 255;
};
