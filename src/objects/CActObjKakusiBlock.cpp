/*
 * Lets bodies through while hidden and becomes solid once bumped. Update chooses the hit callback
 * from the animation; HiddenHit detects the bump and sends the event, and OnEvent marks the block
 * handled, shows it and requests the effect and sound.
 */
#include "src/objects/CActObjKakusiBlock.h"

#include "src/shell/SoundRequest.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"

namespace {

// The hidden entry is never drawn.
const stAnimEntry kBlock[2] = {
    {0, 1, 280, 360, 1, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
    {1, 1, 280, 360, 1, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
};

}  // namespace

void CActObjKakusiBlock::Setup(void*) {
  MakeSprite(kObjectImage, kBlock, 2);
  SetStandardTileBox();
}

void CActObjKakusiBlock::Update() {
  ClearFlags();
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
  if (animation_ == kHidden) {
    AddSolidBox(&HiddenHit);
  } else if (animation_ == kShown) {
    SetFlag(kFlagTerrain);
    // From the first update after the reveal the general push-out serves every tested body, with
    // no need of HiddenHit.
    AddSolidBox(&CActMap::PushOutOfSolid);
  } else {
    AddSolidBox(nullptr);
  }
  AdvanceSprite();
}

void CActObjKakusiBlock::Draw() {
  if (animation_ != kHidden) DrawSprite();
}

void CActObjKakusiBlock::OnEvent(int32_t code) {
  // A block that already shows ignores further bumps, so the effect and sound come once.
  if ((code != kEventBoxFromBelow && code != kEventBoxFromAbove) || animation_ != kHidden) return;
  SetFlag(kFlagHandled);
  SetAnimation(kShown);
  CActBase* const noOwner = nullptr;
  CEffectManager::GetInstance()->CreateEffect(position_.x, position_.y, kRevealEffect, 0, 0, noOwner);
  RequestSound(kRevealSound);
}

void CActObjKakusiBlock::HiddenHit(CCollision* tested, CCollision* own) {
  CActPlayer* player = PlayerBody(tested);
  CActBase* block = own ? own->owner : nullptr;
  if (!player || !block) return;
  const float previousTop = player->GetOldY() + player->GetBodyRect()[1];
  // The head must have been at or below the block's bottom before the move, so a player entering
  // from the side or from above passes through. OnEvent sets the flag during this call, which the
  // last test below relies on.
  if (own->b.y <= previousTop && !block->TestFlag(kFlagHandled)) {
    const bool rightOfPlayer = (own->a.x + own->b.x) / 2.0f > (tested->a.x + tested->b.x) / 2.0f;
    block->OnEvent(rightOfPlayer ? kEventBoxFromBelow : kEventBoxFromAbove);
  }
  // The bump that reveals the block also stops the head; so it does for a second player in that frame.
  if (block->TestFlag(kFlagHandled)) CActMap::PushOutOfSolid(tested, own);
}
