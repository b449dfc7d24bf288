/*
 * Holds a dialog's state (queued messages, timers, texts, result) behind one mutex, so other
 * threads can change it while the dialog's thread reads it. RunDialog drives it: each round pumps
 * the window, takes the queued messages and due timers in one batch, and dispatches them with the
 * mutex released, so handlers may call back into the window. The headless variant prints the log
 * to stdout and turns stop signals into WM_CLOSE.
 */
#include "updater/CDialogWindow.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/os/TextEncoding.h"

namespace Updater {

namespace {

// Signal handlers may not take locks or allocate, so the handler sets only this flag and Pump
// posts the message later.
std::atomic<bool> gStopSignal{false};

void OnStopSignal(int) { gStopSignal = true; }

}  // namespace

CDialogWindow::CDialogWindow() {
  texts_[IDCANCEL] = "キャンセル";
  enabled_[IDCANCEL] = true;
  texts_[kLogEditId] = "";
  enabled_[kLogEditId] = true;
}

void CDialogWindow::PostMessage(uint32_t message, uint32_t wparam, int32_t lparam) {
  std::lock_guard<std::mutex> lock(mutex_);
  posted_.push_back({message, wparam, lparam});
}

void CDialogWindow::SetTimer(uint32_t id, uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  timers_[id] = {Clock::now() + std::chrono::milliseconds(milliseconds), milliseconds};
}

void CDialogWindow::KillTimer(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.erase(id);
}

void CDialogWindow::EndDialog(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The first code stays: EndDialog(1) followed by EndDialog(0) still returns 1.
  if (!ended_) code_ = code;
  ended_ = true;
}

void CDialogWindow::SetItemText(int id, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_[id] = text;
}

void CDialogWindow::EnableItem(int id, bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  enabled_[id] = enabled;
}

bool CDialogWindow::HasItem(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A control exists once it has a text entry, so setting the text of a new id creates it.
  return texts_.count(id) != 0;
}

void CDialogWindow::SetProgress(uint64_t received, uint64_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  received_ = received;
  total_ = total;
}

bool CDialogWindow::Ended(int* code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ended_ && code) *code = code_;
  return ended_;
}

std::string CDialogWindow::ItemText(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = texts_.find(id);
  return it == texts_.end() ? std::string() : it->second;
}

bool CDialogWindow::ItemEnabled(int id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = enabled_.find(id);
  return it != enabled_.end() && it->second;
}

void CDialogWindow::Progress(uint64_t* received, uint64_t* total) const {
  std::lock_guard<std::mutex> lock(mutex_);
  *received = received_;
  *total = total_;
}

bool CDialogWindow::TimerPeriod(uint32_t id, uint32_t* milliseconds) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  *milliseconds = it->second.second;
  return true;
}

void CDialogWindow::TakeMessages(std::vector<stDialogMessage>* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Appended, so whatever Pump put into the batch is dispatched first.
  out->insert(out->end(), posted_.begin(), posted_.end());
  posted_.clear();
  const Clock::time_point now = Clock::now();
  for (auto& t : timers_) {
    if (t.second.first <= now) {
      out->push_back({WM_TIMER, t.first, 0});
      // Counted from now, not from the missed due time: a 3000 ms timer due at 3000 but seen at
      // 3010 fires next at 6010. A late call therefore yields one message per timer, not a burst.
      t.second.first = now + std::chrono::milliseconds(t.second.second);
    }
  }
}

CHeadlessDialogWindow::CHeadlessDialogWindow() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnStopSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

void CHeadlessDialogWindow::SetItemText(int id, const std::string& text) {
  // The base call has released mutex_ when it returns; PostMessage locks it again, which would
  // deadlock if it were still held here.
  CDialogWindow::SetItemText(id, text);
  // The button turns into "close" when the run is over: with nobody to press it, it is pressed at once.
  if (id == IDCANCEL) PostMessage(WM_COMMAND, IDCANCEL, 0);
  if (id != kLogEditId) return;
  // The log is every line so far joined by CR LF: print the lines not printed yet.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    // Splitting before the conversion is possible because no second byte of a Shift-JIS character
    // is CR or LF.
    if (text.compare(i, 2, "\r\n") == 0) {
      lines.emplace_back();
      ++i;
    } else {
      lines.back() += text[i];
    }
  }
  std::string out;
  // With two lines printed and three in the text, only the third goes out.
  for (size_t i = printedLines_; i < lines.size(); ++i) out += TextEncoding::SjisToUtf8(lines[i]) + "\n";
  printedLines_ = lines.size();
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

// A period of 0 makes the timer due at the next TakeMessages, and again on every later one until
// KillTimer.
void CHeadlessDialogWindow::SetTimer(uint32_t id, uint32_t) { CDialogWindow::SetTimer(id, 0); }

void CHeadlessDialogWindow::Pump(int milliseconds, std::vector<stDialogMessage>* out) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  // Reading and clearing in one step loses no signal between the two; several signals during one
  // sleep give a single WM_CLOSE.
  if (gStopSignal.exchange(false)) out->push_back({WM_CLOSE, 0, 0});
}

int RunDialog(CDialog& dialog, CDialogWindow& window) {
  dialog.window = &window;
  // Called directly, not posted, so initialisation precedes messages already queued.
  dialog.OnMessage(&window, WM_INITDIALOG, 0, 0);
  int code = 0;
  while (!window.Ended(&code)) {
    std::vector<stDialogMessage> messages;
    window.Pump(20, &messages);
    window.TakeMessages(&messages);
    for (const stDialogMessage& m : messages) {
      // A handler may have ended the dialog; the rest of the batch is dropped.
      if (window.Ended(nullptr)) break;
      dialog.OnMessage(&window, m.message, m.wparam, m.lparam);
    }
  }
  return code;
}

}  // namespace Updater
