#include "src/objects/CActObjBreakYuka.h"

#include "src/stage/CActMap.h"

namespace {

// Only the first picture is ever shown; the sheet's other two stay listed with it.
const stAnimEntry kFloor[3] = {
    {0, 1, 200, 480, 1, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
    {1, 1, 240, 480, 1, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
    {2, 4, 280, 480, 4, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
};

}  // namespace

void CActObjBreakYuka::Setup(void*) {
  MakeSprite(kObjectImage, kFloor, 3);
  ApplyDirectionTurn();
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
}

void CActObjBreakYuka::Update() {
  AddSolidBox(&CActMap::PushOutOfSolid);
  AdvanceSprite();
}
