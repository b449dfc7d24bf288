#pragma once
// Where the world is seen from: the view's top-left corner in world units, which every world-layer draw
// subtracts. The camera registers its position here when it exists; until then the view sits at (0, 0).
#include <functional>

class CStageView {
 public:
  using OriginFn = std::function<void(float* x, float* y)>;
  // An empty function unregisters.
  static void SetOriginSource(OriginFn source);
  static void GetOrigin(float* x, float* y);
};
