#pragma once
// The controls of a dialog: the common base, static texts and push buttons (edit boxes are in
// CDialogEditBox.h). A control lives in one dialog, has an id, a box relative to the dialog, a text
// element (font number, colour, format), and is enabled and visible or not.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/dialog/IDialogRenderer.h"
#include "engine/dialog/VeskDialogTypes.h"

class CDialog;
class CDialogManager;

enum class eDialogControlKind { Static, Button, EditBox };

class CDialogControl {
 public:
  CDialogControl(CDialog* dialog, eDialogControlKind kind, int32_t id);
  virtual ~CDialogControl() = default;
  CDialogControl(const CDialogControl&) = delete;
  CDialogControl& operator=(const CDialogControl&) = delete;

  eDialogControlKind GetKind() const { return kind_; }
  int32_t GetId() const { return id_; }
  CDialog* GetDialog() const { return dialog_; }

  // Box relative to the dialog; it covers x .. x + width and y .. y + height.
  void SetBounds(int x, int y, int width, int height);
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  bool ContainsPoint(int x, int y) const;
  // The box on the screen (the dialog's position added).
  stDialogRectF GetScreenBox() const;

  void SetTextElement(int font, uint32_t colour, uint32_t format);
  int GetFont() const { return font_; }
  uint32_t GetColour() const { return colour_; }
  uint32_t GetFormat() const { return format_; }

  bool IsEnabled() const { return enabled_; }
  bool IsVisible() const { return visible_; }
  // Overrides must call the base. Turning a control off moves a focus it holds to the previous control of
  // its dialog and lets go of a mouse it holds.
  virtual void SetEnabled(bool on);
  virtual void SetVisible(bool on);
  void SetHotkey(uint32_t virtualKey) { hotkey_ = virtualKey; }
  uint32_t GetHotkey() const { return hotkey_; }
  void SetDefault(bool on) { default_ = on; }
  bool IsDefault() const { return default_; }
  void SetMouseOver(bool on) { mouseOver_ = on; }
  bool IsMouseOver() const { return mouseOver_; }
  bool HasFocus() const;

  // True when the control can take the focus now (kind, enabled and visible).
  virtual bool CanHaveFocus() const { return false; }
  virtual void OnFocusIn() {}
  virtual void OnFocusOut() {}
  // The control held the mouse and lost it (disabled, hidden, focus moved, application left).
  virtual void OnCaptureLost() {}
  // Key messages (WM_KEYDOWN, WM_KEYUP, ...) while the control has the focus; true when taken.
  virtual bool HandleKeyboard(uint32_t msg, uint32_t virtualKey) {
    (void)msg;
    (void)virtualKey;
    return false;
  }
  // Mouse messages at a point in dialog coordinates: over the control, or anywhere while it holds the
  // mouse. True when taken.
  virtual bool HandleMouse(uint32_t msg, int x, int y) {
    (void)msg;
    (void)x;
    (void)y;
    return false;
  }
  // The control's hot key was pressed.
  virtual void OnHotkey() {}

  virtual const std::u16string& GetText() const { return text_; }
  virtual void SetText(std::u16string_view text) { text_.assign(text.begin(), text.end()); }

  // Draws the control; `elapsed` is the time since the last frame, in seconds.
  virtual void Render(IDialogRenderer& renderer, float elapsed) = 0;

 protected:
  CDialogManager& Manager() const;

  std::u16string text_;

 private:
  CDialog* dialog_;
  eDialogControlKind kind_;
  int32_t id_;
  int x_ = 0;
  int y_ = 0;
  int width_ = 0;
  int height_ = 0;
  int font_ = 0;
  uint32_t colour_ = 0xFFFFFFFF;
  uint32_t format_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  bool default_ = false;
  bool mouseOver_ = false;
  uint32_t hotkey_ = 0;
};

class CDialogStatic : public CDialogControl {
 public:
  CDialogStatic(CDialog* dialog, int32_t id) : CDialogControl(dialog, eDialogControlKind::Static, id) {}
  void Render(IDialogRenderer& renderer, float elapsed) override;
};

class CDialogButton : public CDialogControl {
 public:
  CDialogButton(CDialog* dialog, int32_t id) : CDialogControl(dialog, eDialogControlKind::Button, id) {}

  void SetDrawCallback(VeskButtonDrawCallback callback) { draw_ = std::move(callback); }
  // 2 hidden, else 1 disabled, else 5 pressed, else 4 mouse over, else 3 focus, else 0 normal.
  eVeskControlState GetState() const;
  bool IsPressed() const { return pressed_; }
  // The box as the draw callback gets it: width = right - left + 1, height = bottom - top + 1.
  CVeskRect GetCallbackRect() const;

  bool CanHaveFocus() const override { return IsEnabled() && IsVisible(); }
  void SetEnabled(bool on) override;
  void SetVisible(bool on) override;
  void OnFocusOut() override;
  void OnCaptureLost() override { pressed_ = false; }
  bool HandleKeyboard(uint32_t msg, uint32_t virtualKey) override;
  bool HandleMouse(uint32_t msg, int x, int y) override;
  void OnHotkey() override;
  void Render(IDialogRenderer& renderer, float elapsed) override;

 private:
  void Click();

  VeskButtonDrawCallback draw_;
  bool pressed_ = false;
};
