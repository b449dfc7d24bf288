/*
 * Moves an iron ball that either lies under gravity or steps round a circle, and hurts players
 * through a damage circle. Update moves the ball and registers its body box with AddIronBallCircle
 * as a callback; that callback registers the circle, whose own callback, IronBallCircleHit, deals
 * the damage. The damage therefore depends on the body box being added each frame.
 */
#include "src/enemies/CActEnemyTekkyuu.h"

#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/enemies/HazardRules.h"
#include "src/enemies/KedamaRules.h"
#include "src/enemies/LineSwing.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameCollManager.h"

namespace {

// One 40 x 39 ball per mode.
const stAnimEntry kAnims[] = {
    {0, 1, 440.0f, 279.0f, 1.0f, 20.0f, 20.0f, 40.0f, 39.0f, 40.0f, 39.0f, 32767, 1, 0, {}},
    {1, 1, 480.0f, 279.0f, 1.0f, 20.0f, 20.0f, 40.0f, 39.0f, 40.0f, 39.0f, 32767, 1, 0, {}},
    {2, 1, 520.0f, 279.0f, 1.0f, 20.0f, 20.0f, 40.0f, 39.0f, 40.0f, 39.0f, 32767, 1, 0, {}},
};

}  // namespace

CActEnemyTekkyuu::CActEnemyTekkyuu() { activeState_ = kActivityAsleep; }

void CActEnemyTekkyuu::Setup(void* param) {
  CActEnemyBase::Setup(param);
  CSpriteAct* sprite = MakeSprite(kImage, kAnims, 3);
  sprite->SetRotated(true);
  sprite->SetAngle(0);
  sprite->SetSpin(0);
  SetBodyRect(-18.0f, -18.0f, 18.0f, 18.0f);
  SetHitPoints(1);
  moveTable_ = &kDefaultTable;
  facing_ = 1.0f;
}

void CActEnemyTekkyuu::ResetPosition() {
  CActEnemyBase::ResetPosition();
  // Set after the base reset, so this value stands whatever the base leaves there.
  SetHitPoints(kHitPointsAfterReset);
}

void CActEnemyTekkyuu::Update() {
  CActEnemyBase::Update();
  const int32_t motion = placementInt2_;
  // A resting ball freezes away from the camera; the other kinds keep going everywhere.
  if (motion == kMotionRest && activeState_ != kActivityAwake) return;
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
  // The orbit has no stored centre: each step starts from the present position, so a push by
  // terrain would shift the whole circle for good.
  if (motion == kMotionOrbit) SetFlag(kFlagNoTerrain);
  // A dead ball still moves by its velocity but adds no body box, so no damage circle follows and
  // it hurts nobody on its way out.
  if (dead_) {
    SetOldPosition(position_.x, position_.y);
    Remove();
    SetPosition(position_.x + vx_ + carryVelocity_.x, position_.y + vy_ + carryVelocity_.y);
    carryVelocity_ = CVector2();
    return;
  }
  SetOldPosition(position_.x, position_.y);
  if (motion == kMotionRest) {
    ApplyGravity();
  } else if (motion == kMotionOrbit) {
    // The angle turns first, then the ball steps speed_ units along it. A full turn is 65536, so a
    // turn of 256 a frame at speed 4 closes after 256 steps, a path of 1024 units and a radius of
    // about 163. A turn of 0 gives a straight line.
    orbitAngle_ = AddAngle(orbitAngle_, placementInt1_);
    float sine = 0.0f, cosine = 0.0f;
    VeskMath::SinCos(orbitAngle_, &sine, &cosine);
    SetPosition(position_.x + speed_ * cosine, position_.y + speed_ * sine);
    if (sprite_) sprite_->SetSpin(placementInt1_);
  }
  SetPosition(position_.x + vx_ + carryVelocity_.x, position_.y + vy_ + carryVelocity_.y);
  // Cleared once used, so a carrier has to give its velocity again for each frame it carries the
  // ball.
  carryVelocity_ = CVector2();
  if (CIngameCollManager* coll = CIngameCollManager::GetInstance()) {
    coll->AddBodyBox(this, nullptr, kCollActorBody, position_.x + bodyRect_[0], position_.y + bodyRect_[1],
                     position_.x + bodyRect_[2], position_.y + bodyRect_[3], &AddIronBallCircle);
  }
  AdvanceSprite();
  SetAnimation(HazardRules::BallAnimation(mode_));
}

void CActEnemyTekkyuu::OnEvent(int32_t code) { KedamaRules::WalkerEvent(*this, code, vy_, speed_); }

void CActEnemyTekkyuu::AddIronBallCircle(CCollision* body) {
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  if (!coll || !body || !body->owner) return;
  CActBase* ball = body->owner;
  coll->AddAttackCircle(ball, &IronBallCircleHit, kCollEnemyShot, ball->GetX(), ball->GetY(), kCircleRadius);
}

void CActEnemyTekkyuu::IronBallCircleHit(CCollision* tested, CCollision* own) {
  if (!tested || !own || !own->owner || !tested->owner || tested->owner == own->owner) return;
  // Boxes are passed over: only a circle in the player body group can be hurt.
  if (tested->group != kCollPlayerBody || !tested->IsCircle()) return;
  // Only the ball registers this callback on its own circle.
  const auto* ball = static_cast<const CActEnemyTekkyuu*>(own->owner);
  tested->owner->AddDamage(HazardRules::ContactDamage(ball->GetMode()), 1);
}

void CActEnemyTekkyuu::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("orbit", orbitAngle_);
  f.Field("spin", sprite_ ? sprite_->GetSpin() : 0);
}
