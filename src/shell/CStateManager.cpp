/*
 * Runs a stack of named states whose changes are queued and applied inside Update. The request
 * methods only add an entry with a due time; Update advances the clock, enters the first state
 * once, applies the due requests in order and then updates the stacked states from the top down.
 * The stack holds names, which are looked up in the registered states, so clearing the registry
 * also cuts off the stack. State callbacks may call the manager again, which is why names are
 * copied and conditions checked a second time around them.
 */
#include "src/shell/CStateManager.h"

#include <utility>

#include "engine/core/VeskLog.h"

CStateManager::~CStateManager() {
  LeaveAll();
}

bool CStateManager::RegisterState(const std::string& name, std::shared_ptr<IBaseState> state) {
  if (!enabled_ || !state || states_.count(name) != 0) return false;
  states_.emplace(name, std::move(state));
  // The first state registered becomes the root of the stack; its OnEnter waits for the first
  // Update.
  if (states_.size() == 1) stack_.push_back(name);
  return true;
}

void CStateManager::Queue(int32_t kind, const std::string& name, float delay) {
  stStateRequest request;
  request.kind = kind;
  request.name = name;
  request.dueTime = clock_ + delay;
  requests_.push_back(std::move(request));
}

void CStateManager::ChangeState(const std::string& name, float delay) {
  Queue(stStateRequest::kChange, name, delay);
}

void CStateManager::PushState(const std::string& name, float delay) {
  Queue(stStateRequest::kPush, name, delay);
}

void CStateManager::PopState(float delay) {
  Queue(stStateRequest::kPop, std::string(), delay);
}

void CStateManager::PopToRoot(float delay) {
  Queue(stStateRequest::kPopToRoot, std::string(), delay);
}

void CStateManager::Update(float step) {
  clock_ += step;
  if (firstUpdatePending_) {
    firstUpdatePending_ = false;
    if (std::shared_ptr<IBaseState> top = GetCurrentState()) {
      top->OnEnter(kInvalidStateName);
    } else {
      VeskLog::WriteError("CStateManager: no state registered to start with");
    }
  }
  // Only the front is tested, so requests keep their order whatever their delays: a push due at
  // 2.0 holds back a change queued after it with delay 0. A request queued by a callback with no
  // delay can still be applied in this loop.
  while (!requests_.empty() && clock_ >= requests_.front().dueTime) {
    stStateRequest request = std::move(requests_.front());
    // Taken off the queue before it is applied, since a callback may add requests or clear the
    // queue.
    requests_.pop_front();
    Apply(request);
  }
  // Works on a copy of the stack that shares ownership, so a state may change the stack or reset
  // the manager while the loop runs.
  for (auto& state : StackedStatesTopDown()) state->Update();
}

void CStateManager::Draw() {
  for (auto& state : StackedStatesTopDown()) state->Draw();
}

void CStateManager::Apply(const stStateRequest& request) {
  switch (request.kind) {
    case stStateRequest::kChange:
    case stStateRequest::kPush: {
      std::shared_ptr<IBaseState> target = FindState(request.name);
      if (!target) {
        VeskLog::WriteError("CStateManager: state \"%s\" is not registered; request ignored", request.name.c_str());
        return;
      }
      const std::string previous = stack_.empty() ? std::string(kInvalidStateName) : stack_.back();
      // Asking for the state already on top does nothing and sends no notification.
      if (!stack_.empty() && previous == request.name) return;
      // Notifications may call back into the manager; each step re-checks what it relies on.
      if (std::shared_ptr<IBaseState> top = GetCurrentState()) {
        if (request.kind == stStateRequest::kChange) {
          top->OnLeave(request.name);
        } else {
          top->OnSuspend(request.name);
        }
      }
      if (FindState(request.name) != target) return;  // the manager was reset meanwhile
      // From A, B a change to C gives A, C, and a push gives A, B, C. A change with one state on
      // the stack replaces the root.
      if (request.kind == stStateRequest::kChange && !stack_.empty()) stack_.pop_back();
      stack_.push_back(request.name);
      target->OnEnter(previous);
      return;
    }
    case stStateRequest::kPop:
      Pop();
      return;
    // States in between are resumed and then left on the way down: from A, B, C, B gets OnResume
    // before its own OnLeave.
    case stStateRequest::kPopToRoot:
      while (stack_.size() > 1) Pop();
      return;
    default:
      VeskLog::WriteError("CStateManager: unknown request kind %d ignored", static_cast<int>(request.kind));
      return;
  }
}

void CStateManager::Pop() {
  // The root is never popped, so a pop request cannot empty the stack.
  if (stack_.size() < 2) return;
  const std::string removed = stack_.back();
  const std::string below = stack_[stack_.size() - 2];
  if (std::shared_ptr<IBaseState> top = FindState(removed)) top->OnLeave(below);
  if (stack_.size() < 2 || stack_.back() != removed) return;  // the manager was reset meanwhile
  stack_.pop_back();
  if (std::shared_ptr<IBaseState> resumed = GetCurrentState()) resumed->OnResume(removed);
}

void CStateManager::LeaveAll() {
  if (enabled_) {
    for (auto& state : StackedStatesTopDown()) state->OnLeave(kInvalidStateName);
  }
  Reset();
}

// Sends no OnLeave; LeaveAll notifies the states first. With enabled_ false, RegisterState refuses
// new states.
void CStateManager::Reset() {
  stack_.clear();
  states_.clear();
  requests_.clear();
  firstUpdatePending_ = false;
  enabled_ = false;
  clock_ = 0.0f;
}

std::shared_ptr<IBaseState> CStateManager::GetCurrentState() const {
  return stack_.empty() ? nullptr : FindState(stack_.back());
}

std::string CStateManager::GetCurrentStateName() const {
  return stack_.empty() ? std::string() : stack_.back();
}

std::shared_ptr<IBaseState> CStateManager::FindState(const std::string& name) const {
  auto it = states_.find(name);
  return it == states_.end() ? nullptr : it->second;
}

// A state stacked twice under its name appears twice, and is then updated and drawn twice.
std::vector<std::shared_ptr<IBaseState>> CStateManager::StackedStatesTopDown() const {
  std::vector<std::shared_ptr<IBaseState>> states;
  states.reserve(stack_.size());
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (std::shared_ptr<IBaseState> state = FindState(*it)) states.push_back(state);
  }
  return states;
}
