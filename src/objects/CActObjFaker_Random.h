#pragma once
// A disguised spawner that turns into a random actor (object id 245): a solid block that looks like the map
// chip of its mode value, fades by 8 a frame while a player is within 140, down to the first value below
// placement int2, and at 10 or less turns into one of 22 actors drawn with equal chance: enemies 1..5 and
// 20..24, a coin (ids 247..251, of kind placement int2) or map chip 101..107. With no player near it fades
// back by 5 a frame.
#include <cstdint>

#include "src/objects/CActObjFaker.h"

class CActObjFaker_Random : public CActObjFaker {
 public:
  static constexpr float kReach = 140.0f;
  static constexpr int32_t kFadeStep = 8;
  static constexpr int32_t kChoices = 22;

  CActObjFaker_Random() : CActObjFaker(kReach, kFadeStep) {}

 protected:
  void RegisterBox() override;
  void Release() override;
};
