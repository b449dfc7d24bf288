/*
 * Drives CTaskManager with fake tasks that write marks into one log, then compares the exact
 * sequence. A frame is one Update followed by one Draw, so an expected list shows the order within
 * each walk and the point where killed tasks are swept. Tests that expect a destruction mark
 * inside a frame first give up their own references, because the mark appears only when the last
 * shared pointer goes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/CTaskManager.h"
#include "src/shell/ITask.h"

namespace {

using Log = std::vector<std::string>;

// Records Init/Update/Draw/destruction as "I1", "U1", "D1", "~1"; an optional action runs inside Update.
class FakeTask : public ITask {
 public:
  FakeTask(int32_t id, Log* log) : ITask(id), log_(log) {}
  ~FakeTask() override { log_->push_back("~" + std::to_string(GetId())); }
  void Init() override { log_->push_back("I" + std::to_string(GetId())); }
  void Update() override {
    ITask::Update();
    log_->push_back("U" + std::to_string(GetId()));
    // The action runs after the "U" mark, so whatever it removes or destroys is logged behind it,
    // as in "U1", "~2", "~1".
    if (onUpdate) onUpdate();
  }
  void Draw() override { log_->push_back("D" + std::to_string(GetId())); }

  std::function<void()> onUpdate;

 private:
  // Not owned. The log must outlive the task, because the destructor still writes to it.
  Log* log_;
};

class TaskManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeTask> Make(int32_t id) { return std::make_shared<FakeTask>(id, &log); }
  std::shared_ptr<FakeTask> Add(int32_t id) {
    auto task = Make(id);
    manager.AddTask(task);
    return task;
  }
  // One frame: update, then draw; returns what happened and clears the log.
  Log Frame() {
    // Drops marks left from set-up or from steps between frames, so the result covers this frame
    // alone.
    log.clear();
    manager.Update();
    manager.Draw();
    Log frame = log;
    log.clear();
    return frame;
  }

  Log log;  // declared before the manager: the manager's destructor still logs into it
  CTaskManager manager;
};

TEST_F(TaskManagerTest, UpdatesAndDrawsInListOrderAndInitsOnce) {
  Add(1);
  Add(2);
  // Init comes directly before a task's own first Update, not in a separate pass over the list:
  // "I1", "U1", then "I2", "U2".
  EXPECT_EQ(Frame(), (Log{"I1", "U1", "I2", "U2", "D1", "D2"}));
  EXPECT_EQ(Frame(), (Log{"U1", "U2", "D1", "D2"}));
}

TEST_F(TaskManagerTest, AddTaskMarksListedAndActive) {
  auto task = Make(1);
  EXPECT_FALSE(task->IsActive());
  manager.AddTask(task);
  EXPECT_TRUE(task->IsActive());
  EXPECT_EQ(task->GetFlags() & ITask::kFlagListed, ITask::kFlagListed);
  manager.RemoveTask(task);
  EXPECT_EQ(task->GetFlags() & ITask::kFlagListed, 0u);
  EXPECT_FALSE(manager.HasTask());
}

TEST_F(TaskManagerTest, KilledTaskIsDrawnThatFrameAndSweptAtTheNextUpdate) {
  auto one = Add(1);
  Add(2);
  // A raw pointer on purpose: a shared pointer captured in the task's own onUpdate would make the
  // task own itself, and "~1" would never be logged.
  ITask* self = one.get();
  one->onUpdate = [self] { self->Kill(); };
  one.reset();  // the list holds the only reference now
  EXPECT_EQ(Frame(), (Log{"I1", "U1", "I2", "U2", "D1", "D2"}));
  // The sweep comes before the walk, so "~1" stands ahead of "U2" and task 1 gets no further
  // Update.
  EXPECT_EQ(Frame(), (Log{"~1", "U2", "D2"}));
  EXPECT_EQ(manager.GetTaskCount(), 1u);
}

TEST_F(TaskManagerTest, NextTaskRunsWithItsTaskAndTakesItsPlaceWithoutAGap) {
  auto one = Add(1);
  Add(2);
  auto successor = Make(3);
  one->SetNextTask(successor);
  // SetNextTask makes the successor active at once, before any frame has run.
  EXPECT_TRUE(successor->IsActive());
  EXPECT_EQ(Frame(), (Log{"I1", "U1", "I3", "U3", "I2", "U2", "D1", "D3", "D2"}));

  one->Kill();
  one.reset();
  // The sweep appends the successor at the end and drops the killed task: the successor runs every frame.
  EXPECT_EQ(Frame(), (Log{"~1", "U2", "U3", "D2", "D3"}));
  EXPECT_EQ(manager.GetTask(3), successor);
}

TEST_F(TaskManagerTest, SuspendingATaskAlsoStopsItsNextTask) {
  auto one = Add(1);
  one->SetNextTask(Make(3));
  Frame();
  one->SetSuspended(true);
  // Neither task leaves an update or a draw mark while task 1 is suspended.
  EXPECT_EQ(Frame(), (Log{}));
  one->SetSuspended(false);
  // There are no "I" marks after resuming: both tasks were initialised in the first frame and keep
  // that state.
  EXPECT_EQ(Frame(), (Log{"U1", "U3", "D1", "D3"}));
}

TEST_F(TaskManagerTest, KilledChainOfNextTasksIsSweptInOneGo) {
  auto one = Add(1);
  auto two = Make(2);
  auto three = Make(3);
  one->SetNextTask(two);
  two->SetNextTask(three);
  one->Kill();
  two->Kill();
  one.reset();
  two.reset();
  // The list goes from {1} to {2} to {3} within this call: each killed task hands its place to its
  // next task, and 2 is itself already killed.
  manager.Sweep();
  EXPECT_EQ(log, (Log{"~1", "~2"}));
  EXPECT_EQ(manager.GetTaskCount(), 1u);
  EXPECT_EQ(manager.GetTask(3), three);
}

TEST_F(TaskManagerTest, TaskAddedDuringUpdateRunsInTheSameFrame) {
  auto one = Add(1);
  bool added = false;
  one->onUpdate = [&] {
    if (!added) manager.AddTask(Make(9));
    added = true;
  };
  // Task 9 is appended while task 1 is updating, and the same walk still reaches it, so it is
  // initialised, updated and drawn in this frame.
  EXPECT_EQ(Frame(), (Log{"I1", "U1", "I9", "U9", "D1", "D9"}));
}

TEST_F(TaskManagerTest, TaskRemovingItselfAndItsNeighbourDuringTheWalkIsSafe) {
  auto one = Add(1);
  auto two = Add(2);
  Add(3);
  std::weak_ptr<ITask> weakOne = one;
  std::weak_ptr<ITask> weakTwo = two;
  // Weak pointers keep the action from holding either task alive; with shared ones the destruction
  // marks would not appear at removal.
  one->onUpdate = [this, weakOne, weakTwo] {
    manager.RemoveTask(weakTwo.lock());
    manager.RemoveTask(weakOne.lock());  // still running: must stay alive until its Update returns
  };
  one.reset();
  two.reset();
  EXPECT_EQ(Frame(), (Log{"I1", "U1", "~2", "~1", "I3", "U3", "D3"}));
  EXPECT_EQ(manager.GetTaskCount(), 1u);
  EXPECT_TRUE(manager.HasTask());
}

TEST_F(TaskManagerTest, RemoveAllTasksDuringTheWalkEndsTheWalk) {
  auto one = Add(1);
  Add(2);
  one->onUpdate = [this] { manager.RemoveAllTasks(); };
  one.reset();
  // Task 2 goes first, without ever being initialised, while the running task 1 lasts until its
  // Update returns. Draw then finds an empty list.
  EXPECT_EQ(Frame(), (Log{"I1", "U1", "~2", "~1"}));
  EXPECT_FALSE(manager.HasTask());
}

TEST_F(TaskManagerTest, TaskAddedTwiceIsListedTwiceAndRemovedTogether) {
  auto one = Make(1);
  manager.AddTask(one);
  manager.AddTask(one);
  EXPECT_EQ(manager.GetTaskCount(), 2u);
  // Both entries are the same object, so there is one Init but two updates and two draws a frame.
  EXPECT_EQ(Frame(), (Log{"I1", "U1", "U1", "D1", "D1"}));
  manager.RemoveTask(one);
  EXPECT_EQ(manager.GetTaskCount(), 0u);
}

TEST_F(TaskManagerTest, ExistsHasTaskAndGetTask) {
  struct Case {
    const char* name;
    bool killed;
    bool withNext;
    bool exists;
  };
  const Case cases[] = {
      {"alive", false, false, true},
      {"killed", true, false, false},
      {"killed with next task", true, true, true},
      {"alive with next task", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh manager for each case, so that no entry carries over to the next one.
    CTaskManager local;
    auto task = Make(7);
    local.AddTask(task);
    if (c.withNext) task->SetNextTask(Make(8));
    if (c.killed) task->Kill();
    // A killed task still counts as existing while it has a next task to take its place.
    EXPECT_EQ(local.Exists(7), c.exists);
    EXPECT_FALSE(local.Exists(8));  // a next task is not listed
    EXPECT_EQ(local.GetTask(7), task);  // killed or not, until the sweep
    EXPECT_TRUE(local.HasTask());
    local.Sweep();
    EXPECT_EQ(local.Exists(7), !c.killed);
    // Only a killed owner puts its next task on the list; a living one keeps it attached and
    // unlisted.
    EXPECT_EQ(local.Exists(8), c.killed && c.withNext);
    EXPECT_EQ(local.GetTask(7) != nullptr, !c.killed);
  }
  EXPECT_FALSE(manager.HasTask());
  EXPECT_EQ(manager.GetTask(1), nullptr);
  manager.Sweep();  // empty list: harmless
}

TEST_F(TaskManagerTest, GetTaskFindsTheFirstOfEqualIds) {
  auto first = Add(5);
  Add(5);
  EXPECT_EQ(manager.GetTask(5), first);
}

TEST_F(TaskManagerTest, DestructorRemovesAndDestroysRemainingTasks) {
  {
    CTaskManager local;
    local.AddTask(Make(1));
    local.AddTask(Make(2));
  }
  // Destruction follows list order, and the fixture's log is still there to take the marks.
  EXPECT_EQ(log, (Log{"~1", "~2"}));
}

TEST_F(TaskManagerTest, KillingTwiceAndNullTasksAreHarmless) {
  auto one = Add(1);
  one->Kill();
  one->Kill();
  manager.AddTask(nullptr);
  manager.RemoveTask(nullptr);
  // The null task was not listed, and the killed one counts until the sweep.
  EXPECT_EQ(manager.GetTaskCount(), 1u);
  manager.Sweep();
  EXPECT_FALSE(manager.HasTask());
}

}  // namespace
