#pragma once
// The colour block (object ids 220..225, two per colour): solid while on, passable while off; the mode
// value (0 off, 1 on) follows the messages of its colour's switches, which all go to the first id of the
// colour, so from its first update a block answers to that id whichever it was placed with.
//
// A block turned on around a player closes all the same: a player whose centre it holds is crushed, one it
// only overlaps is pushed out.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjColorBlock : public CActObject {
 public:
  static constexpr int32_t kColours = 3;

  CActObjColorBlock() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}
  void VisitFields(IFieldVisitor& f) const override;

  // The block id that every block of the id's colour answers to (220, 222, 224); other ids stay.
  static int32_t ColourId(int32_t id);
  // On (an odd animation): the box is registered.
  bool IsSolid() const { return (animation_ & 1) != 0; }
};
