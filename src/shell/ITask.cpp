/*
 * Runs Init once, at the first Update, and activates each newly linked task.
 */
#include "src/shell/ITask.h"

#include <utility>

void ITask::Update() {
  if (!initialised_) {
    Init();
    initialised_ = true;
  }
}

void ITask::SetNextTask(std::shared_ptr<ITask> next) {
  next_ = std::move(next);
  if (next_) next_->SetActive(true);
}
