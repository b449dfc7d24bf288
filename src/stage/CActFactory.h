#pragma once
// What every actor factory shares: the placement record that stage data and spawning actors hand over, and
// the set-up of a made actor, so that the order in which an actor learns its values is written once.
#include <cstdint>

#include "src/stage/CActBase.h"

// One placement, named field by field: a call copied from a class's description cannot swap a speed and an
// int the way a long list of ints and floats converting into each other silently would.
struct stPlacement {
  int32_t id = 0;
  float x = 0.0f;  // the top-left corner of the tile (column × 40, row × 40); the factory adds the offset
  float y = 0.0f;
  int32_t mode = 0;  // the message int: the class's mode; actor messages' ints later land in the same field
  int32_t int1 = 0;
  int32_t int2 = 0;
  int32_t int3 = 0;
  float speed = 0.0f;  // actor messages' floats later land in the same field
  float float2 = 0.0f;
};

class CActFactory {
 public:
  // Kind and id, then the home, previous and current position, in this order.
  static void Place(CActBase& actor, int32_t kind, int32_t id, float x, float y);

  // A made object or enemy: Place at the tile corner plus the offset, the placement values in their fixed
  // order (ReceiveFloat(speed), SetPlacementInt1, SetPlacementInt2, ReceiveInt(mode), SetPlacementFloat2,
  // SetPlacementInt3; a class's Setup may read any of them), then Setup(nullptr).
  template <class Actor>
  static void SetUpPlaced(Actor& actor, int32_t kind, const stPlacement& placement, float offsetX, float offsetY) {
    Place(actor, kind, placement.id, placement.x + offsetX, placement.y + offsetY);
    actor.ReceiveFloat(placement.speed);
    actor.SetPlacementInt1(placement.int1);
    actor.SetPlacementInt2(placement.int2);
    actor.ReceiveInt(placement.mode);
    actor.SetPlacementFloat2(placement.float2);
    actor.SetPlacementInt3(placement.int3);
    actor.Setup(nullptr);
  }
};
