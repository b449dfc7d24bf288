#pragma once
// Makes the player actors (kind 3) of the stage builder: character kind 300..303, start position, player
// number and colour variant. The player family adds one entry per character (PlayerCharacters::Register);
// a kind without an entry makes no player (logged once per kind).
#include <cstdint>
#include <memory>

#include "src/shell/CCreatorTable.h"

class CActPlayer;

class CActPlayerFactory {
 public:
  // An entry only constructs its class; the factory does the rest.
  using Table = CCreatorTable<int32_t, CActPlayer>;

  static Table& Entries();

  // The player with kind 3, id = kind, the colour variant, home, previous and current position (x, y), Setup
  // with the player number and ResetPosition run; or null.
  static std::shared_ptr<CActPlayer> Create(int32_t kind, float x, float y, int32_t player, int32_t colour);
};
