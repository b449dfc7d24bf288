/*
 * Connects the dialog's messages to the update run, which goes on in a worker thread.
 * WM_INITDIALOG resets the flags and starts the worker, which logs, reports progress and asks
 * about a cancel through this object, then calls Finish. The dialog ends in OnClose, and there
 * only once the run has finished: on WM_CLOSE, or on the timer that Finish starts after a good
 * run.
 */
#include "updater/DialogEvent.h"

#include "updater/CDialogWindow.h"

namespace Updater {

DialogEvent::DialogEvent(stRunOptions options)
    : logSection_(std::make_shared<CCriticalSection>()),
      cancelSection_(std::make_shared<CCriticalSection>()),
      finishedSection_(std::make_shared<CCriticalSection>()),
      closeSection_(std::make_shared<CCriticalSection>()),
      logLock_(logSection_),
      cancelLock_(cancelSection_),
      finishedLock_(finishedSection_),
      closeLock_(closeSection_),
      options_(std::move(options)) {}

DialogEvent::~DialogEvent() { JoinWorker(); }

void DialogEvent::JoinWorker() {
  // Not joinable before the start or after an earlier join, so OnClose and the destructor can both
  // come here. A thread joining itself would deadlock.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void DialogEvent::Bind(CDialog& dialog) {
  using namespace std::placeholders;
  dialog.SetMessageHandler(std::bind(&DialogEvent::OnInitDialog, this, _1, _2, _3, _4), WM_INITDIALOG);
  dialog.SetMessageHandler(std::bind(&DialogEvent::OnClose, this, _1, _2, _3, _4), WM_CLOSE);
  dialog.SetMessageHandler(std::bind(&DialogEvent::OnClose, this, _1, _2, _3, _4), WM_TIMER);
  dialog.SetCommandHandler(std::bind(&DialogEvent::OnCancel, this, _1, _2, _3, _4), IDCANCEL);
}

void DialogEvent::OnInitDialog(WindowHandle window, uint32_t, int32_t, void*) {
  {
    CLockScope lock(cancelLock_);
    cancelRequested_ = false;
  }
  {
    CLockScope lock(finishedLock_);
    finished_ = false;
    result_ = false;
  }
  {
    CLockScope lock(closeLock_);
    closeRequested_ = false;
  }
  window_ = window;  // before the worker starts: it only ever reads it
  worker_ = std::thread(&DialogEvent::Run, this);
}

// Before the end this only sets a flag for the run to poll; afterwards the same button means
// close.
void DialogEvent::OnCancel(WindowHandle window, uint32_t, int32_t, void*) {
  {
    CLockScope lock(finishedLock_);
    if (finished_) {
      window->PostMessage(WM_CLOSE, 0, 0);
      return;
    }
  }
  CLockScope lock(cancelLock_);
  cancelRequested_ = true;
  window->EnableItem(IDCANCEL, false);
}

void DialogEvent::OnClose(WindowHandle window, uint32_t wparam, int32_t lparam, void* extra) {
  {
    CLockScope lock(closeLock_);
    // Set before finished_ is read, while Finish sets finished_ before reading this flag:
    // whichever thread comes second sees the other's mark, so a close is never lost.
    closeRequested_ = true;
  }
  if (!IsFinished()) {
    OnCancel(window, wparam, lparam, extra);
    return;
  }
  // The worker's last calls after Finish only store the button's state in the window: they never wait
  // for this thread, so waiting for the worker here cannot block.
  JoinWorker();
  window->KillTimer(kCloseTimerId);
  window->EndDialog(0);
}

void DialogEvent::Run() {
  bool ok = false;
  try {
    CUpdateRun run(*this, options_);
    // Every outcome but OUTCOME_FAILED counts as good and lets the dialog close by itself.
    ok = run.Run() != OUTCOME_FAILED;
    local_ = run.LocalVersion();
    newest_ = run.NewestVersion();
  } catch (const std::exception&) {
    // The run reports its own failures; only a lock that went away lands here.
    ok = false;
  }
  Finish(ok);
  // After Finish, so that a press finds finished_ set; earlier it would count as a cancel and
  // disable the button again.
  window_->SetItemText(IDCANCEL, "閉じる");
  window_->EnableItem(IDCANCEL, true);
}

void DialogEvent::AddLog(const std::string& line) {
  CLockScope lock(logLock_);
  log_ = log_.empty() ? line : log_ + "\r\n" + line;
  window_->SetItemText(kLogEditId, log_);
}

bool DialogEvent::IsCancelRequested() {
  CLockScope lock(cancelLock_);
  return cancelRequested_;
}

void DialogEvent::DisableCancel() { window_->EnableItem(IDCANCEL, false); }

void DialogEvent::Progress(uint64_t received, uint64_t total) {
  if (auto* w = dynamic_cast<CDialogWindow*>(window_)) w->SetProgress(received, total);
}

bool DialogEvent::IsFinished() {
  CLockScope lock(finishedLock_);
  return finished_;
}

bool DialogEvent::Result() {
  CLockScope lock(finishedLock_);
  return result_;
}

std::string DialogEvent::LogText() {
  CLockScope lock(logLock_);
  return log_;
}

void DialogEvent::Finish(bool result) {
  {
    CLockScope lock(finishedLock_);
    finished_ = true;
    result_ = result;
  }
  CLockScope lock(closeLock_);
  if (closeRequested_) {
    window_->PostMessage(WM_CLOSE, 0, 0);
  } else if (result) {
    // A failed run starts no timer: the dialog stays open with its log until the user closes it.
    window_->SetTimer(kCloseTimerId, kCloseTimerMs);
  }
}

}  // namespace Updater
