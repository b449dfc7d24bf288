/*
 * Runs each special as two moves: a cast that holds her still and a release that shoots.
 * TrySpecial picks the cast, UpdateCast waits and calls the start method it was given, and
 * FinishRelease times the rest after the shot. The gauge is tested when the cast starts but
 * charged on the release's first frame. States come in pairs, right then left, with each ground
 * pair two below its air pair.
 */
#include "src/stage/players/CActPlayerHuxen.h"

#include "engine/math/VeskMath.h"

bool CActPlayerHuxen::TrySpecial() {
  if (clampToTableSpeed_ || pinned_) return false;
  // Tried first, because up + special also meets the conditions of the forward cast below.
  if (TryUpCast()) return true;
  if (TryThirdCast()) return true;
  if (gauge_ < 30.0f || power_ < kSpecialPower || !SpecialPressed()) return false;
  SetAction(IsInAir() ? Faced(24) : Faced(22));
  return true;
}

bool CActPlayerHuxen::TryUpCast() {
  if (power_ < kSpecialPower || gauge_ < 30.0f || !SpecialPressed() || !HasInput(kInputUp)) return false;
  SetAction(IsInAir() ? Faced(32) : Faced(30));
  return true;
}

bool CActPlayerHuxen::StartRelease() {
  // The cast's own state chooses between ground (26) and air (28), not where she is now; the
  // facing is read afresh.
  SetAction(InStates(24, 25) ? Faced(28) : Faced(26));
  return true;
}

bool CActPlayerHuxen::StartUpRelease() {
  SetAction(InStates(32, 33) ? Faced(36) : Faced(34));
  return true;
}

bool CActPlayerHuxen::StartThirdRelease() {
  SetAction(InStates(40, 41) ? Faced(44) : Faced(42));
  return true;
}

// The casts do not hold the gauge pause: the gauge goes on filling until the release.
void CActPlayerHuxen::UpdateCast(bool circle, bool (CActPlayerHuxen::*release)()) {
  if (subState_ == 0) {
    StartHorizontalTable(&kHoldTable);
    StartVerticalTable(&kHoldTable);
    SetSubState(1);
    if (circle) Effect(GetX(), GetY() + 60.0f, 84, 0, 0, true);
  } else if (subState_ == 1 && framesInSubState_ >= kCastFrames) {
    (this->*release)();
  }
}

void CActPlayerHuxen::FinishRelease(int32_t groundFirst) {
  if (subState_ == 1 && framesInSubState_ >= kReleaseFrames) {
    FinishVerticalCurve();
    StartHorizontalTable(walkTable_);
    StartFall();
  }
  if (InStates(groundFirst, groundFirst + 1)) {
    TryJump();
  } else if (InStates(groundFirst + 2, groundFirst + 3)) {
    // The air table is put on only when the double jump starts; a dive that succeeds skips both.
    if (!TryDive() && TryDoubleJump()) StartHorizontalTable(airTable_);
  }
}

// The forward release.
void CActPlayerHuxen::UpdateSpecialB() {
  HoldGaugePause();
  if (subState_ == 0) {
    const float f = FacingSign();
    const bool left = IsFacingLeft();
    Sound(29);
    Effect(GetX() + 30.0f * f, GetY(), 18, 0, 15);
    for (int32_t i = 0; i < 10; ++i) {
      // Both ranges reach 10000 to either side of the facing direction. Left is 0x8000, so 0x58F0
      // to 0xA710 is 32768 - 10000 to 32768 + 10000.
      Effect(GetX(), GetY(), 24, left ? VeskMath::RandInt(0x58F0, 0xA710) : VeskMath::RandInt(-10000, 10000), 14);
    }
    // The start point is not mirrored about her x: +30 facing right, -70 facing left.
    Shoot(1, 27, GetX() - 20.0f + 50.0f * f, GetY() - 20.0f, 8.0f, left ? 0x8000 : 0, 180);
    PayByPower(30.0f, 45.0f);
    SetSubState(1);
  }
  FinishRelease(26);
}

// The up release: straight up whichever way she faces.
void CActPlayerHuxen::UpdateSpecialD() {
  HoldGaugePause();
  if (subState_ == 0) {
    Sound(55);
    Shoot(1, 28, GetX() - 24.0f, GetY() - 40.0f, 10.0f, -0x4000, 100);
    Effect(GetX(), GetY() - 30.0f, 18, 0x4000, 15);
    // Straight up is -16384, and the range reaches 8384 to either side of it.
    for (int32_t i = 0; i < 10; ++i) Effect(GetX(), GetY(), 12, VeskMath::RandInt(-24768, -8000), 14);
    PayByPower(30.0f, 45.0f);
    SetSubState(1);
  }
  FinishRelease(34);
}

// The third release.
void CActPlayerHuxen::UpdateSpecialF() {
  HoldGaugePause();
  if (subState_ == 0) {
    Sound(29);
    Shoot(1, 29, GetX() - 20.0f, GetY() - 20.0f, 0.0f, 0, 99999);
    PayByPower(20.0f, 35.0f);
    SetSubState(1);
  }
  FinishRelease(42);
}
