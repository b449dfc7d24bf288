/*
 * The block stores no solid state of its own: WantsSolid derives it from the id and the mode
 * value, and Update rebuilds the colour, flags and collision box from that answer each time it
 * runs. A mode change therefore takes effect in the next update, and VisitFields reports the same
 * derived value.
 */
#include "src/objects/CActObjTimeBlock_Appear.h"

#include "src/stage/ActorFields.h"
#include "src/stage/CActMap.h"

namespace {

// The block of id 147, then that of 149.
const stAnimEntry kBlocks[2] = {
    {0, 1, 160, 200, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {1, 1, 200, 200, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
};

}  // namespace

void CActObjTimeBlock_Appear::Setup(void*) {
  if (CSpriteAct* sprite = MakeSprite(kObjectImage, kBlocks, 2)) sprite->SetLayer(0);
  SetAnimation(id_ == kAppearId ? 0 : 1);
  SetStandardTileBox();
}

// With mode 1 a block 147 is solid and a block 149 open; with mode 0 it is the other way round,
// and any other mode leaves both open.
bool CActObjTimeBlock_Appear::WantsSolid() const { return id_ == kAppearId ? mode_ == 1 : mode_ == 0; }

void CActObjTimeBlock_Appear::Update() {
  ClearFlags();
  SetAnimation(id_ == kAppearId ? 0 : 1);
  // Solid at once, whoever stands there: the push-out crushes a player whose centre it holds.
  const bool solid = WantsSolid();
  if (sprite_) sprite_->SetColour(solid ? kOpaque : kTranslucent);
  if (solid) {
    SetFlag(kFlagTerrain);
    SetFlag(kFlagAppearing);
    AddSolidBox(&CActMap::PushOutOfSolid);
  } else {
    SetFlag(kFlagNoPlayerShot);
    SetFlag(kFlagNoArm);
  }
  AdvanceSprite();
}

void CActObjTimeBlock_Appear::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  const uint8_t solid = WantsSolid() ? 1 : 0;
  f.Field("solid", solid);
}
