// The player's events, damage, power, lives and coins, and the defeat: hurt, dead, bubble and revival.
#include <algorithm>
#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/shell/SaveData.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"

namespace {

// Turns what other actors do to a player into state changes, in two phases. During a frame OnEvent
// and AddDamage either act at once or leave note bits, a damage maximum and a healing sum;
// AfterCollision then reads these together and settles falling, pinning, holds, stomps, crushing
// and power. When power runs out the player goes from dead to bubble if lives and a living partner
// remain, and a partner's body touching the bubble brings the player back. Life changes, coins and
// deaths are also passed to the player monitor or the save data.
constexpr int32_t kSoundOneUp = 0;
constexpr int32_t kSoundGuard = 17;
constexpr int32_t kSoundHurt = 36;
constexpr int32_t kSoundDefeat = 37;
constexpr int32_t kSoundPushed = 56;

// The monitor's tallies are by player index, for the registered players only.
bool MonitorCounts(int32_t index) {
  return index >= 0 && index < CPlayerMonitor::GetInstance()->GetPlayerCount();
}

}  // namespace

// Nothing reaches power_ here; AfterCollision applies both totals. Hits do not add up: amounts 1
// and 100 in one frame leave damage_ at 100. Unguarded kind 2 falls through to kind 1.
void CActPlayer::AddDamage(int32_t amount, int32_t kind) {
  switch (kind) {
    case 2:
      if (guarding_) {
        RequestSound(kSoundGuard);
        return;
      }
      [[fallthrough]];
    case 1:
      damage_ = std::max(damage_, amount);
      return;
    case 3:
      // Saturating: a flood of healing cannot wrap into damage.
      healing_ = amount > 0 && healing_ > INT32_MAX - amount ? INT32_MAX : healing_ + amount;
      return;
    default:
      return;
  }
}

void CActPlayer::AddLives(int32_t n) {
  // The sum is made in 64 bits so that a large n cannot overflow before the clamp: 998 lives plus
  // 5 gives 1003, stored as 999. The monitor is told n itself, not the clamped change.
  lives_ = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(lives_) + n, 0, kMaxLives));
  if (MonitorCounts(playerIndex_)) CPlayerMonitor::GetInstance()->NoteLivesAdded(playerIndex_, n);
}

void CActPlayer::LoseLives(int32_t n) {
  lives_ = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(lives_) - n, 0, kMaxLives));
  if (MonitorCounts(playerIndex_)) CPlayerMonitor::GetInstance()->NoteLivesLost(playerIndex_, n);
}

void CActPlayer::OnEvent(int32_t code) {
  switch (code) {
    case kEventCeiling:
      FinishVerticalCurve();
      velocity_.y = 0.0f;
      StartFall();
      lockA_ = 0;
      lockAFrames_ = 0;
      eventBits_ |= kNoteCeiling;
      break;
    case kEventLanded:
      eventBits_ |= kNoteLanded;
      // A player still in action 10 or 11 keeps the upward velocity here, and the double jump is
      // not yet given back.
      if (!IsRising()) {
        ResetAirState();
        velocity_.y = 0.0f;
      }
      if (forcedAnimation_ && !IsInForcedState()) {
        if (!StartForcedWalk()) StartForcedIdle();
      } else if (IsInAir()) {
        // The order is a priority: the first transition that takes the player ends the chain, and
        // Stand runs only when all four refuse. Actions from 22 up are not in the air by IsInAir,
        // so a special move is not cut short here.
        if (!(TryJump() || TryDash() || TryWalk() || TryExtra())) Stand();
      }
      lockA_ = 0;
      lockAFrames_ = 0;
      break;
    case kEventPushedSide:
      lockB_ = 0;
      lockBFrames_ = 0;
      eventBits_ |= kNotePushedSide;
      break;
    case kEventKilled:
      // Kind 1 passes a guard, and the killed bit lets AfterCollision apply the damage through
      // invincibility. noDamage_ and forcedMotion_ still hold it off.
      AddDamage(100, 1);
      eventBits_ |= kNoteKilled;
      break;
    case kEventSqueezed:
      eventBits_ |= kNoteSqueezed;
      break;
    case kEventStomped:
      if (!IsRising()) velocity_.y = 0.0f;
      eventBits_ |= kNoteStomped;
      break;
    case kEventArmCaught:
      if (guarding_) {
        FinishVerticalCurve();
        // Locks end at 20, so starting at 15 leaves 5 counts instead of the full length.
        SetLockB(15);
        SubGauge(30.0f);
        clampToTableSpeed_ = 1;
      } else {
        eventBits_ |= kNoteHeld;
        // The hold lasts only while this event keeps arriving: AfterCollision releases the player
        // in the first frame without kNoteHeld. StartHeld is skipped when already held.
        held_ = 1;
        if (!IsHeld()) StartHeld();
      }
      break;
    case kEventGoal:
      forcedMotion_ = 1;
      forcedAnimation_ = 1;
      velocity_ = CVector2();
      break;
    case kEventCoin:
    case kEventTenCoins: {
      const int32_t n = code == kEventCoin ? 1 : 10;
      coins_ = coins_ > INT32_MAX - n ? INT32_MAX : coins_ + n;
      CPlayerMonitor::GetInstance()->AddScore(playerIndex_, n);
      // Each full hundred is exchanged for a life and the rest is kept: 95 coins plus 10 makes
      // 105, so one life and 5 coins.
      while (coins_ >= kCoinsPerLife) {
        RequestSound(kSoundOneUp);
        coins_ -= kCoinsPerLife;
        AddLives(1);
      }
      break;
    }
    case kEventPowerUp:
      // Tested before the increase, so going from 2 to 3 with a maximum of 3 is not reported; only
      // an item taken at full power is.
      if (power_ == maxPower_) CPlayerMonitor::GetInstance()->NoteFullPowerUp(playerIndex_);
      power_ = std::min(power_ + 1, maxPower_);
      break;
    case kEventPowerMax:
      if (power_ == maxPower_) CPlayerMonitor::GetInstance()->NoteFullPowerItem(playerIndex_);
      gauge_ = gaugeMax_;
      power_ = maxPower_;
      break;
    case kEventExtraLife:
      AddLives(1);
      break;
    case kEventBounce:
      StartJump();
      SetLockA(0);
      break;
    case kEventFlingRight:
    case kEventFlingLeft:
      SetAction(code == kEventFlingRight ? kActionDash : kActionDash + 1);
      FinishVerticalCurve();
      SetLockB(0);
      break;
    case kEventFlingDown:
      FinishVerticalCurve();
      StartFall();
      SetLockA(0);
      break;
    case kEventShotKnockback:
      FinishVerticalCurve();
      // Guarded, both locks have 5 counts left. Unguarded, lock B has 15 left and lock A the full
      // 20.
      lockA_ = 1;
      lockB_ = 1;
      clampToTableSpeed_ = 1;
      if (guarding_) {
        SubGauge(20.0f);
        lockAFrames_ = 15;
        lockBFrames_ = 15;
      } else {
        StartFall();
        StartHorizontalTable(walkTable_);
        lockBFrames_ = 5;
        lockAFrames_ = 0;
      }
      break;
    case kEventDashKnockback:
      FinishVerticalCurve();
      lockB_ = 1;
      clampToTableSpeed_ = 1;
      if (guarding_) {
        SubGauge(30.0f);
        lockBFrames_ = 15;
      } else {
        StartFall();
        StartHorizontalTable(walkTable_);
        lockBFrames_ = 5;
      }
      break;
    case kEventStartDead:
      StartDeath();
      // Must follow StartDeath, since a change of action resets the frame counts and sub-state.
      // Sub-state 1 skips the first step of UpdateDead, so no life is lost and no death counted,
      // and the wait before the bubble is already used up.
      framesInAction_ = 100.0f;
      SetSubState(1);
      break;
    case kEventDoorEntered:
      eventBits_ |= kNoteDoor;
      break;
    case kEventPushRight:
    case kEventPushLeft: {
      const int32_t action = code == kEventPushRight ? kActionDash : kActionDash + 1;
      // Drawn always, whether or not the effect is made, so every peer draws the same numbers.
      const int32_t direction = VeskMath::RandInt(0, 0xFFF5);
      // A push that repeats while the lock runs, or while the player already has this action,
      // makes no further effect or sound.
      if (!lockB_ && action_ != action) {
        SpawnEffect(85, position_.x, position_.y, direction, 6, nullptr);
        RequestSound(kSoundPushed);
      }
      SetAction(action);
      FinishVerticalCurve();
      SetLockB(15);
      break;
    }
    default:
      break;
  }
}

void CActPlayer::AfterCollision() {
  if (IsDown() || retired_) return;
  const bool landed = (eventBits_ & kNoteLanded) != 0;
  // Without a landing note the player has no floor this frame. Hurt, special and held actions go
  // on; ground actions turn into a fall.
  if (!landed) {
    if (forcedAnimation_) {
      StartForcedDrop();
    } else if (!IsInAir() && !IsHurtOrDead() && !IsInSpecial() && !IsHeld()) {
      StartFall();
    }
  }
  // Floor and ceiling in the same frame mean the player is wedged in. The carry pushes backwards,
  // to the right when facing left.
  if (landed && (eventBits_ & kNoteCeiling)) {
    pinned_ = 1;
    AddCarryVelocity(IsFacingLeft() ? 10.0f : -10.0f, 0.0f);
  } else {
    pinned_ = 0;
  }
  // A hold that ended, or a held state whose flag someone else cleared: never left hanging in 52/53.
  if (!(eventBits_ & kNoteHeld) && (held_ || IsHeld())) {
    held_ = 0;
    StartFall();
    FinishVerticalCurve();
    velocity_.y = 0.0f;
    const bool dash = HasInput(kInputDashPressed) || HasInput(kInputDashHeld);
    StartHorizontalTable(dash ? fastAirTable_ : airTable_);
  }
  // Comes after the release of a hold, so the rebound replaces the fall started there.
  if (eventBits_ & kNoteStomped) StartJump();
  if (eventBits_ & kNoteSqueezed) {
    // The 181st squeezed frame in a row kills; one free frame resets the count. This must run
    // before killed is read below, so that the damage and bit from OnEvent count in this same
    // frame.
    if (++crushFrames_ >= kCrushFrames) {
      OnEvent(kEventKilled);
      crushFrames_ = 0;
    }
  } else {
    crushFrames_ = 0;
  }
  if (forcedMotion_) return;
  const bool killed = (eventBits_ & kNoteKilled) != 0;
  if (!noDamage_) {
    // Damage comes off first, then healing is added, then the floor of 0 applies. Power 2 with
    // damage 1 and healing 1 ends at 2 with no hurt, because healing is not below damage. A kill
    // at power 3 with healing 1 gives -96, raised to 0, and so death.
    if (damage_ > 0 && ((!invincible_ && !(eventBits_ & kNoteDoor)) || killed)) power_ -= damage_;
    if (healing_ > 0) power_ = std::min(power_ + healing_, maxPower_);
    power_ = std::max(power_, 0);
    if (healing_ < damage_ && damage_ > 0 && (!invincible_ || killed)) {
      if (power_ < 1) {
        StartDeath();
      } else {
        StartHurt();
      }
    }
  } else if (healing_ > 0) {
    power_ = std::min(power_ + healing_, maxPower_);
  }
  damage_ = 0;
  healing_ = 0;
}

void CActPlayer::UpdateHurt() {
  noSelfMotion_ = 1;
  if (subState_ == 0) {
    invincible_ = 1;
    invincibilityFrames_ = 0;
    RequestSound(kSoundHurt);
    SpawnEffect(0, position_.x, position_.y, 0, 0, nullptr);
    // 0x1555 is 5461, a twelfth of 0x10000 rounded down, so the twelve parameters are evenly
    // spaced up to 65532.
    for (int32_t k = 1; k <= 12; ++k) SpawnEffect(22, position_.x, position_.y, 0x1555 * k, 21, nullptr);
    SetSubState(1);
  } else if (subState_ == 1 && framesInSubState_ >= 30.0f) {
    StartHorizontalTable(walkTable_);
    FinishVerticalCurve();
    if (!TryExtra()) Stand();
  }
}

void CActPlayer::UpdateDead() {
  noSelfMotion_ = 1;
  if (subState_ == 0) {
    LoseLives(1);
    RequestSound(kSoundDefeat);
    SpawnEffect(0, position_.x, position_.y, 0, 0, nullptr);
    CountDeath();
    crushFrames_ = 0;
    SetSubState(1);
    return;
  }
  // Sub-state 0 has already taken the life, so a player who died on the last one stays dead here.
  if (subState_ != 1 || !(framesInAction_ > 100.0f) || lives_ <= 0) return;
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  // A bubble needs a living partner to revive it, so none starts when everyone is dead or the
  // player is alone.
  if (monitor->AreAllDead() || monitor->GetPlayerCount() <= 1) return;
  StartBubble();
  float cx = 0.0f, cy = 0.0f;
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  position_ = CVector2(cx + 1024.0f, cy + 288.0f);
  SetFlag(kFlagNoTerrain);
  gauge_ = gaugeMax_;
  ClearJumpsAndLocks();
  pinned_ = 0;
}

void CActPlayer::CountDeath() {
  stSaveData& save = GetSaveData();
  // The global total rises even when no valid save slot is selected; the slot's own counters need
  // one.
  AddCapped(save.global.totalDeaths, static_cast<int32_t>(kDeathCountCap));
  const int32_t slot = save.currentSlot;
  if (slot < 0 || slot >= kSaveSlotCount) return;
  stSlotSave& record = save.slots[slot];
  AddCapped(record.totalDeaths, static_cast<int32_t>(kDeathCountCap));
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  for (int32_t i = 0; i < monitor->GetPlayerCount() && i < kSavePlayerCount; ++i) {
    // The per-player counter goes by the place in the monitor's list, not by playerIndex_.
    if (monitor->GetPlayer(i) == this) {
      AddCapped(record.deaths[i], static_cast<int32_t>(kDeathCountCap));
      break;
    }
  }
}

void CActPlayer::UpdateBubble() {
  SetFlag(kFlagNoTerrain);
  if (subState_ == 0) {
    bubbleSpeed_ = 0.0f;
    SpawnEffect(78, position_.x, position_.y, 0, 0, this);
    SetSubState(1);
  }
}

void CActPlayer::BubbleReviveHit(CCollision* touching, CCollision* bubble) {
  // Only a body circle of another living, vulnerable player revives; the casts give null for any
  // other kind of owner.
  if (!touching || !bubble || touching->group != kCollPlayerBody) return;
  auto* rescuer = dynamic_cast<CActPlayer*>(touching->owner);
  auto* player = dynamic_cast<CActPlayer*>(bubble->owner);
  if (!rescuer || !player || rescuer == player) return;
  if (rescuer->IsDead() || rescuer->IsInvincible()) return;
  // A player who left, or one already revived this frame, stays as it is.
  if (player->IsRetired() || player->TestFlag(kFlagHandled)) return;
  if (player->action_ != kActionBubble && player->action_ != kActionBubble + 1) return;
  RequestSound(kSoundOneUp);
  for (int32_t k = 1; k <= 6; ++k) SpawnEffect(12, player->position_.x, player->position_.y, 0x2AAA * k, 7, nullptr);
  player->power_ = 2;
  player->StartFall();
  // Set after StartFall and before the vertical curve is finished, so the player leaves the bubble
  // with -7 and only gravity acts on it from then on.
  player->velocity_ = CVector2(0.0f, -7.0f);
  player->FinishVerticalCurve();
  player->StartHorizontalTable(player->airTable_);
  player->invincible_ = 1;
  player->invincibilityFrames_ = 0;
  player->position_ = rescuer->position_;
  touching->a = rescuer->position_;
  // Makes the check above reject a second body touching the same bubble.
  player->SetFlag(kFlagHandled);
}

// Lives here rather than with the rest of the per-run state: it is the one piece that reads the actors.
void CIngameConstant::CollectPlayerResults() {
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  const int32_t count = monitor->GetPlayerCount();
  for (int32_t i = 0; i < count; ++i) {
    CActPlayer* player = monitor->GetPlayer(i);
    if (!player) continue;
    // Results are stored under the player's own index, which may differ from its place i in the
    // monitor's list.
    const int32_t n = player->GetPlayerIndex();
    if (n < 0 || n >= kRunPlayers || !present[n]) continue;
    const int32_t playerLives = player->GetLives();
    // A player with no lives left goes through UseContinue instead of having 0 stored here.
    if (playerLives != 0) {
      lives[n] = playerLives;
    } else {
      UseContinue(n);
    }
    coins[n] = player->GetCoins();
    power[n] = 2;
  }
}
