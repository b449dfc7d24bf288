#include "src/enemies/HazardRules.h"

#include "src/stage/CActPlaced.h"

namespace HazardRules {

int32_t SpinOfSpeed(float speed) {
  // Bounded first, so that the product always fits an int.
  return static_cast<int32_t>(CActPlaced::BoundedSpeed(speed) * 300.0f);
}

}  // namespace HazardRules
