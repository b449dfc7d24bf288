#include "src/objects/CActObjBelt.h"

#include "src/objects/FloorCarry.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"

namespace {

const stAnimEntry kBelt[2] = {
    {0, 4, 120, 440, 20, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
    {1, 4, 280, 440, 20, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
};

}  // namespace

void CActObjBelt::Setup(void*) {
  MakeSprite(kObjectImage, kBelt, 2);
  SetStandardTileBox();
}

void CActObjBelt::Update() {
  ClearFlags();
  SetFlag(kFlagTerrain);
  AddSolidBox(&BeltHit);
  // Speed 0 (or none at all) keeps the picture it has.
  if (speed_ < 0.0f) SetAnimation(kMovingLeft);
  if (speed_ > 0.0f) SetAnimation(kMovingRight);
  AdvanceSprite();
}

void CActObjBelt::BeltHit(CCollision* tested, CCollision* own) {
  CActMap::PushOutOfSolid(tested, own);
  CActPlayer* player = PlayerBody(tested);
  auto* belt = own ? dynamic_cast<CActObjBelt*>(own->owner) : nullptr;
  if (!player || !belt) return;
  // Only a body on top: one pushed out sideways or from below keeps its feet below the centre line.
  if (tested->b.y < (own->a.y + own->b.y) / 2.0f) player->AddCarryVelocity(FloorCarry::Bounded(belt->speed_), 0.0f);
}
