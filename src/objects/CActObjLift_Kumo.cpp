/*
 * Moves a cloud platform by its angle and speed each frame and lists a one-way box at the new
 * place. The shared lift callback reads the cloud's motion back through GetRiderX and GetRiderY,
 * so both values must be set before the box is tested. Being ridden changes only the animation
 * number, which Update does not consult.
 */
#include "src/objects/CActObjLift_Kumo.h"

#include "engine/math/VeskMath.h"
#include "src/objects/CActObjLift.h"
#include "src/stage/ActorFields.h"

namespace {

// The cloud, one 280 x 80 picture about its centre, in both entries.
const stAnimEntry kCloud[2] = {
    {0, 1, 1040, 280, 1, 140, 40, 280, 80, 280, 80, 32767, 1, 0, {0, 0}},
    {1, 1, 1040, 280, 1, 140, 40, 280, 80, 280, 80, 32767, 1, 0, {0, 0}},
};

}  // namespace

void CActObjLift_Kumo::Setup(void*) {
  MakeSprite(kObjectImage, kCloud, 2);
  drawTable_ = kCloud;
  moveTable_ = &kDefaultTable;
  // The box is smaller than the 280 x 80 picture by 20 units on every side, so feet sink into the
  // cloud's edge.
  SetBodyRect(-120.0f, -20.0f, 120.0f, 20.0f);
  SetSubRect(0.0f, 0.0f, 0.0f, 0.0f);
  facing_ = 1.0f;
  vx_ = vy_ = 0.0f;
  riderX_ = riderY_ = 0.0f;
}

void CActObjLift_Kumo::Update() {
  ClearFlags();
  SetFlag(kFlagTerrain);
  SetFlag(kFlagNoNeighbour);
  SetOldPosition(position_.x, position_.y);
  float sine = 0.0f, cosine = 0.0f;
  VeskMath::SinCos(mode_, &sine, &cosine);
  vx_ = cosine * speed_;
  vy_ = sine * speed_;
  riderX_ = vx_;
  riderY_ = vy_;
  SetPosition(position_.x + vx_, position_.y + vy_);
  AddSolidBox(&CActObjLift::OneWayLiftBoxHit);
}

void CActObjLift_Kumo::Draw() {
  if (drawTable_) DrawSprite();
}

void CActObjLift_Kumo::OnEvent(int32_t code) {
  if (code == kEventLiftCarry) SetAnimation(CActObjLift::kMoving);
}

void CActObjLift_Kumo::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  f.Field("rx", riderX_);
  f.Field("ry", riderY_);
}
