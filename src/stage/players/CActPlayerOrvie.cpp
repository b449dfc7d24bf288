/*
 * Runs a guard and a charged throw. TrySpecial starts the charge when up is held on the ground and
 * the guard otherwise; the charge polls StartThrow each frame until special is let go. charge_
 * links charge and throw: TryCharge clears it, the charge counts it up, and the throw turns it
 * into a level that sets speed, angle and number of effects.
 */
#include "src/stage/players/CActPlayerOrvie.h"

#include <algorithm>

#include "engine/math/VeskMath.h"
#include "src/shell/StateHash.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"

namespace {
constexpr stMoveTable GuardTable() {
  stMoveTable t{};
  t.count = 1;
  t.gravity = 0.2f;
  t.max = 3.5f;
  t.min = -3.5f;
  return t;
}
}  // namespace

const stMoveTable CActPlayerOrvie::kGuardTable = GuardTable();

bool CActPlayerOrvie::TrySpecial() {
  if (clampToTableSpeed_ || pinned_) return false;
  if (TryCharge()) return true;
  if (gauge_ < 15.0f || power_ < kSpecialPower || !SpecialPressed()) return false;
  SetAction(IsInAir() ? Faced(24) : Faced(22));
  return true;
}

bool CActPlayerOrvie::TryCharge() {
  if (IsInAir() || power_ < kSpecialPower || gauge_ < 20.0f || !SpecialPressed() || !HasInput(kInputUp)) {
    return false;
  }
  PayByPower(20.0f, 25.0f);
  Sound(1);
  SetAction(Faced(26));
  charge_ = 0.0f;
  return true;
}

bool CActPlayerOrvie::StartThrow() {
  if (SpecialHeld()) return false;
  SetAction(Faced(30));
  return true;
}

int32_t CActPlayerOrvie::ThrowLevel(float charge) {
  // The bounds are strict: 30 is still level 0, 31 is level 1, and a full charge of 120 gives 3.
  if (charge > 120.0f) return 4;
  if (charge > 90.0f) return 3;
  if (charge > 60.0f) return 2;
  if (charge > 30.0f) return 1;
  return 0;
}

// The guard.
void CActPlayerOrvie::UpdateSpecialA() {
  HoldGaugePause();
  noHorizontalInput_ = 1;
  guarding_ = 1;
  if (subState_ == 0) {
    StartHorizontalTable(&kGuardTable);
    FinishVerticalCurve();
    PayByPower(15.0f, 25.0f);
    SetSubState(1);
    Sound(17);
    Effect(GetX(), GetY(), 82, 0, 0, true);
  } else {
    // While clampToTableSpeed_ is set, neither letting go nor an empty gauge ends the guard.
    if (!clampToTableSpeed_ && ((!SpecialPressed() && !SpecialHeld()) || gauge_ <= 1.0f)) {
      StartHorizontalTable(walkTable_);
      StartFall();
      // Leaves before the drain and the push circle, so the closing frame does neither.
      return;
    }
    if (framesInSubState_ >= 10.0f) {
      PayByPower(1.0f, 2.0f);
      // From here subState_ counts drains instead of naming a phase, so test it for 0 but not for
      // a fixed later value.
      SetSubState(subState_ + 1);
    }
  }
  if (CIngameConstant::GetInstance()->playMode == 1 && CIngameCollManager::GetInstance()) {
    // In the enemies' shot group, so another player's hurt circle is pushed as if struck.
    CIngameCollManager::GetInstance()->AddAttackCircle(this, &OrvieGuardPush, kCollEnemyShot, GetX(), GetY(), 30.0f);
  }
}

// The charge.
void CActPlayerOrvie::UpdateSpecialB() {
  noHorizontalInput_ = 1;
  HoldGaugePause();
  charge_ += 1.0f;
  if (subState_ == 0) {
    StartHorizontalTable(&kGuardTable);
    FinishVerticalCurve();
    SetSubState(1);
    Effect(GetX(), GetY(), 35, 0, 0);
  }
  // Moves up at most one substate a frame, at counts 31, 61 and 91.
  if (subState_ == 1 && charge_ > 30.0f) {
    SetSubState(2);
  } else if (subState_ == 2 && charge_ > 60.0f) {
    SetSubState(3);
  } else if (subState_ == 3 && charge_ > 90.0f) {
    SetSubState(4);
  } else if (subState_ == 4) {
    // Pins the counter: the next frame adds 1 to make 121, and this sets it back to 120 before the
    // throw can read it.
    charge_ = 120.0f;
  }
  StartThrow();
}

// The throw.
void CActPlayerOrvie::UpdateSpecialC() {
  noHorizontalInput_ = 1;
  HoldGaugePause();
  if (subState_ == 0) {
    const int32_t level = ThrowLevel(charge_);
    const bool left = IsFacingLeft();
    Sound(55);
    // Speed is 9, 12, 15 or 18 for levels 0 to 3. The angles mirror each other about 48 * 1024,
    // straight up: level 0 gives 56 right and 40 left, 45 degrees each, and each level turns the
    // shot 5.625 degrees nearer the vertical.
    Shoot(7, 38 + SheetVariant(), left ? GetX() - 25.0f : GetX() - 15.0f, GetY() - 24.0f,
          9.0f + 3.0f * static_cast<float>(level), (left ? 40 + level : 56 - level) * 1024, 99999);
    for (int32_t i = 0; i < 3 * level + 1; ++i) Effect(GetX(), GetY(), 60, VeskMath::RandInt(0, 0x10000), 13);
    SetSubState(1);
  }
  if (framesInAction_ > 30.0f) {
    StartHorizontalTable(walkTable_);
    StartFall();
  }
  TryJump();
}

void CActPlayerOrvie::OrvieGuardPush(CCollision* touched, CCollision* guard) {
  if (!touched || !guard || !touched->IsCircle() || touched->group != kCollPlayerBody) return;
  CActPlayerOrvie* orvie = dynamic_cast<CActPlayerOrvie*>(guard->owner);
  CActPlayer* other = dynamic_cast<CActPlayer*>(touched->owner);
  if (!orvie || !other || other == orvie) return;
  if (orvie->GetFramesInAction() >= 10.0f || !orvie->IsInSpecial() || other->IsDead()) return;
  if (other->GetX() > orvie->GetX()) {
    other->SetImpulse(4.0f, 0.0f);
    other->OnEvent(kEventPushRight);
  } else {
    // Also taken when both have the same x.
    other->SetImpulse(-4.0f, 0.0f);
    other->OnEvent(kEventPushLeft);
  }
}

void CActPlayerOrvie::HashState(CStateHash& hash) const {
  CActPlayer::HashState(hash);
  // Part of the hash because it decides the coming throw; the last value stays until TryCharge
  // clears it.
  hash.AddValue(charge_);
}

void CActPlayerOrvie::DumpState(std::string* out) const {
  CActPlayer::DumpState(out);
  *out += " charge ";
  AppendDumpFloat(out, charge_);
}
