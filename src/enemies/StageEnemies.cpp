#include "src/enemies/StageEnemies.h"

#include "src/enemies/CActEnemyBaneKedama.h"
#include "src/enemies/CActEnemyHitodama.h"
#include "src/enemies/CActEnemyJumpUsagi.h"
#include "src/enemies/CActEnemyJumpUsagiBlack.h"
#include "src/enemies/CActEnemyJumpUsagiBlue.h"
#include "src/enemies/CActEnemyJumpUsagiRed.h"
#include "src/enemies/CActEnemyJumpUsagiYellow.h"
#include "src/enemies/CActEnemyKettraBin.h"
#include "src/enemies/CActEnemyPlombix.h"
#include "src/enemies/CActEnemyTekkyuu.h"
#include "src/enemies/CActEnemyTekkyuuMoving.h"
#include "src/enemies/CActEnemyThunder.h"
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
  table.Register(31, Table::Of<CActEnemyPlombix>());
  table.RegisterRange(34, 36, Table::Of<CActEnemyTekkyuu>());
  table.RegisterRange(37, 39, Table::Of<CActEnemyTekkyuuMoving>());
  table.Register(40, Table::Of<CActEnemyJumpUsagi>());
  table.Register(41, Table::Of<CActEnemyJumpUsagiYellow>());
  table.Register(42, Table::Of<CActEnemyJumpUsagiBlue>());
  table.Register(43, Table::Of<CActEnemyJumpUsagiBlack>());
  table.Register(44, Table::Of<CActEnemyJumpUsagiRed>());
  table.Register(400, Table::Of<CActEnemyUsagiBullet>());
  table.Register(413, Table::Of<CActEnemyThunder>());
  table.Register(417, Table::Of<CActEnemyKettraBin>());
}

}  // namespace StageEnemies
