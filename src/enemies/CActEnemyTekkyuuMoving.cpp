/*
 * Rolls a large iron ball along the ground and lets two such balls destroy each other. Update
 * moves it and registers a body box; the box's callback adds a circle, and that circle's callback
 * either damages a player or sends kEventIronBall to another ball. OnEvent answers that event with
 * the burst, so neither ball bursts itself directly: it is told to by the other one's circle.
 */
#include "src/enemies/CActEnemyTekkyuuMoving.h"

#include <cstdint>

#include "src/enemies/HazardRules.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"

namespace {

// The fixed balls' pictures drawn at twice their size.
const stAnimEntry kAnims[] = {
    {0, 1, 440.0f, 279.0f, 1.0f, 38.0f, 38.0f, 40.0f, 40.0f, 80.0f, 80.0f, 32767, 1, 1, {}},
    {1, 1, 480.0f, 279.0f, 1.0f, 38.0f, 38.0f, 40.0f, 40.0f, 80.0f, 80.0f, 32767, 1, 1, {}},
    {2, 1, 520.0f, 279.0f, 1.0f, 40.0f, 40.0f, 40.0f, 40.0f, 80.0f, 80.0f, 32767, 1, 1, {}},
};
constexpr int32_t kBurstEffect = 75;
constexpr int32_t kBurstSparkEffect = 3;

}  // namespace

CActEnemyTekkyuuMoving::CActEnemyTekkyuuMoving() { activeState_ = kActivityAsleep; }

void CActEnemyTekkyuuMoving::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(kImage, kAnims, 3);
  SetBodyRect(-38.0f, -38.0f, 38.0f, 38.0f);
  SetHitPoints(1);
  moveTable_ = &kDefaultTable;
  // The picture first: a change of animation clears the turn set after it.
  SetAnimation(HazardRules::BallAnimation(mode_));
  vy_ = 0.0f;
  // Needs the sprite made above, since it is dereferenced here without a test.
  HazardRules::StartRolling(*sprite_, speed_);
  facing_ = 1.0f;
}

void CActEnemyTekkyuuMoving::ResetPosition() {
  CActEnemyBase::ResetPosition();
  // Comes after the base reset so that the base cannot overwrite it.
  SetHitPoints(kHitPointsAfterReset);
}

int32_t CActEnemyTekkyuuMoving::GetSpin() const { return sprite_ ? sprite_->GetSpin() : 0; }

void CActEnemyTekkyuuMoving::Update() {
  CActEnemyBase::Update();
  if (activeState_ != kActivityAwake) return;
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
  SetOldPosition(position_.x, position_.y);
  // The walk speed and gravity are brought up to date before the move, so this frame's position
  // already includes them.
  UpdateWalkSpeed();
  ApplyGravity();
  SetPosition(position_.x + vx_ + carryVelocity_.x, position_.y + vy_ + carryVelocity_.y);
  carryVelocity_ = CVector2();
  if (CIngameCollManager* coll = CIngameCollManager::GetInstance()) {
    coll->AddBodyBox(this, nullptr, kCollActorBody, position_.x + bodyRect_[0], position_.y + bodyRect_[1],
                     position_.x + bodyRect_[2], position_.y + bodyRect_[3], &AddRollingBallCircle);
  }
  AdvanceSprite();
}

void CActEnemyTekkyuuMoving::OnEvent(int32_t code) {
  // The rolling rules receive vy_ and speed_ along with the sprite because a bounce or a turn at a
  // wall has to change the motion and the spin together.
  HazardRules::RollingEvent(*this, code, vy_, speed_, sprite_.get());
  if (code == kEventIronBall) {
    // One burst however many balls it meets in the frame.
    if (!dead_) {
      if (CEffectManager::HasInstance()) {
        CActBase* const noOwner = nullptr;
        CEffectManager::GetInstance()->CreateEffect(position_.x, position_.y, kBurstEffect, 0, 0, noOwner);
        CEffectManager::GetInstance()->CreateEffect(position_.x, position_.y, kBurstSparkEffect, 0, 0, noOwner);
      }
      RequestSound(kBurstSound);
    }
    // Stays outside the test above, and after it: the burst is shown only if the ball was still
    // alive when the event came.
    Die();
  }
}

void CActEnemyTekkyuuMoving::AddRollingBallCircle(CCollision* body) {
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  if (!coll || !body || !body->owner) return;
  CActBase* ball = body->owner;
  // The circle goes in the actor body group so that other balls' circles can find it. With a
  // radius of 26 on each, two balls burst once their centres are within about 52 units, well
  // inside their 80-wide pictures.
  coll->AddLateCircle(ball, &RollingBallCircleHit, kCollActorBody, ball->GetX(), ball->GetY(), kCircleRadius);
}

void CActEnemyTekkyuuMoving::RollingBallCircleHit(CCollision* tested, CCollision* own) {
  if (!tested || !own || !own->owner || !tested->owner || tested->owner == own->owner) return;
  // Ordinary actors put their body boxes in the same actor body group; without this test they
  // would be sent the iron ball event too.
  if (!tested->IsCircle()) return;
  if (tested->group == kCollPlayerBody) {
    // Only the rolling ball registers this callback on its own circle.
    const auto* ball = static_cast<const CActEnemyTekkyuuMoving*>(own->owner);
    tested->owner->AddDamage(HazardRules::ContactDamage(ball->GetMode()), 1);
  } else if (tested->group == kCollActorBody) {
    tested->owner->OnEvent(kEventIronBall);
  }
}

void CActEnemyTekkyuuMoving::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("spin", GetSpin());
}
