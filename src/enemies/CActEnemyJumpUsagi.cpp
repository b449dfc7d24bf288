/*
 * Keeps a rabbit hopping: landing and ceiling events set the vertical speed, and the next update
 * turns it into motion. The frame is split into BeginFrame, Move, FaceByMotion and Finish so that
 * the coloured kinds can place their attacks around the same steps. BeginFrame has to come first,
 * and when it returns false the rest of the frame is skipped.
 */
#include "src/enemies/CActEnemyJumpUsagi.h"

#include <cstdint>

#include "src/enemies/CActEnemyUsagi.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CCollision.h"
#include "src/stage/CSpriteAct.h"

namespace {

constexpr int32_t kDepth = 32767;

// One picture of 40 x 56 around (20, 28).
constexpr stAnimEntry Pose(int16_t number, float x, float y) {
  return {number, 1, x, y, 10.0f, 20.0f, 28.0f, 40.0f, 56.0f, 40.0f, 56.0f, kDepth, 1, 0, {0, 0}};
}
// Per colour: rising right, rising left, falling right, falling left.
#define USAGI_HOP(y) {Pose(0, 912, y), Pose(1, 832, y), Pose(2, 952, y), Pose(3, 872, y)}
const stAnimEntry kHop[5][4] = {USAGI_HOP(0), USAGI_HOP(56), USAGI_HOP(112), USAGI_HOP(168), USAGI_HOP(224)};
#undef USAGI_HOP

}  // namespace

const stMoveTable CActEnemyJumpUsagi::kMoveTable = {
    5, {0.0f, -0.3f, -0.2f, -0.1f, 0.0f}, {0.0f, 20.0f, 20.0f, 20.0f, 0.0f}, 0.3f, 8.0f, -300.0f, -8.0f, 0, {0, 0, 0}};

// An unknown colour becomes plain, which keeps the index into kHop inside its five rows.
CActEnemyJumpUsagi::CActEnemyJumpUsagi(int32_t colour) : colour_(colour < 0 || colour > 4 ? 0 : colour) {
  activeState_ = kActivityAsleep;
}

void CActEnemyJumpUsagi::Setup(void* param) {
  CActEnemyBase::Setup(param);
  SetBodyRect(-15.0f, -20.0f, 15.0f, 20.0f);
  SetHitPoints(1);
  moveTable_ = colour_ == 0 ? &kMoveTable : &kDefaultTable;
  MakeSprite(CActEnemyUsagi::kImage, kHop[colour_], 4);
}

bool CActEnemyJumpUsagi::BeginFrame() {
  CActEnemyBase::Update();
  return activeState_ == kActivityAwake;
}

void CActEnemyJumpUsagi::Move() {
  SetOldPosition(position_.x, position_.y);
  // Both speeds are updated before the position, so a jump set by an event since the last frame
  // already shows in this move.
  UpdateWalkSpeed();
  ApplyGravity();
  SetPosition(position_.x + vx_, position_.y + vy_);
}

void CActEnemyJumpUsagi::Finish() {
  AddBodyBox(&EnemyBodyHit, kCollActorBody);
  AdvanceSprite();
}

void CActEnemyJumpUsagi::Update() {
  if (!BeginFrame()) return;
  CountInvincibility();
  Move();
  FaceByMotion();
  Finish();
  Attack();
}

void CActEnemyJumpUsagi::OnEvent(int32_t code) {
  CActEnemyBase::OnEvent(code);
  // A head bump bounces it down as hard as a landing throws it up: under a low ceiling it keeps bouncing.
  if (code == kEventCeiling || code == kEventLanded) vy_ = -static_cast<float>(placementInt1_);
  if (code == kEventPushedSide) {
    facing_ = -facing_;
    // facing_ is already reversed here: speed 2 while facing right gives -2 and so the left
    // picture. The rising pair is used even in a fall, until FaceByMotion chooses again.
    SetAnimation(facing_ * speed_ > 0.0f ? 0 : 1);
  }
}

void CActEnemyJumpUsagi::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("atk", attackCounter_);
  f.Field("atk2", attackCounter2_);
}
