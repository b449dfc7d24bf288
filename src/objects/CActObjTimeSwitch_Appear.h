#pragma once
// The appear switch (object id 146): runs countdown A of the player monitor; timed blocks 147 stand solid
// while it runs.
#include "src/objects/CActObjTimeSwitch.h"

class CActObjTimeSwitch_Appear : public CActObjTimeSwitch {
 public:
  static constexpr int32_t kBlockId = 147;
  CActObjTimeSwitch_Appear();
};
