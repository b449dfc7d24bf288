#pragma once
// The stage's registry of its player actors (up to four, not owned) and of the stage's frame countdowns
// (the time limit, the two time-switch timers) and per-player tallies (coins collected, lives gained and
// lost, full-power pickups, goal order). Enemies, objects, the camera and the display find the players here;
// the action state tests "all out" and the time limit here; the clear state scores from it.
//
// Made anew at each entry into the in-game scene; Clear (each map load and the release) keeps the tallies
// and the time limit, so they survive the reloads of one visit. Main thread only.
#include <cstdint>
#include <string>

class CActPlayer;
class CStateHash;

class CPlayerMonitor {
 public:
  static constexpr int32_t kMaxPlayers = 4;
  static constexpr int32_t kTallyCap = 99999999;
  static constexpr int32_t kDefaultTimeLimit = 30000;  // frames, for a map without a limit

  // Create makes the monitor (and runs Init) when there is none; GetInstance does the same.
  static CPlayerMonitor* Create();
  static CPlayerMonitor* GetInstance();
  // The in-game scene's end, and tests: the monitor is gone; the next GetInstance makes a fresh one.
  static void DestroyInstance();
  static bool HasInstance();

  // Frames of a map's time limit: seconds x 60, or kDefaultTimeLimit when the map gives none (below 1).
  static int32_t TimeLimitFrames(int32_t seconds);

  CPlayerMonitor() { Init(); }
  virtual ~CPlayerMonitor() = default;
  CPlayerMonitor(const CPlayerMonitor&) = delete;
  CPlayerMonitor& operator=(const CPlayerMonitor&) = delete;

  // Timers A and B and the time-limit countdown each count down by one, not below 0. First thing in every
  // action and goal-wait frame.
  virtual void Tick();
  // Registers a player while fewer than four are; a null player is ignored.
  virtual void AddPlayer(CActPlayer* player);
  // Stores the value unless it is 0.
  virtual void SetValue(int32_t value);
  // The arrival list (player numbers in the order they reached the goal): appends while fewer than 4 are held.
  virtual void AddInt(int32_t value);
  virtual int32_t GetIntCount();
  // Players, arrivals, the value and both timers back to 0; the tallies and the time limit stay.
  virtual void Clear();
  // True when every registered player is out, and when none is registered.
  virtual bool AreAllDead();
  // The player at the index, or null outside 0..count - 1.
  virtual CActPlayer* GetPlayer(int32_t index);
  // The arrival at the index, or -1 outside the list.
  virtual int32_t GetInt(int32_t index);
  virtual int32_t GetPlayerCount();

  // A player actor being destroyed: its entry keeps its place (the tallies are by registration order) but
  // answers null from then on and counts as out, so no stale pointer is ever handed out.
  void ForgetPlayer(const CActPlayer* player);

  // No player, and for each of the four: coins, lives lost, balance, gained 0, goal order -1, both
  // full-power counts 0.
  void Init();

  int32_t GetValue() const { return value_; }
  uint8_t GetNoDamage() const { return noDamage_; }

  // The time switches add their duration to a running timer (extending it); never below 0 nor overflowing.
  void AddTimerA(int32_t frames) { timerA_ = AddClamped(timerA_, frames); }
  void AddTimerB(int32_t frames) { timerB_ = AddClamped(timerB_, frames); }
  int32_t GetTimerA() const { return timerA_; }
  int32_t GetTimerB() const { return timerB_; }
  // Sets the countdown and its start value; the frames played are start - countdown.
  void SetTimeLimit(int32_t frames);
  int32_t GetTimeLimit() const { return timeLimit_; }
  int32_t GetTimeLimitStart() const { return timeLimitStart_; }

  // The per-player tallies, by registration order. Writers ignore an index outside 0..3 (AddScore: outside
  // the registered players); readers answer 0 there (goal order: -1).
  // Coins collected, capped at kTallyCap.
  void AddScore(int32_t player, int32_t amount);
  // n lives gained: the balance moves by n (within +-kTallyCap); a non-negative n counts as gained.
  void NoteLivesAdded(int32_t player, int32_t n);
  // n lives lost: the balance moves by -n (within +-kTallyCap); a non-negative n counts as lost.
  void NoteLivesLost(int32_t player, int32_t n);
  // A power-up (event 15) or a full-power item (event 16) taken at full power.
  void NoteFullPowerUp(int32_t player);
  void NoteFullPowerItem(int32_t player);
  // The goal reached by a player: while fewer than 4 arrivals are held, appends the player number and sets
  // its goal order to the number of earlier arrivals. False when the list was full.
  bool RecordGoal(int32_t player);
  // A player's goal order as the goal ranks it (players arriving in one frame share the rank); an index
  // outside 0..3 is ignored.
  void SetGoalOrder(int32_t player, int32_t order);

  // Determinism tooling: the countdowns, registered count, arrivals, value and tallies (not the pointers)
  // into a frame hash; one line of the same as text.
  void HashState(CStateHash& hash) const;
  std::string DumpState() const;

  int32_t GetCoinsCollected(int32_t player) const;
  int32_t GetLivesLost(int32_t player) const;
  int32_t GetLivesBalance(int32_t player) const;
  int32_t GetLivesGained(int32_t player) const;
  int32_t GetGoalOrder(int32_t player) const;
  int32_t GetFullPowerUps(int32_t player) const;
  int32_t GetFullPowerItems(int32_t player) const;

 private:
  struct stTally {
    int32_t coins = 0;
    int32_t livesLost = 0;
    int32_t livesBalance = 0;
    int32_t livesGained = 0;
    int32_t goalOrder = -1;
    int32_t fullPowerUps = 0;
    int32_t fullPowerItems = 0;
  };
  static int32_t AddClamped(int32_t value, int32_t frames);
  stTally* TallyAt(int32_t player);
  const stTally* TallyAt(int32_t player) const;

  int32_t timerA_ = 0;
  int32_t timerB_ = 0;
  int32_t timeLimit_ = 0;
  int32_t timeLimitStart_ = 0;
  uint8_t noDamage_ = 0;
  CActPlayer* players_[kMaxPlayers] = {};
  int32_t playerCount_ = 0;
  int32_t arrivals_[kMaxPlayers] = {};
  int32_t arrivalCount_ = 0;
  stTally tallies_[kMaxPlayers];
  int32_t value_ = 0;
};
