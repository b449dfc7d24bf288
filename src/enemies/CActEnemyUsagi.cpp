/*
 * Walks a rabbit along the ground and supplies the steps its coloured kinds rebuild their own
 * frames from. Update moves the body, then registers its box and a feeler ahead of it. The
 * collision pass reports back through eventBits_, which AfterCollisionWalker reads to decide on a
 * turn. BeginFrame has to come first, and the other steps run only if it returns true.
 */
#include "src/enemies/CActEnemyUsagi.h"

#include <cstdint>

#include "src/enemies/KedamaRules.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameCollManager.h"

namespace {

// The neutral depth, as the map objects draw.
constexpr int32_t kDepth = 32767;

// A walking animation of 3 frames x 10 ticks, 48 x 48 around (24, 28).
constexpr stAnimEntry Walk(int16_t number, float y) {
  return {number, 3, 640.0f, y, 10.0f, 24.0f, 28.0f, 48.0f, 48.0f, 48.0f, 48.0f, kDepth, 1, 0, {0, 0}};
}
// Per colour: walking right, walking left.
const stAnimEntry kWalk[5][2] = {{Walk(0, 48), Walk(1, 0)},     {Walk(0, 144), Walk(1, 96)},
                                 {Walk(0, 240), Walk(1, 192)},  {Walk(0, 336), Walk(1, 288)},
                                 {Walk(0, 432), Walk(1, 384)}};

}  // namespace

// A colour outside 0 to 4 falls back to 0, which keeps the index into kWalk within its five rows.
CActEnemyUsagi::CActEnemyUsagi(int32_t colour) : colour_(colour < 0 || colour > 4 ? 0 : colour) {
  activeState_ = kActivityAsleep;
}

void CActEnemyUsagi::Setup(void* param) {
  CActEnemyBase::Setup(param);
  SetBodyRect(-12.0f, -23.0f, 12.0f, 20.0f);
  SetHitPoints(1);
  moveTable_ = &kDefaultTable;
  MakeSprite(kImage, kWalk[colour_], 2);
}

bool CActEnemyUsagi::BeginFrame() {
  CActEnemyBase::Update();
  return activeState_ == kActivityAwake;
}

void CActEnemyUsagi::Move() {
  SetOldPosition(position_.x, position_.y);
  UpdateWalkSpeed();
  ApplyGravity();
  SetPosition(position_.x + vx_, position_.y + vy_);
}

void CActEnemyUsagi::AddBody() { AddBodyBox(&EnemyBodyHit, kCollActorBody); }

void CActEnemyUsagi::AddLedgeFeeler() {
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  if (!coll) return;
  // Example: at x 100 the feeler spans 87 to 88 when walking left and 112 to 113 when walking
  // right; a vx_ of 0 counts as right. Reaching 30 below the feet lets the rabbit walk down low
  // steps without turning.
  const float x = vx_ < 0.0f ? position_.x + bodyRect_[0] - 1.0f : position_.x + bodyRect_[2];
  coll->AddAttackBox(this, &FlaggedSolidTouch, kCollAttack, x, position_.y + bodyRect_[1], x + 1.0f,
                     position_.y + bodyRect_[3] + 30.0f);
}

void CActEnemyUsagi::Update() {
  if (!BeginFrame()) return;
  CountInvincibility();
  Move();
  FaceBySpeed();
  AddBody();
  AddLedgeFeeler();
  AdvanceSprite();
  Attack();
}

void CActEnemyUsagi::AfterCollisionWalker() {
  // The ledge turn borrows the wall event, so both turn the rabbit the same way. It must wait
  // until the collision pass is over, because before that a missing ledge bit says nothing about
  // the ground.
  if (placementInt1_ >= 1 && (eventBits_ & kEventBitLedge) == 0 && activeState_ == kActivityAwake) {
    OnEvent(kEventPushedSide);
  }
  CActEnemyBase::AfterCollision();
}

void CActEnemyUsagi::AfterCollision() { AfterCollisionWalker(); }

void CActEnemyUsagi::OnEvent(int32_t code) { KedamaRules::WalkerEvent(*this, code, vy_, speed_); }

void CActEnemyUsagi::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("atk", attackCounter_);
  f.Field("atk2", attackCounter2_);
}
