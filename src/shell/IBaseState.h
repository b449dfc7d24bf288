#pragma once
// One named phase of a scene, kept by a CStateManager. The names handed to the notifications are the
// names the states were registered under; "invalid state" stands for no state.
#include <string>

class CStateHash;

class IBaseState {
 public:
  IBaseState() = default;
  virtual ~IBaseState() = default;
  IBaseState(const IBaseState&) = delete;
  IBaseState& operator=(const IBaseState&) = delete;

  // The state became the top state; `previous` was on top before.
  virtual void OnEnter(const std::string& previous) = 0;
  // Every frame while the state is on the stack, top state first.
  virtual void Update() = 0;
  // The state leaves the stack; `next` is the state that takes its place or becomes the top.
  virtual void OnLeave(const std::string& next) = 0;
  // A state was pushed over this one.
  virtual void OnSuspend(const std::string& pushed) = 0;
  // The state above this one was popped; this one is the top again.
  virtual void OnResume(const std::string& popped) = 0;
  // Every drawn frame while the state is on the stack, top state first. Writes no state the next update
  // reads: a skipped draw must change nothing.
  virtual void Draw() = 0;

  // Determinism tooling, never called by the simulation: every field the state keeps from one update to the
  // next goes into the frame hash, and the same fields into the dump (appended, no line end, starting with a
  // space). Both empty by default, for states that keep nothing.
  virtual void HashState(CStateHash& hash) const { (void)hash; }
  virtual void DumpState(std::string* out) const { (void)out; }
};
