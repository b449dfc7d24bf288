#pragma once
// The signboard (object id 266): an arrow pointing the way its mode value gives (4 left, 6 right, 8 up,
// anything else down). It has no box and reacts to nothing.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjTatehuda : public CActObject {
 public:
  enum eAnimation : int32_t { kDown = 0, kLeft = 1, kRight = 2, kUp = 3 };
  static constexpr int32_t kLayer = 0;

  CActObjTatehuda() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  // The picture of a direction code.
  static int32_t AnimationOf(int32_t direction);
};
