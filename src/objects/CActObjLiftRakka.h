#pragma once
// The falling lift (object id 142): it hangs still until someone lands on it, then falls with the table's
// gravity added every frame, up to its speed value, for ever. Bodies from below or the side pass through it.
#include <cstdint>

#include "src/objects/CActObjLift.h"

class CActObjLiftRakka : public CActObjLift {
 public:
  static const stMoveTable kTable;  // gravity 0.1

  CActObjLiftRakka() = default;

  void Setup(void* param) override;
  void Update() override;
};
