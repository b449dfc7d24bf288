#include "src/objects/StageObjects.h"

#include "src/objects/CActObjGoal.h"
#include "src/objects/CActObjLift.h"
#include "src/objects/CActObjLiftRakka.h"
#include "src/objects/CActObjLiftReturn.h"
#include "src/objects/CActObjLiftShuttle.h"
#include "src/objects/CActObjLift_Kumo.h"
#include "src/objects/CActObjMapMoveDoor.h"
#include "src/stage/CActObjectFactory.h"

namespace StageObjects {

void RegisterEntries() {
  using Table = CActObjectFactory::Table;
  Table& table = CActObjectFactory::Entries();
  // Lifts.
  table.RegisterRange(140, 141, Table::Of<CActObjLiftShuttle>());
  table.Register(142, Table::Of<CActObjLiftRakka>());
  table.Register(143, Table::Of<CActObjLiftReturn>());
  table.Register(144, Table::Of<CActObjLift>());
  table.Register(145, Table::Of<CActObjLift_Kumo>());

  table.Register(260, Table::Of<CActObjMapMoveDoor>());
  table.RegisterRange(270, 271, Table::Of<CActObjGoal>());
}

}  // namespace StageObjects
