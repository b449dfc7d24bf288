/*
 * Ties each character kind to its player class in the factory's shared table, so that the factory
 * can make a player from the number alone.
 */
#include "src/stage/players/PlayerCharacters.h"

#include "src/stage/CActPlayerFactory.h"
#include "src/stage/players/CActPlayerHuxen.h"
#include "src/stage/players/CActPlayerKettra.h"
#include "src/stage/players/CActPlayerOrvie.h"
#include "src/stage/players/CActPlayerPemlow.h"

namespace PlayerCharacters {

void Register() {
  using Table = CActPlayerFactory::Table;
  // Must stay a reference: entries added to a copy would be lost.
  Table& table = CActPlayerFactory::Entries();
  table.Register(kCharacterKettra, Table::Of<CActPlayerKettra>());
  table.Register(kCharacterOrvie, Table::Of<CActPlayerOrvie>());
  table.Register(kCharacterHuxen, Table::Of<CActPlayerHuxen>());
  table.Register(kCharacterPemlow, Table::Of<CActPlayerPemlow>());
}

}  // namespace PlayerCharacters
