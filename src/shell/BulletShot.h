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

  // Named setters, for a shot written where it is fired:
  //   stShot::Move(1).Kind(60).Speed(2.0f).Lifetime(2000).Accelerating(0.01f).Int(300)
  static constexpr stShot Move(int32_t movePattern) {
    stShot s;
    s.pattern = movePattern;
    return s;
  }
  constexpr stShot Kind(int32_t bulletKind) const {
    stShot s = *this;
    s.kind = bulletKind;
    return s;
  }
  constexpr stShot Speed(float value) const {
    stShot s = *this;
    s.speed = value;
    return s;
  }
  constexpr stShot Lifetime(int32_t frames) const {
    stShot s = *this;
    s.lifetime = frames;
    return s;
  }
  constexpr stShot Accelerating(float value) const {
    stShot s = *this;
    s.acceleration = value;
    return s;
  }
  constexpr stShot Int(int32_t value) const {
    stShot s = *this;
    s.intValue = value;
    return s;
  }
  constexpr stShot Float(float value) const {
    stShot s = *this;
    s.floatValue = value;
    return s;
  }
};
