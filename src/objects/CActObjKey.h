#pragma once
// The key (object id 183): a marker turned by its mode value read as a direction (8 up, 6 right, 2 down,
// 4 left). It opens nothing; its body box (group 3) is pushed out of terrain and stops shots like any other
// body.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjKey : public CActObject {
 public:
  static constexpr int32_t kLayer = 5;

  CActObjKey() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}
};
