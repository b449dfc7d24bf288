#include "src/objects/StageObjects.h"

#include "src/objects/CActObjBelt.h"
#include "src/objects/CActObjBrakeBlock.h"
#include "src/objects/CActObjBreakYuka.h"
#include "src/objects/CActObjFakeBlock.h"
#include "src/objects/CActObjGoal.h"
#include "src/objects/CActObjHasigo.h"
#include "src/objects/CActObjIppouTuukou.h"
#include "src/objects/CActObjKakusiBlock.h"
#include "src/objects/CActObjMapMoveDoor.h"
#include "src/stage/CActObjectFactory.h"

namespace StageObjects {

void RegisterEntries() {
  using Table = CActObjectFactory::Table;
  Table& table = CActObjectFactory::Entries();
  // Floors, blocks and the ladder.
  table.Register(152, Table::Of<CActObjBrakeBlock>());
  table.Register(175, Table::Of<CActObjBreakYuka>());
  table.RegisterRange(176, 177, Table::Of<CActObjBelt>());
  table.Register(185, Table::Of<CActObjKakusiBlock>());
  table.Register(188, Table::Of<CActObjFakeBlock>());
  table.Register(195, Table::Of<CActObjIppouTuukou>());
  table.Register(197, Table::Of<CActObjHasigo>());
  table.Register(260, Table::Of<CActObjMapMoveDoor>());
  table.RegisterRange(270, 271, Table::Of<CActObjGoal>());
}

}  // namespace StageObjects
