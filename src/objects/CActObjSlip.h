#pragma once
// A plain solid block (object id 151).
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjSlip : public CActObject {
 public:
  CActObjSlip() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}
};
