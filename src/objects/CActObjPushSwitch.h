#pragma once
// The push switch (object ids 254..257, four looks): the first player to land on it from above presses
// it for good; it then sends its mode value, and its speed value when that is not 0, to the actor id of
// placement int1 (a gate, say). Solid to every body; pressed, its box is the lower quarter of the tile.
#include <cstdint>

#include "src/objects/SwitchSupport.h"
#include "src/stage/CActObject.h"

class CCollision;

class CActObjPushSwitch : public CActObject {
 public:
  static constexpr int32_t kSound = 54;  // "SE/switch_counton.wav"
  static constexpr float kPressedTop = 10.0f;

  CActObjPushSwitch() = default;

  void Setup(void* param) override;
  void Update() override;
  // Event 7 presses the switch once; later presses and other codes do nothing.
  void OnEvent(int32_t code) override;
  void ResetPosition() override {}
  void VisitFields(IFieldVisitor& f) const override;

  // The switch's box: pushes every body out and notes the players on it; (tested, own).
  static void PushSwitchHit(CCollision* tested, CCollision* own);

  bool IsPressed() const { return pressed_ != 0; }
  // The up picture of an id (the pressed one follows it).
  static int32_t UpAnimation(int32_t id);

 private:
  uint8_t pressed_ = 0;
  SwitchSupport::stTouchers previous_;
  SwitchSupport::stTouchers current_;
};
