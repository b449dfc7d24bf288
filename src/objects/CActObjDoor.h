#pragma once
// The door (object ids 181, 182): a fixed 80 x 80 solid block that the players' shots and a player's arm
// pass through. The mode value turns its picture (a direction code); its box is never turned.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjDoor : public CActObject {
 public:
  CActObjDoor() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}
};
