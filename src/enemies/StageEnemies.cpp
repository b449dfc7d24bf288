/*
 * Fills the enemy factory's table, which ties each placement id to the class that is built for it.
 * Nothing is spawned here; the entries only take effect when the factory is later asked for an id,
 * so this has to run before the first enemy is placed or thrown. Rabbits that throw depend on it
 * as well, because their projectile is an enemy with an entry of its own.
 */
#include "src/enemies/StageEnemies.h"

#include "src/enemies/CActEnemyBaneKedama.h"
#include "src/enemies/CActEnemyBigKedama.h"
#include "src/enemies/CActEnemyBigKedamaBlack.h"
#include "src/enemies/CActEnemyBigKedamaBlown.h"
#include "src/enemies/CActEnemyBigKedamaBlue.h"
#include "src/enemies/CActEnemyBigKedamaGreen.h"
#include "src/enemies/CActEnemyBigPendurum.h"
#include "src/enemies/CActEnemyBigPendurumUra.h"
#include "src/enemies/CActEnemyHitodama.h"
#include "src/enemies/CActEnemyJumpUsagi.h"
#include "src/enemies/CActEnemyJumpUsagiBlack.h"
#include "src/enemies/CActEnemyJumpUsagiBlue.h"
#include "src/enemies/CActEnemyJumpUsagiRed.h"
#include "src/enemies/CActEnemyJumpUsagiYellow.h"
#include "src/enemies/CActEnemyKedama.h"
#include "src/enemies/CActEnemyKedamaBlack.h"
#include "src/enemies/CActEnemyKedamaBlown.h"
#include "src/enemies/CActEnemyKedamaBlue.h"
#include "src/enemies/CActEnemyKedamaGreen.h"
#include "src/enemies/CActEnemyKettraBin.h"
#include "src/enemies/CActEnemyPendurum.h"
#include "src/enemies/CActEnemyPendurumUra.h"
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
  // This must stay a reference: a copy would take the entries and lose them when the function
  // returns.
  Table& table = CActEnemyFactory::Entries();
  table.Register(1, Table::Of<CActEnemyKedama>());
  table.Register(2, Table::Of<CActEnemyKedamaBlown>());
  table.Register(3, Table::Of<CActEnemyKedamaGreen>());
  table.Register(4, Table::Of<CActEnemyKedamaBlue>());
  table.Register(5, Table::Of<CActEnemyKedamaBlack>());
  // Several ids share one class here, so a new id inside the run needs no line of its own.
  table.RegisterRange(9, 11, Table::Of<CActEnemyHitodama>());
  table.Register(15, Table::Of<CActEnemyBaneKedama>());
  table.Register(20, Table::Of<CActEnemyUsagi>());
  table.Register(21, Table::Of<CActEnemyUsagiYellow>());
  table.Register(22, Table::Of<CActEnemyUsagiBlue>());
  table.Register(23, Table::Of<CActEnemyUsagiBlack>());
  table.Register(24, Table::Of<CActEnemyUsagiRed>());
  table.Register(31, Table::Of<CActEnemyPlombix>());
  // This run ends at 36 and the next starts at 37; keep them apart when moving a bound, as each id
  // belongs to one class.
  table.RegisterRange(34, 36, Table::Of<CActEnemyTekkyuu>());
  table.RegisterRange(37, 39, Table::Of<CActEnemyTekkyuuMoving>());
  // The hopping rabbits follow the walking ones at an offset of 20: yellow is 21 and 41, red 24
  // and 44.
  table.Register(40, Table::Of<CActEnemyJumpUsagi>());
  table.Register(41, Table::Of<CActEnemyJumpUsagiYellow>());
  table.Register(42, Table::Of<CActEnemyJumpUsagiBlue>());
  table.Register(43, Table::Of<CActEnemyJumpUsagiBlack>());
  table.Register(44, Table::Of<CActEnemyJumpUsagiRed>());
  table.Register(60, Table::Of<CActEnemyBigKedama>());
  table.Register(61, Table::Of<CActEnemyBigKedamaBlown>());
  table.Register(62, Table::Of<CActEnemyBigKedamaGreen>());
  table.Register(63, Table::Of<CActEnemyBigKedamaBlue>());
  table.Register(64, Table::Of<CActEnemyBigKedamaBlack>());
  // Must match UsagiAttacks::kProjectileId, which the yellow rabbit writes into its placement;
  // change one alone and the throw plays its sound but makes no projectile from this entry.
  table.Register(400, Table::Of<CActEnemyUsagiBullet>());
  table.Register(410, Table::Of<CActEnemyPendurum>());
  table.Register(411, Table::Of<CActEnemyBigPendurum>());
  table.Register(413, Table::Of<CActEnemyThunder>());
  table.Register(415, Table::Of<CActEnemyPendurumUra>());
  table.Register(416, Table::Of<CActEnemyBigPendurumUra>());
  table.Register(417, Table::Of<CActEnemyKettraBin>());
}

}  // namespace StageEnemies
