#pragma once
// The hide switch (object id 148): runs countdown B of the player monitor; timed blocks 149 stand open
// while it runs.
#include "src/objects/CActObjTimeSwitch.h"

class CActObjTimeSwitch_Hidden : public CActObjTimeSwitch {
 public:
  static constexpr int32_t kBlockId = 149;
  CActObjTimeSwitch_Hidden();
};
