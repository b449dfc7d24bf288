#pragma once
// The timed block (object ids 147, 149): solid and opaque in one mode, passable and translucent in the
// other. A block 147 is solid only while its mode value is 1, a block 149 only while it is 0; the time
// switches of its id set the mode by messages.
//
// A block that turns solid around a player crushes the player whose centre it holds and pushes out one it
// only overlaps.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjTimeBlock_Appear : public CActObject {
 public:
  static constexpr int32_t kAppearId = 147;
  static constexpr int32_t kHiddenId = 149;
  static constexpr uint32_t kOpaque = 0xFFFFFFFFu;
  static constexpr uint32_t kTranslucent = 0x78FFFFFFu;

  CActObjTimeBlock_Appear() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}
  void VisitFields(IFieldVisitor& f) const override;

  // What the mode value asks of a block of this id.
  bool WantsSolid() const;
  bool IsSolid() const { return WantsSolid(); }
};
