#pragma once
// The colour switch (object ids 200..205, two per colour): a player who lands on it from above flips
// every block and every switch of its colour, through messages to the first block id and the first switch
// id of the colour (both kinds answer to those from their first update, whichever id they were placed
// with). The mode value (0, 1) picks its picture. Solid to every body; a player who stays on it presses it
// once.
#include <cstdint>

#include "src/objects/SwitchSupport.h"
#include "src/stage/CActObject.h"

class CCollision;

class CActObjColorSwitch : public CActObject {
 public:
  static constexpr int32_t kSound = 53;  // "SE/switch_1.wav"

  CActObjColorSwitch() = default;

  void Setup(void* param) override;
  void Update() override;
  // Event 7 presses the switch: the messages its picture calls for, effects and the sound.
  void OnEvent(int32_t code) override;
  void ResetPosition() override {}
  void VisitFields(IFieldVisitor& f) const override;

  // The switch's box: pushes every body out and notes the players on it; (tested, own).
  static void ColorSwitchHit(CCollision* tested, CCollision* own);

  // The switch id that every switch of the id's colour answers to (200, 202, 204); other ids stay.
  static int32_t ColourId(int32_t id);

 private:
  SwitchSupport::stTouchers previous_;
  SwitchSupport::stTouchers current_;
};
