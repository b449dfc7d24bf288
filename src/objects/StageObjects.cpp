/*
 * Fills the object factory's table, which maps a placement id to the class made for it, and
 * supplies the port that makes hint bubbles. RegisterEntries has to run before the factory is
 * asked for one of these ids. Several ids can lead to one class, which can then tell its variants
 * apart by its id or its placement values. Hint bubbles bypass the table and go through the object
 * that MakeHintBubbles returns.
 */
#include "src/objects/StageObjects.h"

#include <memory>

#include "src/objects/CActObjBaneUp.h"
#include "src/objects/CActObjBelt.h"
#include "src/objects/CActObjBrakeBlock.h"
#include "src/objects/CActObjBreakYuka.h"
#include "src/objects/CActObjCameraCheckPoint.h"
#include "src/objects/CActObjCheckPoint.h"
#include "src/objects/CActObjCoin.h"
#include "src/objects/CActObjColorBlock.h"
#include "src/objects/CActObjColorSwitch.h"
#include "src/objects/CActObjDoor.h"
#include "src/objects/CActObjFakeBlock.h"
#include "src/objects/CActObjFaker.h"
#include "src/objects/CActObjFaker_Random.h"
#include "src/objects/CActObjGate.h"
#include "src/objects/CActObjGoal.h"
#include "src/objects/CActObjHasigo.h"
#include "src/objects/CActObjHatena.h"
#include "src/objects/CActObjHouse.h"
#include "src/objects/CActObjHouse02.h"
#include "src/objects/CActObjIppouTuukou.h"
#include "src/objects/CActObjJimenBane.h"
#include "src/objects/CActObjKabeBane.h"
#include "src/objects/CActObjKakusiBlock.h"
#include "src/objects/CActObjKey.h"
#include "src/objects/CActObjLift.h"
#include "src/objects/CActObjLiftRakka.h"
#include "src/objects/CActObjLiftReturn.h"
#include "src/objects/CActObjLiftShuttle.h"
#include "src/objects/CActObjLift_Kumo.h"
#include "src/objects/CActObjMapMoveDoor.h"
#include "src/objects/CActObjNearBikkuri.h"
#include "src/objects/CActObjNobiToge.h"
#include "src/objects/CActObjPemlowArm.h"
#include "src/objects/CActObjPushSwitch.h"
#include "src/objects/CActObjSecret.h"
#include "src/objects/CActObjShortMessage.h"
#include "src/objects/CActObjSlip.h"
#include "src/objects/CActObjStop.h"
#include "src/objects/CActObjTalkModeSwitch.h"
#include "src/objects/CActObjTatehuda.h"
#include "src/objects/CActObjTimeBlock_Appear.h"
#include "src/objects/CActObjTimeSwitch_Appear.h"
#include "src/objects/CActObjTimeSwitch_Hidden.h"
#include "src/objects/CActObjToge.h"
#include "src/objects/CActObjTogeBall.h"
#include "src/objects/CActObjYorraHole.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CActObjectFactory.h"

namespace StageObjects {

// One line per id or run of ids, in id order; an id without a line makes nothing.
void RegisterEntries() {
  using Table = CActObjectFactory::Table;
  // Entries hands out the factory's own table by reference, so the lines below change what the
  // factory itself looks up.
  Table& table = CActObjectFactory::Entries();
  // Both ends of a range belong to it: 140 and 141 share this class, and 142 has the next line.
  table.RegisterRange(140, 141, Table::Of<CActObjLiftShuttle>());
  table.Register(142, Table::Of<CActObjLiftRakka>());
  table.Register(143, Table::Of<CActObjLiftReturn>());
  table.Register(144, Table::Of<CActObjLift>());
  table.Register(145, Table::Of<CActObjLift_Kumo>());
  // A time switch finds its blocks by id: 146 sends its messages to 147 and 148 sends them to 149,
  // as the kBlockId constants of the switch classes say. Renumbering a block here without changing
  // its constant would cut it off from its switch.
  table.Register(146, Table::Of<CActObjTimeSwitch_Appear>());
  table.Register(147, Table::Of<CActObjTimeBlock_Appear>());
  table.Register(148, Table::Of<CActObjTimeSwitch_Hidden>());
  // The same class serves 149: it compares its id with 147 and treats any other id as the inverse
  // kind, solid while its mode is 0.
  table.Register(149, Table::Of<CActObjTimeBlock_Appear>());
  table.Register(150, Table::Of<CActObjYorraHole>());
  table.Register(151, Table::Of<CActObjSlip>());
  table.Register(152, Table::Of<CActObjBrakeBlock>());
  // This class has a second run further down, 207 to 212, so a change of class has to be made in
  // both places.
  table.RegisterRange(161, 163, Table::Of<CActObjBaneUp>());
  // All eight ids make the same spike block; its face comes from the mode value and its damage
  // from placement int1, not from the id.
  table.RegisterRange(164, 171, Table::Of<CActObjToge>());
  table.Register(175, Table::Of<CActObjBreakYuka>());
  table.RegisterRange(176, 177, Table::Of<CActObjBelt>());
  table.RegisterRange(181, 182, Table::Of<CActObjDoor>());
  table.Register(183, Table::Of<CActObjKey>());
  table.Register(185, Table::Of<CActObjKakusiBlock>());
  table.Register(186, Table::Of<CActObjJimenBane>());
  table.Register(188, Table::Of<CActObjFakeBlock>());
  table.Register(190, Table::Of<CActObjFaker>());
  table.Register(191, Table::Of<CActObjNobiToge>());
  table.Register(195, Table::Of<CActObjIppouTuukou>());
  table.Register(197, Table::Of<CActObjHasigo>());
  table.RegisterRange(200, 205, Table::Of<CActObjColorSwitch>());
  table.RegisterRange(207, 212, Table::Of<CActObjBaneUp>());
  table.Register(213, Table::Of<CActObjStop>());
  table.Register(214, Table::Of<CActObjNearBikkuri>());
  // The look and the deadly variant come from the mode value, so the three ids behave alike when
  // their modes are equal.
  table.RegisterRange(215, 217, Table::Of<CActObjTogeBall>());
  table.RegisterRange(220, 225, Table::Of<CActObjColorBlock>());
  table.RegisterRange(227, 228, Table::Of<CActObjKabeBane>());
  table.Register(234, Table::Of<CActObjHouse>());
  table.Register(235, Table::Of<CActObjHouse02>());
  table.Register(245, Table::Of<CActObjFaker_Random>());
  table.RegisterRange(247, 251, Table::Of<CActObjCoin>());
  table.RegisterRange(254, 257, Table::Of<CActObjPushSwitch>());
  table.Register(260, Table::Of<CActObjMapMoveDoor>());
  table.Register(266, Table::Of<CActObjTatehuda>());
  table.Register(267, Table::Of<CActObjHatena>());
  table.Register(269, Table::Of<CActObjCheckPoint>());
  table.RegisterRange(270, 271, Table::Of<CActObjGoal>());
  table.Register(272, Table::Of<CActObjSecret>());
  table.Register(273, Table::Of<CActObjTalkModeSwitch>());
  table.RegisterRange(276, 277, Table::Of<CActObjGate>());
  table.Register(283, Table::Of<CActObjCameraCheckPoint>());
  table.Register(1000, Table::Of<CActObjPemlowArm>());  // a player's arm, never placed by stage data
}

namespace {

// Hint bubbles are placed like objects but run among the indicators.
class CShortMessageHints : public IHintBubbles {
 public:
  // The result goes back as a plain ITask, so the caller needs to know neither the bubble's class
  // nor the object table; kind 232 accordingly has no line above.
  std::shared_ptr<ITask> Create(const CObjectChip& placement, float x, float y) override {
    return CActObjShortMessage::FromPlacement(placement, x, y);
  }
};

}  // namespace

std::shared_ptr<IHintBubbles> MakeHintBubbles() { return std::make_shared<CShortMessageHints>(); }

}  // namespace StageObjects
