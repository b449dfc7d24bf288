#pragma once
// The background layers of the current map, run as tasks: updated after the actors' after-collision pass
// and drawn first of all. A singleton of its own, made on first use.
#include <cstdint>
#include <memory>

#include "src/shell/CTaskManager.h"

class CBgBase;

class CBgManager : public CTaskManager {
 public:
  static CBgManager* GetInstance();
  static void DestroyInstance();

  // A layer of kind 0 (far) or 1 (near) with its scroll factors, picture size and anchors. Another kind
  // has no image slot: it is refused (logged) and null is returned.
  virtual std::shared_ptr<CBgBase> AddLayer(int32_t kind, float scrollX, float scrollY, float imageWidth,
                                            float imageHeight, float anchorX, float anchorY);
};
