#pragma once
// The state the updater's window and its worker share: the log, and the cancel, finished and close flags,
// each behind a lock of its own that is only ever held alone.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "updater/UpdateRun.h"

namespace Updater {

class DialogEvent : public IRunHost {
 public:
  DialogEvent() = default;
  ~DialogEvent() override;  // waits for the worker
  DialogEvent(const DialogEvent&) = delete;
  DialogEvent& operator=(const DialogEvent&) = delete;

  // Called with every new log line (Shift-JIS), outside the log lock (headless: prints it).
  std::function<void(const std::string&)> onLog;

  // Starts the worker: one run of the procedure over `options`.
  void Start(stRunOptions options);
  // The cancel button, or the window's close (which also asks to close once the worker is done).
  void OnCancel();
  void OnClose();
  // True once the worker has finished and the window may end (close asked, or the timer ran out).
  bool ShouldEnd() const;
  void JoinWorker();

  // IRunHost (worker thread)
  void AddLog(const std::string& sjisLine) override;
  bool IsCancelRequested() override;
  void DisableCancel() override;
  void Progress(uint64_t received, uint64_t total) override;

  bool IsFinished() const;
  bool Result() const;  // true when the run ended without failure
  bool CancelEnabled() const;
  std::vector<std::string> LogLines() const;
  void ProgressOf(uint64_t* received, uint64_t* total) const;
  eOutcome Outcome() const;
  // Milliseconds the window stays open after a run that needs no user (then it closes by itself).
  static constexpr int kAutoCloseMs = 3000;
  uint64_t FinishedAtMs() const;

 private:
  void Finish(eOutcome outcome);

  mutable std::mutex logLock_;
  std::vector<std::string> log_;
  uint64_t received_ = 0, total_ = 0;
  bool cancelEnabled_ = true;

  mutable std::mutex cancelLock_;
  bool cancelRequested_ = false;

  mutable std::mutex finishedLock_;
  bool finished_ = false;
  bool result_ = false;
  eOutcome outcome_ = OUTCOME_FAILED;
  uint64_t finishedAtMs_ = 0;

  mutable std::mutex closeLock_;
  bool closeRequested_ = false;

  std::thread worker_;
};

}  // namespace Updater
