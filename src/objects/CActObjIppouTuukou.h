#pragma once
// A stream (object id 195): a body inside it is carried sideways by the speed value and counts as standing.
// It is nothing solid. The mode value turns the picture only (8 up, 2 down, 4 left, 6 right); the sign of
// the speed gives the direction of the carry.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjIppouTuukou : public CActObject {
 public:
  CActObjIppouTuukou() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  // The picture's turn for a direction code.
  static int32_t TurnOf(int32_t direction);
  // Carry and event 2 for a player's body, no push-out: (tested, own).
  static void StreamHit(CCollision* tested, CCollision* own);
};
