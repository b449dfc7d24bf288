#pragma once
// The cursor counter of the front-end lists. Owners fill the fields directly (typically step 1,
// current 0, players[0] = the owning player, playerCount 1, min 0, max n) and call Update once a frame.
// It reads only newly-pressed buttons, so a held direction moves it once.
#include <cstdint>

class CChoiceCount {
 public:
  enum eMode : int32_t {
    kVerticalWrap = 0,
    kHorizontalWrap = 1,
    kVerticalClamp = 2,
    kHorizontalClamp = 3,
  };

  CChoiceCount() = default;
  virtual ~CChoiceCount() = default;

  // One frame of input from every assigned player in turn: back (up or left) then forward (down or
  // right) each move by step, wrap or clamp at the ends and request the cursor sound, also when a
  // clamped cursor stays put. True when any assigned player pressed a direction of the cursor's axis.
  bool Update();
  // Sets current to value, brought into range by the mode's rule.
  void SetCurrent(int32_t value);

  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 0;
  int32_t current = 0;
  int32_t players[4] = {0, 0, 0, 0};  // player indices 0 to 3 into the button states
  int32_t playerCount = 0;            // entries of players in use, 0 to 4
  int32_t mode = kVerticalWrap;

 private:
  bool IsVertical() const { return mode != kHorizontalWrap && mode != kHorizontalClamp; }
  bool IsClamping() const { return mode == kVerticalClamp || mode == kHorizontalClamp; }
};
