/*
 * Keeps one shared record of the players in a stage: non-owning pointers, the list of goal
 * arrivals, countdown timers and a tally per player number. Tick runs the timers down, the Note
 * methods, AddScore and RecordGoal fill the tallies, and the getters answer an index out of range
 * with a neutral value. Running sums are made in 64 bits and clamped, so they stop at a limit
 * instead of wrapping. HashState and DumpState read the same fields out, as bytes for a hash and
 * as text.
 */
#include "src/stage/CPlayerMonitor.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

#include "src/shell/StateHash.h"

#include "src/stage/CActPlayer.h"

namespace {

// Returned by reference so that Create and DestroyInstance can replace what the pointer holds.
std::unique_ptr<CPlayerMonitor>& Instance() {
  static std::unique_ptr<CPlayerMonitor> instance;
  return instance;
}

int32_t ClampTally(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, -CPlayerMonitor::kTallyCap, CPlayerMonitor::kTallyCap));
}

}  // namespace

CPlayerMonitor* CPlayerMonitor::Create() {
  if (!Instance()) Instance() = std::make_unique<CPlayerMonitor>();
  return Instance().get();
}

// Makes the monitor when there is none, so a call after DestroyInstance yields a new one. Use
// HasInstance to ask without creating.
CPlayerMonitor* CPlayerMonitor::GetInstance() { return Create(); }

void CPlayerMonitor::DestroyInstance() { Instance().reset(); }

bool CPlayerMonitor::HasInstance() { return Instance() != nullptr; }

// Converts at 60 frames a second: 300 seconds give 18000 frames. Zero or negative seconds select
// the default limit, and a product too large for 32 bits stops at INT32_MAX.
int32_t CPlayerMonitor::TimeLimitFrames(int32_t seconds) {
  if (seconds < 1) return kDefaultTimeLimit;
  return static_cast<int32_t>(std::min<int64_t>(int64_t{seconds} * 60, INT32_MAX));
}

// Resets the players and their tallies only. Arrivals, value and the two timers are reset by
// Clear, which in turn leaves the tallies and the time limit as they are.
void CPlayerMonitor::Init() {
  playerCount_ = 0;
  for (int i = 0; i < kMaxPlayers; ++i) {
    players_[i] = nullptr;
    tallies_[i] = stTally{};
  }
}

void CPlayerMonitor::Tick() {
  timerA_ = std::max(timerA_ - 1, 0);
  timerB_ = std::max(timerB_ - 1, 0);
  timeLimit_ = std::max(timeLimit_ - 1, 0);
}

// The order of calls decides the index GetPlayer uses. Null, or a player beyond the last slot, is
// ignored.
void CPlayerMonitor::AddPlayer(CActPlayer* player) {
  if (!player || playerCount_ >= kMaxPlayers) return;
  players_[playerCount_++] = player;
}

void CPlayerMonitor::SetValue(int32_t value) {
  // Zero does not overwrite a value set earlier; only Clear brings it back to 0.
  if (value != 0) value_ = value;
}

void CPlayerMonitor::AddInt(int32_t value) {
  if (arrivalCount_ < kMaxPlayers) arrivals_[arrivalCount_++] = value;
}

int32_t CPlayerMonitor::GetIntCount() { return arrivalCount_; }

void CPlayerMonitor::Clear() {
  playerCount_ = 0;
  for (CActPlayer*& player : players_) player = nullptr;  // not owned: forget, so no stale pointer is handed out
  arrivalCount_ = 0;
  value_ = 0;
  timerA_ = 0;
  timerB_ = 0;
}

bool CPlayerMonitor::AreAllDead() {
  for (int32_t i = 0; i < playerCount_; ++i) {
    // An entry emptied by ForgetPlayer counts as dead, and with no players at all the answer is
    // true.
    if (players_[i] && !players_[i]->IsDead()) return false;
  }
  return true;
}

CActPlayer* CPlayerMonitor::GetPlayer(int32_t index) {
  return index >= 0 && index < playerCount_ ? players_[index] : nullptr;
}

int32_t CPlayerMonitor::GetInt(int32_t index) {
  return index >= 0 && index < arrivalCount_ ? arrivals_[index] : -1;
}

int32_t CPlayerMonitor::GetPlayerCount() { return playerCount_; }

// Empties the slot but keeps the count, so the other players keep their indices and GetPlayer
// returns null for this one.
void CPlayerMonitor::ForgetPlayer(const CActPlayer* player) {
  for (CActPlayer*& entry : players_) {
    if (entry == player) entry = nullptr;
  }
}

// The result stays within 0 and INT32_MAX: 10 frames plus -30 give 0.
int32_t CPlayerMonitor::AddClamped(int32_t value, int32_t frames) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} + frames, 0, INT32_MAX));
}

void CPlayerMonitor::SetTimeLimit(int32_t frames) {
  timeLimit_ = std::max(frames, 0);
  // Keeps the full limit beside the running one, which Tick lowers.
  timeLimitStart_ = timeLimit_;
}

CPlayerMonitor::stTally* CPlayerMonitor::TallyAt(int32_t player) {
  return player >= 0 && player < kMaxPlayers ? &tallies_[player] : nullptr;
}

const CPlayerMonitor::stTally* CPlayerMonitor::TallyAt(int32_t player) const {
  return player >= 0 && player < kMaxPlayers ? &tallies_[player] : nullptr;
}

void CPlayerMonitor::AddScore(int32_t player, int32_t amount) {
  // Tested against the players added so far, unlike the Note methods, which accept any number
  // below kMaxPlayers.
  if (player < 0 || player >= playerCount_) return;
  stTally& t = tallies_[player];
  t.coins = static_cast<int32_t>(std::clamp<int64_t>(int64_t{t.coins} + amount, INT32_MIN, kTallyCap));
}

void CPlayerMonitor::NoteLivesAdded(int32_t player, int32_t n) {
  stTally* t = TallyAt(player);
  if (!t) return;
  t->livesBalance = ClampTally(int64_t{t->livesBalance} + n);
  // A negative n moves the balance alone: -2 lowers it by 2 and leaves the lives gained unchanged.
  if (n >= 0) t->livesGained = ClampTally(int64_t{t->livesGained} + n);
}

void CPlayerMonitor::NoteLivesLost(int32_t player, int32_t n) {
  stTally* t = TallyAt(player);
  if (!t) return;
  t->livesBalance = ClampTally(int64_t{t->livesBalance} - n);
  if (n >= 0) t->livesLost = ClampTally(int64_t{t->livesLost} + n);
}

void CPlayerMonitor::NoteFullPowerUp(int32_t player) {
  if (stTally* t = TallyAt(player)) t->fullPowerUps = ClampTally(int64_t{t->fullPowerUps} + 1);
}

void CPlayerMonitor::NoteFullPowerItem(int32_t player) {
  if (stTally* t = TallyAt(player)) t->fullPowerItems = ClampTally(int64_t{t->fullPowerItems} + 1);
}

bool CPlayerMonitor::RecordGoal(int32_t player) {
  stTally* t = TallyAt(player);
  if (!t || arrivalCount_ >= kMaxPlayers) return false;
  // Read before AddInt raises the count, so the order starts at 0: the first arrival gets 0, the
  // second 1. A full list returns false and changes nothing.
  t->goalOrder = arrivalCount_;
  AddInt(player);
  return true;
}

void CPlayerMonitor::SetGoalOrder(int32_t player, int32_t order) {
  if (stTally* t = TallyAt(player)) t->goalOrder = order;
}

int32_t CPlayerMonitor::GetCoinsCollected(int32_t player) const {
  const stTally* t = TallyAt(player);
  return t ? t->coins : 0;
}
int32_t CPlayerMonitor::GetLivesLost(int32_t player) const {
  const stTally* t = TallyAt(player);
  return t ? t->livesLost : 0;
}
int32_t CPlayerMonitor::GetLivesBalance(int32_t player) const {
  const stTally* t = TallyAt(player);
  return t ? t->livesBalance : 0;
}
int32_t CPlayerMonitor::GetLivesGained(int32_t player) const {
  const stTally* t = TallyAt(player);
  return t ? t->livesGained : 0;
}
int32_t CPlayerMonitor::GetGoalOrder(int32_t player) const {
  const stTally* t = TallyAt(player);
  return t ? t->goalOrder : -1;
}
int32_t CPlayerMonitor::GetFullPowerUps(int32_t player) const {
  const stTally* t = TallyAt(player);
  return t ? t->fullPowerUps : 0;
}
int32_t CPlayerMonitor::GetFullPowerItems(int32_t player) const {
  const stTally* t = TallyAt(player);
  return t ? t->fullPowerItems : 0;
}

void CPlayerMonitor::HashState(CStateHash& hash) const {
  // Values are copied into plain arrays in a fixed order, and a change of order changes the hash.
  // The player pointers stay out, since addresses can differ between runs.
  const int32_t head[] = {timerA_, timerB_, timeLimit_, timeLimitStart_, playerCount_, arrivalCount_, value_};
  hash.Add(head, sizeof head);
  hash.AddValue(noDamage_);
  hash.Add(arrivals_, sizeof arrivals_);
  for (const stTally& t : tallies_) {
    const int32_t values[] = {t.coins, t.livesLost, t.livesBalance, t.livesGained, t.goalOrder, t.fullPowerUps,
                              t.fullPowerItems};
    hash.Add(values, sizeof values);
  }
}

std::string CPlayerMonitor::DumpState() const {
  char text[160];
  std::snprintf(text, sizeof text, "monitor timers %d %d limit %d/%d players %d arrivals %d [%d %d %d %d] value %d",
                timerA_, timerB_, timeLimit_, timeLimitStart_, playerCount_, arrivalCount_, arrivals_[0], arrivals_[1],
                arrivals_[2], arrivals_[3], value_);
  std::string out = text;
  for (int i = 0; i < kMaxPlayers; ++i) {
    const stTally& t = tallies_[i];
    // Reuses the buffer, whose earlier text is already copied into the result; snprintf cuts a
    // longer line at the buffer's size.
    std::snprintf(text, sizeof text, " p%d coins %d lost %d balance %d gained %d goal %d fullpow %d %d", i, t.coins,
                  t.livesLost, t.livesBalance, t.livesGained, t.goalOrder, t.fullPowerUps, t.fullPowerItems);
    out += text;
  }
  return out;
}
