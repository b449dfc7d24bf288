#pragma once
// One dialog: a location and size, the controls in the order they were added, the event callback, and
// the switches for keyboard navigation and mouse input. Input reaches it from the dialog manager.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dialog/CDialogControl.h"
#include "engine/dialog/IDialogRenderer.h"
#include "engine/dialog/VeskDialogTypes.h"
#include "platform/video/WindowMessage.h"

class CDialogManager;

class CDialog {
 public:
  CDialog(CDialogManager* manager, int number, uint64_t serial, int x, int y, int width, int height,
          VeskDialogCallback callback);
  ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  CDialogManager& GetManager() const { return *manager_; }
  int GetNumber() const { return number_; }
  // Tells this dialog from an earlier one under the same number.
  uint64_t GetSerial() const { return serial_; }
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  const VeskDialogCallback& GetCallback() const { return callback_; }

  // Takes the control; false (and the control is dropped) when its id is already used in this dialog.
  bool AddControl(std::unique_ptr<CDialogControl> control);
  CDialogControl* FindControl(int32_t id) const;
  const std::vector<std::unique_ptr<CDialogControl>>& GetControls() const { return controls_; }

  // Keyboard navigation: Tab and Shift+Tab, and the arrow keys while a control of this dialog has the
  // focus. The focused control takes its own keys either way.
  void SetKeyboardInput(bool on) { keyboardInput_ = on; }
  bool IsKeyboardInput() const { return keyboardInput_; }
  // Mouse input: off, the dialog ignores the mouse.
  void SetMouseInput(bool on);
  bool IsMouseInput() const { return mouseInput_; }

  // Moves the focus to the next (forward) or previous control of this dialog that can hold it, wrapping
  // around; from outside the dialog, to the default control, else the first (forward) or last. False when
  // none can.
  bool CycleFocus(bool forward);
  // The control that can hold the focus next to `from` (a control of this dialog, or null for the ends),
  // never `from` itself; null when there is none.
  CDialogControl* FindFocusable(const CDialogControl* from, bool forward) const;

  // One window message; true when the dialog took it.
  bool MsgProc(const stWindowMessage& m);
  // Marks the control under a point (dialog coordinates) as the one the mouse is over.
  void UpdateMouseOver(int x, int y);

  // Hands an event to the manager, which calls the callback once the current input has been handled.
  void SendEvent(uint32_t event, int32_t id);

  // Draws every control in order. Returns false when a callback released this dialog meanwhile (the
  // object is gone then).
  bool Render(IDialogRenderer& renderer, float elapsed);

 private:
  CDialogControl* ControlAtPoint(int x, int y) const;
  bool HandleKey(const stWindowMessage& m);
  bool HandleMouse(const stWindowMessage& m);

  CDialogManager* manager_;
  int number_;
  uint64_t serial_;
  int x_;
  int y_;
  int width_;
  int height_;
  VeskDialogCallback callback_;
  bool keyboardInput_ = true;
  bool mouseInput_ = true;
  std::vector<std::unique_ptr<CDialogControl>> controls_;
};
