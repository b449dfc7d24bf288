#include "src/objects/CActObjGate.h"

#include <cmath>

#include "src/stage/ActorFields.h"
#include "src/stage/CActMap.h"

namespace {

// The second entry is never selected.
const stAnimEntry kGate[2] = {
    {0, 1, 960, 200, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {1, 1, 960, 240, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
};

}  // namespace

void CActObjGate::Setup(void*) {
  if (CSpriteAct* sprite = MakeSprite(kObjectImage, kGate, 2)) {
    sprite->SetRotated(true);
    sprite->SetAngle(0);
  }
  SetStandardTileBox();
}

void CActObjGate::Update() {
  ClearFlags();
  SetFlag(kFlagTerrain);
  // A speed that is no number (a message may carry one) would leave the gate nowhere: it stands still.
  const float step = std::isfinite(speed_) ? speed_ : 0.0f;
  if (mode_ == 1) {
    if (travel_ < placementInt1_) {
      ++travel_;
      SetPosition(position_.x, position_.y + step);
    }
  } else if (travel_ > 0) {
    --travel_;
    SetPosition(position_.x, position_.y - step);
  }
  AddSolidBox(&CActMap::PushOutOfSolid);
  AdvanceSprite();
}

void CActObjGate::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  f.Field("travel", travel_);
}
