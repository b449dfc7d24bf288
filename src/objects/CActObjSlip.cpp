/*
 * Registers a one-tile solid box anew each update, with CActMap::PushOutOfSolid as its hit
 * callback.
 */
#include "src/objects/CActObjSlip.h"

#include "src/stage/CActMap.h"

namespace {

const stAnimEntry kBlock[1] = {
    {0, 1, 840, 280, 1, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
};

}  // namespace

void CActObjSlip::Setup(void*) {
  CSpriteAct* sprite = MakeSprite(kObjectImage, kBlock, 1);
  sprite->SetRotated(true);
  sprite->SetAngle(0);
  SetStandardTileBox();
}

void CActObjSlip::Update() {
  // Flags start empty each frame, so the terrain flag must be set again.
  ClearFlags();
  SetFlag(kFlagTerrain);
  AddSolidBox(&CActMap::PushOutOfSolid);
  AdvanceSprite();
}
