#pragma once
// What a shot is, apart from where it starts and where it points: the record a shooter hands the bullet
// factory (src/stage/CActBulletFactory.h). It sits with the ports because the bullet pool port takes it.
#include <cstdint>

struct stShot {
  int32_t pattern = 0;  // how the bullet moves
  int32_t kind = 0;     // the bullet kind (its id)
  float speed = 0.0f;
  int32_t lifetime = 0;  // frames
  float acceleration = 0.0f;
  int32_t intValue = 0;  // the move pattern's own numbers
  float floatValue = 0.0f;
};
