/*
 * Maps one player's pressed and held buttons to actor input bits through a fixed table. Update
 * checks the actor and the index, InputBitsOf runs the table over both button sets, and the
 * resulting bits are set on the actor one by one.
 */
#include "src/stage/CUnitCtrlPlayer.h"

#include "src/shell/ButtonState.h"
#include "src/stage/CActPlayer.h"

// A direction appears twice: once as a bit that a press or a hold gives, once as a press-only bit.
const CUnitCtrlPlayer::stMapping CUnitCtrlPlayer::kMapping[kRowCount] = {
    {BUTTON_UP, kInputUp, kSetPressed | kSetHeld},
    {BUTTON_DOWN, kInputDown, kSetPressed | kSetHeld},
    {BUTTON_LEFT, kInputLeft, kSetPressed | kSetHeld},
    {BUTTON_RIGHT, kInputRight, kSetPressed | kSetHeld},
    {BUTTON_UP, kInputUpPressed, kSetPressed},
    {BUTTON_DOWN, kInputDownPressed, kSetPressed},
    {BUTTON_LEFT, kInputLeftPressed, kSetPressed},
    {BUTTON_RIGHT, kInputRightPressed, kSetPressed},
    {BUTTON_SPECIAL, kInputSpecialPressed, kSetPressed},
    {BUTTON_SPECIAL, kInputSpecialHeld, kSetHeld},
    {BUTTON_JUMP, kInputJumpPressed, kSetPressed},
    {BUTTON_JUMP, kInputJumpHeld, kSetHeld},
    {BUTTON_DASH, kInputDashPressed, kSetPressed},
    {BUTTON_DASH, kInputDashHeld, kSetHeld},
    {BUTTON_PAUSE, kInputPausePressed, kSetPressed},
};

uint16_t CUnitCtrlPlayer::InputBitsOf(uint16_t pressed, uint16_t held) {
  uint16_t bits = 0;
  for (const stMapping& row : kMapping) {
    // All of the row's buttons must be in the same set; one pressed and another merely held does
    // not count.
    const bool inPressed = (row.sets & kSetPressed) && (pressed & row.buttons) == row.buttons;
    const bool inHeld = (row.sets & kSetHeld) && (held & row.buttons) == row.buttons;
    if (inPressed || inHeld) bits = static_cast<uint16_t>(bits | 1u << row.inputBit);
  }
  return bits;
}

void CUnitCtrlPlayer::Update(CActBase* unit) {
  auto* player = dynamic_cast<CActPlayer*>(unit);
  if (!player || playerIndex_ < 0 || playerIndex_ >= kMaxPlayers) return;
  const stButtonState& state = ButtonStates()[playerIndex_];
  const uint16_t bits = InputBitsOf(state.pressed, state.held);
  for (int32_t bit = 0; bit < kInputBitCount; ++bit) {
    if (bits >> bit & 1u) player->SetInputBit(bit);
  }
}
