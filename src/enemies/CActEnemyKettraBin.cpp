/*
 * Runs a thrown bottle that rolls and falls until it explodes, with a shrinking ring to show the
 * fuse. Update does its work only while the bottle is awake: it counts the fuse, moves the body,
 * then registers the box whose callback can call Die. Draw reads the same counter and the ring
 * angle without changing them. Remove turns the bottle into a blast with sound and effects, and
 * ends with Kill.
 */
#include "src/enemies/CActEnemyKettraBin.h"

#include <algorithm>
#include <cstdint>

#include "engine/graphics/Vertex2D.h"
#include "engine/math/VeskMath.h"
#include "src/enemies/HazardRules.h"
#include "src/enemies/LineSwing.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"

namespace {

const stAnimEntry kAnims[] = {
    {0, 1, 130.0f, 730.0f, 1.0f, 10.0f, 15.0f, 20.0f, 30.0f, 20.0f, 30.0f, 32767, 1, 0, {}},
};
constexpr int32_t kRingLayer = 5;
constexpr float kRingSize = 120.0f;
constexpr float kRingDepth = 32767.0f;
constexpr int32_t kFlashEffect = 26;
constexpr int32_t kSmokeEffect = 53;
constexpr int32_t kShardEffect = 17;

void Effect(float x, float y, int32_t kind, int32_t parameter = 0, int32_t c = 0) {
  // Without a manager the effect is dropped, but the caller's random arguments are already drawn,
  // so the random sequence stays the same.
  if (!CEffectManager::HasInstance()) return;
  CActBase* const noOwner = nullptr;
  CEffectManager::GetInstance()->CreateEffect(x, y, kind, parameter, c, noOwner);
}

}  // namespace

CActEnemyKettraBin::CActEnemyKettraBin() { activeState_ = kActivityAsleep; }

void CActEnemyKettraBin::Setup(void* param) {
  CActEnemyBase::Setup(param);
  CSpriteAct* sprite = MakeSprite(kImage, kAnims, 1);
  SetBodyRect(-15.0f, -15.0f, 15.0f, 15.0f);
  SetHitPoints(1);
  moveTable_ = &kDefaultTable;
  vy_ = 0.0f;
  HazardRules::StartRolling(*sprite, speed_);
  facing_ = 1.0f;
}

void CActEnemyKettraBin::ResetPosition() {
  CActEnemyBase::ResetPosition();
  // Comes after the base reset so that this value stands, replacing the single point given by
  // Setup.
  SetHitPoints(kHitPointsAfterReset);
}

int32_t CActEnemyKettraBin::GetSpin() const { return sprite_ ? sprite_->GetSpin() : 0; }

void CActEnemyKettraBin::Update() {
  CActEnemyBase::Update();
  if (activeState_ != kActivityAwake) return;
  SetOldPosition(position_.x, position_.y);
  animationCounter_ += 1.0f;
  // The count rises before this strict test, so from 0 the fuse ends on the 121st awake frame, not
  // the 120th. The rest of the update still runs after Die.
  if (animationCounter_ > kFuseFrames) Die();
  ApplyGravity();
  SetPosition(position_.x + vx_ + carryVelocity_.x, position_.y + vy_ + carryVelocity_.y);
  // Used up by this move; if kept, the same carry would be added again next frame.
  carryVelocity_ = CVector2();
  AddBodyBox(&BottleTouchHit, kCollActorBody);
  AdvanceSprite();
  // The ring turns with every frame it is shown; kept here so that drawing only reads it.
  if (activeState_ == kActivityAwake) ringAngle_ = AddAngle(ringAngle_, kRingTurn);
}

void CActEnemyKettraBin::Draw() {
  if (activeState_ != kActivityAwake) return;
  DrawSprite();
  float cx = 0.0f, cy = 0.0f;
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  const float sx = position_.x - cx, sy = position_.y - cy;
  // The counter can pass 120 on the last frame, which would give the ring a negative size without
  // the clamp.
  const float fuse = std::clamp(animationCounter_, 0.0f, kFuseFrames);
  const int32_t t = static_cast<int32_t>(fuse);
  const float shrink = static_cast<float>(t / 2);
  const stRect2D source{128.0f, 130.0f, 132.0f, 132.0f};
  // The corner moves in by half of what the size loses, which keeps the ring centred: at t = 60 it
  // is 60 wide and starts 30 left of the bottle.
  const stRect2D destination{sx - kRingSize / 2 + shrink, sy - kRingSize / 2 + shrink, kRingSize - t, kRingSize - t};
  CDrawRequestQueue::GetInstance()->PushSpriteEx(kRingLayer, kRingImage, &source, &destination, kRingDepth, ringAngle_,
                                                 0.0f, 0.0f, 0xFFFFFFFFu);
}

void CActEnemyKettraBin::OnEvent(int32_t code) { HazardRules::RollingEvent(*this, code, vy_, speed_, sprite_.get()); }

void CActEnemyKettraBin::Remove() {
  // A second call must not fire another blast.
  if (IsKilled()) return;
  const float x = position_.x, y = position_.y;
  CActBulletFactory::CreateBullet({kBlastPattern, kBlastKind, kBlastSpeed, 1}, x - 25.0f, y - 25.0f, 0);
  RequestSound(kBlastSound);
  Effect(x, y, kFlashEffect);
  for (int k = 0; k < 2; ++k) {
    const float ex = x - 10.0f + static_cast<float>(VeskMath::RandInt(0, 20));
    const float ey = y - 10.0f + static_cast<float>(VeskMath::RandInt(0, 20));
    Effect(ex, ey, kFlashEffect);
  }
  Effect(x, y, kSmokeEffect);
  for (int k = 0; k < 10; ++k) Effect(x, y, kShardEffect, VeskMath::RandInt(0, 65536), 13);
  Kill();
}

void CActEnemyKettraBin::BottleTouchHit(CCollision* tested, CCollision* own) {
  // The bottle's own boxes must not set it off, and both owners are needed to tell.
  if (!tested || !own || !own->owner || !tested->owner || tested->owner == own->owner) return;
  if (tested->group != kCollActorBody || !tested->IsBox()) return;
  // Only the bottle registers this callback on its own box.
  static_cast<CActEnemyKettraBin*>(own->owner)->Die();
}

void CActEnemyKettraBin::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("ring", ringAngle_);
  f.Field("spin", GetSpin());
}
