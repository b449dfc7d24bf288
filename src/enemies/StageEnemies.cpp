#include "src/enemies/StageEnemies.h"

#include "src/enemies/CActEnemyBaneKedama.h"
#include "src/enemies/CActEnemyBigFairy.h"
#include "src/enemies/CActEnemyBigFairyBlack.h"
#include "src/enemies/CActEnemyBigFairyGreen.h"
#include "src/enemies/CActEnemyBigFairyRed.h"
#include "src/enemies/CActEnemyHitodama.h"
#include "src/enemies/CActEnemyJumpUsagi.h"
#include "src/enemies/CActEnemyJumpUsagiBlack.h"
#include "src/enemies/CActEnemyJumpUsagiBlue.h"
#include "src/enemies/CActEnemyJumpUsagiRed.h"
#include "src/enemies/CActEnemyJumpUsagiYellow.h"
#include "src/enemies/CActEnemyMiniFairy.h"
#include "src/enemies/CActEnemyMiniFairyBlack.h"
#include "src/enemies/CActEnemyMiniFairyBlue.h"
#include "src/enemies/CActEnemyMiniFairyGreen.h"
#include "src/enemies/CActEnemyMiniFairyZonbie.h"
#include "src/enemies/CActEnemyUsagi.h"
#include "src/enemies/CActEnemyUsagiBlack.h"
#include "src/enemies/CActEnemyUsagiBlue.h"
#include "src/enemies/CActEnemyUsagiBullet.h"
#include "src/enemies/CActEnemyUsagiRed.h"
#include "src/enemies/CActEnemyUsagiYellow.h"
#include "src/stage/CActEnemyFactory.h"

namespace StageEnemies {

// One line per id or run of ids, in id order; an id without a line makes nothing.
void RegisterEntries() {
  using Table = CActEnemyFactory::Table;
  Table& table = CActEnemyFactory::Entries();
  table.RegisterRange(9, 11, Table::Of<CActEnemyHitodama>());
  table.Register(15, Table::Of<CActEnemyBaneKedama>());
  table.Register(20, Table::Of<CActEnemyUsagi>());
  table.Register(21, Table::Of<CActEnemyUsagiYellow>());
  table.Register(22, Table::Of<CActEnemyUsagiBlue>());
  table.Register(23, Table::Of<CActEnemyUsagiBlack>());
  table.Register(24, Table::Of<CActEnemyUsagiRed>());
  table.Register(26, Table::Of<CActEnemyMiniFairy>());
  table.Register(27, Table::Of<CActEnemyMiniFairyBlue>());
  table.Register(28, Table::Of<CActEnemyMiniFairyGreen>());
  table.Register(29, Table::Of<CActEnemyMiniFairyBlack>());
  table.Register(30, Table::Of<CActEnemyMiniFairyZonbie>());
  table.Register(40, Table::Of<CActEnemyJumpUsagi>());
  table.Register(41, Table::Of<CActEnemyJumpUsagiYellow>());
  table.Register(42, Table::Of<CActEnemyJumpUsagiBlue>());
  table.Register(43, Table::Of<CActEnemyJumpUsagiBlack>());
  table.Register(44, Table::Of<CActEnemyJumpUsagiRed>());
  table.Register(49, Table::Of<CActEnemyBigFairy>());
  table.Register(50, Table::Of<CActEnemyBigFairyGreen>());
  table.Register(51, Table::Of<CActEnemyBigFairyRed>());
  table.Register(52, Table::Of<CActEnemyBigFairyBlack>());
  table.Register(400, Table::Of<CActEnemyUsagiBullet>());
}

}  // namespace StageEnemies
