#pragma once
// A unit controller: whatever decides, once a frame, what a unit wants to do (a player's buttons today).
class CActBase;

class CUnitCtrl {
 public:
  CUnitCtrl() = default;
  virtual ~CUnitCtrl() = default;
  // Once a frame, right before the unit's state handlers run: write the unit's intents.
  virtual void Update(CActBase* unit) { (void)unit; }
  // Forget anything kept between frames.
  virtual void Reset() {}
};
