/*
 * Runs a crumbling block through its states, with mode_ as the state and animationCounter_ as the
 * timer of both timed states. Nearness, checked in Update, and touch, arriving through BrakeHit
 * and OnEvent, both end in StartBreaking.
 */
#include "src/objects/CActObjBrakeBlock.h"

#include "src/shell/SoundRequest.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"

namespace {

const stAnimEntry kBlock[3] = {
    {0, 1, 600, 280, 1, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
    {1, 1, 640, 280, 1, 20, 20, 40, 40, 40, 40, 32767, 1, 0, {0, 0}},
    {2, 3, 680, 280, 4, 20, 20, 40, 40, 40, 40, 32767, 0, 0, {0, 0}},
};

}  // namespace

void CActObjBrakeBlock::Setup(void*) {
  MakeSprite(kObjectImage, kBlock, 3);
  Turn();
  SetStandardTileBox();
}

// Drawn turned (angle 0) in every picture; a change of animation unturns the sprite.
void CActObjBrakeBlock::Turn() {
  if (!sprite_) return;
  sprite_->SetRotated(true);
  sprite_->SetAngle(0);
}

void CActObjBrakeBlock::Update() {
  ClearFlags();
  SetFlag(kFlagTerrain);
  if (mode_ == kIntact) {
    FindNearestPlayerAxis();
    if (nearestAbsDX_ <= kReachX && nearestAbsDY_ <= kReachY) StartBreaking();
  }
  // The states are separate ifs, so a change carries on within the same update. Counting from 0,
  // the 101st cracking update is also the first breaking one, and the block goes in the 113th.
  if (mode_ == kCracking) {
    animationCounter_ += 1.0f;
    if (animationCounter_ > kCrackFrames) {
      animationCounter_ = 0.0f;
      mode_ = kBreaking;
      SetAnimation(kBreaking);
      Turn();
    }
  }
  if (mode_ == kBreaking) {
    animationCounter_ += 1.0f;
    if (animationCounter_ > kBreakFrames) {
      RequestSound(kBreakSound);
      Kill();
    }
  }
  // Still solid in the frame it goes.
  AddSolidBox(&BrakeHit);
  AdvanceSprite();
}

void CActObjBrakeBlock::StartBreaking() {
  CEffectManager* effects = CEffectManager::GetInstance();
  CActBase* const noOwner = nullptr;
  for (int32_t k = 1; k <= 6; ++k) {
    // The steps run from 10922 to 65532, each about a sixth of 65536, spreading the six pieces
    // evenly.
    effects->CreateEffect(position_.x, position_.y, kDebrisEffect, 10922 * k, 4, noOwner);
  }
  effects->CreateEffect(position_.x, position_.y, kDustEffect, 0, 0, noOwner);
  mode_ = kCracking;
  SetAnimation(kCracking);
  Turn();
  RequestSound(kCrackSound);
}

void CActObjBrakeBlock::OnEvent(int32_t code) {
  // A touch can repeat every frame; without the state test each one would throw new debris and set
  // a breaking block back to cracking.
  if (code == kEventPlayerAttack && mode_ == kIntact) StartBreaking();
}

void CActObjBrakeBlock::BrakeHit(CCollision* tested, CCollision* own) {
  CActMap::PushOutOfSolid(tested, own);
  if (PlayerBody(tested) && own && own->owner) own->owner->OnEvent(kEventPlayerAttack);
}
