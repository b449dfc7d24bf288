/*
 * Computes one frame of movement along a tilted line and leaves moving the actor to the caller,
 * who must keep one stLineSwing per enemy between calls.
 */
#include "src/enemies/LineSwing.h"

#include <cmath>
#include <limits>

#include "engine/math/VeskMath.h"

namespace {
constexpr float kSwingStep = 0.05f;
}  // namespace

stLineStep StepAlongLine(stLineSwing& swing, float speed, int32_t period, int32_t angle) {
  float sine = 0.0f, cosine = 0.0f;
  VeskMath::SinCos(angle, &sine, &cosine);
  float along = speed;
  if (period >= 1) {
    if (swing.counter < std::numeric_limits<int32_t>::max()) ++swing.counter;
    if (swing.phase == 0) {
      swing.speed += kSwingStep;
      // At speed 1 and period 40, the swing climbs from 0 to 1 in about 20 calls and holds there
      // until the phase flips.
      if (swing.speed > speed) swing.speed = speed;
    } else {
      swing.speed -= kSwingStep;
      if (swing.speed < -speed) swing.speed = -speed;
    }
    if (swing.counter >= period) {
      swing.counter = 0;
      swing.phase = swing.phase == 0 ? 1 : 0;
    }
    along = swing.speed;
  }
  return stLineStep{along * cosine, along * sine, along * cosine > 0.0f ? 0 : 1};
}

int32_t PlacementFloatToInt(float value) {
  if (std::isnan(value)) return 0;
  // As a float this limit is 2147483648, the first value that no longer fits, and casting it would
  // be undefined.
  if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}
