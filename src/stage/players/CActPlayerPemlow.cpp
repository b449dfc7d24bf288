/*
 * Runs an arm throw and a flight fed by the gauge, and keeps the thrown arm. The arm is updated,
 * drawn, hashed and dumped through her, and carry velocity and impulses are passed on so that it
 * moves with her. UpdateSpecialA throws it and waits until it is gone or killed; a hurt, a death
 * or the end of the special calls it back early through CallBackArm.
 */
#include "src/stage/players/CActPlayerPemlow.h"

#include <algorithm>

#include "engine/math/VeskMath.h"
#include "src/shell/StateHash.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/IPlayerArm.h"

namespace {
constexpr stMoveTable FlightTable() {
  stMoveTable t{};
  t.count = 3;
  t.value[0] = 0.9f;
  t.value[1] = 0.5f;
  t.value[2] = 0.3f;
  t.end[0] = 4;
  t.end[1] = 10;
  t.end[2] = 20;
  t.gravity = 0.5f;
  t.max = 5;
  t.min = -5;
  return t;
}
}  // namespace

const stMoveTable CActPlayerPemlow::kFlightHTable = FlightTable();

// Dropped in the body, while her own members still exist, because the arm was given a plain
// pointer to her.
CActPlayerPemlow::~CActPlayerPemlow() { arm_.reset(); }

void CActPlayerPemlow::Update() {
  CActPlayer::Update();
  // A copy: the arm's update may end in her dropping it.
  if (const std::shared_ptr<CActBase> arm = arm_) arm->Update();
}

void CActPlayerPemlow::Draw() {
  CActPlayer::Draw();
  if (arm_) arm_->Draw();
}

void CActPlayerPemlow::CallBackArm() {
  // The local copy keeps the arm alive through the call even if its handler makes her clear arm_.
  if (const std::shared_ptr<CActBase> arm = arm_) arm->OnEvent(kEventArmVanish);
}

void CActPlayerPemlow::AfterCollision() {
  // Read before the base step, which may change these states itself.
  const bool damageStep = !IsDown() && !forcedMotion_ && !noDamage_;
  inDamageStep_ = damageStep;
  CActPlayer::AfterCollision();
  inDamageStep_ = false;
  // Outside a special no move waits for the arm, so it is recalled and dropped. When the step
  // began with her down, in forced motion or taking no damage, it is left alone.
  if (damageStep && !IsInSpecial() && arm_) {
    CallBackArm();
    arm_.reset();
  }
}

bool CActPlayerPemlow::StartHurt() {
  // The flag limits this recall to hurts started from within AfterCollision.
  if (inDamageStep_) CallBackArm();
  return CActPlayer::StartHurt();
}

bool CActPlayerPemlow::StartDeath() {
  if (inDamageStep_) CallBackArm();
  return CActPlayer::StartDeath();
}

void CActPlayerPemlow::SetCarryVelocity(float x, float y) {
  CActPlayer::SetCarryVelocity(x, y);
  if (arm_) arm_->SetCarryVelocity(x, y);
}

void CActPlayerPemlow::AddCarryVelocity(float x, float y) {
  CActPlayer::AddCarryVelocity(x, y);
  if (arm_) arm_->AddCarryVelocity(x, y);
}

void CActPlayerPemlow::SetImpulse(float x, float y) {
  CActPlayer::SetImpulse(x, y);
  if (arm_) arm_->SetImpulse(x, y);
}

bool CActPlayerPemlow::TrySpecial() {
  if (clampToTableSpeed_) return false;
  if (TryFlight()) return true;
  if (gauge_ < 30.0f || power_ < kSpecialPower || pinned_) return false;
  if (!SpecialPressed()) return false;
  SetAction(IsInAir() ? Faced(24) : Faced(22));
  return true;
}

bool CActPlayerPemlow::TryFlight() {
  if (clampToTableSpeed_ || gauge_ < 30.0f || power_ < kSpecialPower || pinned_) return false;
  if (!SpecialPressed() || !HasInput(kInputUp)) return false;
  SetAction(IsInAir() ? Faced(32) : Faced(30));
  return true;
}

void CActPlayerPemlow::ThrowArm() {
  const float f = FacingSign();
  const bool left = IsFacingLeft();
  Effect(GetX() + 30.0f * f, GetY(), 18, 0, 15);
  for (int32_t i = 0; i < 10; ++i) {
    // Reaches 4000 to either side of the facing direction: 0x7060 to 0x8FA0 is 32768 - 4000 to
    // 32768 + 4000.
    Effect(GetX(), GetY(), 15, left ? VeskMath::RandInt(0x7060, 0x8FA0) : VeskMath::RandInt(-4000, 4000), 13);
  }
  stPlacement placement;
  placement.id = kArmObjectId;
  placement.x = left ? GetX() - 40.0f : GetX();
  placement.y = GetY() - 25.0f;
  placement.mode = GetColourVariant();
  placement.speed = f;
  std::shared_ptr<CActBase> made = CActObjectFactory::CreateObject(placement);
  // Without an arm the move is still paid for and enters substate 1; the next UpdateSpecialA then
  // finds arm_ empty and goes on to recovery.
  if (made) {
    arm_ = std::move(made);
    if (IPlayerArm* arm = dynamic_cast<IPlayerArm*>(arm_.get())) arm->SetOwner(this);
    // The forwarding setters reach only an arm that exists, so a new one is handed the carry
    // velocity she already has.
    if (carryVelocity_.x != 0.0f || carryVelocity_.y != 0.0f) arm_->SetCarryVelocity(carryVelocity_.x, carryVelocity_.y);
  }
  StartHorizontalTable(&kHoldTable);
  StartVerticalTable(&kHoldTable);
  // Paid at the throw, so a jump or dive before it costs nothing.
  PayByPower(30.0f, 40.0f);
  SetSubState(1);
  Sound(34);
}

// The arm: out on the 7th frame; the move lasts until the arm has come back.
void CActPlayerPemlow::UpdateSpecialA() {
  HoldGaugePause();
  if (subState_ == 0) {
    if (framesInAction_ >= 7.0f) ThrowArm();
  } else if (subState_ == 1 && (!arm_ || arm_->IsKilled())) {
    arm_.reset();
    SetAction(Faced(26));
  }
  if (InStates(22, 23)) {
    TryJump();
  } else if (InStates(24, 25)) {
    if (!TryDive() && TryDoubleJump()) StartHorizontalTable(airTable_);
  }
}

// Recovery: the hold stays 7 frames, then she falls (or lands again at once on the ground). The gauge
// pause is not held here.
void CActPlayerPemlow::UpdateSpecialB() {
  if (framesInAction_ >= 7.0f) {
    FinishVerticalCurve();
    StartHorizontalTable(walkTable_);
    StartFall();
  }
}

// The flight: level, steered by the flight table, 1.2 a frame from its 6th frame.
void CActPlayerPemlow::UpdateSpecialC() {
  HoldGaugePause();
  StartVerticalTable(&kHoldTable);
  if (subState_ == 0) {
    StartHorizontalTable(&kFlightHTable);
    PayByPower(10.0f, 20.0f);
    SetSubState(1);
    Sound(60);
    // The button and the gauge are first tested on the frame after this one.
    return;
  }
  if (framesInSubState_ > 5.0f) {
    // Starting with 30 at power 3 leaves 20, which lasts 17 of these frames (17 * 1.2 = 20.4).
    SubGauge(1.2f);
    // The flight table's limits are 5 and -5; once the drain begins the cap is 4.
    velocity_.x = std::clamp(velocity_.x, -4.0f, 4.0f);
  }
  if (gauge_ <= 0.0f || !SpecialHeld()) {
    StartHorizontalTable(fastAirTable_);
    FinishVerticalCurve();
    StartFall();
  }
}

void CActPlayerPemlow::HashState(CStateHash& hash) const {
  CActPlayer::HashState(hash);
  // The arm is listed nowhere else: its state goes in with hers.
  hash.AddValue(static_cast<uint8_t>(arm_ ? 1 : 0));
  // The flag byte goes in first, so having no arm stays distinct from having one.
  if (arm_) arm_->HashState(hash);
}

void CActPlayerPemlow::DumpState(std::string* out) const {
  CActPlayer::DumpState(out);
  if (arm_) {
    *out += " arm {";
    arm_->DumpState(out);
    *out += "}";
  } else {
    *out += " arm none";
  }
}
