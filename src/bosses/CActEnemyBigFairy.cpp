/*
 * Runs the plain big fairy and supplies the frame steps its coloured variants share. An Update
 * calls BeginFrame, stops if that returns false, then moves, counts and fires, and ends with
 * EndFrame, which adds the body box after the move. The shot counter paces the attacks and is set
 * back to 0 by each Update itself, not by CountShot.
 */
#include "src/bosses/CActEnemyBigFairy.h"

#include "src/bosses/FairyCommon.h"
#include "src/enemies/KedamaRules.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CCollision.h"
#include "src/stage/CSpriteAct.h"

namespace {

// 4 frames x 10, 80 x 80 around (40, 40): moving right from x 520, moving left from x 200, in the colour's row.
constexpr stAnimEntry Fly(int16_t number, float x, float y) {
  return {number, 4, x, y, 10.0f, 40.0f, 40.0f, 80.0f, 80.0f, 80.0f, 80.0f, 32767, 1, 0, {0, 0}};
}
// The row is the colour, the column the direction: 0 for moving right, 1 for moving left.
const stAnimEntry kFly[4][2] = {{Fly(0, 520, 560), Fly(1, 200, 560)},
                                {Fly(0, 520, 640), Fly(1, 200, 640)},
                                {Fly(0, 520, 720), Fly(1, 200, 720)},
                                {Fly(0, 520, 800), Fly(1, 200, 800)}};

constexpr int32_t kHitPoints = 2;

}  // namespace

// An unknown colour becomes plain, so colour_ can index kFly without a further check.
CActEnemyBigFairy::CActEnemyBigFairy(int32_t colour) : colour_(colour < 0 || colour >= kColourCount ? kPlain : colour) {
  activeState_ = kActivityAsleep;
}

void CActEnemyBigFairy::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(FairyCommon::kImage, kFly[colour_], 2);
  SetBodyRect(-25.0f, -30.0f, 25.0f, 30.0f);
  SetHitPoints(kHitPoints);
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
  // The coloured fairies pick their direction once, from the sign of the placed speed; a speed of
  // 0 counts as left.
  if (colour_ != kPlain) SetAnimation(speed_ > 0.0f ? 0 : 1);
}

void CActEnemyBigFairy::ResetPosition() {
  CActEnemyBase::ResetPosition();
  swing_ = stLineSwing{};
  SetHitPoints(kHitPoints);
}

bool CActEnemyBigFairy::BeginFrame() {
  CActEnemyBase::Update();
  // Tested after the base's update, which handles the activity, so a fairy that is not awake
  // neither moves, shoots nor gets a body box.
  if (activeState_ != kActivityAwake) return false;
  SetFlag(kFlagNoTerrain);
  CountInvincibility();
  // Saved before the caller moves the fairy, so it holds the position of the previous frame.
  SetOldPosition(position_.x, position_.y);
  return true;
}

void CActEnemyBigFairy::EndFrame() {
  AddBodyBox(&KedamaRules::CentreStompBodyHit, kCollActorBody);
  AdvanceSprite();
}

int64_t CActEnemyBigFairy::CountShot() {
  // The count is stored in 32 bits but returned in 64, so callers can multiply it for angles
  // without overflow.
  shotCounter_ = FairyCommon::Tick(shotCounter_);
  return shotCounter_;
}

void CActEnemyBigFairy::MoveAlongAngle() { FairyCommon::MoveAlongLine(*this, swing_); }

void CActEnemyBigFairy::Update() {
  if (!BeginFrame()) return;
  if (mode_ == 0 || mode_ == 1) {
    MoveAlongAngle();
  } else if (mode_ == 5) {
    FairyCommon::FlyAt(*this, FindNearestPlayer(), false);
  }
  const int64_t c = CountShot();
  if (mode_ == 0 || mode_ == 1) {
    if (c == 90) {
      RequestSound(FairyCommon::kMagicShotSound);
      // No shots for a count of 0 or below: 0xFFFF / 0 has no answer.
      const int32_t n = placementInt2_ < 0 ? 0 : placementInt2_ > kMaxRingShots ? kMaxRingShots : placementInt2_;
      const stShot shot = mode_ == 0
                                           ? stShot{1, 6, 2.2f, FairyCommon::kForever, 0.0f, 0, 0.0f}
                                           : stShot{1, 9, 2.6f, FairyCommon::kForever, 0.0f, 0, 0.0f};
      if (n > 0) {
        // Spreads the ring over the 16-bit circle: n = 4 gives a step of 65535 / 4 = 16383 and the
        // angles 16383, 32766, 49149 and 65532.
        const int32_t step = 0xFFFF / n;
        for (int32_t k = 1; k <= n; ++k) FairyCommon::Shoot(shot, position_.x - 25.0f, position_.y - 25.0f, k * step);
      }
    }
    if (c > 500) shotCounter_ = 0;
  }
  EndFrame();
}

void CActEnemyBigFairy::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("swsp", swing_.speed);
  f.Field("swc", swing_.counter);
  f.Field("shotc", shotCounter_);
  f.Field("swph", swing_.phase);
}
