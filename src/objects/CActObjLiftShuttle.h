#pragma once
// The shuttle lift (object ids 140 and 141): it accelerates along its mode value's angle by its table's
// gravity, never faster than its speed value, and turns its acceleration round every placement int1 frames
// (the first time after int1 frames, then every 2 x int1), so it swings back and forth about its start.
// Riders are carried but do not affect it.
#include <cstdint>

#include "src/objects/CActObjLift.h"

class CActObjLiftShuttle : public CActObjLift {
 public:
  static const stMoveTable kTable;  // gravity 0.1 is the acceleration

  CActObjLiftShuttle() = default;

  void Setup(void* param) override;
  void Update() override;
};
