#pragma once
// The four characters' entries in the player factory (kinds 300..303), registered at start-up. Plain
// allocation: at most four players live at once, so no pool is kept.
namespace PlayerCharacters {

// Kettra 300, Orvie 301, Huxen 302, Pemlow 303.
void Register();

}  // namespace PlayerCharacters
