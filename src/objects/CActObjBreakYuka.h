#pragma once
// A plain solid block drawn turned by its mode value read as a direction code (object id 175). It never
// changes and raises no flag.
#include "src/stage/CActObject.h"

class CActObjBreakYuka : public CActObject {
 public:
  CActObjBreakYuka() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}
};
