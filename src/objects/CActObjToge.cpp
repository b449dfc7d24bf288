/*
 * Registers a solid box in each update with a callback chosen by the mode value, so the spiked
 * side is already known when a contact is reported. The four callbacks pass their side to FaceHit,
 * which first has the body pushed out of the box and then damages a player who came from that
 * side.
 */
#include "src/objects/CActObjToge.h"

#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"

namespace {

const stAnimEntry kSpikes[2] = {
    {0, 1, 640, 0, 1, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
    {1, 1, 640, 41, 1, 20, 20, 40, 39, 40, 39, 32767, 1, 0, {0, 0}},
};

enum eFace : int32_t { kFaceUp, kFaceDown, kFaceLeft, kFaceRight };

void FaceHit(CCollision* tested, CCollision* own, eFace face) {
  // The push-out comes before the player test, so it is also called for contacts that are not a
  // player's.
  CActMap::PushOutOfSolid(tested, own);
  CActPlayer* player = CActObject::PlayerBody(tested);
  auto* block = own ? dynamic_cast<CActObjToge*>(own->owner) : nullptr;
  if (!player || !block) return;
  // The previous position tells where the player came from, whatever the push-out has just done:
  // with the box top at 100 and the spikes up, a player last at y 90 is hurt and one last at y 110
  // is not.
  const float ox = player->GetOldX();
  const float oy = player->GetOldY();
  bool hurts = false;
  switch (face) {
    case kFaceUp:
      hurts = own->a.y >= oy;
      break;
    case kFaceDown:
      hurts = own->b.y <= oy;
      break;
    case kFaceLeft:
      hurts = own->a.x >= ox;
      break;
    case kFaceRight:
      hurts = own->b.x <= ox;
      break;
  }
  if (hurts) {
    player->AddDamage(block->IsDeadly() ? CActObjToge::kDeadlyDamage : CActObjToge::kDamage, CActObjToge::kDamageKind);
  }
}

}  // namespace

void CActObjToge::Setup(void*) {
  MakeSprite(kObjectImage, kSpikes, 2);
  SetAnimation(IsDeadly() ? 1 : 0);
  ApplyDirectionTurn();
  SetStandardTileBox();
}

void CActObjToge::Update() {
  ClearFlags();
  SetFlag(kFlagTerrain);
  switch (mode_) {
    case 2:
      AddSolidBox(&TogeDownHit);
      break;
    case 4:
      AddSolidBox(&TogeLeftHit);
      break;
    case 6:
      AddSolidBox(&TogeRightHit);
      break;
    default:
      AddSolidBox(&TogeUpHit);
      break;
  }
  AdvanceSprite();
}

void CActObjToge::TogeUpHit(CCollision* tested, CCollision* own) { FaceHit(tested, own, kFaceUp); }
void CActObjToge::TogeDownHit(CCollision* tested, CCollision* own) { FaceHit(tested, own, kFaceDown); }
void CActObjToge::TogeLeftHit(CCollision* tested, CCollision* own) { FaceHit(tested, own, kFaceLeft); }
void CActObjToge::TogeRightHit(CCollision* tested, CCollision* own) { FaceHit(tested, own, kFaceRight); }
