/*
 * Implements what controls share and the behaviour of static texts and push buttons. A button
 * turns keyboard, mouse and hot key input into one click event, sent through its dialog; pressed_
 * carries a press from its start to its release and also selects the look. Focus, mouse capture,
 * fonts and modifier keys belong to the manager, which each control reaches through its dialog.
 * Boxes are kept relative to the dialog and moved to screen coordinates only for drawing.
 */
#include "engine/dialog/CDialogControl.h"

#include "engine/dialog/CDialog.h"
#include "engine/dialog/CDialogManager.h"
#include "engine/dialog/DialogText.h"
#include "platform/video/WindowMessage.h"

namespace {

// The look of a button without a draw callback, by state.
constexpr uint32_t kButtonColours[] = {
    0xA0404040,  // normal
    0x60404040,  // disabled
    0x00000000,  // hidden
    0xB0505080,  // focus
    0xB0606060,  // mouse over
    0xD0202020,  // pressed
};

}  // namespace

CDialogControl::CDialogControl(CDialog* dialog, eDialogControlKind kind, int32_t id)
    : dialog_(dialog), kind_(kind), id_(id) {}

CDialogManager& CDialogControl::Manager() const { return dialog_->GetManager(); }

void CDialogControl::SetBounds(int x, int y, int width, int height) {
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
}

// The right and bottom edges are outside: x_ 10 with width_ 20 takes 10 to 29, so adjoining boxes
// never share a point.
bool CDialogControl::ContainsPoint(int x, int y) const {
  return x >= x_ && y >= y_ && x < x_ + width_ && y < y_ + height_;
}

stDialogRectF CDialogControl::GetScreenBox() const {
  return {static_cast<float>(dialog_->GetX() + x_), static_cast<float>(dialog_->GetY() + y_),
          static_cast<float>(width_), static_cast<float>(height_)};
}

void CDialogControl::SetTextElement(int font, uint32_t colour, uint32_t format) {
  font_ = font;
  colour_ = colour;
  format_ = format;
}

void CDialogControl::SetEnabled(bool on) {
  // The flag changes first, so anything the manager asks of this control during OnControlLost
  // already sees it as disabled.
  enabled_ = on;
  if (!on) Manager().OnControlLost(this);
}

void CDialogControl::SetVisible(bool on) {
  visible_ = on;
  if (!on) Manager().OnControlLost(this);
}

bool CDialogControl::HasFocus() const { return Manager().GetFocus() == this; }

void CDialogStatic::Render(IDialogRenderer& renderer, float elapsed) {
  (void)elapsed;
  if (!IsVisible()) return;
  IDialogFont* font = Manager().GetFont(GetFont());
  if (font == nullptr) return;
  DialogText::DrawFormatted(renderer, GetFont(), *font, text_, GetScreenBox(), GetFormat(), GetColour());
}

eVeskControlState CDialogButton::GetState() const {
  if (!IsVisible()) return eVeskControlState::Hidden;
  if (!IsEnabled()) return eVeskControlState::Disabled;
  if (pressed_) return eVeskControlState::Pressed;
  if (IsMouseOver()) return eVeskControlState::MouseOver;
  if (HasFocus()) return eVeskControlState::Focus;
  return eVeskControlState::Normal;
}

CVeskRect CDialogButton::GetCallbackRect() const {
  const stDialogRectF box = GetScreenBox();
  // The box's right and bottom edges are x + width and y + height; the callback counts both ends.
  CVeskRect r;
  r.left = box.x;
  r.top = box.y;
  r.width = box.width + 1.0f;
  r.height = box.height + 1.0f;
  return r;
}

void CDialogButton::SetEnabled(bool on) {
  CDialogControl::SetEnabled(on);
  // Drops an unfinished press, so a release that arrives after the button is enabled again does
  // not click.
  if (!on) pressed_ = false;
}

void CDialogButton::SetVisible(bool on) {
  CDialogControl::SetVisible(on);
  if (!on) pressed_ = false;
}

void CDialogButton::OnFocusOut() {
  // A press held by the keyboard ends with the focus; one held by the mouse stays until the button is
  // released.
  if (Manager().GetCapture() != this) pressed_ = false;
}

void CDialogButton::Click() { GetDialog()->SendEvent(VeskDialog::kEventButtonClicked, GetId()); }

bool CDialogButton::HandleKeyboard(uint32_t msg, uint32_t virtualKey) {
  if (virtualKey == VK_SPACE) {
    if (msg == WM_KEYDOWN) {
      pressed_ = true;
      return true;
    }
    if (msg == WM_KEYUP) {
      // The press began elsewhere, for example when the focus arrived with the space bar already
      // down; such a release must not click.
      if (!pressed_) return false;
      pressed_ = false;
      Click();
      return true;
    }
    return false;
  }
  if (virtualKey == VK_RETURN && msg == WM_KEYDOWN) {
    Click();
    return true;
  }
  return false;
}

bool CDialogButton::HandleMouse(uint32_t msg, int x, int y) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      pressed_ = true;
      Manager().SetCapture(this);
      Manager().RequestFocus(this);
      return true;
    // The capture brings the release here even from outside the box. Letting go there ends the
    // press without a click, which lets the user back out.
    case WM_LBUTTONUP: {
      if (!pressed_) return false;
      pressed_ = false;
      Manager().ReleaseCapture(this);
      if (ContainsPoint(x, y)) Click();
      return true;
    }
    default:
      return false;
  }
}

void CDialogButton::OnHotkey() {
  if (IsEnabled() && IsVisible()) Click();
}

void CDialogButton::Render(IDialogRenderer& renderer, float elapsed) {
  (void)elapsed;
  const eVeskControlState state = GetState();
  // The callback is called in every state, Hidden included, and replaces the built-in look
  // entirely. Nothing of this object may be touched after it returns, since the dialog may be
  // gone.
  if (draw_) {
    // The callback may change the dialog; it runs from a copy so that it outlives such a change.
    const VeskButtonDrawCallback draw = draw_;
    draw(GetId(), state, GetCallbackRect());
    return;
  }
  if (state == eVeskControlState::Hidden) return;
  const stDialogRectF box = GetScreenBox();
  // The state's number is the index, so kButtonColours must keep the order of eVeskControlState.
  renderer.FillRect(box, kButtonColours[static_cast<int>(state)]);
  IDialogFont* font = Manager().GetFont(GetFont());
  if (font == nullptr) return;
  uint32_t colour = GetColour();
  // Halves the alpha and keeps the colour: 0xFFFFFFFF becomes 0x7FFFFFFF. The mask 0x7F000000
  // drops the colour bits that the shift moves along.
  if (state == eVeskControlState::Disabled) colour = (colour & 0x00FFFFFF) | ((colour >> 1) & 0x7F000000);
  DialogText::DrawFormatted(renderer, GetFont(), *font, text_, box, GetFormat(), colour);
}
