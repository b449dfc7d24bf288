#pragma once
// The window side of the dialog framework, shared by the SDL window and the headless stand-in: posted
// messages, timers and the controls' state (texts, enabled) behind one short lock, so the worker's calls
// never wait for the dialog's thread.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "updater/CDialog.h"

namespace Updater {

struct stDialogMessage {
  uint32_t message = 0;
  uint32_t wparam = 0;
  int32_t lparam = 0;
};

class CDialogWindow : public IDialogWindow {
 public:
  CDialogWindow();

  void PostMessage(uint32_t message, uint32_t wparam, int32_t lparam) override;
  void SetTimer(uint32_t id, uint32_t milliseconds) override;
  void KillTimer(uint32_t id) override;
  void EndDialog(int code) override;
  void SetItemText(int id, const std::string& sjisText) override;
  void EnableItem(int id, bool enabled) override;
  bool HasItem(int id) const override;
  // Download progress for the window to show (total 0 while unknown).
  virtual void SetProgress(uint64_t received, uint64_t total);

  bool Ended(int* code) const;
  std::string ItemText(int id) const;
  bool ItemEnabled(int id) const;
  void Progress(uint64_t* received, uint64_t* total) const;
  // The period of a running timer; false when there is none.
  bool TimerPeriod(uint32_t id, uint32_t* milliseconds) const;

  // Dialog thread: waits up to `milliseconds` for the user, adding what the user did as messages.
  virtual void Pump(int milliseconds, std::vector<stDialogMessage>* out) = 0;
  // Dialog thread: the posted messages, then a WM_TIMER for each timer that is due.
  void TakeMessages(std::vector<stDialogMessage>* out);

 protected:
  mutable std::mutex mutex_;

 private:
  using Clock = std::chrono::steady_clock;
  std::vector<stDialogMessage> posted_;
  std::map<uint32_t, std::pair<Clock::time_point, uint32_t>> timers_;  // id -> (next, period)
  std::map<int, std::string> texts_;
  std::map<int, bool> enabled_;
  uint64_t received_ = 0, total_ = 0;
  bool ended_ = false;
  int code_ = 0;
};

// No window: the log's new lines go to standard output (UTF-8) as they come; SIGINT or SIGTERM is a close;
// the close timer fires at once (nobody is looking at a window for 3 s).
class CHeadlessDialogWindow : public CDialogWindow {
 public:
  CHeadlessDialogWindow();
  void SetItemText(int id, const std::string& sjisText) override;
  void SetTimer(uint32_t id, uint32_t milliseconds) override;
  void Pump(int milliseconds, std::vector<stDialogMessage>* out) override;

 private:
  size_t printedLines_ = 0;
};

}  // namespace Updater
