#pragma once
// The movement along a placed line that the flying enemies share: a constant drift, or, with a period, a
// speed that swings up and down so that the enemy surges forward or flies back and forth along the line.
// Also the float-to-int reading of placement floats that carry angles.
#include <cstdint>

struct stLineSwing {
  float speed = 0.0f;   // the swinging speed along the line
  int32_t counter = 0;  // calls in the current phase
  int32_t phase = 0;    // 0 speeding up, 1 slowing down
};

struct stLineStep {
  float dx, dy;
  int32_t animation;  // 0 moving right, 1 otherwise
};

// One frame along the line at `angle` (16-bit). A period below 1 drifts at `speed`; otherwise the swing speed
// moves 0.05 a frame toward +speed in phase 0 and toward -speed in phase 1, the phase flipping every
// `period` calls.
stLineStep StepAlongLine(stLineSwing& swing, float speed, int32_t period, int32_t angle);

// A placement float read as an int: truncated, held at the int32 bounds, and 0 for a value that is not a
// number.
int32_t PlacementFloatToInt(float value);

// a + b wrapping like the 16-bit angles they are (no overflow on hostile values).
inline int32_t AddAngle(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
