/*
 * Lists a box each frame whose callback does the travelling. MapMoveDoorHit filters out everything
 * but a player body with the up-on-ground flag, tells both actors, writes the destination into the
 * per-run state and only then requests the state change.
 */
#include "src/objects/CActObjMapMoveDoor.h"

#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/IngameStateRequest.h"

namespace {

// The door; the second row (an opening) is never played.
const stAnimEntry kDoor[2] = {
    {0, 1, 960, 760, 1, 23, 100, 86, 120, 86, 120, 32767, 1, 0, {0, 0}},
    {1, 5, 1040, 760, 10, 23, 100, 86, 120, 86, 120, 32767, 1, 0, {0, 0}},
};

constexpr float kTile = 40.0f;

}  // namespace

void CActObjMapMoveDoor::Setup(void*) {
  MakeSprite(kImage, kDoor, 2)->SetLayer(kLayer);
  // Lopsided like the picture, which spans -23 to 63 about the position: both are centred 20 to
  // the right.
  SetBodyRect(-20.0f, -60.0f, 60.0f, 60.0f);
}

void CActObjMapMoveDoor::Update() {
  AddSolidBox(&MapMoveDoorHit);
  AdvanceSprite();
}

void CActObjMapMoveDoor::MapMoveDoorHit(CCollision* tested, CCollision* own) {
  if (!tested || tested->group != kCollPlayerBody || !tested->IsBox() || !tested->owner) return;
  auto* door = own ? dynamic_cast<CActObjMapMoveDoor*>(own->owner) : nullptr;
  CActBase* player = tested->owner;
  if (!door || !player->TestFlag(kFlagUpOnGround)) return;
  player->OnEvent(kEventDoorEntered);
  door->OnEvent(kEventDoorEntered);
  CIngameConstant& run = *CIngameConstant::GetInstance();
  run.position.mapId = door->GetMode();
  // Placement values count tiles, the run state holds world units: tile (3, 5) becomes (120, 200).
  run.position.startX = static_cast<float>(door->placementInt1_) * kTile;
  run.position.startY = static_cast<float>(door->placementInt2_) * kTile;
  run.position.playerStartsExist = 0;
  RequestIngameState("CStateIngameMapMove");
}
