/*
 * Sinks a platform under its riders and raises it again once they leave, driven by a rider count
 * that is rebuilt every frame. Update spends the count, zeroes it and lists the box; LiftBoxHit
 * then reports riders through OnEvent, which counts them for the next Update. AfterCollision has
 * to follow those tests, because a count still at zero ends the sinking.
 */
#include "src/objects/CActObjLiftReturn.h"

#include <algorithm>

#include "src/stage/ActorFields.h"

namespace {

const stAnimEntry kPieces[3] = {
    {0, 1, 0, 320, 1, 0, 0, 120, 40, 120, 40, 32767, 1, 0, {0, 0}},
    {1, 1, 40, 320, 1, 0, 0, 120, 40, 120, 40, 32767, 1, 0, {0, 0}},
    {2, 1, 80, 320, 1, 0, 0, 120, 40, 120, 40, 32767, 1, 0, {0, 0}},
};

}  // namespace

const stMoveTable CActObjLiftReturn::kTable = {1, {0.0f}, {0.0f}, 0.1f, 5.0f, -5.0f, 0.0f, 0, {}};

void CActObjLiftReturn::Setup(void* param) {
  CActObjLift::Setup(param);
  moveTable_ = &kTable;
  drawTable_ = kPieces;
}

void CActObjLiftReturn::Update() {
  BeginFrame();
  const float pull = static_cast<float>(riders_) * moveTable_->gravity;
  if (animation_ == kMoving) {
    if (step_ == 0) {
      vy_ = pull;
      SetStep(1);
    } else {
      vy_ += pull;
    }
    vy_ = std::min(vy_, moveTable_->max);
    SetPosition(position_.x + vx_, position_.y + vy_);
  } else {
    vy_ = -kRise;
    // Y grows downwards, so max stops the rise at home: from 100.4 with home 100 the lift goes to
    // 100, not 99.4.
    SetPosition(position_.x + vx_, std::max(position_.y + vy_, homePosition_.y));
  }
  // Riders are pulled down at the greatest fall, so they stay in touch however fast the lift sinks.
  riderY_ = moveTable_->max;
  riders_ = 0;
  AddSolidBox(&LiftBoxHit);
}

void CActObjLiftReturn::OnEvent(int32_t code) {
  if (code != kEventLiftCarry) return;
  SetAnimation(kMoving);
  ++riders_;
}

void CActObjLiftReturn::AfterCollision() {
  if (riders_ == 0) SetAnimation(kWaiting);
}

void CActObjLiftReturn::VisitFields(IFieldVisitor& f) const {
  CActObjLift::VisitFields(f);
  f.Field("riders", riders_);
}
