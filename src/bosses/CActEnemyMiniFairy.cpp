/*
 * Runs a small flying enemy whose frame is split so that coloured variants can reuse it.
 * BeginFrame does the shared base work and decides whether the frame goes on, the mode then moves
 * the fairy, and EndFrame applies the velocity, adds the body box and advances the sprite.
 * CountShot serves variants that shoot; the update here never calls it.
 */
#include "src/bosses/CActEnemyMiniFairy.h"

#include "src/bosses/FairyCommon.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CCollision.h"
#include "src/stage/CSpriteAct.h"

namespace {

// 4 frames x 10, 48 x 48 around (24, 24), side by side from x 0 in the colour's row.
constexpr stAnimEntry Fly(int16_t number, float y) {
  // y is the top of the row: colour c has its left-facing row at 256 + 96c and its right-facing
  // one 48 lower, so green (2) uses 448 and 496.
  return {number, 4, 0.0f, y, 10.0f, 24.0f, 24.0f, 48.0f, 48.0f, 48.0f, 48.0f, 32767, 1, 0, {0, 0}};
}
// Per colour: moving right, moving left.
const stAnimEntry kFly[5][2] = {{Fly(0, 304), Fly(1, 256)},
                                {Fly(0, 400), Fly(1, 352)},
                                {Fly(0, 496), Fly(1, 448)},
                                {Fly(0, 592), Fly(1, 544)},
                                {Fly(0, 688), Fly(1, 640)}};

}  // namespace

// A colour out of range becomes plain, because colour_ indexes kFly's five rows directly.
CActEnemyMiniFairy::CActEnemyMiniFairy(int32_t colour)
    : colour_(colour < 0 || colour >= kColourCount ? kPlain : colour) {
  activeState_ = kActivityAsleep;
}

void CActEnemyMiniFairy::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(FairyCommon::kImage, kFly[colour_], 2);
  SetBodyRect(-15.0f, -18.0f, 15.0f, 18.0f);
  SetHitPoints(1);
  facing_ = 1.0f;
  if (colour_ == kPlain) moveTable_ = &kDefaultTable;
}

bool CActEnemyMiniFairy::BeginFrame(bool evenAsleep) {
  CActEnemyBase::Update();
  // Tested after the base update, which handles activity and removal, so a fairy that dies there
  // stops at once, even with evenAsleep.
  if (activeState_ == kActivityDead) return false;
  if (activeState_ != kActivityAwake && !evenAsleep) return false;
  SetFlag(kFlagNoTerrain);
  CountInvincibility();
  SetOldPosition(position_.x, position_.y);
  return true;
}

void CActEnemyMiniFairy::EndFrame() {
  SetPosition(position_.x + vx_, position_.y + vy_);
  AddBodyBox(&EnemyBodyHit, kCollActorBody);
  AdvanceSprite();
}

// The count is returned as 64 bits, so a caller can add a lead, as in c + 20, without overflowing.
int64_t CActEnemyMiniFairy::CountShot() {
  shotCounter_ = FairyCommon::Tick(shotCounter_);
  return shotCounter_;
}

void CActEnemyMiniFairy::MoveAlongAngle() { FairyCommon::MoveAlongLine(*this, swing_); }

void CActEnemyMiniFairy::Update() {
  // The circling fairy goes on while asleep, so it is where its circle says when it wakes.
  if (!BeginFrame(mode_ == 2)) return;
  switch (mode_) {
    case 0:
      MoveAlongAngle();
      break;
    case 1:
      FairyCommon::FlyAt(*this, FindNearestPlayer(), true);
      break;
    case 2:
      // Turns before moving: with 65536 to a turn, a placementInt1_ of 256 closes the circle in
      // 256 frames.
      aimAngle_ = AddAngle(aimAngle_, placementInt1_);
      FairyCommon::FlyAt(*this, aimAngle_, false);
      break;
    default:
      break;
  }
  EndFrame();
}

void CActEnemyMiniFairy::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("swsp", swing_.speed);
  f.Field("swc", swing_.counter);
  f.Field("swph", swing_.phase);
  f.Field("shotc", shotCounter_);
}
