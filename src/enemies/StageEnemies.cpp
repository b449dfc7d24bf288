#include "src/enemies/StageEnemies.h"

#include "src/enemies/CActEnemyBaneKedama.h"
#include "src/enemies/CActEnemyHitodama.h"
#include "src/stage/CActEnemyFactory.h"

namespace StageEnemies {

// One line per id or run of ids, in id order, as in
//   table.RegisterRange(9, 11, Table::Of<CActEnemyHitodama>());
// An id without a line makes nothing.
void RegisterEntries() {
  using Table = CActEnemyFactory::Table;
  Table& table = CActEnemyFactory::Entries();
  table.RegisterRange(9, 11, Table::Of<CActEnemyHitodama>());
  table.Register(15, Table::Of<CActEnemyBaneKedama>());
}

}  // namespace StageEnemies
