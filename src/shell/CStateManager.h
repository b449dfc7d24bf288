#pragma once
// A stack of named states with delayed requests. States are registered under their names (the first
// one registered is the initial top state); requests to change, push or pop are queued with a delay on
// the manager's clock and applied, in the order they were made, at the update in which they fall due.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/IBaseState.h"

// The name handed to the notifications where there is no state.
constexpr const char* kInvalidStateName = "invalid state";

struct stStateRequest {
  enum eKind : int32_t { kPush = 0, kChange = 1, kPop = 2, kPopToRoot = 3 };
  int32_t kind = kChange;
  std::string name;  // the state to change to or push; unused by pops
  float dueTime = 0.0f;  // on the manager's clock
};

class CStateManager {
 public:
  CStateManager() = default;
  virtual ~CStateManager();  // leaves every stacked state
  CStateManager(const CStateManager&) = delete;
  CStateManager& operator=(const CStateManager&) = delete;

  // A new manager is disabled: its owner enables it and sets the first update pending (so that the first
  // update enters the first state) before it registers states.
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  void SetFirstUpdatePending(bool pending) { firstUpdatePending_ = pending; }

  // False when disabled or when the name is taken. The first state registered becomes the top state,
  // without notification.
  bool RegisterState(const std::string& name, std::shared_ptr<IBaseState> state);

  // Queue a request due `delay` clock units from now (the game steps the clock by 1 per frame).
  // A change or push to the state already on top is dropped when applied; a request for a name that was
  // never registered is dropped and logged.
  void ChangeState(const std::string& name, float delay);
  void PushState(const std::string& name, float delay);
  void PopState(float delay);
  void PopToRoot(float delay);

  // Advances the clock, enters the first state on the first update, applies the requests that are due
  // (a request not yet due holds back those behind it), then updates the stacked states top down.
  void Update(float step);
  // Draws the stacked states top down.
  void Draw();

  // Tells every stacked state it is left (only when enabled), then Reset.
  void LeaveAll();
  // Empties everything without notification; disabled, clock 0.
  void Reset();

  std::shared_ptr<IBaseState> GetCurrentState() const;
  // The top state's name; empty when the stack is empty.
  std::string GetCurrentStateName() const;
  std::shared_ptr<IBaseState> FindState(const std::string& name) const;

  float GetClock() const { return clock_; }
  // A request is queued and not yet applied.
  bool HasPendingRequest() const { return !requests_.empty(); }
  const std::vector<std::string>& GetStack() const { return stack_; }
  // The requests not yet applied, in the order they will be.
  const std::deque<stStateRequest>& GetRequests() const { return requests_; }
  // Every registered state, in the order of their names.
  template <class Visit>
  void ForEachState(Visit visit) const {
    for (const auto& [name, state] : states_) visit(name, static_cast<const IBaseState&>(*state));
  }

 private:
  void Queue(int32_t kind, const std::string& name, float delay);
  void Apply(const stStateRequest& request);
  void Pop();
  // The stacked states, top first, held for the duration of a pass over them.
  std::vector<std::shared_ptr<IBaseState>> StackedStatesTopDown() const;

  std::vector<std::string> stack_;  // the last name is the top
  std::map<std::string, std::shared_ptr<IBaseState>> states_;
  std::deque<stStateRequest> requests_;
  bool firstUpdatePending_ = false;
  bool enabled_ = false;
  float clock_ = 0.0f;
};
