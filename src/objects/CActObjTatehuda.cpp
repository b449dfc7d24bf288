#include "src/objects/CActObjTatehuda.h"

namespace {

// One board per direction, side by side on the sheet.
const stAnimEntry kBoard[4] = {
    {0, 1, 320, 120, 1, 32, 25, 64, 51, 64, 51, CActObject::kDepth, 1, 0, {0, 0}},
    {1, 1, 384, 120, 1, 32, 25, 64, 51, 64, 51, CActObject::kDepth, 1, 0, {0, 0}},
    {2, 1, 448, 120, 1, 32, 25, 64, 51, 64, 51, CActObject::kDepth, 1, 0, {0, 0}},
    {3, 1, 512, 120, 1, 32, 25, 64, 51, 64, 51, CActObject::kDepth, 1, 0, {0, 0}},
};

}  // namespace

int32_t CActObjTatehuda::AnimationOf(int32_t direction) {
  switch (direction) {
    case 4: return kLeft;
    case 6: return kRight;
    case 8: return kUp;
    default: return kDown;
  }
}

void CActObjTatehuda::Setup(void*) {
  CSpriteAct* sprite = MakeSprite(kObjectImage, kBoard, 4);
  sprite->SetLayer(kLayer);
  // Turned at angle 0 until the first change of board, which unturns it.
  sprite->SetRotated(true);
  sprite->SetAngle(0);
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
}

// Every frame, so a message that changes the mode value turns the board.
void CActObjTatehuda::Update() {
  SetAnimation(AnimationOf(mode_));
  AdvanceSprite();
}
