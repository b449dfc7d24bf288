#include "src/objects/CActObjLiftRakka.h"

#include <algorithm>

namespace {

const stAnimEntry kPieces[3] = {
    {0, 1, 0, 240, 1, 0, 0, 120, 40, 120, 40, 32767, 1, 0, {0, 0}},
    {1, 1, 40, 240, 1, 0, 0, 120, 40, 120, 40, 32767, 1, 0, {0, 0}},
    {2, 1, 80, 240, 1, 0, 0, 120, 40, 120, 40, 32767, 1, 0, {0, 0}},
};

}  // namespace

const stMoveTable CActObjLiftRakka::kTable = {1, {0.0f}, {0.0f}, 0.1f, 8.0f, -8.0f, 0.0f, 0, {}};

void CActObjLiftRakka::Setup(void* param) {
  CActObjLift::Setup(param);
  moveTable_ = &kTable;
  drawTable_ = kPieces;
}

void CActObjLiftRakka::Update() {
  BeginFrame();
  const float g = moveTable_->gravity;
  if (animation_ == kMoving) {
    if (step_ == 0) {
      vy_ = g;
      SetStep(1);
    } else {
      vy_ += g;
    }
    riderY_ += g;
    // The speed value is the greatest fall.
    vy_ = std::min(vy_, speed_);
    riderY_ = std::min(riderY_, speed_);
    SetPosition(position_.x + vx_, position_.y + vy_);
  } else {
    // A rider already feels the first frame's pull, so it stays in touch when the fall begins.
    riderY_ = std::min(g, speed_);
  }
  AddSolidBox(&OneWayLiftBoxHit);
}
