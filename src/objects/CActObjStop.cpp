#include "src/objects/CActObjStop.h"

namespace {

const stAnimEntry kMarker[1] = {
    {0, 1, 400, 200, 1, 20, 40, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
};

}  // namespace

void CActObjStop::Setup(void*) {
  CSpriteAct* sprite = MakeSprite(kObjectImage, kMarker, 1);
  sprite->SetRotated(true);
  sprite->SetAngle(0);
  SetStandardTileBox();
}

void CActObjStop::Update() {
  // Its flags are never cleared: it only ever adds the ground flag.
  SetFlag(kFlagTerrain);
  AddSolidBox(nullptr);
  AdvanceSprite();
}
