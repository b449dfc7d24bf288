#include "src/objects/StageObjects.h"

#include "src/objects/CActObjGoal.h"
#include "src/objects/CActObjMapMoveDoor.h"
#include "src/stage/CActObjectFactory.h"

namespace StageObjects {

void RegisterEntries() {
  using Table = CActObjectFactory::Table;
  Table& table = CActObjectFactory::Entries();
  table.Register(260, Table::Of<CActObjMapMoveDoor>());
  table.RegisterRange(270, 271, Table::Of<CActObjGoal>());
}

}  // namespace StageObjects
