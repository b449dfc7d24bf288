#include "src/objects/StageObjects.h"

#include "src/objects/CActObjCameraCheckPoint.h"
#include "src/objects/CActObjCheckPoint.h"
#include "src/objects/CActObjCoin.h"
#include "src/objects/CActObjGoal.h"
#include "src/objects/CActObjMapMoveDoor.h"
#include "src/stage/CActObjectFactory.h"

namespace StageObjects {

void RegisterEntries() {
  using Table = CActObjectFactory::Table;
  Table& table = CActObjectFactory::Entries();
  table.Register(260, Table::Of<CActObjMapMoveDoor>());
  table.RegisterRange(270, 271, Table::Of<CActObjGoal>());
  // Coins and items, the checkpoint flag and the camera marker.
  table.RegisterRange(247, 251, Table::Of<CActObjCoin>());
  table.Register(269, Table::Of<CActObjCheckPoint>());
  table.Register(283, Table::Of<CActObjCameraCheckPoint>());
}

}  // namespace StageObjects
