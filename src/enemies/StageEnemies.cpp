#include "src/enemies/StageEnemies.h"

#include "src/stage/CActEnemyFactory.h"

namespace StageEnemies {

// One line per id or run of ids, in id order, as in
//   table.RegisterRange(9, 11, Table::Of<CActEnemyHitodama>());
// No enemy class is built yet: every id makes nothing until its class adds its line here.
void RegisterEntries() {
  CActEnemyFactory::Table& table = CActEnemyFactory::Entries();
  (void)table;
}

}  // namespace StageEnemies
