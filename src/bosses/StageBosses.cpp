/*
 * Ties enemy ids to the classes of the fairies, the bosses and the bosses' helpers.
 * RegisterEntries fetches the enemy factory's table and adds one maker per id, each produced by
 * Table::Of for its class. Code that knows only a number, such as the placements the big Zot form
 * passes to CActEnemyFactory::SpawnEnemy, depends on these pairs. The function keeps no state of
 * its own, so it has to run before the first enemy with one of these ids is wanted.
 */
#include "src/bosses/StageBosses.h"

#include "src/bosses/CActEnemyBigFairy.h"
#include "src/bosses/CActEnemyBigFairyBlack.h"
#include "src/bosses/CActEnemyBigFairyGreen.h"
#include "src/bosses/CActEnemyBigFairyRed.h"
#include "src/bosses/CActEnemyBossBrix.h"
#include "src/bosses/CActEnemyBossBrixUra.h"
#include "src/bosses/CActEnemyBossFandor.h"
#include "src/bosses/CActEnemyBossFandorUra.h"
#include "src/bosses/CActEnemyBossMirv.h"
#include "src/bosses/CActEnemyBossMirvUra.h"
#include "src/bosses/CActEnemyBossPirlo.h"
#include "src/bosses/CActEnemyBossPirloUra.h"
#include "src/bosses/CActEnemyBossQuobble.h"
#include "src/bosses/CActEnemyBossQuobbleUra.h"
#include "src/bosses/CActEnemyBossTrifelkin.h"
#include "src/bosses/CActEnemyBossTrifelkinUra.h"
#include "src/bosses/CActEnemyBossTrifelkin_Pirlo.h"
#include "src/bosses/CActEnemyBossTrifelkin_PirloUra.h"
#include "src/bosses/CActEnemyBossTrifelkin_Vesk.h"
#include "src/bosses/CActEnemyBossTrifelkin_VeskUra.h"
#include "src/bosses/CActEnemyBossVelmit.h"
#include "src/bosses/CActEnemyBossVelmitUra.h"
#include "src/bosses/CActEnemyBossVesk.h"
#include "src/bosses/CActEnemyBossVeskUra.h"
#include "src/bosses/CActEnemyBossYorra.h"
#include "src/bosses/CActEnemyBossYorraUra.h"
#include "src/bosses/CActEnemyBossZot.h"
#include "src/bosses/CActEnemyBossZotBig.h"
#include "src/bosses/CActEnemyBossZotBigUra.h"
#include "src/bosses/CActEnemyBossZotUra.h"
#include "src/bosses/CActEnemyMiniFairy.h"
#include "src/bosses/CActEnemyMiniFairyBlack.h"
#include "src/bosses/CActEnemyMiniFairyBlue.h"
#include "src/bosses/CActEnemyMiniFairyGreen.h"
#include "src/bosses/CActEnemyMiniFairyZonbie.h"
#include "src/bosses/CActEnemyZakoFandor.h"
#include "src/bosses/CActEnemyZakoFandorUra.h"
#include "src/bosses/CActEnemyZakoVelmit.h"
#include "src/bosses/CActEnemyZakoVelmitUra.h"
#include "src/stage/CActEnemyFactory.h"

namespace StageBosses {

// One line per id, in id order; an id without a line makes nothing.
void RegisterEntries() {
  using Table = CActEnemyFactory::Table;
  // The reference matters: the calls below change the factory's own table, while a copy would be
  // filled and then lost when the function returns.
  Table& table = CActEnemyFactory::Entries();
  // Small fairies take 26 to 30 and big ones 49 to 52. The numbers between the two runs are not
  // set here, so check the other registrations before using one.
  table.Register(26, Table::Of<CActEnemyMiniFairy>());
  table.Register(27, Table::Of<CActEnemyMiniFairyBlue>());
  table.Register(28, Table::Of<CActEnemyMiniFairyGreen>());
  table.Register(29, Table::Of<CActEnemyMiniFairyBlack>());
  table.Register(30, Table::Of<CActEnemyMiniFairyZonbie>());
  table.Register(49, Table::Of<CActEnemyBigFairy>());
  table.Register(50, Table::Of<CActEnemyBigFairyGreen>());
  table.Register(51, Table::Of<CActEnemyBigFairyRed>());
  table.Register(52, Table::Of<CActEnemyBigFairyBlack>());
  // The Ura classes run from 100 to 113 in the same order as their counterparts from 120 to 133,
  // so the plain id is the Ura id plus 20: Vesk is 101 and 121, Trifelkin_Pirlo 113 and 133. Keep
  // both runs in step when adding a pair.
  table.Register(100, Table::Of<CActEnemyBossQuobbleUra>());
  table.Register(101, Table::Of<CActEnemyBossVeskUra>());
  table.Register(102, Table::Of<CActEnemyBossPirloUra>());
  table.Register(103, Table::Of<CActEnemyBossMirvUra>());
  table.Register(104, Table::Of<CActEnemyBossBrixUra>());
  table.Register(105, Table::Of<CActEnemyBossFandorUra>());
  table.Register(106, Table::Of<CActEnemyBossVelmitUra>());
  table.Register(107, Table::Of<CActEnemyBossYorraUra>());
  table.Register(108, Table::Of<CActEnemyBossZotUra>());
  table.Register(109, Table::Of<CActEnemyBossZotBigUra>());
  // A helper sits inside the boss run, here and at 130, so a range test on the id does not tell
  // bosses from helpers.
  table.Register(110, Table::Of<CActEnemyZakoVelmitUra>());
  table.Register(111, Table::Of<CActEnemyBossTrifelkinUra>());
  table.Register(112, Table::Of<CActEnemyBossTrifelkin_VeskUra>());
  table.Register(113, Table::Of<CActEnemyBossTrifelkin_PirloUra>());
  table.Register(120, Table::Of<CActEnemyBossQuobble>());
  table.Register(121, Table::Of<CActEnemyBossVesk>());
  table.Register(122, Table::Of<CActEnemyBossPirlo>());
  table.Register(123, Table::Of<CActEnemyBossMirv>());
  table.Register(124, Table::Of<CActEnemyBossBrix>());
  table.Register(125, Table::Of<CActEnemyBossFandor>());
  table.Register(126, Table::Of<CActEnemyBossVelmit>());
  table.Register(127, Table::Of<CActEnemyBossYorra>());
  table.Register(128, Table::Of<CActEnemyBossZot>());
  table.Register(129, Table::Of<CActEnemyBossZotBig>());
  table.Register(130, Table::Of<CActEnemyZakoVelmit>());
  table.Register(131, Table::Of<CActEnemyBossTrifelkin>());
  table.Register(132, Table::Of<CActEnemyBossTrifelkin_Vesk>());
  table.Register(133, Table::Of<CActEnemyBossTrifelkin_Pirlo>());
  // The Fandor helpers leave the plus 20 pattern: plain is 412 and Ura is 414. The 413 between
  // them is the bolt that the big Zot form spawns as kThunderId.
  table.Register(412, Table::Of<CActEnemyZakoFandor>());
  table.Register(414, Table::Of<CActEnemyZakoFandorUra>());
}

}  // namespace StageBosses
