#pragma once
// The player factory's creator for the four characters (kinds 300..303), registered at start-up.
#include <cstdint>
#include <memory>

class CActPlayer;

namespace PlayerCharacters {

// The character of the kind with kind 3, id = kind, the colour variant, home, old and current position
// (x, y), Setup with the player number and ResetPosition run; null for any other kind. Plain allocation:
// at most four players live at once, so no pool is kept.
std::shared_ptr<CActPlayer> Create(int32_t kind, float x, float y, int32_t player, int32_t colourVariant);

// Registers Create with CActPlayerFactory.
void Register();

}  // namespace PlayerCharacters
