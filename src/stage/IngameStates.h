#pragma once
// The in-game states other than the clear: load, start, action, pause, talk, dead, goal wait, map move,
// ending and release. Each is registered with CIngameStateManager under its class name, and the states ask
// one another for changes by those names, every request due now.
#include <cstdint>
#include <string>

#include "src/shell/CChoiceCount.h"
#include "src/shell/IBaseState.h"

class CMapModel;
class CStateHash;

// The default notifications do nothing; the states override what they use.
class CIngameStateBase : public IBaseState {
 public:
  void OnEnter(const std::string&) override {}
  void Update() override {}
  void OnLeave(const std::string&) override {}
  void OnSuspend(const std::string&) override {}
  void OnResume(const std::string&) override {}
  void Draw() override {}
};

// Builds the stage of the per-run state's world, stage and map in one update, then asks for the start. A
// stage file that cannot be read, or that has no map of the current id, is logged, kept for the stage select
// to show, and the scene goes back to the stage select through the release state.
class CStateIngameLoad : public CIngameStateBase {
 public:
  void Update() override;
  // Why the last stage could not be entered, one English sentence for the player (empty: nothing to tell),
  // and forgets it: the stage select shows it once it is back on the map.
  static std::string TakeFailure();
  // Background layers and their images (slots 13 and 14), and the map-chip sheet (slot 32), by the map's
  // background kind.
  virtual void LoadMapGraphics(const CMapModel& map);
};

// The first start of a stage (not a reload) resets the score, takes the checkpoint and counts a play; then
// the fade-in, and play.
class CStateIngameStart : public CIngameStateBase {
 public:
  void Update() override;
};

// Play: the per-frame managers in a fixed order, the time limit, the all-out test and the pause button.
class CStateIngameAction : public CIngameStateBase {
 public:
  void OnEnter(const std::string& previous) override;
  void Update() override;
  void Draw() override;
};

// The pause menu over the still stage: resume, retry, to the stage select, to the title.
class CStateIngamePause : public CIngameStateBase {
 public:
  enum eChoice : int32_t { kResume = 0, kRetry = 1, kStageSelect = 2, kTitle = 3 };
  void OnEnter(const std::string& previous) override;
  void Update() override;
  // Unhooks the menu from the draw queue.
  void OnLeave(const std::string& next) override;
  void Draw() override;
  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

  int32_t GetFrameCount() const { return frameCount_; }
  int32_t GetChoice() const { return cursor_.current; }
  bool IsLeaving() const { return leaving_; }

 private:
  void Choose(int32_t choice);
  void QueueMenu();

  int32_t frameCount_ = 0;
  CChoiceCount cursor_;
  bool leaving_ = false;
  int32_t chosen_ = kResume;
};

// A talk scene over the stopped play, through the talk manager port.
class CStateIngameTalk : public CIngameStateBase {
 public:
  void OnEnter(const std::string& previous) override;
  void Update() override;
  void Draw() override;
  bool IsClosing() const { return closing_; }
  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

 private:
  bool closing_ = false;  // the closing cover of the final talk was asked for
};

// Every player out: their defeat plays out for 41 frames, the screen fades, the stage reloads at the checkpoint.
class CStateIngameDead : public CIngameStateBase {
 public:
  void OnEnter(const std::string& previous) override;
  void Update() override;
  void Draw() override;
  int32_t GetPhase() const { return phase_; }
  float GetCounter() const { return counter_; }
  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

 private:
  int32_t phase_ = 0;
  float counter_ = 0.0f;
};

// A player touched the goal: play runs on (without the time limit, all-out and pause tests) until the goal
// asks for the clear.
class CStateIngameGoalWait : public CIngameStateBase {
 public:
  void OnEnter(const std::string& previous) override;
  void Update() override;
  void Draw() override;
};

// A map-move door was used (it set the map id and start position): the players' values are kept, the screen
// fades, the stage reloads at the new map.
class CStateIngameMapMove : public CIngameStateBase {
 public:
  void OnEnter(const std::string& previous) override;
  void Update() override;
  void Draw() override;
  float GetCounter() const { return counter_; }
  int32_t GetPhase() const { return phase_; }
  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

 private:
  float counter_ = 0.0f;
  int32_t phase_ = 0;
};

// The final boss beaten: the screen whitens, the clear is recorded, back to the title.
class CStateIngameEnding : public CIngameStateBase {
 public:
  void OnEnter(const std::string& previous) override;
  void Update() override;
  void Draw() override;
  int32_t GetPhase() const { return phase_; }
  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

 private:
  int32_t phase_ = 0;
  float counter_ = 0.0f;
  float secondCounter_ = 0.0f;
};

// Takes the stage down in one update, then reloads it or leaves the scene by the release decision.
class CStateIngameRelease : public CIngameStateBase {
 public:
  void Update() override;
};

// world x 10 + stage of the run's position, or -1 when that falls outside the per-stage tables.
int32_t IngameStageIndex();
// The frames played in this map (the time limit's start value less what remains) added to the run's
// elapsed frames, which saturate.
void AddMapTimeToElapsed();
// The global save and the current slot's file; a failed write keeps the previous file and is logged.
void WriteIngameSaves();

// The in-game state machine's share of the frame hash and of the state dump (nothing while it does not
// exist): the clock, the queued requests, the stacked names, then every registered state's own fields, in
// the order of their names.
void HashIngameStates(CStateHash& hash);
std::string DumpIngameStates();
