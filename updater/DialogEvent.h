#pragma once
// The updater dialog's state and handlers, and the worker that runs the update. The worker and the dialog's
// thread share the log and three flags (cancel, finished, close), each behind a lock of its own that is
// only ever held alone.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/os/CCriticalSection.h"
#include "updater/CCriticalSectionLock.h"
#include "updater/CDialog.h"
#include "updater/UpdateRun.h"

namespace Updater {

class DialogEvent : public IRunHost {
 public:
  explicit DialogEvent(stRunOptions options);
  ~DialogEvent() override;  // waits for the worker
  DialogEvent(const DialogEvent&) = delete;
  DialogEvent& operator=(const DialogEvent&) = delete;

  // Handlers (dialog thread).
  void OnInitDialog(WindowHandle window, uint32_t wparam, int32_t lparam, void* extra);
  void OnCancel(WindowHandle window, uint32_t wparam, int32_t lparam, void* extra);
  void OnClose(WindowHandle window, uint32_t wparam, int32_t lparam, void* extra);
  // Binds the handlers to `dialog`.
  void Bind(CDialog& dialog);

  // Worker: one run of the procedure, then Finish and the button's new text.
  void Run();

  // IRunHost (worker thread)
  void AddLog(const std::string& sjisLine) override;
  bool IsCancelRequested() override;
  void DisableCancel() override;
  void Progress(uint64_t received, uint64_t total) override;

  bool IsFinished();
  void Finish(bool result);
  bool Result();
  std::string LogText();
  VersionText::Number LocalVersion() const { return local_; }
  VersionText::Number NewestVersion() const { return newest_; }

 private:
  void JoinWorker();

  WindowHandle window_ = nullptr;
  std::string log_;  // every line so far, joined by CR LF
  std::shared_ptr<CCriticalSection> logSection_, cancelSection_, finishedSection_, closeSection_;
  CCriticalSectionLock logLock_;
  std::thread worker_;
  bool cancelRequested_ = false;
  CCriticalSectionLock cancelLock_;
  VersionText::Number local_ = 0;
  VersionText::Number newest_ = 0;
  bool finished_ = false;
  CCriticalSectionLock finishedLock_;
  bool closeRequested_ = false;
  CCriticalSectionLock closeLock_;
  bool result_ = false;
  stRunOptions options_;
};

}  // namespace Updater
