#include "src/objects/CActObjKey.h"

#include "src/stage/CCollision.h"

namespace {

const stAnimEntry kKey[1] = {
    {0, 1, 80, 0, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
};

}  // namespace

void CActObjKey::Setup(void*) {
  MakeSprite(kObjectImage, kKey, 1)->SetLayer(kLayer);
  ApplyDirectionTurn();
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
}

// No flags cleared and no activity: the key only shows itself and stands in the way.
void CActObjKey::Update() {
  AddBodyBox(nullptr, kCollActorBody);
  AdvanceSprite();
}
