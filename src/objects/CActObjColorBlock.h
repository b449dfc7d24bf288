#pragma once
// The colour block (object ids 220..225, two per colour): solid while on, passable while off; the mode
// value (0 off, 1 on) follows the messages of its colour's switches, which all go to the first id of the
// colour, so from its first update a block answers to that id whichever it was placed with.
//
// A block turned on while a living player's body overlaps it does not close around the player: it stays
// passable, though showing on, until no player's body overlaps it, and becomes solid in the first update
// that finds it clear.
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
  bool IsSolid() const { return solid_ != 0; }

 private:
  uint8_t solid_ = 0;  // the box is registered: on and found clear of players since it was turned on
};
