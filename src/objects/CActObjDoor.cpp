/*
 * A fixed block that registers its solid box anew in every update.
 */
#include "src/objects/CActObjDoor.h"

#include "src/stage/CActMap.h"

namespace {

const stAnimEntry kDoor[1] = {
    {0, 1, 0, 0, 1, 40, 40, 80, 80, 80, 80, CActObject::kDepth, 1, 0, {0, 0}},
};

}  // namespace

void CActObjDoor::Setup(void*) {
  if (CSpriteAct* sprite = MakeSprite(kObjectImage, kDoor, 1)) sprite->SetLayer(0);
  ApplyDirectionTurn();
  SetBodyRect(-40.0f, -40.0f, 40.0f, 40.0f);
  SetSubRect(-30.0f, -70.0f, 30.0f, 70.0f);
}

void CActObjDoor::Update() {
  // Clearing wipes all three flags below, so each must be set again on every update.
  ClearFlags();
  SetFlag(kFlagTerrain);
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
  AddSolidBox(&CActMap::PushOutOfSolid);
  AdvanceSprite();
}
