/*
 * Drives a boss that flees along one axis at a speed set by how far the nearest player is.
 * ResetAttack loads the speed, minimum and stamina of the fight into members, and UpdateAttack
 * changes speed and stamina each frame before moving by the result. CurrentFight gives both the
 * same row of racer_, so they must agree on state_. The hooks for breaks, lost fights and the
 * burst change the pose, while the base keeps the state machine.
 */
#include "src/bosses/CActEnemyBossRacer.h"

#include <cstdint>

#include "src/stage/ActorFields.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CSpriteAct.h"

namespace {

constexpr int32_t kMarkerAlpha = 130;
constexpr uint32_t kFadedColour = 0x77FFFFFFu;

}  // namespace

CActEnemyBossRacer::CActEnemyBossRacer(const stRacerParams& params) : CActEnemyBoss(params.boss), racer_(params) {}

stBossParams CActEnemyBossRacer::MachineParams(int32_t openingTalk, int32_t closingTalk, bool waitFacesLeft) {
  stBossParams p;
  p.wakeDx = 400.0f;
  p.waitFacesLeft = waitFacesLeft;
  p.talks[0] = openingTalk;
  p.talks[1] = closingTalk;
  p.music = 21;
  p.fights = 3;
  for (auto& fight : p.hitPoints) {
    // Both loops go by reference; by value they would fill copies and leave p unchanged.
    for (int32_t& points : fight) points = 1;
  }
  p.breakFrames = 30;
  p.dropsItems = false;
  return p;
}

void CActEnemyBossRacer::Setup(void* param) {
  CActEnemyBoss::Setup(param);
  // The base chose the entry by the speed on its own table: the same entry of this one.
  MakeSprite(racer_.image, racer_.anims, kAnimations)->Play(animation_);
  invincibleFrames_ = kInvincibleFrames;
}

void CActEnemyBossRacer::RaiseFlags() {
  SetFlag(kFlagNoPlayerShot);
  if (racer_.armPasses) SetFlag(kFlagNoArm);
  SetFlag(kFlagNoTerrain);
}

const CActEnemyBossRacer::stRunFight& CActEnemyBossRacer::CurrentFight() const {
  // Integer division rounds towards zero, so with fights at 7, 9 and 11 a state of 10 still gives
  // row 1. Results outside 0 to 2 fall back to the first row.
  int32_t fight = (state_ - kBossFight1) / 2;
  if (fight < 0 || fight > 2) fight = 0;
  return racer_.fights[fight];
}

void CActEnemyBossRacer::ResetAttack() {
  CActEnemyBoss::ResetAttack();
  damage_ = 0;
  const stRunFight& f = CurrentFight();
  minSpeed_ = f.minSpeed;
  // Speed and stamina are copied because the script uses them up; the table keeps the starting
  // values for the next reset.
  runSpeed_ = f.startSpeed;
  stamina_ = f.stamina;
}

void CActEnemyBossRacer::UpdateAttack() {
  const stRunFight& f = CurrentFight();
  SetAnimation(kAnimRun);
  FindNearestPlayerAxis();
  const float distance = racer_.upwards ? GetNearestAbsDY() : GetNearestAbsDX();
  if (distance <= racer_.nearDistance) {
    // With stamina 100, factor 0.02 and base 3, for example, the cap is 5, and it sinks to 3 as
    // the stamina reaches 0. A runner already above the sinking cap is not slowed by it; it just
    // stops gaining speed.
    const float cap = stamina_ * f.capFactor + f.capBase;
    // The test allows equality, so the speed can end up to 0.1 above the cap.
    if (runSpeed_ <= cap) runSpeed_ += kAcceleration;
    if (stamina_ <= 0.0f && runSpeed_ >= cap) runSpeed_ -= f.extraSlowDown;
    // The floor decides whether the extra slow-down can begin: from a whole-number stamina, floor
    // 1 ends at 0 and lets it, floor 2 ends at 1 and does not.
    if (stamina_ >= f.staminaFloor) stamina_ -= 1.0f;
  } else if (distance < racer_.farDistance) {
    // The last step may carry the speed a little below the minimum, by less than one slow-down.
    if (runSpeed_ > minSpeed_) runSpeed_ -= f.middleSlowDown;
  } else {
    if (runSpeed_ > f.farLimit) runSpeed_ -= f.farSlowDown;
    // Tested after the subtraction, so the frame that reaches the limit already takes the new
    // speed.
    if (racer_.setsFarSpeed && runSpeed_ <= f.farLimit) runSpeed_ = f.farSetting;
  }
  // A runner never turns back.
  if (runSpeed_ < 0.0f) runSpeed_ = 0.0f;
  if (racer_.upwards) {
    SetPosition(position_.x, position_.y - runSpeed_);
  } else {
    SetPosition(position_.x + runSpeed_, position_.y);
  }
  if (stateFrames_ >= kBodyFromFrame) AddBodyBox(&GuardedBossBodyHit, kCollActorBody);
}

void CActEnemyBossRacer::OnBreak() { SetAnimation(kAnimHurt); }

void CActEnemyBossRacer::OnFightLost(int32_t next) {
  if (racer_.hurtLeavingLastFight && next == kBossBurst) SetAnimation(kAnimHurt);
}

void CActEnemyBossRacer::RunState() {
  // Gives the hurt pose to racers whose hurtLeavingLastFight is off, which OnFightLost leaves
  // alone.
  if (state_ == kBossBurst && stateFrames_ == 1) SetAnimation(kAnimHurt);
  CActEnemyBoss::RunState();
}

void CActEnemyBossRacer::DrawFadingWhileInvincible() const {
  if (!sprite_) return;
  float cx = 0.0f, cy = 0.0f;
  // Without a camera the offsets stay 0 and the stage position serves as the screen position.
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  // A copy carries the colour, so that drawing leaves the hashed sprite as it was.
  CSpriteAct shown = *sprite_;
  shown.SetColour(IsInvincible() ? kFadedColour : 0xFFFFFFFFu);
  shown.SetScreenPosition(position_.x - cx, position_.y - cy);
  shown.Draw();
}

void CActEnemyBossRacer::DrawAimMarkerInFight() const {
  if (state_ >= kBossFight1 && state_ <= kBossFight3) DrawAimMarker(kMarkerAlpha);
}

void CActEnemyBossRacer::VisitFields(IFieldVisitor& f) const {
  CActEnemyBoss::VisitFields(f);
  f.Field("minspeed", minSpeed_);
  f.Field("runspeed", runSpeed_);
  f.Field("stamina", stamina_);
}
