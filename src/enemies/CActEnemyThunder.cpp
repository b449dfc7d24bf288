#include "src/enemies/CActEnemyThunder.h"

#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/enemies/KedamaRules.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"

namespace {

// Three frames of 546 x 717, 3 ticks each: squeezed to a 10-wide line while it warns, full width when it
// strikes.
const stAnimEntry kAnims[] = {
    {0, 3, 0.0f, 0.0f, 3.0f, 5.0f, 40.0f, 546.0f, 717.0f, 10.0f, 717.0f, 32767, 1, 1, {}},
    {1, 3, 0.0f, 0.0f, 3.0f, 273.0f, 40.0f, 546.0f, 717.0f, 546.0f, 717.0f, 32767, 1, 1, {}},
};
constexpr int32_t kStrike = 1;

}  // namespace

CActEnemyThunder::CActEnemyThunder() { activeState_ = kActivityAsleep; }

void CActEnemyThunder::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(kImage, kAnims, 2);
  SetBodyRect(-40.0f, -65535.0f, 40.0f, 65535.0f);
  SetHitPoints(1);
  facing_ = 1.0f;
}

void CActEnemyThunder::ResetPosition() {
  CActEnemyBase::ResetPosition();
  SetHitPoints(kHitPointsAfterReset);
}

void CActEnemyThunder::Update() {
  CActEnemyBase::Update();
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
  SetOldPosition(position_.x, position_.y);
  // The timer is the bolt's life: the strike restarts it, and the frame that ends the strike still runs.
  animationCounter_ += 1.0f;
  if (animationCounter_ > kStrikeFrames && animation_ == kStrike) Kill();
  if (animationCounter_ >= kWarningFrames) SetAnimation(kStrike);
  SetPosition(position_.x + vx_, position_.y + vy_);
  if (animation_ >= kStrike) {
    for (int k = 0; k < 2; ++k) {
      // Taken from the random source in this order on every peer.
      const float x = position_.x + static_cast<float>(VeskMath::RandInt(-20, 40));
      const float y = static_cast<float>(VeskMath::RandInt(-200, 400)) + animationCounter_ * 200.0f;
      const int32_t direction = VeskMath::RandInt(15000, 17600);
      if (CEffectManager::HasInstance()) {
        CActBase* const noOwner = nullptr;
        CEffectManager::GetInstance()->CreateEffect(x, y, kSparkEffect, direction, 17, noOwner);
      }
    }
    AddBodyBox(&KedamaRules::TouchHurtBodyHit, kCollActorBody);
  }
  AdvanceSprite();
}

void CActEnemyThunder::Draw() {
  if (!sprite_) return;
  const float cx = CCameraObject::HasInstance() ? CCameraObject::GetInstance()->GetX() : 0.0f;
  sprite_->SetScreenPosition(position_.x - cx, 0.0f);
  sprite_->Draw();
}
