#pragma once
// The invisible talk trigger (object id 273). The first player to walk into it starts the talk scene of the
// switch's mode value ("CStateIngameTalk"); then it is spent until the stage is built again.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjTalkModeSwitch : public CActObject {
 public:
  enum eAnimation : int32_t { kArmed = 0, kUsed = 1 };

  CActObjTalkModeSwitch() = default;

  void Setup(void* param) override;
  void Update() override;
  void Draw() override {}
  void OnEvent(int32_t code) override;
  void ResetPosition() override {}

  // The hit callback of the switch's box: (tested record, the switch's record).
  static void TalkSwitchHit(CCollision* tested, CCollision* own);
};
