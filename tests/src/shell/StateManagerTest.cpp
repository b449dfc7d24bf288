/*
 * Checks the state manager: a stack of named states driven by delayed change, push and pop
 * requests. Fake states write each notification into a shared log, and the tests compare that log
 * with the exact expected order. Requests wait in a queue until an Update finds them due, so a
 * test makes a request, steps the manager and then reads the log and the stack. The manager must
 * be enabled before states are registered, and the first one registered becomes the initial top.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/CStateManager.h"
#include "src/shell/IBaseState.h"

namespace {

using Log = std::vector<std::string>;

// Logs every notification as "A.enter(B)", "A.leave(B)", "A.suspend(B)", "A.resume(B)"; updates and
// draws are logged only when asked, to keep the expected sequences short.
class FakeState : public IBaseState {
 public:
  FakeState(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
  void OnEnter(const std::string& previous) override { Note("enter", previous); }
  void Update() override {
    // The line is logged before the hook runs, so it is there even when the hook resets the
    // manager.
    if (logFrames) log_->push_back(name_ + ".update");
    if (onUpdate) onUpdate();
  }
  void OnLeave(const std::string& next) override {
    Note("leave", next);
    if (onLeave) onLeave();
  }
  void OnSuspend(const std::string& pushed) override { Note("suspend", pushed); }
  void OnResume(const std::string& popped) override { Note("resume", popped); }
  void Draw() override {
    if (logFrames) log_->push_back(name_ + ".draw");
  }

  bool logFrames = false;
  std::function<void()> onUpdate;
  std::function<void()> onLeave;

 private:
  void Note(const char* what, const std::string& other) { log_->push_back(name_ + "." + what + "(" + other + ")"); }
  std::string name_;
  // Not owned: the log must outlive the state, which can still be told to leave while its manager
  // is being destroyed.
  Log* log_;
};

class StateManagerTest : public ::testing::Test {
 protected:
  // An enabled manager with states A, B, C (A is the first, so the initial top).
  void SetUp() override {
    // A disabled manager refuses RegisterState, so this has to come before the loop.
    manager.SetEnabled(true);
    manager.SetFirstUpdatePending(true);
    for (const char* name : {"A", "B", "C"}) {
      auto state = std::make_shared<FakeState>(name, &log);
      states.push_back(state);
      ASSERT_TRUE(manager.RegisterState(name, state));
    }
  }
  FakeState& State(size_t i) { return *states[i]; }
  Log Step(int frames = 1) {
    // Clearing before and after limits the result to these updates and leaves the log empty for
    // calls made directly afterwards, such as Draw.
    log.clear();
    // Each update moves the clock by 1.0, so a request's delay equals a number of updates here.
    for (int i = 0; i < frames; ++i) manager.Update(1.0f);
    Log step = log;
    log.clear();
    return step;
  }

  // Declared before the manager because members are destroyed in reverse order: the manager's
  // destructor sends leave notifications that still write into this log.
  Log log;
  std::vector<std::shared_ptr<FakeState>> states;
  CStateManager manager;
};

TEST_F(StateManagerTest, FirstUpdateEntersTheFirstRegisteredState) {
  EXPECT_EQ(manager.GetCurrentStateName(), "A");
  EXPECT_EQ(Step(), (Log{"A.enter(invalid state)"}));
  EXPECT_EQ(Step(), (Log{}));
}

TEST_F(StateManagerTest, WithoutFirstUpdatePendingTheFirstStateIsNeverEntered) {
  CStateManager other;
  other.SetEnabled(true);
  ASSERT_TRUE(other.RegisterState("A", std::make_shared<FakeState>("A", &log)));
  other.Update(1.0f);
  other.Update(1.0f);
  // The state is on the stack without having been entered, as registration alone puts it there.
  EXPECT_EQ(log, (Log{}));
}

TEST_F(StateManagerTest, RegisterRefusesDuplicatesAndDisabledManagers) {
  EXPECT_FALSE(manager.RegisterState("A", std::make_shared<FakeState>("A2", &log)));
  EXPECT_EQ(manager.FindState("A"), states[0]);
  CStateManager disabled;
  EXPECT_FALSE(disabled.RegisterState("A", std::make_shared<FakeState>("A", &log)));
  EXPECT_EQ(disabled.FindState("A"), nullptr);
  EXPECT_EQ(disabled.GetCurrentState(), nullptr);
  EXPECT_EQ(disabled.GetCurrentStateName(), "");
}

TEST_F(StateManagerTest, RequestsAreAppliedWhenDue) {
  struct Case {
    const char* name;
    std::function<void(CStateManager&)> request;  // made after the first update
    // A delay of 0 still needs one update; a delay of 60 is applied by the 60th update after the
    // request.
    int framesUntilApplied;                        // updates after the request
    Log applied;
    std::vector<std::string> stack;
  };
  const Case cases[] = {
      {"change now", [](CStateManager& m) { m.ChangeState("B", 0); }, 1, {"A.leave(B)", "B.enter(A)"}, {"B"}},
      {"change in 60 frames", [](CStateManager& m) { m.ChangeState("C", 60); }, 60, {"A.leave(C)", "C.enter(A)"},
       {"C"}},
      {"push", [](CStateManager& m) { m.PushState("B", 0); }, 1, {"A.suspend(B)", "B.enter(A)"}, {"A", "B"}},
      {"two changes apply in order",
       [](CStateManager& m) {
         m.ChangeState("B", 0);
         m.ChangeState("C", 0);
       },
       1, {"A.leave(B)", "B.enter(A)", "B.leave(C)", "C.enter(B)"}, {"C"}},
      {"change to the top is dropped", [](CStateManager& m) { m.ChangeState("A", 0); }, 1, {}, {"A"}},
      {"push of the top is dropped", [](CStateManager& m) { m.PushState("A", 0); }, 1, {}, {"A"}},
      {"pop of the only state does nothing", [](CStateManager& m) { m.PopState(0); }, 1, {}, {"A"}},
      {"unregistered name is ignored", [](CStateManager& m) { m.ChangeState("Nope", 0); }, 1, {}, {"A"}},
      {"names are case-sensitive", [](CStateManager& m) { m.ChangeState("b", 0); }, 1, {}, {"A"}},
      {"a late request holds back an early one",
       [](CStateManager& m) {
         // Requests are taken in the order they were made, not by due time. C is due at 10 but
         // stands behind B, so both are applied in the update that reaches 100.
         m.ChangeState("B", 100);
         m.ChangeState("C", 10);
       },
       100, {"A.leave(B)", "B.enter(A)", "B.leave(C)", "C.enter(B)"}, {"C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStateManager m;
    m.SetEnabled(true);
    m.SetFirstUpdatePending(true);
    for (const char* name : {"A", "B", "C"}) m.RegisterState(name, std::make_shared<FakeState>(name, &log));
    m.Update(1.0f);
    log.clear();
    c.request(m);
    EXPECT_EQ(log, (Log{})) << "applied before the next update";
    // Runs all but the last update, so for a delay of 60 the log must still be empty after 59.
    for (int i = 1; i < c.framesUntilApplied; ++i) m.Update(1.0f);
    EXPECT_EQ(log, (Log{})) << "applied too early";
    m.Update(1.0f);
    EXPECT_EQ(log, c.applied);
    EXPECT_EQ(m.GetStack(), c.stack);
    m.Reset();  // no leave notifications into the next case's log
    log.clear();
  }
}

TEST_F(StateManagerTest, PushPopAndPopToRoot) {
  Step();
  manager.PushState("B", 0);
  manager.PushState("C", 0);
  EXPECT_EQ(Step(), (Log{"A.suspend(B)", "B.enter(A)", "B.suspend(C)", "C.enter(B)"}));
  EXPECT_EQ(manager.GetStack(), (std::vector<std::string>{"A", "B", "C"}));
  manager.PopState(0);
  EXPECT_EQ(Step(), (Log{"C.leave(B)", "B.resume(C)"}));
  manager.PushState("C", 0);
  // A is already at the bottom, yet this is not dropped: only the current top is compared, and by
  // then that is C. A name can therefore be on the stack twice.
  manager.ChangeState("A", 0);  // change replaces only the top
  EXPECT_EQ(Step(), (Log{"B.suspend(C)", "C.enter(B)", "C.leave(A)", "A.enter(C)"}));
  EXPECT_EQ(manager.GetStack(), (std::vector<std::string>{"A", "B", "A"}));
  // The states come off one at a time, so B is resumed when the upper A goes and then leaves at
  // once.
  manager.PopToRoot(0);
  EXPECT_EQ(Step(), (Log{"A.leave(B)", "B.resume(A)", "B.leave(A)", "A.resume(B)"}));
  EXPECT_EQ(manager.GetStack(), (std::vector<std::string>{"A"}));
}

TEST_F(StateManagerTest, StackedStatesAreUpdatedAndDrawnTopDown) {
  Step();
  manager.PushState("B", 0);
  manager.PushState("C", 0);
  Step();
  // Frame logging starts only now, which keeps the updates made while building the stack out of
  // the log.
  for (auto& state : states) state->logFrames = true;
  EXPECT_EQ(Step(), (Log{"C.update", "B.update", "A.update"}));
  manager.Draw();
  EXPECT_EQ(log, (Log{"C.draw", "B.draw", "A.draw"}));
}

TEST_F(StateManagerTest, RequestMadeDuringAnUpdateTakesEffectAtTheNextUpdate) {
  Step();
  State(0).logFrames = true;
  State(1).logFrames = true;
  State(0).onUpdate = [this] { manager.ChangeState("B", 0); };
  EXPECT_EQ(Step(), (Log{"A.update"}));
  State(0).onUpdate = nullptr;
  // Due requests are applied before the states are updated, so B is entered and updated in the
  // same call, and A gets no further update.
  EXPECT_EQ(Step(), (Log{"A.leave(B)", "B.enter(A)", "B.update"}));
}

TEST_F(StateManagerTest, LeaveAllLeavesTopDownThenResets) {
  Step();
  manager.PushState("B", 0);
  Step();
  // Left in the queue on purpose: the Update(10.0f) below would pass its delay of 5 if LeaveAll
  // had kept it.
  manager.ChangeState("C", 5);
  log.clear();
  manager.LeaveAll();
  EXPECT_EQ(log, (Log{"B.leave(invalid state)", "A.leave(invalid state)"}));
  EXPECT_FALSE(manager.IsEnabled());
  EXPECT_TRUE(manager.GetStack().empty());
  EXPECT_EQ(manager.FindState("A"), nullptr);
  EXPECT_EQ(manager.GetClock(), 0.0f);
  log.clear();
  manager.Update(10.0f);  // the queued request went with the reset
  EXPECT_EQ(log, (Log{}));
}

TEST_F(StateManagerTest, DestructorLeavesTheStackedStates) {
  {
    CStateManager local;
    local.SetEnabled(true);
    local.RegisterState("X", std::make_shared<FakeState>("X", &log));
  }
  // The manager was never updated, so X was never entered, but the destructor still tells it to
  // leave because it is on the stack.
  EXPECT_EQ(log, (Log{"X.leave(invalid state)"}));
}

TEST_F(StateManagerTest, ResetFromInsideANotificationIsSafe) {
  Step();
  // The reset drops the manager's references while A's OnLeave is still running, so A has to stay
  // alive until the call returns. B is then not entered and the queued change to C is lost.
  State(0).onLeave = [this] { manager.Reset(); };
  manager.ChangeState("B", 0);
  manager.ChangeState("C", 0);
  // Must follow the State(0) call above, which reads this list.
  states.clear();  // the manager holds the only references now
  EXPECT_EQ(Step(), (Log{"A.leave(B)"}));
  EXPECT_TRUE(manager.GetStack().empty());
}

TEST_F(StateManagerTest, ResetFromInsideAnUpdateIsSafe) {
  Step();
  // Same case for the update loop: the stack is emptied while one of its states is being updated.
  State(0).onUpdate = [this] { manager.Reset(); };
  states.clear();
  Step();
  EXPECT_TRUE(manager.GetStack().empty());
  EXPECT_EQ(manager.GetCurrentState(), nullptr);
}

TEST_F(StateManagerTest, UpdateWithNothingRegisteredDoesNothing) {
  CStateManager empty;
  empty.SetEnabled(true);
  empty.SetFirstUpdatePending(true);
  // Neither request has anything to act on: the name is not registered and the stack is empty.
  // Update and Draw must cope with having no top state.
  empty.ChangeState("A", 0);
  empty.PopToRoot(0);
  empty.Update(1.0f);
  empty.Draw();
  EXPECT_EQ(empty.GetCurrentState(), nullptr);
}

}  // namespace
