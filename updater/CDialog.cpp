/*
 * Dispatches a dialog's messages by map lookup: the message number picks a handler, and the
 * built-in WM_COMMAND entry looks further by control id. Messages for a control take a separate
 * path through hooked_, which stays empty until HookItems runs, normally on WM_INITDIALOG.
 */
#include "updater/CDialog.h"

namespace Updater {

CDialog::CDialog() {
  messages_[WM_INITDIALOG] = [this](WindowHandle w, uint32_t wp, int32_t lp, void* extra) {
    HookItems(w);
    if (init_) init_(w, wp, lp, extra);
  };
  messages_[WM_CLOSE] = [](WindowHandle w, uint32_t, int32_t, void*) { w->EndDialog(0); };
  messages_[WM_COMMAND] = [this](WindowHandle w, uint32_t wp, int32_t lp, void*) { OnCommand(w, wp, lp); };
}

void CDialog::SetMessageHandler(DialogHandler handler, uint32_t message) {
  if (message == WM_INITDIALOG) {
    init_ = std::move(handler);
  } else {
    // A handler for WM_COMMAND replaces the entry that calls OnCommand, so OnMessage then no
    // longer reaches the command map.
    messages_[message] = std::move(handler);
  }
}

void CDialog::SetCommandHandler(DialogHandler handler, int controlId) { commands_[controlId] = std::move(handler); }

int CDialog::OnMessage(WindowHandle w, uint32_t message, uint32_t wparam, int32_t lparam) {
  auto it = messages_.find(message);
  if (it == messages_.end()) return 0;
  it->second(w, wparam, lparam, nullptr);
  return 1;
}

void CDialog::OnCommand(WindowHandle w, uint32_t wparam, int32_t lparam) {
  // The id is the low 16 bits: wparam 0x00010002 finds the handler for 2.
  auto it = commands_.find(static_cast<int>(wparam & 0xFFFF));
  if (it != commands_.end()) it->second(w, wparam, lparam, nullptr);
}

void CDialog::HookItems(WindowHandle w) {
  hooked_.clear();
  for (const auto& item : items_) {
    // Of two items with the same id, the later registered wins.
    if (w->HasItem(item->Id())) hooked_[item->Id()] = item;
  }
}

int CDialog::OnItemMessage(WindowHandle w, int controlId, uint32_t message, uint32_t wparam, int32_t lparam) {
  auto it = hooked_.find(controlId);
  return it == hooked_.end() ? 0 : it->second->OnMessage(w, message, wparam, lparam);
}

}  // namespace Updater
