/*
 * Runs a block that is solid on all sides and springs on one. Update adds a single solid box each
 * frame, and the mode picks which face's callback goes with it. The callback pushes the body out,
 * then launches a player who came from the sprung side: effect and sound first, then impulse, then
 * event.
 */
#include "src/objects/CActObjBaneUp.h"

#include <cmath>
#include <memory>

#include "src/shell/SoundRequest.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"

namespace {

// Three looks, chosen by placement int1.
const stAnimEntry kLooks[3] = {
    {0, 1, 40, 80, 1, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
    {0, 1, 160, 80, 1, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
    {0, 1, 280, 80, 1, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
};

enum eFace : int32_t { kFaceUp, kFaceRight, kFaceLeft, kFaceDown };

void FaceHit(CCollision* tested, CCollision* own, eFace face) {
  // The push-out comes before the player test, so every body that meets the block is stopped, and
  // the faces without a spring stay solid too.
  CActMap::PushOutOfSolid(tested, own);
  CActPlayer* player = CActObject::PlayerBody(tested);
  auto* block = own ? dynamic_cast<CActObjBaneUp*>(own->owner) : nullptr;
  if (!player || !block) return;
  const float s = CActObjBaneUp::LaunchSpeed(block->GetSpeed());
  // The old position tells which side the player came from; the current one already overlaps the
  // block or has just been pushed out.
  const float ox = player->GetOldX();
  const float oy = player->GetOldY();
  const float left = own->a.x, top = own->a.y, right = own->b.x, bottom = own->b.y;
  switch (face) {
    case kFaceUp:
      // With the top at 200, a player whose old y was 200 or less is launched, while one at 201
      // came from beside or below and is only pushed out.
      if (oy <= top && !block->TestFlag(kFlagSolidAbove)) {
        // Up is negative y, so a speed of 12 gives the impulse (0, -12). The effect appears at the
        // box's top left corner.
        CActObjBaneUp::Launch(player, left, top, CActObjBaneUp::kAngleUp, 0.0f, -s, kEventBounce);
      }
      break;
    case kFaceRight:
      if (ox >= right && !block->TestFlag(kFlagSolidRight)) {
        CActObjBaneUp::Launch(player, left, top, CActObjBaneUp::kAngleRight, s, 0.0f, kEventFlingRight);
      }
      break;
    case kFaceLeft:
      if (ox <= left && !block->TestFlag(kFlagSolidLeft)) {
        CActObjBaneUp::Launch(player, left, top, CActObjBaneUp::kAngleLeft, -s, 0.0f, kEventFlingLeft);
      }
      break;
    case kFaceDown:
      if (oy >= bottom && !block->TestFlag(kFlagSolidBelow)) {
        CActObjBaneUp::Launch(player, left, top, CActObjBaneUp::kAngleDown, 0.0f, s, kEventFlingDown);
      }
      break;
  }
}

}  // namespace

void CActObjBaneUp::Setup(void*) {
  // A look outside 0..2 falls back to the first, which keeps the index inside kLooks.
  const int32_t look = placementInt1_ >= 0 && placementInt1_ < 3 ? placementInt1_ : 0;
  MakeSprite(kObjectImage, &kLooks[look], 1);
  ApplyDirectionTurn();
  SetStandardTileBox();
}

void CActObjBaneUp::Update() {
  ClearFlags();
  // Set after ClearFlags, which would otherwise wipe it.
  SetFlag(kFlagTerrain);
  switch (mode_) {
    case 2:
      AddSolidBox(&DownHit);
      break;
    case 4:
      AddSolidBox(&LeftHit);
      break;
    case 6:
      AddSolidBox(&RightHit);
      break;
    default:
      AddSolidBox(&UpHit);
      break;
  }
  AdvanceSprite();
}

void CActObjBaneUp::UpHit(CCollision* tested, CCollision* own) { FaceHit(tested, own, kFaceUp); }
void CActObjBaneUp::RightHit(CCollision* tested, CCollision* own) { FaceHit(tested, own, kFaceRight); }
void CActObjBaneUp::LeftHit(CCollision* tested, CCollision* own) { FaceHit(tested, own, kFaceLeft); }
void CActObjBaneUp::DownHit(CCollision* tested, CCollision* own) { FaceHit(tested, own, kFaceDown); }

void CActObjBaneUp::Announce(float x, float y, int32_t angle) {
  CEffectManager::GetInstance()->CreateEffect(x, y, kEffect, angle, 0, std::shared_ptr<CActBase>());
  RequestSound(kSound);
}

void CActObjBaneUp::Launch(CActBase* player, float x, float y, int32_t angle, float vx, float vy, int32_t event) {
  Announce(x, y, angle);
  player->SetImpulse(vx, vy);
  player->OnEvent(event);
}

// Infinities become 0 as well; the launch then still plays its effect and sound and sends its
// event.
float CActObjBaneUp::LaunchSpeed(float speed) { return std::isfinite(speed) ? speed : 0.0f; }
