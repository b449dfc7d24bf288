#include "src/objects/CActObjColorBlock.h"

#include "src/stage/ActorFields.h"
#include "src/stage/CActMap.h"

namespace {

// Off and on for each colour in turn: the odd entries are on.
const stAnimEntry kBlocks[6] = {
    {0, 1, 240, 40, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {1, 1, 280, 40, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {2, 1, 320, 40, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {3, 1, 360, 40, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {4, 1, 400, 40, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {5, 1, 440, 40, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
};

constexpr int32_t kFirstBlockId = 220;

}  // namespace

int32_t CActObjColorBlock::ColourId(int32_t id) {
  if (id < kFirstBlockId || id >= kFirstBlockId + 2 * kColours) return id;
  return kFirstBlockId + (id - kFirstBlockId) / 2 * 2;
}

void CActObjColorBlock::Setup(void*) {
  if (CSpriteAct* sprite = MakeSprite(kObjectImage, kBlocks, 6)) sprite->SetLayer(0);
  SetStandardTileBox();
}

void CActObjColorBlock::Update() {
  ClearFlags();
  SetFlag(kFlagNoTerrain);
  if (mode_ != animation_) SetAnimation(mode_);
  const int32_t colourId = ColourId(id_);
  SetId(colourId);
  const int32_t offAnimation = colourId - kFirstBlockId;
  if (mode_ == 0) SetAnimation(offAnimation);
  if (mode_ == 1) SetAnimation(offAnimation + 1);
  // On, it closes at once, whoever stands there: the push-out crushes a player whose centre it caught and
  // pushes out one it only overlaps.
  if (IsSolid()) {
    SetFlag(kFlagTerrain);
    SetFlag(kFlagAppearing);
    AddSolidBox(&CActMap::PushOutOfSolid);
  }
  AdvanceSprite();
}

void CActObjColorBlock::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  const uint8_t solid = IsSolid() ? 1 : 0;
  f.Field("solid", solid);
}
