#include "src/enemies/StageEnemies.h"

#include "src/enemies/CActEnemyBaneKedama.h"
#include "src/enemies/CActEnemyBigFairy.h"
#include "src/enemies/CActEnemyBigFairyBlack.h"
#include "src/enemies/CActEnemyBigFairyGreen.h"
#include "src/enemies/CActEnemyBigFairyRed.h"
#include "src/enemies/CActEnemyBigKedama.h"
#include "src/enemies/CActEnemyBigKedamaBlack.h"
#include "src/enemies/CActEnemyBigKedamaBlown.h"
#include "src/enemies/CActEnemyBigKedamaBlue.h"
#include "src/enemies/CActEnemyBigKedamaGreen.h"
#include "src/enemies/CActEnemyBigPendurum.h"
#include "src/enemies/CActEnemyBigPendurumUra.h"
#include "src/enemies/CActEnemyBossBrix.h"
#include "src/enemies/CActEnemyBossBrixUra.h"
#include "src/enemies/CActEnemyBossFandor.h"
#include "src/enemies/CActEnemyBossFandorUra.h"
#include "src/enemies/CActEnemyBossMirv.h"
#include "src/enemies/CActEnemyBossMirvUra.h"
#include "src/enemies/CActEnemyBossPirlo.h"
#include "src/enemies/CActEnemyBossPirloUra.h"
#include "src/enemies/CActEnemyBossQuobble.h"
#include "src/enemies/CActEnemyBossQuobbleUra.h"
#include "src/enemies/CActEnemyBossTrifelkin.h"
#include "src/enemies/CActEnemyBossTrifelkinUra.h"
#include "src/enemies/CActEnemyBossTrifelkin_Pirlo.h"
#include "src/enemies/CActEnemyBossTrifelkin_PirloUra.h"
#include "src/enemies/CActEnemyBossTrifelkin_Vesk.h"
#include "src/enemies/CActEnemyBossTrifelkin_VeskUra.h"
#include "src/enemies/CActEnemyBossVelmit.h"
#include "src/enemies/CActEnemyBossVelmitUra.h"
#include "src/enemies/CActEnemyBossVesk.h"
#include "src/enemies/CActEnemyBossVeskUra.h"
#include "src/enemies/CActEnemyBossYorra.h"
#include "src/enemies/CActEnemyBossYorraUra.h"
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
#include "src/enemies/CActEnemyMiniFairy.h"
#include "src/enemies/CActEnemyMiniFairyBlack.h"
#include "src/enemies/CActEnemyMiniFairyBlue.h"
#include "src/enemies/CActEnemyMiniFairyGreen.h"
#include "src/enemies/CActEnemyMiniFairyZonbie.h"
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
#include "src/enemies/CActEnemyZakoFandor.h"
#include "src/enemies/CActEnemyZakoFandorUra.h"
#include "src/enemies/CActEnemyZakoVelmit.h"
#include "src/enemies/CActEnemyZakoVelmitUra.h"
#include "src/stage/CActEnemyFactory.h"

namespace StageEnemies {

// One line per id or run of ids, in id order; an id without a line makes nothing.
void RegisterEntries() {
  using Table = CActEnemyFactory::Table;
  Table& table = CActEnemyFactory::Entries();
  table.Register(1, Table::Of<CActEnemyKedama>());
  table.Register(2, Table::Of<CActEnemyKedamaBlown>());
  table.Register(3, Table::Of<CActEnemyKedamaGreen>());
  table.Register(4, Table::Of<CActEnemyKedamaBlue>());
  table.Register(5, Table::Of<CActEnemyKedamaBlack>());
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
  table.Register(31, Table::Of<CActEnemyPlombix>());
  table.RegisterRange(34, 36, Table::Of<CActEnemyTekkyuu>());
  table.RegisterRange(37, 39, Table::Of<CActEnemyTekkyuuMoving>());
  table.Register(40, Table::Of<CActEnemyJumpUsagi>());
  table.Register(41, Table::Of<CActEnemyJumpUsagiYellow>());
  table.Register(42, Table::Of<CActEnemyJumpUsagiBlue>());
  table.Register(43, Table::Of<CActEnemyJumpUsagiBlack>());
  table.Register(44, Table::Of<CActEnemyJumpUsagiRed>());
  table.Register(49, Table::Of<CActEnemyBigFairy>());
  table.Register(50, Table::Of<CActEnemyBigFairyGreen>());
  table.Register(51, Table::Of<CActEnemyBigFairyRed>());
  table.Register(52, Table::Of<CActEnemyBigFairyBlack>());
  table.Register(60, Table::Of<CActEnemyBigKedama>());
  table.Register(61, Table::Of<CActEnemyBigKedamaBlown>());
  table.Register(62, Table::Of<CActEnemyBigKedamaGreen>());
  table.Register(63, Table::Of<CActEnemyBigKedamaBlue>());
  table.Register(64, Table::Of<CActEnemyBigKedamaBlack>());
  table.Register(100, Table::Of<CActEnemyBossQuobbleUra>());
  table.Register(101, Table::Of<CActEnemyBossVeskUra>());
  table.Register(102, Table::Of<CActEnemyBossPirloUra>());
  table.Register(103, Table::Of<CActEnemyBossMirvUra>());
  table.Register(104, Table::Of<CActEnemyBossBrixUra>());
  table.Register(105, Table::Of<CActEnemyBossFandorUra>());
  table.Register(106, Table::Of<CActEnemyBossVelmitUra>());
  table.Register(107, Table::Of<CActEnemyBossYorraUra>());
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
  table.Register(130, Table::Of<CActEnemyZakoVelmit>());
  table.Register(131, Table::Of<CActEnemyBossTrifelkin>());
  table.Register(132, Table::Of<CActEnemyBossTrifelkin_Vesk>());
  table.Register(133, Table::Of<CActEnemyBossTrifelkin_Pirlo>());
  table.Register(400, Table::Of<CActEnemyUsagiBullet>());
  table.Register(410, Table::Of<CActEnemyPendurum>());
  table.Register(411, Table::Of<CActEnemyBigPendurum>());
  table.Register(412, Table::Of<CActEnemyZakoFandor>());
  table.Register(413, Table::Of<CActEnemyThunder>());
  table.Register(414, Table::Of<CActEnemyZakoFandorUra>());
  table.Register(415, Table::Of<CActEnemyPendurumUra>());
  table.Register(416, Table::Of<CActEnemyBigPendurumUra>());
  table.Register(417, Table::Of<CActEnemyKettraBin>());
}

}  // namespace StageEnemies
