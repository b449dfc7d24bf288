/*
 * Drives a chase along fixed stage coordinates, with phase_ as a second counter beside the base's
 * state. The first fight state runs UpdateAttack through the run and stop phases; losing its one
 * hit point leads to the break, and the second fight state then serves as the flight. Positions
 * are written outright, without a velocity, and the camera's x releases the two stops. The numbers
 * that differ between courses come from course_, so the script itself is shared.
 */
#include "src/bosses/CActEnemyBossBrix.h"

#include <cstdint>

#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActManager.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"

namespace {

constexpr int32_t kDepth = 32767;

// 40 x 53 frames around (20, 33); right-facing strips start at x 0, left-facing ones at x 240.
constexpr stAnimEntry Strip(int16_t number, int16_t frames, float x, float y, float duration) {
  return {number, frames, x, y, duration, 20.0f, 33.0f, 40.0f, 53.0f, 40.0f, 53.0f, kDepth, 1, 0, {0, 0}};
}
// Rows lie one frame height of 53 apart; x 240 is six frames of 40, the room a full right-facing
// strip takes.
const stAnimEntry kAnims[] = {
    Strip(0, 6, 0.0f, 0.0f, 7.0f),   Strip(1, 6, 240.0f, 0.0f, 7.0f),    // standing
    Strip(2, 6, 0.0f, 53.0f, 7.0f),  Strip(3, 6, 240.0f, 53.0f, 7.0f),   // running
    Strip(4, 3, 0.0f, 106.0f, 3.0f), Strip(5, 3, 240.0f, 106.0f, 3.0f),  // running away
};

// It waits at y 820, is set down at x 5680 after the first run, and once the camera reaches 4700
// sends speed -4 to the actors with id 20.
const stBrixCourse kCourse = {820.0f, 5680.0f, 4700.0f, 20, -4.0f};

stBossParams BrixParams() {
  stBossParams p;
  p.wakeDx = CActEnemyBossBrix::kWakeDx;
  p.talks[0] = CActEnemyBossBrix::kTalkOpening;
  p.talks[1] = CActEnemyBossBrix::kTalkClosing;
  p.music = CActEnemyBossBrix::kMusic;
  // The break leads to the flight, which the base would count as a second fight.
  p.fights = 2;
  for (int32_t players = 0; players < 4; ++players) {
    p.hitPoints[0][players] = 1;
    p.hitPoints[1][players] = 1;
  }
  p.breakFrames = 60;
  p.dropsItems = false;
  return p;
}

}  // namespace

CActEnemyBossBrix::CActEnemyBossBrix() : CActEnemyBossBrix(kCourse) {}

CActEnemyBossBrix::CActEnemyBossBrix(const stBrixCourse& course) : CActEnemyBoss(BrixParams()), course_(course) {}

void CActEnemyBossBrix::Setup(void* param) {
  CActEnemyBoss::Setup(param);
  // The base chose the picture by the speed on its own table: the same entry of this one.
  MakeSprite(kSheet, kAnims, 6)->Play(animation_);
  invincibleFrames_ = kInvincibleFrames;
}

// Update clears the flags each frame, so all three are raised anew here.
void CActEnemyBossBrix::RaiseFlags() {
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
  SetFlag(kFlagNoTerrain);
}

void CActEnemyBossBrix::RunState() {
  const bool first = stateFrames_ == 1;
  switch (state_) {
    case kBossWait:
      SetPosition(position_.x, course_.waitY);
      SetAnimation(kAnimStandLeft);
      FindNearestPlayerAxis();
      // A player who is near from the start still has to wait until frame 20.
      if (GetNearestAbsDX() <= kWakeDx && stateFrames_ >= kWakeFrames) SetState(kBossOpeningTalk);
      break;
    case kBossBreak1:
      // This case replaces the base's break, so OnBreak, DropItems and OnBreakEnd are not called.
      if (first) BreakBurst();
      if (stateFrames_ >= GetParams().breakFrames) {
        SetState(kBossFight2);
        // Set here because SetState leaves phase_ alone; the flight begins from whichever phase
        // the stomp came in.
        phase_ = kPhaseFlee;
      }
      break;
    case kBossFight2:
      // Only time ends the flight: a stomp takes the point and changes nothing.
      if (first) hitPoints_ = 1;
      UpdateAttack();
      // 200 frames at 7 each carry it 1400 to the right; the closing talk follows directly, past
      // the burst state.
      if (stateFrames_ >= kFleeFrames) SetState(kBossClosingTalk);
      break;
    default:
      CActEnemyBoss::RunState();
      break;
  }
}

float CActEnemyBossBrix::CameraX() const {
  // Without a camera the 0 stays below both thresholds, so neither stop is released.
  return CCameraObject::HasInstance() ? CCameraObject::GetInstance()->GetX() : 0.0f;
}

void CActEnemyBossBrix::SignalRabbits() {
  if (CEffectManager::HasInstance()) {
    CActBase* const noOwner = nullptr;
    CEffectManager::GetInstance()->CreateEffect(position_.x, position_.y, kSignalEffect, 0, 0, noOwner);
  }
  RequestSound(kSignalSound);
  if (CActManager::HasInstance()) CActManager::GetInstance()->SendFloat(course_.rabbitId, course_.rabbitSpeed);
}

// The phases are separate tests in ascending order, not else branches, so a phase that ends hands
// over to the next within the same frame.
void CActEnemyBossBrix::UpdateAttack() {
  // The clock is the animation counter: every switch of the picture starts it again.
  animationCounter_ += 1.0f;
  float x = position_.x;
  float y = position_.y;
  if (phase_ == kPhaseFirstRun) {
    SetAnimation(kAnimRun);
    x += 3.0f;
    if (animationCounter_ >= kFirstRunFrames) {
      // Set outright, whatever distance was run. Until now y was still the waiting height; here it
      // becomes 860.
      x = course_.firstStopX;
      y = kRunY;
      phase_ = kPhaseWait;
      SetAnimation(kAnimStandLeft);
    }
  }
  if (phase_ == kPhaseWait && CameraX() >= course_.firstCameraX) {
    // SignalRabbits places its effect at position_, which would still be the old spot if the first
    // run ended in this same frame.
    SetPosition(x, y);
    SignalRabbits();
    // Zeroed by hand, since the standing picture stays on and no switch would restart the clock.
    animationCounter_ = 0.0f;
    phase_ = kPhaseSecondRun;
  }
  if (phase_ == kPhaseSecondRun) {
    y = kRunY;
    if (animationCounter_ >= kSecondStartFrames) {
      x += 4.0f;
      SetAnimation(kAnimRun);
    }
    if (animationCounter_ >= kSecondRunFrames) {
      phase_ = kPhaseLastStop;
      x = kLastStopX;
    }
  }
  if (phase_ == kPhaseLastStop) {
    y = kRunY;
    // There is no end point: it moves 1 a frame while the camera is at 7500 or beyond, and stands
    // again if the camera falls back.
    if (CameraX() >= kLastCameraX) {
      x += 1.0f;
      SetAnimation(kAnimRun);
    } else {
      SetAnimation(kAnimStand);
    }
  }
  if (phase_ == kPhaseFlee) {
    SetAnimation(kAnimFlee);
    x += 7.0f;
  }
  SetPosition(x, y);
  AddBodyBox(&BossBodyHit, kCollActorBody);
}

// The phase is needed beside the state, because the first fight state alone spans several phases.
void CActEnemyBossBrix::VisitFields(IFieldVisitor& f) const {
  CActEnemyBoss::VisitFields(f);
  f.Field("phase", phase_);
}
