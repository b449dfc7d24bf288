#include "src/enemies/HazardRules.h"

#include <cmath>

namespace HazardRules {

const stMoveTable kFallTable = {
    5, {0.0f, -0.3f, -0.2f, -0.1f, 0.0f}, {0.0f, 20.0f, 20.0f, 20.0f, 0.0f}, 0.4f, 8.0f, -300.0f, -8.0f, 0, {0, 0, 0}};

float BoundedSpeed(float speed) {
  if (std::isnan(speed)) return 0.0f;
  if (speed > kMaxSpeed) return kMaxSpeed;
  if (speed < -kMaxSpeed) return -kMaxSpeed;
  return speed;
}

int32_t SpinOfSpeed(float speed) {
  // Bounded first, so that the product always fits an int.
  return static_cast<int32_t>(BoundedSpeed(speed) * 300.0f);
}

}  // namespace HazardRules
