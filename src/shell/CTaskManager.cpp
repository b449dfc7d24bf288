/*
 * Runs a list of shared tasks through one walking routine that the sweep, the update and the
 * drawing share. A depth counter tells removal whether a walk is running: if so, an entry is only
 * emptied, and the outermost walk erases the empty ones once it ends. The count is therefore kept
 * apart from the list's length.
 */
#include "src/shell/CTaskManager.h"

#include <utility>
#include <vector>

namespace {
struct WalkGuard {
  explicit WalkGuard(int& depth) : depth_(depth) { ++depth_; }
  ~WalkGuard() { --depth_; }
  int& depth_;
};
}  // namespace

template <class Visit>
void CTaskManager::Walk(Visit visit) {
  {
    WalkGuard guard(walkDepth_);
    // Entries are never erased while a walk runs, so the iterator stays valid whatever the visit does;
    // advancing after the visit lets the walk reach tasks appended by it.
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
      if (!*it) continue;
      std::shared_ptr<ITask> task = *it;  // keeps the task alive while it runs, even if it is removed
      visit(task);
    }
  }
  // A nested walk still sees a depth above zero here, so it erases nothing under the outer walk's
  // iterator.
  if (walkDepth_ == 0) DropEmptyEntries();
}

void CTaskManager::DropEmptyEntries() {
  tasks_.remove(nullptr);
}

CTaskManager::~CTaskManager() {
  RemoveAllTasks();
}

void CTaskManager::AddTask(std::shared_ptr<ITask> task) {
  if (!task) return;
  task->SetFlags(task->GetFlags() | ITask::kFlagListed);
  task->SetActive(true);
  tasks_.push_back(std::move(task));
  ++count_;
}

void CTaskManager::RemoveTask(std::shared_ptr<ITask> task) {
  if (!task) return;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (*it != task) {
      ++it;
      continue;
    }
    --count_;
    if (walkDepth_ > 0) {
      it->reset();
      ++it;
    } else {
      it = tasks_.erase(it);
    }
  }
  // The by-value parameter keeps the task alive after its entries are gone, so its flag can still
  // be cleared.
  task->SetFlags(task->GetFlags() & ~ITask::kFlagListed);
}

void CTaskManager::RemoveAllTasks() {
  std::vector<std::shared_ptr<ITask>> listed;
  listed.reserve(count_);
  for (const auto& task : tasks_) {
    if (task) listed.push_back(task);
  }
  // Works from a copy because RemoveTask erases from the list this would otherwise be iterating.
  for (auto& task : listed) RemoveTask(task);
}

void CTaskManager::Sweep() {
  Walk([this](const std::shared_ptr<ITask>& task) {
    if (!task->IsKilled()) return;
    if (std::shared_ptr<ITask> next = task->GetNextTask()) {
      // The successor goes to the back: with A killed and B next to it, the list A, X becomes X,
      // B.
      task->SetNextTask(nullptr);
      AddTask(std::move(next));
    }
    RemoveTask(task);
  });
}

void CTaskManager::UpdateTasks() {
  Walk([](const std::shared_ptr<ITask>& task) {
    if (!task->IsActive() || task->IsSuspended()) return;
    task->Update();
    // Read after the update, so a next task set during it runs in this frame too.
    if (std::shared_ptr<ITask> next = task->GetNextTask()) next->Update();
  });
}

void CTaskManager::DrawTasks() {
  Walk([](const std::shared_ptr<ITask>& task) {
    if (!task->IsActive() || task->IsSuspended()) return;
    task->Draw();
    if (std::shared_ptr<ITask> next = task->GetNextTask()) next->Draw();
  });
}

void CTaskManager::Update() {
  Sweep();
  UpdateTasks();
}

void CTaskManager::Draw() {
  DrawTasks();
}

bool CTaskManager::Exists(int32_t id) const {
  for (const auto& task : tasks_) {
    if (task && task->GetId() == id && (!task->IsKilled() || task->GetNextTask())) return true;
  }
  return false;
}

bool CTaskManager::HasTask() const {
  return count_ != 0;
}

std::shared_ptr<ITask> CTaskManager::GetTask(int32_t id) const {
  for (const auto& task : tasks_) {
    if (task && task->GetId() == id) return task;
  }
  return nullptr;
}
