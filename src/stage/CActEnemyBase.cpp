/*
 * Gives enemies their shared life cycle: damage, death, invincibility, player search and body
 * contact. Contact callbacks and events only note things during a frame, in eventBits_, damage_
 * and healing_. AfterCollision then turns a noted kill into Die and calls ApplyDamage, while
 * SettleDamage is the step that moves the noted amounts into the hit points. Die merely marks the
 * enemy, and the next Update removes it. Update also wipes the event bits, so whatever reads them
 * has to run before it.
 */
#include "src/stage/CActEnemyBase.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/graphics/Vertex2D.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CPlayerMonitor.h"

namespace {

// Sums of amounts that may come from placement values: held at the int32 bounds instead of wrapping.
int32_t SaturatingAdd(int32_t a, int64_t b) {
  // Added in 64 bits, where the sum cannot wrap: 2147483647 plus 1 is held at 2147483647.
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

}  // namespace

// Enemies wake closer to the view than objects and look for players from 4000 units.
CActEnemyBase::CActEnemyBase() : CActPlaced(stActivityBoxes{1000.0f, 800.0f, 1400.0f, 1200.0f}) {
  // The same limit FindNearestPlayerAxis reports when no player qualifies, so before the first
  // search nobody seems near.
  nearestDistance_ = 4000.0f;
  nearestAbsDX_ = 4000.0f;
  nearestAbsDY_ = 4000.0f;
}

void CActEnemyBase::Update() {
  eventBits_ = 0;
  ClearFlags();
  UpdateActivity();
  if (dead_) Remove();
}

// Hit points are left as they are; a family that wants them restored does so itself, as
// ResetPositionOneHit does.
void CActEnemyBase::ResetPosition() {
  step_ = 0;
  animationCounter_ = 0.0f;
  stepCounter_ = 0.0f;
  curveTimer_ = 0.0f;
  vx_ = 0.0f;
  vy_ = 0.0f;
  animation_ = 0;
  // The sprite follows the animation back to entry 0, so that the picture and the index agree again.
  if (sprite_) {
    sprite_->Play(0);
    sprite_->SetRotated(false);
    sprite_->SetSpin(0);
    sprite_->SetAngle(0);
  }
  curveStage_ = 0;
  damage_ = 0;
  healing_ = 0;
  invincibleCounter_ = 0;
  dead_ = 0;
  invincible_ = 0;
  facing_ = 1.0f;
  SetPosition(homePosition_.x, homePosition_.y);
  // Must follow SetPosition: it copies the new position_, so the jump home does not look like
  // movement.
  SetOldPosition(position_.x, position_.y);
}

void CActEnemyBase::ResetPositionOneHit() {
  // Named, not virtual: the mobs' own ResetPosition is this function.
  CActEnemyBase::ResetPosition();
  SetHitPoints(1);
  // Comes after the reset, which puts the animation back to 0. A speed_ of 2 picks animation 0; 0
  // or -2 picks 1.
  SetAnimation(speed_ > 0.0f ? 0 : 1);
}

void CActEnemyBase::OnEvent(int32_t code) {
  if (code == kEventKilled) eventBits_ |= kEventBitKilled;
  if (code == kEventPlayerAttack) eventBits_ |= kEventBitHit;
  if (code == kEventMobTouch) eventBits_ |= kEventBitLedge;
}

void CActEnemyBase::AfterCollision() {
  // A kill event ignores hit points and invincibility, but counts only while the enemy is awake.
  if ((eventBits_ & kEventBitKilled) != 0 && activeState_ == kActivityAwake) Die();
  ApplyDamage();
}

// Kinds 0 to 2 hurt, 3 heals, others do nothing. Amounts add up until they are settled, so two
// hits of 1 in a frame make 2. Invincibility blocks damage but lets healing through.
void CActEnemyBase::AddDamage(int32_t amount, int32_t kind) {
  if (kind >= 0 && kind <= 2) {
    if (!invincible_) damage_ = SaturatingAdd(damage_, amount);
  } else if (kind == 3) {
    healing_ = SaturatingAdd(healing_, amount);
  }
}

void CActEnemyBase::Die() {
  dead_ = 1;
  SetActiveState(kActivityDead);
}

// `show` governs only effects and sound. Healing is applied and capped before damage is taken off:
// with 3 of 3 hit points, healing 1 and damage 2, the cap keeps 3 and the result is 1.
void CActEnemyBase::SettleDamage(bool show) {
  if (healing_ > 0) {
    hitPoints_ = SaturatingAdd(hitPoints_, healing_);
    if (hitPoints_ > maxHitPoints_) hitPoints_ = maxHitPoints_;
  }
  if (damage_ > 0) {
    if (show && CEffectManager::HasInstance()) {
      CEffectManager* effects = CEffectManager::GetInstance();
      CActBase* const noOwner = nullptr;
      effects->CreateEffect(position_.x, position_.y, kHitEffect, 0, 0, noOwner);
      effects->CreateEffect(position_.x, position_.y, kHitSparkEffect, 0, 0, noOwner);
    }
    hitPoints_ = SaturatingAdd(hitPoints_, -static_cast<int64_t>(damage_));
  }
  // The hit bit alone is enough for the sound, so a stomp on an invincible enemy is heard although
  // AddDamage dropped its damage and no effect appears.
  if (show && ((eventBits_ & kEventBitHit) != 0 || damage_ > 0)) RequestSound(kStompSound);
  // Healing as large as the damage cancels the hit: no death and no invincibility.
  if (damage_ > 0 && healing_ < damage_) {
    if (hitPoints_ < 1) Die();
    invincible_ = 1;
    invincibleCounter_ = 0;
  }
  // Cleared so that the next settling does not count the same amounts again.
  damage_ = 0;
  healing_ = 0;
}

void CActEnemyBase::CountInvincibility() {
  // SettleDamage starts the counter at 0. With invincibleFrames_ at 3, the third call ends the
  // protection.
  if (!invincible_) return;
  if (invincibleCounter_ < std::numeric_limits<int32_t>::max()) ++invincibleCounter_;
  if (invincibleCounter_ >= invincibleFrames_) invincible_ = 0;
}

void CActEnemyBase::FindNearestPlayerAxis() {
  // One rule for every index: a player counts on an axis only at a distance above 0 and below the best so
  // far, so player 0 out of play (or exactly level) is skipped like the others.
  float bestDX = 4000.0f, bestDY = 4000.0f;
  int32_t index = 0;
  // Zero stands for a player who is not living, which the tests above 0 below pass over.
  float dx[CPlayerMonitor::kMaxPlayers] = {}, dy[CPlayerMonitor::kMaxPlayers] = {};
  for (int32_t i = 0; i < CPlayerMonitor::kMaxPlayers; ++i) {
    if (CActPlayer* p = LivingPlayer(i)) {
      dx[i] = std::fabs(position_.x - p->GetX());
      dy[i] = std::fabs(position_.y - p->GetY());
    }
  }
  for (int32_t i = 0; i < CPlayerMonitor::kMaxPlayers; ++i) {
    if (dx[i] > 0.0f && dx[i] < bestDX) {
      bestDX = dx[i];
      index = i;
    }
  }
  // This pass runs last, so its index wins over the horizontal one. With player 0 at (100, 300)
  // away and player 1 at (200, 50), the distances kept are 100 and 50 and the index is 1. If
  // nobody qualifies, both stay 4000 and the index 0.
  for (int32_t i = 0; i < CPlayerMonitor::kMaxPlayers; ++i) {
    if (dy[i] > 0.0f && dy[i] < bestDY) {
      bestDY = dy[i];
      index = i;
    }
  }
  nearestAbsDX_ = bestDX;
  nearestAbsDY_ = bestDY;
  nearestIndex_ = index;
}

int32_t CActEnemyBase::AimAtNearestPlayer() {
  const stNearest found = SearchNearestPlayer();
  nearestIndex_ = found.index;
  nearestDistance_ = found.distance;
  // Without a target the previous angle stays and is returned, though index and distance are still
  // overwritten.
  if (found.hasTarget) aimAngle_ = found.angle;
  return aimAngle_;
}

void CActEnemyBase::DrawAimMarker(int32_t alpha) const {
  // Found afresh rather than through AimAtNearestPlayer: a draw leaves the simulation as it was. With no
  // player the marker keeps the last stored aim.
  const stNearest found = SearchNearestPlayer();
  const int32_t angle = found.hasTarget ? found.angle : aimAngle_;
  float cx = 0.0f, cy = 0.0f;
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  const stRect2D source{0.0f, 574.0f, kAimSize, kAimSize};
  const stRect2D destination{position_.x - kAimSize / 2 - cx, position_.y - kAimSize / 2 - cy, kAimSize, kAimSize};
  // Clamped so that the shift below fills only the top byte: 128 gives 0x80FFFFFF, and 300 counts
  // as 255.
  const uint32_t a = static_cast<uint32_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
  CDrawRequestQueue::GetInstance()->PushSpriteEx(kAimLayer, kAimImage, &source, &destination, kAimDepth, angle, 0.0f,
                                                 0.0f, a << 24 | 0x00FFFFFFu);
}

void CActEnemyBase::DrawWhenActive() {
  if (activeState_ == kActivityAwake) DrawSprite();
}

void CActEnemyBase::EnemyBodyHit(CCollision* tested, CCollision* own) {
  if (!tested || !own || !own->owner) return;
  if (tested->group != kCollPlayerBody || !tested->IsBox() || !tested->owner || tested->owner == own->owner) return;
  CActBase* player = tested->owner;
  CActBase* enemy = own->owner;
  // y grows downward, so b.y is a box's lower edge. For an enemy box from 100 to 140 the centre is
  // 120, and a player whose feet are above 120 + kStompReach stomps; at or below that line the
  // player is hurt instead.
  const float centre = (own->a.y + own->b.y) * 0.5f;
  if (tested->b.y < centre + kStompReach) {
    player->OnEvent(kEventLanded);
    player->OnEvent(kEventStomped);
    enemy->OnEvent(kEventPlayerAttack);
    enemy->AddDamage(1, 0);
  } else {
    player->AddDamage(1, 1);
  }
}

// Matches the `hit` parameter of AddBodyBox. The event goes to the box's own owner, whose OnEvent
// notes it as kEventBitLedge.
void CActEnemyBase::FlaggedSolidTouch(CCollision* tested, CCollision* own) {
  if (!tested || !own || !own->owner || !tested->IsSolid() || !tested->owner) return;
  if (tested->owner->TestFlag(kFlagTerrain)) own->owner->OnEvent(kEventMobTouch);
}

bool CActEnemyBase::AddBodyBox(void (*hit)(CCollision*, CCollision*), int32_t group) {
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  // The body rectangle is relative, so the position is added to each edge: at x 100, extents -20
  // and 20 give 80 to 120. Answers false when there is no collision manager.
  return coll && coll->AddBodyBox(this, hit, group, position_.x + bodyRect_[0], position_.y + bodyRect_[1],
                                  position_.x + bodyRect_[2], position_.y + bodyRect_[3], nullptr);
}

// One list serves hash and dump, so a member added here reaches both, and its label shows only in
// the dump.
void CActEnemyBase::VisitFields(IFieldVisitor& f) const {
  CActPlaced::VisitFields(f);
  f.Field("ivf", invincibleFrames_);
  f.Field("ivc", invincibleCounter_);
  f.Field("dead", dead_);
  f.Field("inv", invincible_);
  f.Field("aim", aimAngle_);
  f.Field("maxhp", maxHitPoints_);
  f.Field("hp", hitPoints_);
  f.Field("dmg", damage_);
  f.Field("heal", healing_);
}
