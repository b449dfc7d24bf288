/*
 * Drives a charge that becomes a dash, and a hazard drop with a ground and an air form. TrySpecial
 * starts the drop or the charge; the charge reaches the dash through StartDash, and EndSpecial
 * returns her to falling after the dash, the air drop or a push from the side. The dash hurts
 * through a box whose callback reports back in subState_, where 2 means a player has been knocked.
 * The drop is paid for on starting, the charge only when the dash begins or a cancel cuts it.
 */
#include "src/stage/players/CActPlayerKettra.h"

#include <algorithm>

#include "engine/math/VeskMath.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"

namespace {
// Pairs value[i] with end[i]; fields not set here stay zero from t{}. Being constexpr, it lets the
// tables below be ready before any dynamic initialisation runs.
constexpr stMoveTable Table(int32_t n, float v0, float v1, float v2, float e0, float e1, float e2, float gravity,
                            float max, float min, float start, uint8_t flag) {
  stMoveTable t{};
  t.count = n;
  t.value[0] = v0;
  t.value[1] = v1;
  t.value[2] = v2;
  t.end[0] = e0;
  t.end[1] = e1;
  t.end[2] = e2;
  t.gravity = gravity;
  t.max = max;
  t.min = min;
  t.start = start;
  t.startFlag = flag;
  return t;
}

bool BattlePlay() { return CIngameConstant::GetInstance()->playMode == 1; }
}  // namespace

const stMoveTable CActPlayerKettra::kDashTable = Table(3, 0, -0.2f, 0, 4, 26, 0, 0, 10, -300, 10, 1);
const stMoveTable CActPlayerKettra::kHoverTable = Table(1, 0, 0, 0, 0, 0, 0, 0, 9, -300, 0, 1);
const stMoveTable CActPlayerKettra::kChargeTable = Table(1, 0, 0, 0, 0, 0, 0, 0.4f, 4, -4, 0, 1);
const stMoveTable CActPlayerKettra::kHazardStopTable = Table(1, 0, 0, 0, 0, 0, 0, 0.2f, 4, -4, 0, 0);
const stMoveTable CActPlayerKettra::kAirHazardTable = Table(3, 0, -0.2f, 0, 4, 26, 0, 0, 4, -300, 4, 1);

bool CActPlayerKettra::TrySpecial() {
  if (clampToTableSpeed_) return false;
  // Comes before the pinned_ test, which does not apply to the drop, and before the charge, whose
  // input down + special also satisfies.
  if (TryHazardDrop()) return true;
  if (gauge_ < 60.0f || power_ < kSpecialPower || pinned_) return false;
  if (!SpecialPressed()) return false;
  SetAction(IsInAir() ? Faced(32) : Faced(30));
  return true;
}

bool CActPlayerKettra::TryHazardDrop() {
  if (power_ < kSpecialPower || gauge_ < 30.0f || !SpecialPressed() || !HasInput(kInputDown)) return false;
  PayByPower(30.0f, 40.0f);
  SetAction(IsInAir() ? Faced(36) : Faced(26));
  return true;
}

bool CActPlayerKettra::StartDash() {
  // The dash has one pair of states, so a charge on the ground (30, 31) and one in the air (32,
  // 33) both lead to 22 or 23.
  SetAction(Faced(22));
  const bool left = IsFacingLeft();
  const int32_t direction = left ? 0x8000 : 0;
  Effect(left ? GetX() + 25.0f : GetX() - 25.0f, GetY() - 12.0f, 21, direction, 7);
  Effect(GetX(), GetY() - 17.0f, 34, direction, 7);
  return true;
}

void CActPlayerKettra::EndSpecial() {
  StartHorizontalTable(walkTable_);
  FinishVerticalCurve();
  StartFall();
}

void CActPlayerKettra::OnEvent(int32_t code) {
  // Done before the base class sees the event, so the base handles it with the special already
  // ended.
  if (code == kEventPushedSide && IsInSpecial()) EndSpecial();
  CActPlayer::OnEvent(code);
}

void CActPlayerKettra::MoveHorizontal() {
  // The dash and the charge: the stage's acceleration toward the facing side, as in a side dive.
  MoveHorizontalTable(InStates(22, 25) || InStates(30, 33));
}

void CActPlayerKettra::SpawnHazard() {
  stPlacement bottle;
  bottle.id = kHazardEnemyId;
  bottle.x = GetX() - 25.0f;
  bottle.y = GetY();
  CActEnemyFactory::SpawnEnemy(bottle);
}

// The dash.
void CActPlayerKettra::UpdateSpecialA() {
  HoldGaugePause();
  // Put on in each frame of the move: the hover table has no gravity, which keeps the dash level.
  StartVerticalTable(&kHoverTable);
  if (subState_ == 0) {
    StartHorizontalTable(&kDashTable);
    PayByPower(60.0f, 70.0f);
    SetSubState(1);
    Sound(58);
  } else if (hTable_ && hStep_ == MoveTableLastStage(*hTable_)) {
    EndSpecial();
  }
  // Tested after the end branch, so that a dash EndSpecial has just finished adds no further box.
  if (IsInSpecial() && CIngameCollManager::GetInstance()) {
    // The box is 20 wide and lies ahead of her: x - 30 to x - 10 facing left, x + 10 to x + 30
    // facing right.
    const float d = IsFacingLeft() ? -30.0f : 10.0f;
    CIngameCollManager::GetInstance()->AddAttackBox(this, subState_ == 2 ? &KettraDashHitEnemy : &KettraDashHit,
                                                    kCollAttack, GetX() + d, GetY() - 33.0f, GetX() + d + 20.0f,
                                                    GetY() + 33.0f);
  }
}

// The hazard drop on the ground: placed at once; she slides to rest.
void CActPlayerKettra::UpdateSpecialB() {
  HoldGaugePause();
  noHorizontalInput_ = 1;
  if (subState_ == 0) {
    StartHorizontalTable(&kHazardStopTable);
    FinishVerticalCurve();
    // Placed on the first frame, so a jump out of the move cannot lose a hazard already paid for.
    SpawnHazard();
    SetSubState(1);
  } else if (subState_ == 1 && framesInAction_ > 10.0f) {
    StartHorizontalTable(walkTable_);
    StartFall();
  }
  TryJump();
}

// The charge: she stops (in the air too) and dashes from its 10th frame; a jump, dive or double jump
// cancels it for 30.
void CActPlayerKettra::UpdateSpecialC() {
  HoldGaugePause();
  StartVerticalTable(&kHoverTable);
  if (subState_ == 0) {
    StartHorizontalTable(&kChargeTable);
    SetSubState(1);
    Sound(9);
    Effect(GetX(), GetY(), 35, 0, 0);
    // 6553 is about a tenth of the 65536 full turn, so the ten effects fan out evenly: 0, 6553,
    // 13106 and on to 58977.
    for (int32_t k = 0; k < 10; ++k) Effect(GetX(), GetY(), 24, k * 6553, 9);
  } else if ((subState_ == 1 || subState_ == 2) && framesInAction_ >= 10.0f) {
    StartDash();
  }
  if (InStates(30, 31)) {
    // The charge has cost nothing so far, as the 60 or 70 falls due in UpdateSpecialA; only a
    // cancel that succeeds takes the 30.
    if (TryJump()) SubGauge(30.0f);
  } else if (InStates(32, 33)) {
    if (TryDive()) {
      SubGauge(30.0f);
    } else if (TryDoubleJump()) {
      SubGauge(30.0f);
      StartHorizontalTable(airTable_);
    }
  }
}

// The hazard drop in the air: she glides level and places it on the move's sixth frame.
void CActPlayerKettra::UpdateSpecialD() {
  HoldGaugePause();
  noHorizontalInput_ = 1;
  StartVerticalTable(&kHoverTable);
  if (subState_ == 0) {
    StartHorizontalTable(&kAirHazardTable);
    SetSubState(1);
    Sound(58);
  } else if (subState_ == 1) {
    if (framesInSubState_ > 4.0f) {
      // TryHazardDrop has already taken the cost, so a dive or double jump before this point gives
      // up the hazard but not the payment.
      SpawnHazard();
      SetSubState(2);
    }
  } else if (subState_ == 2 && hTable_ && hStep_ == MoveTableLastStage(*hTable_)) {
    EndSpecial();
  }
  if (!TryDive() && TryDoubleJump()) StartHorizontalTable(airTable_);
}

// The test both callbacks share. Enemy damage is dealt here as a side effect, which is why
// KettraDashHitEnemy ignores the result. Use *kettra only after a true return, since it may be
// null otherwise.
bool CActPlayerKettra::DashTouches(CCollision* touched, CCollision* dash, CActPlayerKettra** kettra) {
  if (!touched || !dash || !touched->IsBox() || !touched->owner) return false;
  if (touched->group != kCollPlayerBody && touched->group != kCollTerrainLike && touched->group != kCollActorBody) {
    return false;
  }
  *kettra = dynamic_cast<CActPlayerKettra*>(dash->owner);
  if (!*kettra || touched->owner == dash->owner || touched->owner->TestFlag(kFlagNoPlayerShot)) return false;
  if (touched->group == kCollActorBody) touched->owner->AddDamage(1, 2);
  return true;
}

void CActPlayerKettra::KettraDashHitEnemy(CCollision* touched, CCollision* dash) {
  CActPlayerKettra* kettra = nullptr;
  DashTouches(touched, dash, &kettra);
}

void CActPlayerKettra::KettraDashHit(CCollision* touched, CCollision* dash) {
  CActPlayerKettra* kettra = nullptr;
  // DashTouches has to come first in this condition, because it deals the enemy damage that is due
  // outside battle play too.
  if (!DashTouches(touched, dash, &kettra) || touched->group != kCollPlayerBody || !BattlePlay()) return;
  CActPlayer* other = dynamic_cast<CActPlayer*>(touched->owner);
  if (!other) return;
  // Facing right, s is 12: a guarding player is pushed by 4 and she recoils by -6, while an
  // unguarded one gets 9.6 and, off the ground, -1 vertically.
  const float s = kettra->IsFacingLeft() ? -12.0f : 12.0f;
  if (other->IsGuarding()) {
    other->SetImpulse(s / 3.0f, 0.0f);
    kettra->SetImpulse(-s / 2.0f, 0.0f);
    other->OnEvent(kEventDashKnockback);
    kettra->OnEvent(kEventDashKnockback);
  } else {
    other->SetImpulse(0.8f * s, other->IsOnGround() ? 0.0f : -1.0f);
    other->OnEvent(kEventDashKnockback);
  }
  // Makes the boxes of later frames enemy-only. Skipped once she has left the special, since
  // subState_ then belongs to another move.
  if (kettra->IsInSpecial()) kettra->SetSubState(2);
  kettra->Effect(other->GetX(), other->GetY(), 86, VeskMath::RandInt(0, 0xFFF5), 6);
  Sound(40);
}
