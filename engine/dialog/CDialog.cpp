/*
 * Routes window messages inside one dialog and draws its controls. MsgProc sends key messages to
 * the focused control, then to hot keys, then to focus navigation, and sends mouse messages to the
 * topmost usable control under the point. The focus itself lives in the manager, so this code asks
 * whose dialog the focused control belongs to before acting on it. The order of controls_ serves
 * three purposes: drawing and focus cycling go forward through it, hit testing backward.
 */
#include "engine/dialog/CDialog.h"

#include <utility>

#include "engine/dialog/CDialogManager.h"

namespace {

bool IsKeyMessage(uint32_t msg) {
  return msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP;
}

}  // namespace

CDialog::CDialog(CDialogManager* manager, int number, uint64_t serial, int x, int y, int width, int height,
                 VeskDialogCallback callback)
    : manager_(manager),
      number_(number),
      serial_(serial),
      x_(x),
      y_(y),
      width_(width),
      height_(height),
      callback_(std::move(callback)) {}

CDialog::~CDialog() = default;

// Ids must be unique because FindControl returns the first match. A refused control is destroyed
// with the parameter when the call returns.
bool CDialog::AddControl(std::unique_ptr<CDialogControl> control) {
  if (!control || FindControl(control->GetId()) != nullptr) return false;
  controls_.push_back(std::move(control));
  return true;
}

CDialogControl* CDialog::FindControl(int32_t id) const {
  for (const auto& c : controls_) {
    if (c->GetId() == id) return c.get();
  }
  return nullptr;
}

void CDialog::SetMouseInput(bool on) {
  mouseInput_ = on;
  // HandleMouse returns at once while the input is off, so no later mouse move would clear a mark
  // left here.
  if (!on) {
    for (const auto& c : controls_) c->SetMouseOver(false);
  }
}

CDialogControl* CDialog::FindFocusable(const CDialogControl* from, bool forward) const {
  const int n = static_cast<int>(controls_.size());
  // One step before the first or past the last control, so with no `from` the search begins at the
  // matching end.
  int start = forward ? -1 : n;
  for (int i = 0; i < n; ++i) {
    if (controls_[i].get() == from) start = i;
  }
  for (int step = 1; step <= n; ++step) {
    // The added n keeps the index positive when going backward: with three controls and start 0,
    // step 1 gives -1 % 3 = -1, then 2. An empty list never reaches the division.
    const int i = ((start + (forward ? step : -step)) % n + n) % n;
    CDialogControl* c = controls_[i].get();
    if (c != from && c->CanHaveFocus()) return c;
  }
  return nullptr;
}

bool CDialog::CycleFocus(bool forward) {
  CDialogControl* focus = manager_->GetFocus();
  // A focus in another dialog counts as none, so the search enters this dialog from its end.
  const CDialogControl* from = (focus != nullptr && focus->GetDialog() == this) ? focus : nullptr;
  if (from == nullptr) {
    // Coming into the dialog, the default control is the first stop.
    for (const auto& c : controls_) {
      if (c->IsDefault() && c->CanHaveFocus()) return manager_->RequestFocus(c.get());
    }
  }
  CDialogControl* next = FindFocusable(from, forward);
  if (next == nullptr) return from != nullptr && from->CanHaveFocus();  // the only one keeps it
  return manager_->RequestFocus(next);
}

void CDialog::SendEvent(uint32_t event, int32_t id) { manager_->QueueEvent(*this, event, id); }

bool CDialog::MsgProc(const stWindowMessage& m) {
  if (IsKeyMessage(m.msg)) return HandleKey(m);
  if (m.msg >= WM_MOUSEMOVE && m.msg <= WM_MBUTTONDBLCLK) return HandleMouse(m);
  return false;
}

bool CDialog::HandleKey(const stWindowMessage& m) {
  const uint32_t key = static_cast<uint32_t>(m.wparam);
  // The focused control goes first, so a key it takes can't also fire a hot key or move the focus.
  CDialogControl* focus = manager_->GetFocus();
  if (focus != nullptr && focus->GetDialog() == this && focus->IsEnabled() && focus->IsVisible() &&
      focus->HandleKeyboard(m.msg, key)) {
    return true;
  }
  if (m.msg != WM_KEYDOWN) return false;
  // Hot keys work even with keyboard navigation switched off. Code 0 means no hot key, and the
  // first usable match wins.
  for (const auto& c : controls_) {
    if (c->GetHotkey() != 0 && c->GetHotkey() == key && c->IsEnabled() && c->IsVisible()) {
      c->OnHotkey();
      return true;
    }
  }
  if (!keyboardInput_) return false;
  const bool focusHere = focus != nullptr && focus->GetDialog() == this;
  switch (key) {
    case VK_TAB:
      return CycleFocus(!manager_->IsShiftDown());
    case VK_RIGHT:
    case VK_DOWN:
      return focusHere && CycleFocus(true);
    case VK_LEFT:
    case VK_UP:
      return focusHere && CycleFocus(false);
    default:
      return false;
  }
}

CDialogControl* CDialog::ControlAtPoint(int x, int y) const {
  // Later controls lie over earlier ones.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    CDialogControl* c = it->get();
    if (c->IsVisible() && c->IsEnabled() && c->ContainsPoint(x, y)) return c;
  }
  return nullptr;
}

void CDialog::UpdateMouseOver(int x, int y) {
  const CDialogControl* over = mouseInput_ ? ControlAtPoint(x, y) : nullptr;
  for (const auto& c : controls_) c->SetMouseOver(c.get() == over);
}

bool CDialog::HandleMouse(const stWindowMessage& m) {
  if (!mouseInput_) return false;
  // Signed, since a point left of or above the origin is negative. Subtracting the dialog's
  // position gives the coordinates that control boxes use.
  const int x = SignedLowWord(static_cast<uintptr_t>(m.lparam)) - x_;
  const int y = SignedHighWord(static_cast<uintptr_t>(m.lparam)) - y_;
  if (m.msg == WM_MOUSEMOVE) UpdateMouseOver(x, y);
  CDialogControl* c = ControlAtPoint(x, y);
  if (c != nullptr) return c->HandleMouse(m.msg, x, y);
  // A click beside every control takes the focus from this dialog's controls.
  if (m.msg == WM_LBUTTONDOWN) {
    CDialogControl* focus = manager_->GetFocus();
    if (focus != nullptr && focus->GetDialog() == this) manager_->ClearFocus();
  }
  return false;
}

bool CDialog::Render(IDialogRenderer& renderer, float elapsed) {
  // Copied to locals because the members can't be read once a callback has released the dialog.
  // The serial also tells a new dialog under the same number from this one.
  CDialogManager* manager = manager_;
  const int number = number_;
  const uint64_t serial = serial_;
  // Walks by index and reads the size each time, so controls added by a draw callback don't
  // invalidate the loop.
  for (size_t i = 0; i < controls_.size(); ++i) {
    controls_[i]->Render(renderer, elapsed);
    // A button's draw callback is the game's code and may have released this dialog.
    if (!manager->IsAlive(number, serial)) return false;
  }
  return true;
}
