#pragma once
// The motion a belt, a stream or a ladder hands a body each frame, from the speed its placement gave it.
#include <cmath>

namespace FloorCarry {

// Far beyond any stage's speeds; a placement's huge or undefined speed must not fling a player out of range.
constexpr float kMaxCarry = 1000.0f;

inline float Bounded(float speed) {
  if (std::isnan(speed)) return 0.0f;
  return std::fmax(-kMaxCarry, std::fmin(kMaxCarry, speed));
}

}  // namespace FloorCarry
