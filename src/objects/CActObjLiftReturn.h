#pragma once
// The returning lift (object id 143): it sinks while ridden, accelerating by its table's gravity for every
// rider, never faster than the table's greatest fall (5), and rises back 1 a frame to its placed height once
// nobody stands on it.
#include <cstdint>

#include "src/objects/CActObjLift.h"

class CActObjLiftReturn : public CActObjLift {
 public:
  static const stMoveTable kTable;  // gravity 0.1 per rider, greatest fall 5
  static constexpr float kRise = 1.0f;

  CActObjLiftReturn() = default;

  void Setup(void* param) override;
  void Update() override;
  // Event 12: moving, and one more rider this frame.
  void OnEvent(int32_t code) override;
  // Nobody reported: back to rising.
  void AfterCollision() override;

  int32_t GetRiders() const { return riders_; }
  void VisitFields(IFieldVisitor& visit) const override;

 private:
  int32_t riders_ = 0;  // riders reported since the last update
};
