/*
 * Edits one line of UTF-16 text with a caret, a selection, a length limit and an input method's
 * composition. The selection is the span between anchor_ and caret_, in either order, and is empty
 * when they are equal. Typed text, Backspace and Delete all end in ReplaceSelection followed by
 * Changed, which reports the edit to the dialog. The composition is kept apart from text_ and
 * merged in at the caret only for display. Render measures that merged text, scrolls until the
 * caret is in view, then draws, and HitTest uses the resulting scroll_ to turn a mouse position
 * back into a text position.
 */
#include "engine/dialog/CDialogEditBox.h"

#include <algorithm>
#include <cmath>

#include "engine/dialog/CDialog.h"
#include "engine/dialog/CDialogManager.h"
#include "engine/dialog/DialogText.h"
#include "platform/video/WindowMessage.h"

namespace {

// Without the input method only printable ASCII passes, 0x20 to 0x7E. With it, everything passes
// except control characters (below 0x20, 0x7F, 0x80 to 0x9F) and U+FFFD, the replacement
// character.
bool Accepts(char32_t c, bool ime) {
  if (ime) return c >= 0x20 && c != 0x7F && c != 0xFFFD && !(c >= 0x80 && c < 0xA0);
  return c >= 0x20 && c < 0x7F;
}

// The part of a rectangle inside another; zero-sized when they do not meet.
stDialogRectF Intersect(const stDialogRectF& a, const stDialogRectF& b) {
  const float left = std::max(a.x, b.x);
  const float top = std::max(a.y, b.y);
  const float right = std::min(a.x + a.width, b.x + b.width);
  const float bottom = std::min(a.y + a.height, b.y + b.height);
  return {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

}  // namespace

CDialogEditBox::CDialogEditBox(CDialog* dialog, int32_t id) : CDialogControl(dialog, eDialogControlKind::EditBox, id) {}

void CDialogEditBox::SetText(std::u16string_view text) {
  // A limit of 0 means unlimited. The limit counts UTF-16 units, not characters.
  if (maxLength_ > 0) text = text.substr(0, DialogText::CutBoundary(text, static_cast<size_t>(maxLength_)));
  text_.assign(text.begin(), text.end());
  // Old positions could lie past the end of the new text, so both go to its end. Unlike typing,
  // setting the text sends no change event.
  caret_ = anchor_ = text_.size();
  ClearComposition();
  ResetBlink();
}

void CDialogEditBox::SetMaxLength(int length) {
  maxLength_ = std::max(length, 0);
  if (maxLength_ > 0 && text_.size() > static_cast<size_t>(maxLength_)) {
    text_.resize(DialogText::CutBoundary(text_, static_cast<size_t>(maxLength_)));
    // Both positions must stay within the text, or the next ReplaceSelection would start past its
    // end and std::u16string::replace would throw.
    caret_ = std::min(caret_, text_.size());
    anchor_ = std::min(anchor_, text_.size());
  }
}

void CDialogEditBox::SetImeEnabled(bool on) {
  imeEnabled_ = on;
  if (!on) ClearComposition();
}

void CDialogEditBox::SetSelection(size_t anchor, size_t caret) {
  anchor_ = DialogText::CutBoundary(text_, anchor);
  caret_ = DialogText::CutBoundary(text_, caret);
  ResetBlink();
}

// With "abcdef", anchor 4 and caret 1, inserting "X" replaces units 1 to 3, giving "aXef" with
// caret and anchor at 2. With nothing selected it is a plain insertion. The length limit is not
// checked here; InsertTyped does that beforehand.
void CDialogEditBox::ReplaceSelection(std::u16string_view with) {
  const size_t begin = std::min(caret_, anchor_);
  const size_t end = std::max(caret_, anchor_);
  text_.replace(begin, end - begin, with.data(), with.size());
  caret_ = anchor_ = begin + with.size();
}

void CDialogEditBox::Changed() {
  ResetBlink();
  GetDialog()->SendEvent(VeskDialog::kEventEditBoxChange, GetId());
}

void CDialogEditBox::InsertTyped(std::u16string_view text) {
  std::u16string accepted;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = DialogText::NextCodePoint(text, &i);
    // Tests whole code points but copies the original units, so a surrogate pair is kept or
    // dropped as one.
    if (Accepts(c, imeEnabled_)) accepted.append(text.substr(start, i - start));
  }
  if (accepted.empty()) return;
  if (maxLength_ > 0) {
    // The selected text is about to go, so it doesn't count: with a limit of 10 and 8 units of
    // which 3 are selected, 5 are kept and there is room for 5. The comparison below prevents an
    // unsigned wrap when the text already fills the limit.
    const size_t kept = text_.size() - (std::max(caret_, anchor_) - std::min(caret_, anchor_));
    const size_t room = static_cast<size_t>(maxLength_) > kept ? static_cast<size_t>(maxLength_) - kept : 0;
    accepted.resize(DialogText::CutBoundary(accepted, room));
    if (accepted.empty()) return;  // full (a selection always leaves room for its own length)
  }
  ReplaceSelection(accepted);
  Changed();
}

void CDialogEditBox::Backspace() {
  if (!HasSelection()) {
    if (caret_ == 0) return;
    // Selects the character before the caret, so the same ReplaceSelection call removes either
    // that or an existing selection.
    anchor_ = caret_;
    caret_ = DialogText::PrevBoundary(text_, caret_);
  }
  ReplaceSelection({});
  Changed();
}

void CDialogEditBox::DeleteForward() {
  if (!HasSelection()) {
    if (caret_ >= text_.size()) return;
    anchor_ = DialogText::NextBoundary(text_, caret_);
  }
  ReplaceSelection({});
  Changed();
}

void CDialogEditBox::Enter() { GetDialog()->SendEvent(VeskDialog::kEventEditBoxString, GetId()); }

void CDialogEditBox::SetComposition(std::u16string_view text, int cursor, int selection) {
  if (!imeEnabled_ || text.empty()) {
    ClearComposition();
    return;
  }
  composition_.assign(text.begin(), text.end());
  // The cursor and the selection length arrive as code point counts, with negative values taken as
  // 0. Both ends are converted separately and the length is their difference, because a code point
  // may take two units.
  compositionCursor_ = DialogText::AdvanceCodePoints(composition_, static_cast<size_t>(std::max(cursor, 0)));
  const size_t selectionEnd = DialogText::AdvanceCodePoints(
      composition_, static_cast<size_t>(std::max(cursor, 0)) + static_cast<size_t>(std::max(selection, 0)));
  compositionSelection_ = selectionEnd - compositionCursor_;
  ResetBlink();
}

void CDialogEditBox::ClearComposition() {
  composition_.clear();
  compositionCursor_ = 0;
  compositionSelection_ = 0;
}

std::u16string CDialogEditBox::Shown(std::u16string_view s) const {
  // One mask character per UTF-16 unit keeps positions in the shown text equal to those of the text.
  if (password_) return std::u16string(s.size(), kMaskChar);
  return std::u16string(s);
}

std::u16string CDialogEditBox::GetDisplayText() const {
  std::u16string full = text_;
  // Inserted into a copy, so an abandoned composition leaves text_ untouched. Masking comes last
  // and therefore hides the composition too.
  full.insert(caret_, composition_);
  return Shown(full);
}

size_t CDialogEditBox::HitTest(int x) const {
  IDialogFont* font = Manager().GetFont(GetFont());
  if (font == nullptr) return caret_;
  const std::u16string shown = Shown(text_);
  // From dialog coordinates to a distance from the start of the text, including the part scrolled
  // out on the left.
  const int target = x - (GetX() + kPadding) + scroll_;
  int pen = 0;
  for (size_t i = 0; i < shown.size();) {
    const size_t start = i;
    const int advance = font->GetGlyph(DialogText::NextCodePoint(shown, &i)).advance;
    // The nearer side of a glyph wins. With two glyphs 10 wide, a target of 4 gives position 0, 5
    // to 14 give 1, and 15 or more gives 2.
    if (target < pen + advance / 2) return start;
    pen += advance;
  }
  return shown.size();
}

void CDialogEditBox::MoveCaret(size_t to, bool extend) {
  caret_ = to;
  // When extending, the anchor stays and the selection grows or shrinks between it and the new
  // caret.
  if (!extend) anchor_ = to;
  ResetBlink();
}

void CDialogEditBox::SetEnabled(bool on) {
  CDialogControl::SetEnabled(on);
  if (!on) {
    ClearComposition();
    dragging_ = false;
  }
}

void CDialogEditBox::SetVisible(bool on) {
  CDialogControl::SetVisible(on);
  if (!on) {
    ClearComposition();
    dragging_ = false;
  }
}

void CDialogEditBox::OnFocusIn() { ResetBlink(); }

void CDialogEditBox::OnFocusOut() {
  // The unfinished composition is dropped, not added to the text.
  ClearComposition();
  dragging_ = false;
}

bool CDialogEditBox::HandleKeyboard(uint32_t msg, uint32_t virtualKey) {
  if (msg != WM_KEYDOWN) return false;
  const bool shift = Manager().IsShiftDown();
  switch (virtualKey) {
    case VK_TAB:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE:
      return false;  // the dialog's navigation and the game's keys
    case VK_LEFT:
      // Without Shift an arrow key first collapses the selection to its end on that side: with
      // units 2 to 5 selected, Left goes to 2 and Right to 5, wherever the caret was.
      if (HasSelection() && !shift) {
        MoveCaret(std::min(caret_, anchor_), false);
      } else {
        MoveCaret(DialogText::PrevBoundary(text_, caret_), shift);
      }
      return true;
    case VK_RIGHT:
      if (HasSelection() && !shift) {
        MoveCaret(std::max(caret_, anchor_), false);
      } else {
        MoveCaret(DialogText::NextBoundary(text_, caret_), shift);
      }
      return true;
    case VK_HOME:
      MoveCaret(0, shift);
      return true;
    case VK_END:
      MoveCaret(text_.size(), shift);
      return true;
    case VK_DELETE:
      DeleteForward();
      return true;
    case 'A':
      if (Manager().IsControlDown()) SetSelection(0, text_.size());
      return true;
    // Function keys are left to the dialog, where they can serve as hot keys.
    default:
      // Character keys belong to the box while it has the focus (their text comes as character
      // messages), so they never reach another control's hot key.
      return !(virtualKey >= VK_F1 && virtualKey <= VK_F24);
  }
}

bool CDialogEditBox::HandleMouse(uint32_t msg, int x, int y) {
  (void)y;
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      Manager().RequestFocus(this);
      // A plain click sets the anchor as well, and a drag then extends from it. With Shift the old
      // anchor stays, so the click extends the selection.
      MoveCaret(HitTest(x), Manager().IsShiftDown());
      dragging_ = true;
      Manager().SetCapture(this);
      return true;
    case WM_MOUSEMOVE:
      if (!dragging_) return false;
      // Moves keep coming from outside the box while the mouse is captured; HitTest then gives the
      // start or the end of the text.
      MoveCaret(HitTest(x), true);
      return true;
    case WM_LBUTTONUP:
      if (!dragging_) return false;
      dragging_ = false;
      Manager().ReleaseCapture(this);
      return true;
    default:
      return false;
  }
}

void CDialogEditBox::ScrollToCaret(int caretX, int textWidth, int areaWidth) {
  const int room = std::max(areaWidth - kCaretWidth, 0);
  // Scrolls just far enough. With room 100, a caret at 130 turns scroll 0 into 30; if the caret
  // then goes back to 20, the next line turns 30 into 20.
  if (caretX - scroll_ > room) scroll_ = caretX - room;
  if (caretX < scroll_) scroll_ = caretX;
  // Shows as much text as fits once the end has come into view.
  if (textWidth - scroll_ < room) scroll_ = std::max(0, std::min(scroll_, textWidth - room));
  scroll_ = std::max(scroll_, 0);
}

void CDialogEditBox::Render(IDialogRenderer& renderer, float elapsed) {
  if (!IsVisible()) return;
  // Wraps within one blink period; the caret is drawn during the first half. A negative time
  // counts as 0.
  blink_ = std::fmod(blink_ + std::max(elapsed, 0.0f), kBlinkPeriod);
  const stDialogRectF box = GetScreenBox();
  const uint32_t boxColour = IsEnabled() ? kBoxColourNormal : kBoxColourDisabled;
  renderer.FillRect(box, boxColour);

  IDialogFont* font = Manager().GetFont(GetFont());
  if (font == nullptr) return;
  const stDialogRectF area{box.x + kPadding, box.y, std::max(box.width - 2 * kPadding, 0.0f), box.height};
  const float lineHeight = static_cast<float>(font->GetLineHeight());
  const float lineTop = area.y + std::floor((area.height - lineHeight) / 2.0f);

  const std::u16string shown = GetDisplayText();
  auto widthTo = [&](size_t i) { return DialogText::Width(*font, std::u16string_view(shown).substr(0, i)); };
  // The composition sits at caret_, so its own cursor is added: caret 3 with composition cursor 2
  // is position 5 of the shown text.
  const size_t caretInShown = caret_ + (IsComposing() ? compositionCursor_ : 0);
  // Must come before origin is computed, since every x position below depends on the updated
  // scroll_.
  ScrollToCaret(widthTo(caretInShown), widthTo(shown.size()), static_cast<int>(area.width));
  const float origin = area.x - static_cast<float>(scroll_);
  auto xOf = [&](size_t i) { return origin + static_cast<float>(widthTo(i)); };

  auto run = [&](size_t begin, size_t end, uint32_t colour) {
    stDialogTextRun r;
    r.font = GetFont();
    r.text = shown.substr(begin, end - begin);
    r.colour = colour;
    r.clip = area;
    // Measured from the start of the whole text, so separately drawn pieces join up. The clip cuts
    // off what is scrolled out of the area.
    r.x = xOf(begin);
    r.y = lineTop;
    DialogText::AddGlyphs(*font, r.text, xOf(begin), lineTop, &r);
    renderer.DrawTextRun(r);
  };

  if (IsComposing()) {
    run(0, shown.size(), GetColour());
    // A selection is not highlighted while composing. The composition gets a thin underline
    // instead, clipped because FillRect is given no clip of its own.
    const size_t begin = caret_;
    const size_t end = caret_ + composition_.size();
    const float underline = lineTop + lineHeight - 2.0f;
    renderer.FillRect(Intersect({xOf(begin), underline, xOf(end) - xOf(begin), 1.0f}, area), GetColour());
    if (compositionSelection_ > 0) {
      const size_t target = begin + compositionCursor_;
      const float left = xOf(target);
      const float right = xOf(target + compositionSelection_);
      // Two units high and starting one above the thin line, so the selected part of the
      // composition stands out as a thicker underline.
      renderer.FillRect(Intersect({left, underline - 1.0f, right - left, 2.0f}, area), GetColour());
    }
  } else if (HasSelection()) {
    const size_t begin = std::min(caret_, anchor_);
    const size_t end = std::max(caret_, anchor_);
    // The highlight is filled before the text, which would otherwise be covered. The three runs
    // then differ only in colour.
    renderer.FillRect(Intersect({xOf(begin), lineTop, xOf(end) - xOf(begin), lineHeight}, area), kSelectionColour);
    run(0, begin, GetColour());
    run(begin, end, kSelectedTextColour);
    run(end, shown.size(), GetColour());
  } else {
    run(0, shown.size(), GetColour());
  }

  // Drawn last, over text and highlight, and left out when scrolling or a narrow area clips it to
  // nothing.
  if (HasFocus() && IsEnabled() && blink_ < kBlinkPeriod / 2.0f) {
    const stDialogRectF caret{xOf(caretInShown), lineTop, static_cast<float>(kCaretWidth), lineHeight};
    const stDialogRectF visible = Intersect(caret, area);
    if (visible.width > 0.0f) renderer.FillRect(visible, GetColour());
  }
}
