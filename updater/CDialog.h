#pragma once
// A small dialog framework: a dialog object receives its window's messages and dispatches them through a
// message map and a command map to bound handlers. The window behind it (IDialogWindow) is the SDL window
// or the headless stand-in; both deliver the same messages.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Updater {

// Message numbers and ids of the updater's dialog.
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr int IDCANCEL = 2;
constexpr int kLogEditId = 1001;
constexpr uint32_t kCloseTimerId = 100;
constexpr uint32_t kCloseTimerMs = 3000;

// What a dialog may do to its window. Every call may come from any thread and never waits for the
// dialog's thread (the worker calls them while that thread may be waiting for the worker).
class IDialogWindow {
 public:
  virtual ~IDialogWindow() = default;
  virtual void PostMessage(uint32_t message, uint32_t wparam, int32_t lparam) = 0;
  virtual void SetTimer(uint32_t id, uint32_t milliseconds) = 0;
  virtual void KillTimer(uint32_t id) = 0;
  virtual void EndDialog(int code) = 0;
  virtual void SetItemText(int id, const std::string& sjisText) = 0;
  virtual void EnableItem(int id, bool enabled) = 0;
  virtual bool HasItem(int id) const = 0;
};

using WindowHandle = IDialogWindow*;
using DialogHandler = std::function<void(WindowHandle window, uint32_t wparam, int32_t lparam, void* extra)>;

class CDialogBase {
 public:
  // 1 when the message was handled, else 0.
  virtual int OnMessage(WindowHandle window, uint32_t message, uint32_t wparam, int32_t lparam) = 0;
  virtual ~CDialogBase() = default;
};

// A child control's own handler, hooked when the dialog starts.
class CDialogItem {
 public:
  explicit CDialogItem(int id) : id_(id) {}
  virtual ~CDialogItem() = default;
  virtual int OnMessage(WindowHandle window, uint32_t message, uint32_t wparam, int32_t lparam) = 0;
  int Id() const { return id_; }

 private:
  int id_;
};

class CDialog : public CDialogBase {
 public:
  CDialog();
  // WM_INITDIALOG sets the initialisation handler (items are hooked first); others replace the map entry.
  void SetMessageHandler(DialogHandler handler, uint32_t message);
  void SetCommandHandler(DialogHandler handler, int controlId);
  void RegisterItem(std::shared_ptr<CDialogItem> item) { items_.push_back(std::move(item)); }

  int OnMessage(WindowHandle window, uint32_t message, uint32_t wparam, int32_t lparam) override;
  void OnCommand(WindowHandle window, uint32_t wparam, int32_t lparam);
  // Hooks every registered item whose control exists.
  void HookItems(WindowHandle window);
  // A message for one control: to its hooked item, if any. 1 when handled.
  int OnItemMessage(WindowHandle window, int controlId, uint32_t message, uint32_t wparam, int32_t lparam);

  WindowHandle window = nullptr;

 private:
  std::vector<std::shared_ptr<CDialogItem>> items_;
  std::map<int, std::shared_ptr<CDialogItem>> hooked_;
  std::map<uint32_t, DialogHandler> messages_;
  std::map<int, DialogHandler> commands_;
  DialogHandler init_;
};

// Runs `dialog` in `window` until the window's dialog ends: WM_INITDIALOG first, then every message the
// window delivers (DialogProc). Returns the code given to EndDialog.
class CDialogWindow;
int RunDialog(CDialog& dialog, CDialogWindow& window);

}  // namespace Updater
