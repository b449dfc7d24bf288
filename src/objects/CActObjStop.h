#pragma once
// The stop marker (object id 213): a box that bullets and mobs take for a wall and bodies pass through.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjStop : public CActObject {
 public:
  CActObjStop() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}
};
