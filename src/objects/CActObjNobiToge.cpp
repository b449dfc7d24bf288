/*
 * Turns a long strip picture once at setup, then lists a small box without a hit callback each
 * frame.
 */
#include "src/objects/CActObjNobiToge.h"

namespace {

const stAnimEntry kStrip[1] = {
    {0, 1, 120, 680, 1, 180, 40, 360, 40, 360, 40, 32767, 1, 0, {0, 0}},
};

}  // namespace

void CActObjNobiToge::Setup(void*) {
  MakeSprite(kObjectImage, kStrip, 1);
  ApplyDirectionTurn();
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
}

void CActObjNobiToge::Update() {
  AddSolidBox(nullptr);
  AdvanceSprite();
}
