#pragma once
// Turns the button state of one player index into the input bits of that player's actor once a frame.
// The button-state layer fills the states from the devices or, in network play, from the network, so the
// actor never reads devices itself. Bits are only set here; the player clears them in its PreUpdate.
#include <cstdint>

#include "src/stage/CUnitCtrl.h"

class CActPlayer;

class CUnitCtrlPlayer : public CUnitCtrl {
 public:
  // One row of the mapping: the buttons that must all be in the set, the input bit they give, and the
  // set (kSetPressed, kSetHeld, or both: either one).
  struct stMapping {
    uint16_t buttons;
    int32_t inputBit;
    int32_t sets;
  };
  static constexpr int32_t kSetPressed = 1;
  static constexpr int32_t kSetHeld = 2;
  static constexpr int32_t kRowCount = 15;
  static const stMapping kMapping[kRowCount];

  CUnitCtrlPlayer() = default;
  // `unit` must be a player (anything else is ignored). An index outside 0..3 reads nothing.
  void Update(CActBase* unit) override;
  virtual void SetPlayerIndex(int32_t index) { playerIndex_ = index; }
  int32_t GetPlayerIndex() const { return playerIndex_; }

  // The input bits a button state gives (the mapping applied to one record).
  static uint16_t InputBitsOf(uint16_t pressed, uint16_t held);

 private:
  int32_t playerIndex_ = 0;
};
