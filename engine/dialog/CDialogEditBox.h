#pragma once
// A single-line edit box: wide text with a caret and a selection, an optional maximum length, input-method
// composition shown in place at the caret, an ASCII-only mode for when the input method is off, and a
// password mode that draws a mask character for every character. Typed text arrives through the dialog
// manager (character messages and text events); editing keys and the mouse arrive as control input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/dialog/CDialogControl.h"

class CDialogEditBox : public CDialogControl {
 public:
  static constexpr uint32_t kBoxColourNormal = 0x80FFFFFF;
  static constexpr uint32_t kBoxColourDisabled = 0xC8808080;
  static constexpr uint32_t kBoxColourHidden = 0x00000000;
  static constexpr uint32_t kSelectedTextColour = 0xFFFFFFFF;
  static constexpr uint32_t kSelectionColour = 0xFF284848;
  static constexpr int kPadding = 4;  // between the box and its text, left and right
  static constexpr int kCaretWidth = 2;
  static constexpr char16_t kMaskChar = u'*';
  static constexpr float kBlinkPeriod = 1.0f;  // caret shown for the first half

  CDialogEditBox(CDialog* dialog, int32_t id);

  // Replaces the text (cut to the maximum length), puts the caret at its end and ends a composition.
  // Fires no event.
  void SetText(std::u16string_view text) override;
  // 0 or less: no limit. A longer text is cut at once.
  void SetMaxLength(int length);
  int GetMaxLength() const { return maxLength_; }
  void SetImeEnabled(bool on);
  bool IsImeEnabled() const { return imeEnabled_; }
  void SetPasswordMode(bool on) { password_ = on; }
  bool IsPasswordMode() const { return password_; }

  size_t GetCaret() const { return caret_; }
  size_t GetAnchor() const { return anchor_; }
  bool HasSelection() const { return caret_ != anchor_; }
  // The selection from `anchor` to `caret` (clamped, surrogate pairs kept whole).
  void SetSelection(size_t anchor, size_t caret);

  // Typed text at the caret, over the selection. Control characters are dropped, and everything but
  // printable ASCII while the input method is off; what no longer fits the maximum length is dropped.
  // Fires kEventEditBoxChange when the text changed.
  void InsertTyped(std::u16string_view text);
  void Backspace();
  void DeleteForward();
  // Enter: fires kEventEditBoxString.
  void Enter();

  // The composition in progress: its text, the cursor and the selected part in characters of it.
  void SetComposition(std::u16string_view text, int cursor, int selection);
  void ClearComposition();
  bool IsComposing() const { return !composition_.empty(); }
  const std::u16string& GetComposition() const { return composition_; }

  // The characters as drawn: the text with the composition at the caret, masked in password mode.
  std::u16string GetDisplayText() const;
  // The text position nearest to a point's x in dialog coordinates (from the last drawing's scroll).
  size_t HitTest(int x) const;

  bool CanHaveFocus() const override { return IsEnabled() && IsVisible(); }
  void SetEnabled(bool on) override;
  void SetVisible(bool on) override;
  void OnFocusIn() override;
  void OnFocusOut() override;
  void OnCaptureLost() override { dragging_ = false; }
  bool HandleKeyboard(uint32_t msg, uint32_t virtualKey) override;
  bool HandleMouse(uint32_t msg, int x, int y) override;
  void Render(IDialogRenderer& renderer, float elapsed) override;

 private:
  void ReplaceSelection(std::u16string_view with);  // no event
  void MoveCaret(size_t to, bool extend);
  void Changed();
  void ResetBlink() { blink_ = 0.0f; }
  std::u16string Shown(std::u16string_view s) const;
  // Keeps the caret inside the visible part of the text area, given the caret's and the text's widths.
  void ScrollToCaret(int caretX, int textWidth, int areaWidth);

  size_t caret_ = 0;
  size_t anchor_ = 0;
  int maxLength_ = 0;
  bool imeEnabled_ = true;
  bool password_ = false;
  bool dragging_ = false;
  std::u16string composition_;
  size_t compositionCursor_ = 0;     // in UTF-16 units of the composition
  size_t compositionSelection_ = 0;  // length of its selected part, in UTF-16 units
  int scroll_ = 0;                   // pixels of text hidden left of the text area
  float blink_ = 0.0f;
};
