#include "updater/DialogEvent.h"

#include <chrono>

namespace Updater {

namespace {
uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}
}  // namespace

DialogEvent::~DialogEvent() { JoinWorker(); }

void DialogEvent::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

void DialogEvent::Start(stRunOptions options) {
  worker_ = std::thread([this, options = std::move(options)]() mutable {
    eOutcome outcome = OUTCOME_FAILED;
    try {
      CUpdateRun run(*this, std::move(options));
      outcome = run.Run();
    } catch (const std::exception& e) {
      AddLog(std::string("internal error: ") + e.what());
    }
    Finish(outcome);
  });
}

void DialogEvent::OnCancel() {
  if (IsFinished()) {
    std::lock_guard<std::mutex> lock(closeLock_);
    closeRequested_ = true;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(cancelLock_);
    cancelRequested_ = true;
  }
  std::lock_guard<std::mutex> lock(logLock_);
  cancelEnabled_ = false;
}

void DialogEvent::OnClose() {
  {
    std::lock_guard<std::mutex> lock(closeLock_);
    closeRequested_ = true;
  }
  if (!IsFinished()) OnCancel();
}

bool DialogEvent::ShouldEnd() const {
  uint64_t finishedAt = 0;
  bool result = false;
  {
    std::lock_guard<std::mutex> lock(finishedLock_);
    if (!finished_) return false;
    finishedAt = finishedAtMs_;
    result = result_;
  }
  {
    std::lock_guard<std::mutex> lock(closeLock_);
    if (closeRequested_) return true;
  }
  // A run that needs nobody closes itself; a failed one waits for the user.
  return result && NowMs() - finishedAt >= static_cast<uint64_t>(kAutoCloseMs);
}

void DialogEvent::AddLog(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(logLock_);
    log_.push_back(line);
  }
  if (onLog) onLog(line);
}

bool DialogEvent::IsCancelRequested() {
  std::lock_guard<std::mutex> lock(cancelLock_);
  return cancelRequested_;
}

void DialogEvent::DisableCancel() {
  std::lock_guard<std::mutex> lock(logLock_);
  cancelEnabled_ = false;
}

void DialogEvent::Progress(uint64_t received, uint64_t total) {
  std::lock_guard<std::mutex> lock(logLock_);
  received_ = received;
  total_ = total;
}

bool DialogEvent::IsFinished() const {
  std::lock_guard<std::mutex> lock(finishedLock_);
  return finished_;
}

bool DialogEvent::Result() const {
  std::lock_guard<std::mutex> lock(finishedLock_);
  return result_;
}

eOutcome DialogEvent::Outcome() const {
  std::lock_guard<std::mutex> lock(finishedLock_);
  return outcome_;
}

uint64_t DialogEvent::FinishedAtMs() const {
  std::lock_guard<std::mutex> lock(finishedLock_);
  return finishedAtMs_;
}

bool DialogEvent::CancelEnabled() const {
  std::lock_guard<std::mutex> lock(logLock_);
  return cancelEnabled_;
}

std::vector<std::string> DialogEvent::LogLines() const {
  std::lock_guard<std::mutex> lock(logLock_);
  return log_;
}

void DialogEvent::ProgressOf(uint64_t* received, uint64_t* total) const {
  std::lock_guard<std::mutex> lock(logLock_);
  *received = received_;
  *total = total_;
}

void DialogEvent::Finish(eOutcome outcome) {
  // The window only reads flags: the worker never waits on the window, so a close that waits for the
  // worker cannot block it.
  {
    std::lock_guard<std::mutex> lock(logLock_);
    cancelEnabled_ = true;  // the button now reads "close"
  }
  std::lock_guard<std::mutex> lock(finishedLock_);
  finished_ = true;
  outcome_ = outcome;
  result_ = outcome != OUTCOME_FAILED;
  finishedAtMs_ = NowMs();
}

}  // namespace Updater
