/*
 * Runs one player as a state machine over action numbers, where the transitions here use an even
 * number for facing right and the next odd one for left. Update counts the timers, lets the
 * controller set the input bits, then runs the handler of the current action, the motion, the body
 * registration and the sprite, in that order. Handlers only choose actions and movement tables;
 * ApplyMotion turns the tables into velocity and position. SetAction is the gate for changes: it
 * resets the sub-state to 0, which tells the new handler to do its start work.
 */
#include "src/stage/CActPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/math/VeskMath.h"
#include "src/shell/SoundRequest.h"
#include "src/shell/StateHash.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/CSpriteAct.h"
#include "src/stage/CUnitCtrlPlayer.h"

namespace {

constexpr int32_t kSoundJump = 25;
constexpr int32_t kSoundAirDash = 1;
constexpr int32_t kSoundDoubleJump = 32;
constexpr float kNearScreenMargin = 40.0f;
// The search for the nearest player ignores anyone at this distance or beyond.
constexpr float kNearestReach = 100000.0f;

// Stops at the cap and never returns to 0. That matters because a count of 0 tells the motion code
// that a table has only just been started.
float CountUp(float frames) { return std::min(frames + 1.0f, CActPlayer::kFrameCap); }

}  // namespace

// A player that is held by a shared_ptr is handed over as one, so the effect manager gets an
// owning reference. For a null owner, another kind of actor, or a player no shared_ptr owns,
// lock() gives nothing and the raw pointer is passed instead.
void CActPlayer::SpawnEffect(int32_t kind, float x, float y, int32_t parameter, int32_t c, CActBase* owner) {
  if (!CEffectManager::HasInstance()) return;
  CEffectManager* effects = CEffectManager::GetInstance();
  std::shared_ptr<CActBase> held;
  if (auto* player = dynamic_cast<CActPlayer*>(owner)) held = player->weak_from_this().lock();
  if (held) {
    effects->CreateEffect(x, y, kind, parameter, c, held);
  } else {
    effects->CreateEffect(x, y, kind, parameter, c, owner);
  }
}

CActPlayer::CActPlayer() = default;

// The monitor may already be gone at shutdown, hence the test.
CActPlayer::~CActPlayer() {
  if (CPlayerMonitor::HasInstance()) CPlayerMonitor::GetInstance()->ForgetPlayer(this);
}

// The pointer must lead to an int32_t, as the void* hides its type from the compiler. With null
// the present index stays.
void CActPlayer::Setup(void* param) {
  if (param) playerIndex_ = *static_cast<const int32_t*>(param);
  controller_ = std::make_shared<CUnitCtrlPlayer>();
  controller_->SetPlayerIndex(playerIndex_);
}

// The colour variants lie in four consecutive image slots: with a first slot of 10, variant 2 uses
// 12, and a variant outside 0..3 falls back to 10. Playing action_ at the end lets a new sprite
// join in the middle of an action.
void CActPlayer::MakeSprite(const stAnimEntry* table, int32_t count, int32_t firstImageSlot) {
  sprite_ = std::make_shared<CSpriteAct>();
  sprite_->SetTable(table, count);
  const int32_t variant = colourVariant_ >= 0 && colourVariant_ <= 3 ? colourVariant_ : 0;
  sprite_->SetImage(firstImageSlot + variant);
  sprite_->SetLayer(playerIndex_ + 1);
  sprite_->SetColour(0xFFFFFFFFu);
  sprite_->Play(action_);
}

// ---- Frame.

void CActPlayer::ResetPosition() {
  // SetAction returns early when the player already stands like this, so the frame count and the
  // sub-state are reset by hand as well.
  SetAction(kActionStand);
  framesInAction_ = 0.0f;
  SetSubState(0);
  hStep_ = 0;
  hFrames_ = 0.0f;
  vStep_ = 0;
  vFrames_ = 0.0f;
  velocity_ = CVector2();
  bubbleSpeed_ = 0.0f;
  bubbleAngle_ = 0;
  forcedVelocityX_ = 0.0f;
  forcedFallAccel_ = 0.0f;
  forcedMotion_ = 0;
  position_ = homePosition_;
  // Both positions are set, so the jump home does not look like a movement made during the frame.
  oldPosition_ = position_;
  ClearInputBits();
  gauge_ = gaugeMax_;
  invincibilityFrames_ = 0;
  invincible_ = 0;
  gaugePause_ = 0;
  pauseFrames_ = 0;
  damage_ = 0;
  healing_ = 0;
  coins_ = 0;
  lives_ = 0;
  // Without tables the player still works: UpdateStand starts the walk table from sub-state 0, and
  // MoveVertical replaces a missing table by the end of the jump curve.
  hTable_ = nullptr;
  vTable_ = nullptr;
  ClearJumpsAndLocks();
  maxPower_ = 3;
  power_ = 2;
}

// Has to run before Update, which clears the eventBits_ read here. A sideways push cancels the
// player's own speed in the same direction, then the carry itself: carry 3 with speed 2 leaves 0
// and 0, while carry 3 with speed -2 keeps the -2.
void CActPlayer::PreUpdate() {
  ClearInputBits();
  if ((eventBits_ & kNotePushedSide) && !(eventBits_ & kNoteHeld)) {
    const bool sameSign = (carryVelocity_.x > 0.0f && velocity_.x > 0.0f) || (carryVelocity_.x < 0.0f && velocity_.x < 0.0f);
    if (carryVelocity_.x == 0.0f || sameSign) velocity_.x = 0.0f;
    carryVelocity_.x = 0.0f;
  }
}

void CActPlayer::Update() {
  if (retired_) return;
  damage_ = 0;
  healing_ = 0;
  eventBits_ = 0;
  ClearFlags();
  // Taken before anything moves, so that oldPosition_ holds where the frame began.
  oldPosition_ = position_;
  noSelfMotion_ = 0;
  framesInAction_ = CountUp(framesInAction_);
  framesInSubState_ = CountUp(framesInSubState_);
  // The count only rises while the flag is set, and goes back to 0 with it. Draw relies on this,
  // since it tests the count and not the flag.
  if (invincible_ && ++invincibilityFrames_ >= kInvincibleFrames) {
    invincible_ = 0;
    invincibilityFrames_ = 0;
  }
  if (lockA_ && ++lockAFrames_ >= kLockFrames) {
    lockA_ = 0;
    lockAFrames_ = 0;
  }
  if (lockB_ && ++lockBFrames_ >= kLockFrames) {
    lockB_ = 0;
    lockBFrames_ = 0;
  }
  noHorizontalInput_ = 0;
  // The rate follows the action left by the previous frame, as the handler has not run yet. The
  // frame that ends a pause adds nothing; refilling starts with the next one.
  if (!gaugePause_) {
    AddGauge(IsInAir() ? airRegen_ : groundRegen_);
  } else if (++pauseFrames_ >= pauseLength_) {
    gaugePause_ = 0;
    pauseFrames_ = 0;
  }
  guarding_ = 0;
  // Before the handler, so that a press takes effect in the frame it is read.
  if (controller_) controller_->Update(this);

  if (forcedMotion_) {
    // The goal lines the players up: nothing of their own counts meanwhile.
    invincible_ = 0;
    invincibilityFrames_ = 0;
    lockA_ = 0;
    lockAFrames_ = 0;
    lockB_ = 0;
    lockBFrames_ = 0;
    gaugePause_ = 0;
    pauseFrames_ = 0;
    // The forced speed and fall acceleration are used up below, so whoever leads the player must
    // set them again each frame. Otherwise the next frame has a horizontal speed of 0 and a
    // walking player goes idle.
    velocity_.x = forcedVelocityX_;
    // Only the acceleration is cleared afterwards; the fall speed itself builds up from frame to
    // frame, to 8 at most.
    velocity_.y = std::min(velocity_.y + forcedFallAccel_, 8.0f);
    if ((action_ == 54 || action_ == 55) && velocity_.x != 0.0f) {
      StartForcedWalk();
    } else if ((action_ == 56 || action_ == 57) && velocity_.x == 0.0f) {
      StartForcedIdle();
    }
    position_ = CVector2(position_.x + velocity_.x, position_.y + velocity_.y);
    forcedVelocityX_ = 0.0f;
    forcedFallAccel_ = 0.0f;
    if (CIngameCollManager* coll = CIngameCollManager::GetInstance()) {
      coll->AddBodyBox(this, nullptr, kCollPlayerBody, position_.x + bodyRect_[0], position_.y + bodyRect_[1],
                       position_.x + bodyRect_[2], position_.y + bodyRect_[3], &CActPlayer::PlayerBodyPost);
    }
    if (sprite_) sprite_->Step();
    return;
  }

  // The handler picks the tables that the motion reads, and the body is registered last so that
  // its box lies at the new position.
  RunHandler();
  ApplyMotion();
  RegisterBody();
  if (IsOnGround() && HasInput(kInputUp)) SetFlag(kFlagUpOnGround);
  if (sprite_) sprite_->Step();
}

// Each test relies on the ones before it, so the ranges must stay in ascending order. Actions
// above 53 have no handler here; the forced ones are driven from Update.
void CActPlayer::RunHandler() {
  const int32_t a = action_;
  if (a < 0) return;
  if (a <= 1) {
    UpdateStand();
  } else if (a <= 3) {
    UpdateCrouch();
  } else if (a <= 5) {
    UpdateRise();
  } else if (a <= 7) {
    UpdateWalk();
  } else if (a <= 9) {
    UpdateDash();
  } else if (a <= 13) {
    UpdateAir();
  } else if (a <= 17) {
    UpdateDoubleJump();
  } else if (a <= 19) {
    UpdateDive();
  } else if (a <= 21) {
    UpdateSideDive();
  } else if (a <= 45) {
    // Specials come in groups of four from kActionSpecialFirst: an offset of 5 gives 5 / 4 = 1,
    // which is UpdateSpecialB.
    switch ((a - kActionSpecialFirst) / 4) {
      case 0: UpdateSpecialA(); break;
      case 1: UpdateSpecialB(); break;
      case 2: UpdateSpecialC(); break;
      case 3: UpdateSpecialD(); break;
      case 4: UpdateSpecialE(); break;
      default: UpdateSpecialF(); break;
    }
  } else if (a <= 47) {
    UpdateHurt();
  } else if (a <= 49) {
    UpdateDead();
  } else if (a <= 51) {
    UpdateBubble();
  } else if (a <= 53) {
    UpdateHeld();
  }
}

// Dead players register nothing, and actions 50 and 51 a circle without a callback, so
// PlayerBodyPost runs only for players with a box.
void CActPlayer::RegisterBody() {
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  if (!coll) return;
  if (action_ == 50 || action_ == 51) {
    coll->AddPlayerCircle(this, position_.x, position_.y, 1.0f);
    return;
  }
  if (action_ == 48 || action_ == 49) return;
  // The rectangle holds offsets from the position: -10 and 10 at x = 100 give a box from 90 to
  // 110.
  const float* r = IsCrouching() ? crouchRect_ : bodyRect_;
  coll->AddBodyBox(this, nullptr, kCollPlayerBody, position_.x + r[0], position_.y + r[1], position_.x + r[2],
                   position_.y + r[3], &CActPlayer::PlayerBodyPost);
}

// Adds the round body after the box has been handled. It reads the player's position now instead
// of the record's box, so a shift made in between is included. Guarding is tested before crouching
// and so decides the circle when both hold.
void CActPlayer::PlayerBodyPost(CCollision* record) {
  auto* player = record ? dynamic_cast<CActPlayer*>(record->owner) : nullptr;
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  if (!player || !coll) return;
  const CVector2 at = player->position_;
  if (player->IsGuarding()) {
    coll->AddLateCircle(player, nullptr, kCollPlayerBody, at.x, at.y, kGuardRadius);
  } else if (player->IsCrouching()) {
    coll->AddLateCircle(player, nullptr, kCollPlayerBody, at.x, at.y + player->crouchCircleDrop_, kCrouchRadius);
  } else {
    coll->AddLateCircle(player, nullptr, kCollPlayerBody, at.x, at.y, kBodyRadius);
  }
}

// ---- Motion.

void CActPlayer::ApplyMotion() {
  // Actions 50 and 51 steer themselves and ignore the tables. A held player loses its own speed
  // but can still be moved by the carry added below.
  if (action_ == 50 || action_ == 51) {
    MoveBubble();
  } else if (noSelfMotion_ || held_) {
    velocity_ = CVector2();
  } else {
    MoveHorizontal();
    MoveVertical();
  }
  // The carry is added to the position only and never enters velocity_: speed 2 and carry 1 move
  // the player by 3, and the speed stays 2.
  position_ = CVector2(position_.x + velocity_.x + carryVelocity_.x, position_.y + velocity_.y + carryVelocity_.y);
  // The speed clamp therefore lasts as long as lock B.
  if (!lockB_) clampToTableSpeed_ = 0;
  // Pinned stays until this frame's after-collision step decides it again, so that the landing event's
  // own tries (jump, dash, walk) are refused as well as the handlers'.
  carryVelocity_ = CVector2();
  // An impulse counts for one frame; the two Move functions have read it by now.
  impulse_ = CVector2();
}

// Applies the start speed, then the stage value plus gravity, then the limits. Positive y is down,
// so max bounds falling and min bounds rising.
void CActPlayer::MoveVertical() {
  const stMoveTable* v = vTable_;
  if (!v) {
    // Takes up the end of the jump curve for the next frame; this frame's speed is left as it is.
    FinishVerticalCurve();
    return;
  }
  const int32_t last = MoveTableLastStage(*v);
  vStep_ = std::clamp(vStep_, 0, last);
  // Must come before the count is raised, since a count of 0 at step 0 is what marks a fresh
  // table.
  if (vFrames_ == 0.0f && vStep_ == 0 && v->startFlag) velocity_.y = v->start;
  vFrames_ = CountUp(vFrames_);
  // The new stage already applies in the frame that reaches the end: with an end of 6, the sixth
  // frame uses the next value.
  if (v->end[vStep_] <= vFrames_ && vStep_ < last) ++vStep_;
  velocity_.y += v->value[vStep_] + v->gravity;
  velocity_.y = std::max(std::min(velocity_.y, v->max), v->min);
  // Set last, so an impulse replaces the result and is not held by the table's limits.
  if (impulse_.y != 0.0f) velocity_.y = impulse_.y;
}

void CActPlayer::MoveHorizontal() { MoveHorizontalTable(false); }

// With towardFacing the table pushes the way the player faces, whatever the input; otherwise the
// input or a dive decides the sign.
void CActPlayer::MoveHorizontalTable(bool towardFacing) {
  const stMoveTable* h = hTable_;
  if (!h) return;
  // Before the lock test, so an impulse also reaches a player under lock B. The lock then keeps
  // that speed, with no friction and no progress along the table.
  if (impulse_.x != 0.0f) velocity_.x = impulse_.x;
  if (lockB_) return;
  const bool left = IsFacingLeft();
  if (hFrames_ == 0.0f && hStep_ == 0 && h->startFlag) velocity_.x = left ? -h->start : h->start;
  const int32_t last = MoveTableLastStage(*h);
  hStep_ = std::clamp(hStep_, 0, last);
  hFrames_ = CountUp(hFrames_);
  if (h->end[hStep_] <= hFrames_ && hStep_ < last) ++hStep_;
  float a = h->value[hStep_];
  float& vx = velocity_.x;
  if (towardFacing) {
    if (left) a = -a;
  } else if (IsDiving()) {
    // The straight dive drops with no sideways speed; the side dive accelerates the way the player
    // faces.
    if (action_ == 18 || action_ == 19) {
      a = 0.0f;
      vx = 0.0f;
    } else if (left) {
      a = -a;
    }
  } else if (HasInput(kInputLeft) && !noHorizontalInput_) {
    // Steering left against a rightward speed above 1 brakes a quarter harder: a value of 0.2
    // becomes -0.25.
    a = -a;
    if (vx > 1.0f) a *= 1.25f;
  } else if (HasInput(kInputRight) && !noHorizontalInput_) {
    if (vx < 1.0f) a *= 1.25f;
  } else {
    // Without input the table's gravity acts as friction. With 0.3, a speed of 1.0 falls to 0.7,
    // while 0.2 goes straight to 0 so that it cannot swing past and jitter.
    a = 0.0f;
    if (vx > 0.0f) {
      a = -h->gravity;
      if (vx < h->gravity) {
        vx = 0.0f;
        a = 0.0f;
      }
    }
    if (vx < 0.0f) {
      a = h->gravity;
      if (vx > -h->gravity) {
        vx = 0.0f;
        a = 0.0f;
      }
    }
  }
  // Walk and air tables cut the speed to max at once. The others merely stop accelerating there,
  // so higher speed from elsewhere survives: at max 4, a speed of 7 becomes 4 on a slow table but
  // stays 7 on a fast one. Facing left, the same limits apply with their signs turned.
  if (!left) {
    if (IsSlowTable()) {
      vx = std::min(vx + a, h->max);
    } else if (a <= 0.0f || vx < h->max) {
      vx += a;
    }
    // Makes a fast table cut the speed as well.
    if (clampToTableSpeed_) vx = std::min(vx, h->max);
    vx = std::max(vx, h->min);
  } else {
    if (IsSlowTable()) {
      vx = std::max(vx + a, -h->max);
    } else if (a >= 0.0f || vx > -h->max) {
      vx += a;
    }
    if (clampToTableSpeed_) vx = std::max(vx, -h->max);
    vx = std::min(vx, -h->min);
  }
}

// Drifts toward the nearest other player at a speed that settles around 3. A frame with any fresh
// press adds 1, up to 10, and several presses in one frame count once. From 10 it takes about 350
// frames at 0.02 to come back to 3.
void CActPlayer::MoveBubble() {
  const bool pressed = HasInput(kInputSpecialPressed) || HasInput(kInputJumpPressed) ||
                       HasInput(kInputDashPressed) || HasInput(kInputUpPressed) || HasInput(kInputDownPressed) ||
                       HasInput(kInputLeftPressed) || HasInput(kInputRightPressed);
  if (!pressed) {
    if (bubbleSpeed_ > 3.0f) {
      bubbleSpeed_ -= 0.02f;
    } else if (bubbleSpeed_ < 3.0f) {
      bubbleSpeed_ += 0.1f;
    }
  } else {
    bubbleSpeed_ = std::min(bubbleSpeed_ + 1.0f, 10.0f);
  }
  // Taken again each frame, so the path bends after a moving target.
  bubbleAngle_ = GetAngleToNearestPlayer();
  float sine = 0.0f, cosine = 0.0f;
  VeskMath::SinCos(bubbleAngle_, &sine, &cosine);
  velocity_ = CVector2(bubbleSpeed_ * cosine, bubbleSpeed_ * sine);
}

// ---- State handlers.

void CActPlayer::UpdateStand() {
  // Only in the first frame of the action; starting the table each frame would hold it at its
  // first step.
  if (subState_ == 0) {
    StartHorizontalTable(walkTable_);
    SetSubState(1);
  }
  // The order of the tries is their priority, and the first to succeed ends the chain.
  if (TrySpecial() || TryJump() || TryDash() || TryWalk()) return;
  TryExtra();
}

void CActPlayer::UpdateCrouch() {
  // Held sides no longer accelerate, so the motion step slows the player by friction. Update
  // clears this mark each frame, which is why it is set anew here.
  noHorizontalInput_ = 1;
  if (TrySpecial() || TryJump() || TryExtra() || TryDash() || TryWalk()) return;
  TryStandUp();
}

void CActPlayer::UpdateRise() {
  if (TrySpecial() || TryJump() || TryDash() || TryWalk() || TryExtra()) return;
  // The count is raised before the handler runs, so the player stands up in the 25th frame.
  if (framesInAction_ > 24.0f) Stand();
}

void CActPlayer::UpdateWalk() {
  if (subState_ == 0) {
    StartHorizontalTable(walkTable_);
    SetSubState(1);
  }
  // TryWalk succeeds while a side is held, even when the action stays the same. SetAction ignores
  // that case, so walking on does not restart the table.
  if (TrySpecial() || TryJump() || TryExtra() || TryDash() || TryWalk()) return;
  Stand();
}

void CActPlayer::UpdateDash() {
  if (subState_ == 0) {
    StartHorizontalTable(runTable_);
    SetSubState(1);
  }
  // The jump is tried before the lock is tested, so a locked dash can be jumped out of but not
  // ended in another way here.
  if (TryJump() || lockB_) return;
  if (TrySpecial() || TryExtra() || TryDash() || TryWalk()) return;
  Stand();
}

void CActPlayer::UpdateAir() {
  const bool dash = HasInput(kInputDashPressed) || HasInput(kInputDashHeld);
  if (IsRising()) {
    if (subState_ == 0) {
      SetFlag(kFlagJumpStart);
      StartVerticalTable(jumpTable_);
      // Judged at takeoff; only a jump begun at more than 1 may still switch to the fast air table
      // below.
      runningJump_ = std::fabs(velocity_.x) > 1.0f ? 1 : 0;
      StartHorizontalTable(dash ? fastAirTable_ : airTable_);
      // A lift moving up still adds to the takeoff frame, while a downward carry would eat into
      // the jump.
      if (carryVelocity_.y > 0.0f) carryVelocity_.y = 0.0f;
      SetSubState(1);
    } else {
      if (subState_ == 1) {
        // Dash may come slightly late: up to the seventh frame it still upgrades a running jump.
        // The comparison with the current table avoids restarting it every frame.
        if (runningJump_ && framesInAction_ < 7.0f && dash && hTable_ != fastAirTable_) {
          StartHorizontalTable(fastAirTable_);
        }
        // Letting go of jump cuts the rise short, but not before frame 7, which gives even a tap a
        // minimum height. Lock A prevents the cut.
        if (framesInAction_ >= 7.0f && !lockA_ && !HasInput(kInputJumpHeld)) {
          FinishVerticalCurve();
          SetSubState(2);
        }
      }
      // Not tested in the starting frame, where the motion step has yet to apply the jump speed
      // and the old one could still point down.
      if ((subState_ == 1 || subState_ == 2) && velocity_.y > 0.0f) StartFall();
    }
  }
  if (TrySpecial()) return;
  // Turning in the air changes the action, and SetAction then resets the sub-state. It is put
  // back, because 0 would start the jump a second time.
  if (!IsFacingLeft() && HasInput(kInputLeft)) {
    const int32_t sub = subState_;
    SetAction(IsRising() ? 11 : 13);
    SetSubState(sub);
  } else if (IsFacingLeft() && HasInput(kInputRight)) {
    const int32_t sub = subState_;
    SetAction(IsRising() ? 10 : 12);
    SetSubState(sub);
  }
  const bool falling = action_ == 12 || action_ == 13;
  // The dive goes first: both moves need a jump press, and the double jump would otherwise take
  // the one meant for down plus jump.
  if ((falling || (IsRising() && subState_ == 2)) && !lockA_) {
    if (!TryDive()) TryDoubleJump();
  }
}

void CActPlayer::UpdateDoubleJump() {
  if (subState_ == 0) {
    vStep_ = 0;
    vFrames_ = 0.0f;
    // A player falling faster than the limit gets the heavy table.
    vTable_ = velocity_.y <= doubleJumpSpeedLimit_ ? doubleJumpTable_ : heavyDoubleJumpTable_;
    // Placed ahead along the movement: a sideways speed of 2 shifts the effect by 14.
    SpawnEffect(34, position_.x + 7.0f * velocity_.x, position_.y + 20.0f + 4.0f * velocity_.y, 0x4000, -2, nullptr);
    RequestSound(kSoundDoubleJump);
    SetSubState(1);
    return;
  }
  // A missing table counts as finished, so the state cannot get stuck.
  const bool lastStep = !vTable_ || vStep_ >= MoveTableLastStage(*vTable_);
  if (subState_ == 1) {
    // Releasing jump has no effect until sub-state 2, which keeps a minimum length of five frames.
    if (framesInSubState_ >= 5.0f) SetSubState(2);
    if (lastStep) {
      FinishVerticalCurve();
      StartFall();
    }
  } else if (subState_ == 2) {
    if (!vTable_) {
      StartFall();
    } else if (lastStep || !(HasInput(kInputJumpPressed) || HasInput(kInputJumpHeld))) {
      // The curve is switched before the fall starts, since StartFall changes only the action and
      // UpdateAir sets no vertical table while falling.
      FinishVerticalCurve();
      StartFall();
    }
  }
}

void CActPlayer::UpdateDive() {
  if (subState_ == 0) {
    StartVerticalTable(diveVTable_);
    StartHorizontalTable(diveHTable_);
    SetSubState(1);
    SpawnEffect(21, position_.x, position_.y - 45.0f, 0x4000, 7, nullptr);
    SpawnEffect(34, position_.x, position_.y - 45.0f, 0x4000, -2, nullptr);
    RequestSound(kSoundAirDash);
  } else if (subState_ == 1) {
    // The plunge cannot be broken off through the eighth frame after its start; from then on it
    // lasts as long as jump is held.
    if (framesInSubState_ > 7.0f) SetSubState(2);
  } else if (subState_ == 2) {
    if (!HasInput(kInputJumpPressed) && !HasInput(kInputJumpHeld)) {
      FinishVerticalCurve();
      // Back to the air table, so that the sides steer again.
      StartHorizontalTable(airTable_);
      StartFall();
    }
  }
}

void CActPlayer::UpdateSideDive() {
  if (subState_ == 0) {
    StartVerticalTable(diveVTable_);
    StartHorizontalTable(sideDiveHTable_);
    SetSubState(1);
    RequestSound(kSoundAirDash);
    const float side = IsFacingLeft() ? -1.0f : 1.0f;
    const int32_t direction = IsFacingLeft() ? 0x6000 : 0x2000;
    SpawnEffect(21, position_.x + 30.0f * side, position_.y - 30.0f, direction, 7, nullptr);
    SpawnEffect(34, position_.x + 20.0f * side, position_.y - 20.0f, direction, 7, nullptr);
  } else if (subState_ == 1) {
    // Holds only while dash is held, tested from the frame after the start, with no minimum
    // length.
    if (!HasInput(kInputDashHeld)) {
      FinishVerticalCurve();
      StartHorizontalTable(airTable_);
      StartFall();
    }
  }
}

// ---- Transitions.

bool CActPlayer::TryWalk() {
  if (pinned_) return false;
  // Left is tested first, so it wins when both sides are held.
  if (HasInput(kInputLeft)) {
    SetAction(kActionWalk + 1);
    return true;
  }
  if (HasInput(kInputRight)) {
    SetAction(kActionWalk);
    return true;
  }
  return false;
}

bool CActPlayer::TryDash() {
  if (pinned_) return false;
  // Dash alone does nothing; a side has to be held with it.
  const bool dash = HasInput(kInputDashPressed) || HasInput(kInputDashHeld);
  if (dash && HasInput(kInputLeft)) {
    SetAction(kActionDash + 1);
    return true;
  }
  if (dash && HasInput(kInputRight)) {
    SetAction(kActionDash);
    return true;
  }
  return false;
}

bool CActPlayer::TryStandUp() {
  if (HasInput(kInputDown)) return false;
  SetAction(IsFacingLeft() ? kActionRise + 1 : kActionRise);
  return true;
}

bool CActPlayer::TryJump() {
  // Needs a fresh press, so holding the button does not make the player hop again on landing. The
  // jump curve itself starts in UpdateAir in the next frame.
  if (!HasInput(kInputJumpPressed) || pinned_) return false;
  StartJump();
  RequestSound(kSoundJump);
  return true;
}

// A held side overrides the facing set first, so the player can turn at takeoff.
void CActPlayer::StartJump() {
  SetAction(IsFacingLeft() ? kActionJump + 1 : kActionJump);
  if (HasInput(kInputLeft)) {
    SetAction(kActionJump + 1);
  } else if (HasInput(kInputRight)) {
    SetAction(kActionJump);
  }
}

void CActPlayer::StartFall() {
  SetAction(IsFacingLeft() ? kActionFall + 1 : kActionFall);
  if (HasInput(kInputLeft)) {
    SetAction(kActionFall + 1);
  } else if (HasInput(kInputRight)) {
    SetAction(kActionFall);
  }
}

bool CActPlayer::Stand() {
  SetAction(IsFacingLeft() ? kActionStand + 1 : kActionStand);
  return true;
}

bool CActPlayer::StartHurt() {
  SetAction(IsFacingLeft() ? kActionHurt + 1 : kActionHurt);
  return true;
}

bool CActPlayer::StartDeath() {
  SetAction(IsFacingLeft() ? kActionDead + 1 : kActionDead);
  return true;
}

bool CActPlayer::StartBubble() {
  SetAction(IsFacingLeft() ? kActionBubble + 1 : kActionBubble);
  return true;
}

bool CActPlayer::TryDoubleJump() {
  // Refused while still rising too fast: with a threshold of -2, a speed of -5 is too early and -1
  // is enough. The use is shared with the dive, so a player gets one of the two until it is reset.
  if (doubleJumpUsed_ || !(velocity_.y > doubleJumpThreshold_) || !HasInput(kInputJumpPressed)) return false;
  const int32_t before = action_;
  SetAction(IsFacingLeft() ? kActionDoubleJump + 1 : kActionDoubleJump);
  // The use is spent only if SetAction really changed the action.
  if (action_ == before) return false;
  doubleJumpUsed_ = 1;
  return true;
}

bool CActPlayer::TryDive() {
  if (doubleJumpUsed_ || !HasInput(kInputDown) || !HasInput(kInputJumpPressed)) return false;
  const int32_t before = action_;
  if (HasInput(kInputLeft)) {
    SetAction(kActionSideDive + 1);
  } else if (HasInput(kInputRight)) {
    SetAction(kActionSideDive);
  } else {
    SetAction(IsFacingLeft() ? kActionDive + 1 : kActionDive);
  }
  if (action_ == before) return false;
  doubleJumpUsed_ = 1;
  return true;
}

void CActPlayer::StartHeld() { SetAction(IsFacingLeft() ? kActionHeld + 1 : kActionHeld); }

// The direction comes from the forced speed, not from input or facing. At 0 nothing changes and
// the result is false.
bool CActPlayer::StartForcedWalk() {
  if (velocity_.x > 0.0f) {
    SetAction(kActionForcedWalk);
    return true;
  }
  if (velocity_.x < 0.0f) {
    SetAction(kActionForcedWalk + 1);
    return true;
  }
  return false;
}

void CActPlayer::StartForcedIdle() { SetAction(IsFacingLeft() ? kActionForcedIdle + 1 : kActionForcedIdle); }

void CActPlayer::StartForcedDrop() { SetAction(velocity_.x < 0.0f ? kActionForcedDrop + 1 : kActionForcedDrop); }

// ---- Plain operations.

void CActPlayer::SetInputBit(int32_t n) {
  // Bits outside the range are ignored, which also keeps the shift defined. n = 3 sets 0x8.
  if (n >= 0 && n < kInputBitCount) inputBits_ = static_cast<uint16_t>(inputBits_ | 1u << n);
}

void CActPlayer::ClearInputBits() { inputBits_ = 0; }

bool CActPlayer::IsDead() { return IsDown() || IsRetired(); }

void CActPlayer::SetLives(int32_t lives) { lives_ = std::clamp(lives, 0, kMaxLives); }

void CActPlayer::SetPower(int32_t power) { power_ = power; }

// Numbers out of range and the current action are ignored, so handlers may call this each frame
// without restarting anything. The action number is also the sprite's entry, so the animation
// table has to follow the order of the actions.
void CActPlayer::SetAction(int32_t action) {
  if (action < 0 || action >= kActionCount || action == action_) return;
  if (sprite_) {
    sprite_->SetEntry(action);
    sprite_->Update(0.0f);
    sprite_->SetRotated(false);
    sprite_->SetSpin(0);
    sprite_->SetAngle(0);
  }
  framesInAction_ = 0.0f;
  action_ = action;
  SetSubState(0);
}

void CActPlayer::SetSubState(int32_t n) {
  subState_ = n;
  framesInSubState_ = 0.0f;
}

void CActPlayer::AddGauge(float v) { SetGauge(gauge_ + v); }
void CActPlayer::SubGauge(float v) { SetGauge(gauge_ - v); }
// Values beyond either end are held there: 98 plus 5 with a maximum of 100 gives 100.
void CActPlayer::SetGauge(float v) { gauge_ = std::max(gaugeMin_, std::min(gaugeMax_, v)); }

void CActPlayer::ClearJumpsAndLocks() {
  doubleJumpUsed_ = 0;
  runningJump_ = 0;
  lockA_ = 0;
  lockAFrames_ = 0;
  lockB_ = 0;
  lockBFrames_ = 0;
}

// Unlike ClearJumpsAndLocks, this leaves both locks running.
void CActPlayer::ResetAirState() {
  FinishVerticalCurve();
  doubleJumpUsed_ = 0;
  runningJump_ = 0;
}

// Puts the player on the last stage of the jump table, whichever table was active. The speed is
// untouched, and with earlier stages skipped the start speed is not applied again.
void CActPlayer::FinishVerticalCurve() {
  vTable_ = jumpTable_;
  vStep_ = jumpTable_ ? MoveTableLastStage(*jumpTable_) : 0;
  vFrames_ = 0.0f;
}

// The null test matters: without it, an unset current table would equal an unset walk table.
bool CActPlayer::IsSlowTable() { return hTable_ && (hTable_ == walkTable_ || hTable_ == airTable_); }

int32_t CActPlayer::GetAngleToNearestPlayer() {
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  int32_t nearest = 0;
  float best = kNearestReach;
  for (int32_t i = 0; i < monitor->GetPlayerCount(); ++i) {
    CActPlayer* other = monitor->GetPlayer(i);
    // Never itself: a living player asking would otherwise always find itself at distance 0.
    if (!other || other == this || other->IsDead()) continue;
    const float dx = other->GetX() - position_.x;
    const float dy = other->GetY() - position_.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance < best) {
      best = distance;
      nearest = i;
    }
  }
  // With nobody in reach the index is still 0, which may be this very player; both differences are
  // then 0.
  CActPlayer* target = monitor->GetPlayer(nearest);
  if (!target) return VeskMath::Atan2(0.0f, 0.0f);
  return VeskMath::Atan2(target->GetX() - position_.x, target->GetY() - position_.y);
}

// Tests the standing body box against the view widened by the margin, edges included: a view from
// 100 to 740 accepts boxes touching 60 to 780.
bool CActPlayer::IsNearScreen() {
  if (!CCameraObject::HasInstance()) return false;
  CCameraObject* camera = CCameraObject::GetInstance();
  const float left = camera->GetX() - kNearScreenMargin;
  const float top = camera->GetY() - kNearScreenMargin;
  const float right = camera->GetX() + camera->GetViewWidth() + kNearScreenMargin;
  const float bottom = camera->GetY() + camera->GetViewHeight() + kNearScreenMargin;
  return position_.x + bodyRect_[2] >= left && position_.x + bodyRect_[0] <= right &&
         position_.y + bodyRect_[3] >= top && position_.y + bodyRect_[1] <= bottom;
}

void CActPlayer::Draw() {
  if (retired_ || !sprite_) return;
  uint32_t colour = 0xFFFFFFFFu;
  if (invincibilityFrames_ != 0) {
    colour = 0x77FFFFFFu;
  } else if (action_ == 48 || action_ == 49) {
    // Fades by 6 a frame: 3 is left at frame 42, and from frame 43 the value is held at 0 where it
    // would turn negative.
    const int32_t alpha = std::max(0, 255 - 6 * static_cast<int32_t>(framesInAction_));
    colour = static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu;
  } else if (action_ == 50 || action_ == 51) {
    // Invisible for frames 0 to 7, then 128 to 240 in frames 8 to 15. At frame 16 the product 256
    // wraps to 0, and from there the alpha pulses every 16 frames.
    const int32_t rise = 16 * static_cast<int32_t>(framesInAction_);
    const uint32_t alpha = rise >= 128 ? static_cast<uint32_t>(rise) & 0xFFu : 0u;
    colour = alpha << 24 | 0xFFFFFFu;
  }
  float cx = 0.0f, cy = 0.0f;
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  sprite_->SetColour(colour);
  sprite_->SetScreenPosition(position_.x - cx, position_.y - cy);
  sprite_->Draw();
}

// ---- Helpers.

void CActPlayer::StartHorizontalTable(const stMoveTable* table) {
  // Step and count at 0 together let the motion code apply the table's start speed.
  hTable_ = table;
  hStep_ = 0;
  hFrames_ = 0.0f;
}

void CActPlayer::StartVerticalTable(const stMoveTable* table) {
  vTable_ = table;
  vStep_ = 0;
  vFrames_ = 0.0f;
}

// start shortens the lock: a value of kLockFrames - 5 leaves five updates.
void CActPlayer::SetLockA(int32_t start) {
  lockA_ = 1;
  lockAFrames_ = start;
}

void CActPlayer::SetLockB(int32_t start) {
  lockB_ = 1;
  lockBFrames_ = start;
}

// Each call starts the count over, so repeated calls hold off the refill until pauseLength_
// updates after the last one.
void CActPlayer::HoldGaugePause() {
  gaugePause_ = 1;
  pauseFrames_ = 0;
}

// ---- Determinism tooling.

namespace {

// The hash and the dump walk one list of fields, so that neither can miss one the other has.
struct stFieldHasher {
  // Names are not hashed, so renaming a field alters the dump but not the hash.
  CStateHash& hash;
  template <class T>
  void operator()(const char*, const T& value) {
    hash.AddValue(value);
  }
};

// There is one overload per field type in use; a field of a new type needs its own here.
struct stFieldDumper {
  std::string* out;
  void operator()(const char* name, float value) {
    *out += ' ';
    *out += name;
    *out += ' ';
    AppendDumpFloat(out, value);
  }
  void operator()(const char* name, int32_t value) { Text(name, "%d", value); }
  void operator()(const char* name, uint32_t value) { Text(name, "%u", value); }
  void operator()(const char* name, uint8_t value) { Text(name, "%u", static_cast<uint32_t>(value)); }
  void operator()(const char* name, uint16_t value) { Text(name, "0x%x", static_cast<uint32_t>(value)); }
  template <class T>
  void Text(const char* name, const char* format, T value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    *out += ' ';
    *out += name;
    *out += ' ';
    *out += text;
  }
};

}  // namespace

template <class Visit>
void CActPlayer::VisitFields(Visit&& f) const {
  // Pointers differ from run to run, so the active tables are written as positions in this list: 0
  // for none, 2 for the walk table, 11 for one not listed. If two members share a table, the first
  // position counts. A new table also means raising the loop's bound of 10 and the 11.
  const stMoveTable* const known[] = {runTable_,  walkTable_,           fastAirTable_, airTable_,  jumpTable_,
                                      doubleJumpTable_, heavyDoubleJumpTable_, diveVTable_, diveHTable_,
                                      sideDiveHTable_};
  auto tag = [&known](const stMoveTable* t) -> int32_t {
    if (!t) return 0;
    for (int32_t i = 0; i < 10; ++i) {
      if (known[i] == t) return i + 1;
    }
    return 11;
  };
  f("input", inputBits_);
  f("player", playerIndex_);
  f("action", action_);
  f("fa", framesInAction_);
  f("sub", subState_);
  f("fs", framesInSubState_);
  f("hstep", hStep_);
  f("hf", hFrames_);
  f("vstep", vStep_);
  f("vf", vFrames_);
  f("forced", forcedMotion_);
  f("forcedanim", forcedAnimation_);
  f("htable", tag(hTable_));
  f("htabled", MoveTableDigest(hTable_));
  f("vtable", tag(vTable_));
  f("vtabled", MoveTableDigest(vTable_));
  // Covers the contents of every listed table, in use or not, so players with different tables
  // differ from the first frame.
  for (const stMoveTable* t : known) f("table", MoveTableDigest(t));
  f("djlimit", doubleJumpSpeedLimit_);
  f("djthreshold", doubleJumpThreshold_);
  f("invf", invincibilityFrames_);
  f("crush", crushFrames_);
  f("inv", invincible_);
  f("nodamage", noDamage_);
  f("retired", retired_);
  f("vx", velocity_.x);
  f("vy", velocity_.y);
  f("bspeed", bubbleSpeed_);
  f("bangle", bubbleAngle_);
  f("fvx", forcedVelocityX_);
  f("ffall", forcedFallAccel_);
  for (float r : crouchRect_) f("crouch", r);
  f("crouchdrop", crouchCircleDrop_);
  f("noself", noSelfMotion_);
  f("djused", doubleJumpUsed_);
  f("runjump", runningJump_);
  f("locka", lockA_);
  f("lockaf", lockAFrames_);
  f("lockb", lockB_);
  f("lockbf", lockBFrames_);
  f("nohin", noHorizontalInput_);
  f("clamp", clampToTableSpeed_);
  f("pinned", pinned_);
  f("maxpower", maxPower_);
  f("power", power_);
  f("damage", damage_);
  f("healing", healing_);
  f("guard", guarding_);
  f("gauge", gauge_);
  f("gpause", gaugePause_);
  f("pausef", pauseFrames_);
  f("pauselen", pauseLength_);
  f("regen", groundRegen_);
  f("airregen", airRegen_);
  f("gmax", gaugeMax_);
  f("gmin", gaugeMin_);
  f("coins", coins_);
  f("lives", lives_);
  f("colour", colourVariant_);
  f("ctrl", controller_ ? controller_->GetPlayerIndex() : -1);
  f("sprite", static_cast<uint8_t>(sprite_ ? 1 : 0));
  f("entry", sprite_ ? sprite_->GetEntry() : -1);
  f("stime", sprite_ ? sprite_->GetTime() : 0.0f);
}

void CActPlayer::HashState(CStateHash& hash) const {
  CActBase::HashState(hash);
  VisitFields(stFieldHasher{hash});
}

void CActPlayer::DumpState(std::string* out) const {
  CActBase::DumpState(out);
  VisitFields(stFieldDumper{out});
}
