#pragma once
// An ordered list of tasks, updated and drawn in list order once a frame. Killed tasks are removed at
// the start of the next update (the sweep), and a killed task's next task takes its place then.
//
// The list may change while it is walked: tasks added during a walk are reached by the same walk, and
// tasks removed during a walk leave an empty entry behind that is dropped once no walk is running, so
// neither the walk nor the task that is running can lose the ground under its feet.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "src/shell/ITask.h"

class CTaskManager {
 public:
  CTaskManager() = default;
  CTaskManager(const CTaskManager&) = delete;
  CTaskManager& operator=(const CTaskManager&) = delete;

  // Removes every entry that holds this task and clears its listed flag. When the list held the last
  // reference, the task is destroyed before the call returns.
  virtual void RemoveTask(std::shared_ptr<ITask> task);
  // Removes killed tasks; a killed task's next task is appended in its place (and swept in turn when it
  // is killed as well).
  virtual void Sweep();
  // Updates every active, not suspended task, and right after it its next task.
  virtual void UpdateTasks();
  // Draws every active, not suspended task, and right after it its next task.
  virtual void DrawTasks();
  virtual ~CTaskManager();
  // Appends the task (a task added twice is listed twice), marks it listed and active.
  virtual void AddTask(std::shared_ptr<ITask> task);
  virtual void RemoveAllTasks();
  // Once a frame: Sweep, then UpdateTasks.
  virtual void Update();
  // Once a frame, inside the frame's drawing.
  virtual void Draw();
  // True when a listed task with this id is alive, or killed but with a next task that will take its place.
  virtual bool Exists(int32_t id) const;
  virtual bool HasTask() const;
  // The first listed task with this id, killed or not; empty when there is none.
  virtual std::shared_ptr<ITask> GetTask(int32_t id) const;

  // Number of list entries (a task listed twice counts twice).
  size_t GetTaskCount() const { return count_; }

 private:
  template <class Visit>
  void Walk(Visit visit);
  void DropEmptyEntries();

  std::list<std::shared_ptr<ITask>> tasks_;
  size_t count_ = 0;
  int walkDepth_ = 0;
};
