#pragma once
// The long spike strip (object id 191): a picture nine tiles long turned by the mode value (2 down, 4 left,
// 6 right, any other up) over a one-tile box that stops the grabbing arm and nothing else.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjNobiToge : public CActObject {
 public:
  CActObjNobiToge() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}
};
