#include "src/enemies/CActEnemyPendulumBase.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/graphics/Vertex2D.h"
#include "engine/math/VeskMath.h"
#include "src/enemies/LineSwing.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"

namespace {

// One held frame each, drawn around its centre.
const stAnimEntry kSmallAnim[] = {
    {0, 1, 953.0f, 320.0f, 1.0f, 35.0f, 28.0f, 71.0f, 56.0f, 71.0f, 56.0f, 32767, 0, 0, {}},
};
const stAnimEntry kBigAnim[] = {
    {0, 1, 851.0f, 376.0f, 1.0f, 86.0f, 68.0f, 172.0f, 136.0f, 172.0f, 136.0f, 32767, 0, 0, {}},
};
constexpr int32_t kSmallSetupPoints = 5;
constexpr int32_t kBigSetupPoints = 1;
// The body is a line without height below the centre, 60 wide.
constexpr float kBodyHalfWidth = 30.0f;
constexpr float kSmallBodyBelow = 48.0f;
constexpr float kBigBodyBelow = 38.0f;
constexpr float kSmallGlowSize = 124.0f;
constexpr float kBigGlowSize = 248.0f;
constexpr int32_t kFullTurn = 0x10000;
constexpr int32_t kHalfTurn = 0x8000;

}  // namespace

void CActEnemyPendulumBase::Setup(void* param) {
  CActEnemyBase::Setup(param);
  if (kind_.big) {
    MakeSprite(kImage, kBigAnim, 1);
    SetBodyRect(-kBodyHalfWidth, kBigBodyBelow, kBodyHalfWidth, kBigBodyBelow);
    SetHitPoints(kBigSetupPoints);
  } else {
    MakeSprite(kImage, kSmallAnim, 1);
    SetBodyRect(-kBodyHalfWidth, kSmallBodyBelow, kBodyHalfWidth, kSmallBodyBelow);
    SetHitPoints(kSmallSetupPoints);
  }
}

int32_t CActEnemyPendulumBase::HitPointsFor(int32_t mode, int32_t players) const {
  const int32_t column = std::clamp(players, 1, 4) - 1;
  for (int32_t r = 0; r < kind_.rowCount && r < 2; ++r) {
    const stHitPointRow& row = kind_.rows[r];
    if (mode >= row.firstMode && mode <= row.lastMode) return row.points[column];
  }
  return -1;
}

void CActEnemyPendulumBase::Orbit() {
  switch (mode_) {
    case kModeSlow:
      orbitAngle_ += kSlowTurn;
      break;
    case kModeFast:
      orbitAngle_ += kFastTurn;
      orbitSpeed_ = kFastOrbitSpeed;
      break;
    case kModeFastOpposite:
      // Its first two frames start it at the half turn: it sets off to the left.
      if (bumpCounter_ <= 1) orbitAngle_ = kHalfTurn;
      orbitAngle_ += kFastTurn;
      orbitSpeed_ = kFastOrbitSpeed;
      break;
    default:
      return;
  }
  float sine = 0.0f, cosine = 0.0f;
  VeskMath::SinCos(orbitAngle_, &sine, &cosine);
  SetPosition(position_.x + orbitSpeed_ * cosine, position_.y + orbitSpeed_ * sine);
}

void CActEnemyPendulumBase::Fall() {
  if (mode_ != kModeFalling) return;
  orbitAngle_ = kHanging;
  if (position_.y < kind_.landingLine) {
    SetPosition(position_.x, position_.y + kFallStep);
    return;
  }
  mode_ = kModeLanded;
  RequestSound(kLandSound);
  // Step 5 of this frame counts it to 1 and so gives the full hit points again.
  bumpCounter_ = 0;
}

void CActEnemyPendulumBase::FireBumpShots() {
  const stBumpShot& s = kind_.shot;
  const stShot shot{s.pattern, s.kind, s.speed, s.lifetime, s.acceleration, s.intValue};
  for (int32_t i = 0; i < s.count; ++i) {
    CActBulletFactory::CreateBullet(shot, position_.x - 20.0f, position_.y - 20.0f, VeskMath::RandInt(0, kFullTurn));
  }
}

void CActEnemyPendulumBase::Bump() {
  FindNearestPlayer();
  if (!(nearestDistance_ <= kReach)) return;
  CEffectManager* effects = CEffectManager::HasInstance() ? CEffectManager::GetInstance() : nullptr;
  for (int32_t i = 0; i < kBumpEffects; ++i) {
    // Drawn whether or not there is a pool, so that the random sequence does not depend on it.
    const int32_t angle = VeskMath::RandInt(0, kFullTurn);
    CActBase* const noOwner = nullptr;
    if (effects) effects->CreateEffect(position_.x, position_.y, kBumpEffect, angle, kBumpEffectValue, noOwner);
  }
  const bool counted = bumpCounter_ > kCountedBumpAfter;
  if (counted) {
    if (hitPoints_ > std::numeric_limits<int32_t>::min()) hitPoints_ -= 1;
    RequestSound(kBumpSound);
  }
  if (kind_.big) FireBumpShots();
  CPlayerMonitor* monitor = CPlayerMonitor::HasInstance() ? CPlayerMonitor::GetInstance() : nullptr;
  CActPlayer* player = monitor ? monitor->GetPlayer(nearestIndex_) : nullptr;
  if (player && !player->IsDead()) {
    float sine = 0.0f, cosine = 0.0f;
    VeskMath::SinCos(nearestAngle_, &sine, &cosine);
    player->SetImpulse(kThrow * cosine, kThrow * sine);
    player->OnEvent(kEventBounce);
  }
  if (counted) bumpCounter_ = kCounterAfterBump;
}

void CActEnemyPendulumBase::TellBoss() {
  if (!CActManager::HasInstance()) return;
  CActManager* manager = CActManager::GetInstance();
  if (kind_.floatInFastOpposite && mode_ == kModeFastOpposite) {
    manager->SendFloat(kind_.boss, static_cast<float>(kMessage));
  } else {
    manager->SendInt(kind_.boss, kMessage);
  }
}

void CActEnemyPendulumBase::Update() {
  // Unlike the mobs, a pendulum runs at any activity: it lives in the boss's arena for the whole fight.
  CActEnemyBase::Update();
  CountInvincibility();
  SetOldPosition(position_.x, position_.y);
  if (kind_.big) {
    Fall();
  } else {
    Orbit();
  }
  if (orbitAngle_ > kFullTurn) orbitAngle_ -= kFullTurn;
  if (orbitAngle_ < -kFullTurn) orbitAngle_ += kFullTurn;
  Bump();
  // Held at the top: a pendulum nobody comes near counts for ever.
  if (bumpCounter_ < std::numeric_limits<int32_t>::max()) ++bumpCounter_;
  if (bumpCounter_ == 1) {
    const int32_t points = HitPointsFor(mode_, CIngameConstant::GetInstance()->playerCount);
    if (points > 0) SetHitPoints(points);
  }
  AddBodyBox(&NoHit, kCollActorBody);
  // A pendulum that died of shots last frame ends here too, so the boss still hears of it.
  if (hitPoints_ <= 0) {
    TellBoss();
    Kill();
  }
  AdvanceSprite();
  // What the draw shows, turned here so that drawing changes nothing.
  if (sprite_) {
    sprite_->SetRotated(true);
    sprite_->SetAngle(kind_.big ? orbitAngle_ : orbitAngle_ - kHanging);
  }
  glowAngle_ = kind_.glowTurn == 0 ? 0 : AddAngle(glowAngle_, kind_.glowTurn);
}

void CActEnemyPendulumBase::Draw() {
  DrawSprite();
  float cx = 0.0f, cy = 0.0f;
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  const float size = kind_.big ? kBigGlowSize : kSmallGlowSize;
  const stRect2D source{128.0f, 574.0f, kSmallGlowSize, kSmallGlowSize};
  const stRect2D destination{position_.x - cx - size / 2, position_.y - cy - size / 2, size, size};
  CDrawRequestQueue::GetInstance()->PushSpriteEx(kGlowLayer, kGlowImage, &source, &destination, kGlowDepth, glowAngle_,
                                                 0.0f, 0.0f, kind_.glowAlpha << 24 | 0x00FFFFFFu);
}

void CActEnemyPendulumBase::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("orbs", orbitSpeed_);
  f.Field("bump", bumpCounter_);
  f.Field("orba", orbitAngle_);
  f.Field("glow", glowAngle_);
}
