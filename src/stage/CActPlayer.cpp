#include "src/stage/CActPlayer.h"

#include <algorithm>
#include <cstdio>

#include "src/shell/StateHash.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/CSpriteAct.h"
#include "src/stage/CUnitCtrlPlayer.h"

CActPlayer::CActPlayer() = default;

CActPlayer::~CActPlayer() {
  if (CPlayerMonitor::HasInstance()) CPlayerMonitor::GetInstance()->ForgetPlayer(this);
}

void CActPlayer::InstallSeams() {}

void CActPlayer::Update() {}
void CActPlayer::Draw() {}
void CActPlayer::ResetPosition() {}
void CActPlayer::PreUpdate() {}

void CActPlayer::OnEvent(int32_t code) {
  if (code == kEventStartDead) {
    StartDeath();
    framesInAction_ = 100.0f;
    subState_ = 1;
  }
}

void CActPlayer::AfterCollision() {}
void CActPlayer::AddDamage(int32_t amount, int32_t kind) {
  (void)amount;
  (void)kind;
}

void CActPlayer::Setup(void* param) {
  if (param) playerIndex_ = *static_cast<const int32_t*>(param);
  controller_ = std::make_shared<CUnitCtrlPlayer>();
  controller_->SetPlayerIndex(playerIndex_);
}

void CActPlayer::SetInputBit(int32_t n) {
  if (n >= 0 && n < kInputBitCount) inputBits_ = static_cast<uint16_t>(inputBits_ | 1u << n);
}
void CActPlayer::ClearInputBits() { inputBits_ = 0; }
bool CActPlayer::IsDead() { return IsDown() || IsRetired(); }
void CActPlayer::SetLives(int32_t lives) { lives_ = std::clamp(lives, 0, kMaxLives); }
void CActPlayer::SetPower(int32_t power) { power_ = power; }
void CActPlayer::AddLives(int32_t n) { (void)n; }
void CActPlayer::SetAction(int32_t action) {
  if (action < 0 || action >= kActionCount || action == action_) return;
  action_ = action;
  framesInAction_ = 0.0f;
  SetSubState(0);
}
void CActPlayer::SetSubState(int32_t n) {
  subState_ = n;
  framesInSubState_ = 0.0f;
}
void CActPlayer::AddGauge(float v) { SetGauge(gauge_ + v); }
void CActPlayer::SubGauge(float v) { SetGauge(gauge_ - v); }
void CActPlayer::SetGauge(float v) { gauge_ = std::max(gaugeMin_, std::min(gaugeMax_, v)); }
void CActPlayer::LoseLives(int32_t n) { (void)n; }
void CActPlayer::ResetAirState() {
  FinishVerticalCurve();
  doubleJumpUsed_ = 0;
  runningJump_ = 0;
}
void CActPlayer::FinishVerticalCurve() {
  vTable_ = jumpTable_;
  vStep_ = jumpTable_ ? MoveTableLastStage(*jumpTable_) : 0;
  vFrames_ = 0.0f;
}
void CActPlayer::ApplyMotion() {}
void CActPlayer::MoveHorizontal() {}
void CActPlayer::MoveVertical() {}
void CActPlayer::MoveBubble() {}
void CActPlayer::UpdateStand() {}
void CActPlayer::UpdateCrouch() {}
void CActPlayer::UpdateRise() {}
void CActPlayer::UpdateWalk() {}
void CActPlayer::UpdateDash() {}
void CActPlayer::UpdateAir() {}
void CActPlayer::UpdateDoubleJump() {}
void CActPlayer::UpdateDive() {}
void CActPlayer::UpdateSideDive() {}
void CActPlayer::UpdateHurt() {}
void CActPlayer::UpdateDead() {}
void CActPlayer::UpdateBubble() {}
bool CActPlayer::TryWalk() { return false; }
bool CActPlayer::TryDash() { return false; }
bool CActPlayer::TryStandUp() { return false; }
bool CActPlayer::TryJump() { return false; }
void CActPlayer::StartJump() {}
void CActPlayer::StartFall() {}
bool CActPlayer::Stand() { return true; }
bool CActPlayer::StartHurt() { return true; }
bool CActPlayer::StartDeath() {
  SetAction(IsFacingLeft() ? kActionDead + 1 : kActionDead);
  return true;
}
bool CActPlayer::StartBubble() { return true; }
bool CActPlayer::TryDoubleJump() { return false; }
bool CActPlayer::TryDive() { return false; }
void CActPlayer::StartHeld() {}
bool CActPlayer::StartForcedWalk() { return false; }
void CActPlayer::StartForcedIdle() {}
void CActPlayer::StartForcedDrop() {}
bool CActPlayer::IsSlowTable() { return hTable_ && (hTable_ == walkTable_ || hTable_ == airTable_); }
int32_t CActPlayer::GetAngleToNearestPlayer() { return 0; }
bool CActPlayer::IsNearScreen() { return false; }
void CActPlayer::PlayerBodyPost(CCollision* record) { (void)record; }
void CActPlayer::BubbleReviveHit(CCollision* touching, CCollision* bubble) {
  (void)touching;
  (void)bubble;
}
void CActPlayer::MakeSprite(const stAnimEntry* table, int32_t count, int32_t firstImageSlot) {
  (void)table;
  (void)count;
  (void)firstImageSlot;
}
void CActPlayer::StartHorizontalTable(const stMoveTable* table) {
  hTable_ = table;
  hStep_ = 0;
  hFrames_ = 0.0f;
}
void CActPlayer::StartVerticalTable(const stMoveTable* table) {
  vTable_ = table;
  vStep_ = 0;
  vFrames_ = 0.0f;
}
void CActPlayer::SetLockA(int32_t start) {
  lockA_ = 1;
  lockAFrames_ = start;
}
void CActPlayer::SetLockB(int32_t start) {
  lockB_ = 1;
  lockBFrames_ = start;
}
void CActPlayer::HoldGaugePause() {
  gaugePause_ = 1;
  pauseFrames_ = 0;
}
void CActPlayer::RunHandler() {}
void CActPlayer::RegisterBody() {}
void CActPlayer::CountDeath() {}

void CActPlayer::HashState(CStateHash& hash) const {
  CActBase::HashState(hash);
  hash.AddValue(playerIndex_);
  hash.AddValue(colourVariant_);
  hash.AddValue(lives_);
  hash.AddValue(coins_);
  hash.AddValue(power_);
  hash.AddValue(action_);
}

void CActPlayer::DumpState(std::string* out) const {
  CActBase::DumpState(out);
  char text[128];
  std::snprintf(text, sizeof text, " player %d colour %d lives %d coins %d power %d action %d", playerIndex_,
                colourVariant_, lives_, coins_, power_, action_);
  *out += text;
}

// Lives here rather than with the rest of the per-run state: it is the one piece that reads the actors.
void CIngameConstant::CollectPlayerResults() {
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  const int32_t count = monitor->GetPlayerCount();
  for (int32_t i = 0; i < count && i < kRunPlayers; ++i) {
    CActPlayer* player = monitor->GetPlayer(i);
    if (!player) continue;
    const int32_t lives = player->GetLives();
    if (lives != 0) {
      this->lives[i] = lives;
    } else {
      UseContinue(i);
    }
    coins[i] = player->GetCoins();
    power[i] = 2;
  }
}
