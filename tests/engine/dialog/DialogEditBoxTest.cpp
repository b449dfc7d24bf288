// Edit boxes: editing keys, selection, maximum length, input-method composition, ASCII entry with the
// input method off, password masking, drawing and the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/dialog/DialogTestSupport.h"

namespace {

using Events = std::vector<std::pair<uint32_t, int32_t>>;
constexpr uint32_t kChange = VeskDialog::kEventEditBoxChange;
constexpr uint32_t kEnter = VeskDialog::kEventEditBoxString;

class DialogEditBoxTest : public DialogTest {
 protected:
  // Box 0 of a new dialog at (0, 0), focused, holding the text.
  int Focused(const char16_t* text) {
    const int d = NewDialog();
    AddBox(d, 0, text);
    VeskDialog::SetFocus(d, 0);
    return d;
  }
  std::u16string Text(int d) { return VeskDialog::GetText(d, 0); }
  // Clears the recorder first, so the recorded commands belong to this one frame. Each call also
  // draws a frame, which moves the caret's blinking on.
  std::u16string Drawn(int d) {
    renderer_.Clear();
    VeskDialog::Render(d);
    return renderer_.AllText();
  }
  std::vector<stDialogDrawCommand> Fills() const {
    std::vector<stDialogDrawCommand> fills;
    for (const auto& c : renderer_.Commands()) {
      if (c.kind == stDialogDrawCommand::eKind::Fill) fills.push_back(c);
    }
    return fills;
  }
  bool CaretDrawn() const {
    const auto fills = Fills();
    // The caret is recognised by its width and opaque white colour, as the recorder does not name
    // what a fill is for.
    return std::any_of(fills.begin(), fills.end(), [](const stDialogDrawCommand& c) {
      return c.rect.width == static_cast<float>(CDialogEditBox::kCaretWidth) && c.colour == 0xFFFFFFFF;
    });
  }
  // Runs a step of an editing script: a key by name ("Shift+Left", "Ctrl+A", "Home"), else text to type.
  static void Step(const std::string& step) {
    static const std::pair<const char*, uint32_t> kKeys[] = {{"Left", VK_LEFT}, {"Right", VK_RIGHT},
                                                             {"Home", VK_HOME}, {"End", VK_END},
                                                             {"Back", VK_BACK}, {"Delete", VK_DELETE}};
    if (step == "Ctrl+A") {
      // Control is held down by its own message, so the box sees it pressed while 'A' arrives.
      KeyDown(VK_CONTROL);
      DialogTest::Key('A');
      KeyUp(VK_CONTROL);
      return;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // "Shift+Left" leaves "Left" as the key name.
    const bool shift = step.rfind("Shift+", 0) == 0;
    const std::string name = shift ? step.substr(6) : step;
    for (const auto& [keyName, vk] : kKeys) {
      if (name != keyName) continue;
      if (shift) {
        ShiftKey(vk);
      } else {
        DialogTest::Key(vk);
      }
      return;
    }
    // Anything that is not a key name is typed, so a case cannot type a word such as "Home" in one
    // step.
    Type(step);
  }
};

TEST_F(DialogEditBoxTest, EditingKeys) {
  struct stCase {
    const char* what;
    const char16_t* start;
    std::vector<std::string> steps;
    const char16_t* text;
    size_t caret;
  };
  // Carets count UTF-16 units. In the surrogate case the text has 4 units: Left moves from 4 to 3,
  // the next Left crosses the pair to 1, and Backspace removes the "a", leaving the caret at 0. In
  // the last case 0x81 opens a double-byte character that 0x01 cannot complete, so both are
  // dropped and only "a" remains.
  const stCase cases[] = {
      {"type at the end", u"abc", {"d"}, u"abcd", 4},
      {"home, then type", u"abc", {"Home", "x"}, u"xabc", 1},
      {"backspace", u"abc", {"Left", "Back"}, u"ac", 1},
      {"backspace at the start", u"abc", {"Home", "Back"}, u"abc", 0},
      {"delete", u"abc", {"Home", "Delete"}, u"bc", 0},
      {"delete at the end", u"abc", {"Delete"}, u"abc", 3},
      {"end after home", u"abc", {"Home", "End", "!"}, u"abc!", 4},
      {"typing replaces a selection", u"abc", {"Shift+Left", "Shift+Left", "Z"}, u"aZ", 2},
      {"shift+home, backspace", u"abc", {"Shift+Home", "Back"}, u"", 0},
      {"shift+end from the middle", u"abc", {"Home", "Right", "Shift+End", "-"}, u"a-", 2},
      {"ctrl+a, delete", u"abc", {"Ctrl+A", "Delete"}, u"", 0},
      {"left ends a selection at its start", u"abc", {"Home", "Shift+Right", "Shift+Right", "Left", "x"}, u"xabc", 1},
      {"right ends a selection at its end", u"abc", {"Shift+Left", "Shift+Left", "Right", "!"}, u"abc!", 4},
      {"double-byte characters", u"abc", {"Home", "日本"}, u"日本abc", 2},
      {"half-width katakana", u"", {"ｱｲ"}, u"ｱｲ", 2},
      {"a surrogate pair moves as one", u"a\U0001F600b", {"Left", "Left", "Back"}, u"\U0001F600b", 0},
      {"a lead byte without its trail byte", u"", {"\x81\x01\x61"}, u"a", 1},  // 0x61: 'a'
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int d = Focused(c.start);
    for (const std::string& step : c.steps) Step(step);
    EXPECT_EQ(Text(d), c.text);
    EXPECT_EQ(Box(d, 0)->GetCaret(), c.caret);
    EXPECT_FALSE(Box(d, 0)->HasSelection());
    // The dialog and its events are discarded after each case, so the next one starts from a new
    // box and an empty event list.
    VeskDialog::Release(d);
    TakeEvents();
  }
}

TEST_F(DialogEditBoxTest, ChangesAndEnterFireEvents) {
  const int d = Focused(u"ab");
  Type("c");
  Key(VK_HOME);
  Key(VK_BACK);  // nothing to delete: no event
  Key(VK_DELETE);
  Key(VK_RETURN);
  // The two changes come from typing "c" and from Delete at the start; the Backspace between them
  // adds none.
  EXPECT_EQ(TakeEvents(), (Events{{kChange, 0}, {kChange, 0}, {kEnter, 0}}));
  VeskDialog::SetText(d, 0, u"set");  // the game's own change fires nothing
  VeskDialog::SetMaxTextLength(d, 0, 1);
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(Text(d), u"s");
}

TEST_F(DialogEditBoxTest, MaximumLength) {
  const int d = Focused(u"abcdefghij");
  VeskDialog::SetMaxTextLength(d, 0, 8);
  EXPECT_EQ(Text(d), u"abcdefgh");
  // Cutting the text also pulls the caret back from 10 to the new end.
  EXPECT_EQ(Box(d, 0)->GetCaret(), 8u);
  Type("x");
  EXPECT_EQ(Text(d), u"abcdefgh");
  EXPECT_TRUE(TakeEvents().empty());

  VeskDialog::SetText(d, 0, u"abc");
  VeskDialog::SetMaxTextLength(d, 0, 5);
  // A commit reaches the box twice, as a text event and then as character messages, but counts
  // once. With 3 of 5 places used, only "de" fits.
  Input(u8"defgh");
  Type("defgh");
  EXPECT_EQ(Text(d), u"abcde");

  // Over a selection, a full box takes as much as the selection frees.
  VeskDialog::SetText(d, 0, u"abc");
  VeskDialog::SetMaxTextLength(d, 0, 3);
  // Selects "b" alone, which frees one place: "X" replaces it and "Y" is refused.
  Box(d, 0)->SetSelection(1, 2);
  Input(u8"XY");
  Type("XY");
  EXPECT_EQ(Text(d), u"aXc");

  VeskDialog::SetText(d, 0, u"0123456789");
  EXPECT_EQ(Text(d), u"012");
  // Zero lifts the limit, so all four characters are added to "012". A negative limit is stored as
  // zero.
  VeskDialog::SetMaxTextLength(d, 0, 0);
  Type("3456");
  EXPECT_EQ(Text(d), u"0123456");
  VeskDialog::SetMaxTextLength(d, 0, -4);
  EXPECT_EQ(Box(d, 0)->GetMaxLength(), 0);

  VeskDialog::SetText(d, 0, u"a\U0001F600");
  VeskDialog::SetMaxTextLength(d, 0, 2);  // would split the pair
  EXPECT_EQ(Text(d), u"a");
}

TEST_F(DialogEditBoxTest, CompositionIsShownThenCommitted) {
  const int d = Focused(u"ab");
  Editing(u8"にほん", 3);
  EXPECT_TRUE(Box(d, 0)->IsComposing());
  // The composition is drawn at the caret but kept apart from the text until it is committed.
  EXPECT_EQ(Text(d), u"ab");
  EXPECT_EQ(Drawn(d), u"abにほん");
  EXPECT_FALSE(Fills().empty());

  // Committed: the text event first, then the same text as character messages.
  Input(u8"日本");
  EXPECT_FALSE(Box(d, 0)->IsComposing());
  for (unsigned char b : std::string("日本")) EXPECT_TRUE(Send(WM_CHAR, b, 1));
  EXPECT_EQ(Text(d), u"ab日本");
  // The commit changes the text once, so there is a single event although several character
  // messages arrived.
  EXPECT_EQ(TakeEvents(), (Events{{kChange, 0}}));
  EXPECT_EQ(Drawn(d), u"ab日本");
}

TEST_F(DialogEditBoxTest, CompositionCancelledAndItsKeysKeptFromTheBox) {
  const int d = Focused(u"ab");
  Editing(u8"にほんご", 1, 2);
  Drawn(d);
  // The whole composition is underlined, its selected part twice as thick.
  int underlines = 0;
  // Underlines are told from the other fills by their height of 1 or 2 pixels. One lies under the
  // whole composition and one under its selected part.
  for (const auto& f : Fills()) underlines += (f.rect.height == 1.0f || f.rect.height == 2.0f) ? 1 : 0;
  EXPECT_EQ(underlines, 2);

  // While composing, these keys belong to the input method. The box must not delete, move its
  // caret or fire the Enter event, which the empty event list below confirms.
  Key(VK_BACK);
  Key(VK_LEFT);
  Key(VK_RETURN);
  EXPECT_EQ(Text(d), u"ab");
  EXPECT_EQ(Box(d, 0)->GetCaret(), 2u);
  // An empty composition text ends the composition without adding anything to the box.
  Editing("", 0);
  EXPECT_FALSE(Box(d, 0)->IsComposing());
  EXPECT_EQ(Drawn(d), u"ab");
  EXPECT_TRUE(TakeEvents().empty());

  // Losing the focus ends a composition too.
  Editing(u8"か", 1);
  VeskDialog::SetFocus(d, 0);
  AddBox(d, 1);
  VeskDialog::SetFocus(d, 1);
  EXPECT_FALSE(Box(d, 0)->IsComposing());
}

TEST_F(DialogEditBoxTest, CommittedTextKeepsItsPlaceAmongKeys) {
  const int d = Focused(u"ab");
  // The text event comes ahead of the queued Backspace; its characters come after it.
  Input(u8"c");
  Key(VK_BACK);
  Type("c");
  // Backspace has to act on "ab" and leave "a" before "c" is added. Inserting at the text event
  // would let it delete the new "c" and end with "ab".
  EXPECT_EQ(Text(d), u"ac");
}

TEST_F(DialogEditBoxTest, CommittedTextIsTakenWhole) {
  const int d = Focused(u"");
  Input(u8"\u00E9\u20AC");  // neither is in Shift-JIS: the character messages bring question marks
  Type("??");
  // The characters come from the text event; the character messages only mark when to insert them.
  EXPECT_EQ(Text(d), u"\u00E9\u20AC");
  // Characters that do not continue a committed text are read as they come.
  Input(u8"x");
  // The box expects "x" but "y" arrives first, so both are taken as ordinary typing and the
  // committed "x" is not added a second time.
  Type("yx");
  EXPECT_EQ(Text(d), u"\u00E9\u20ACyx");
}

TEST_F(DialogEditBoxTest, AsciiOnlyWithTheInputMethodOff) {
  const int d = Focused(u"");
  Editing(u8"に", 1);
  // Switching the input method off also ends a composition in progress.
  VeskDialog::SetImeEnable(d, 0, false);
  EXPECT_FALSE(Box(d, 0)->IsComposing());
  Editing(u8"にほん", 3);
  EXPECT_FALSE(Box(d, 0)->IsComposing());
  Type("日本ｱ");
  // Characters outside ASCII are dropped, and since the text stays the same no change event fires.
  EXPECT_EQ(Text(d), u"");
  EXPECT_TRUE(TakeEvents().empty());
  Type("Port 80~");
  Input(u8"aあb");
  // A committed text is filtered too: "aあb" leaves "ab".
  Type("aあb");
  EXPECT_EQ(Text(d), u"Port 80~ab");
  VeskDialog::SetImeEnable(d, 0, true);
  Type("ｱ");
  EXPECT_EQ(Text(d), u"Port 80~abｱ");
}

TEST_F(DialogEditBoxTest, PasswordBoxNeverDrawsItsText) {
  const int d = Focused(u"secret");
  VeskDialog::SetPasswordMode(d, 0, true);
  auto masked = [](const std::u16string& s) {
    // This is true for an empty string as well, so the tests below also check the length.
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c == CDialogEditBox::kMaskChar; });
  };
  std::u16string drawn = Drawn(d);
  EXPECT_EQ(drawn.size(), 6u);
  EXPECT_TRUE(masked(drawn));

  Type("X");
  ShiftKey(VK_LEFT);
  ShiftKey(VK_LEFT);  // a selection splits the text into runs
  drawn = Drawn(d);
  EXPECT_EQ(drawn.size(), 7u);
  EXPECT_TRUE(masked(drawn)) << drawn.size();
  Key(VK_END);
  Editing(u8"ひみつ", 3);
  drawn = Drawn(d);
  // Seven characters of text and three of the composition; the composition has to be masked too,
  // or it would reveal what is being entered.
  EXPECT_EQ(drawn.size(), 10u);
  EXPECT_TRUE(masked(drawn));
  EXPECT_EQ(Text(d), u"secretX");
  VeskDialog::SetPasswordMode(d, 0, false);
  // Leaving password mode shows the real text again, and the composition is still open.
  EXPECT_EQ(Drawn(d), u"secretXひみつ");
}

TEST_F(DialogEditBoxTest, BoxLooksByState) {
  const int d = Focused(u"abcd");
  Box(d, 0)->SetSelection(1, 3);
  Drawn(d);
  const auto& commands = renderer_.Commands();
  ASSERT_GE(commands.size(), 5u);
  // The order matters: the box is filled first, then the selection, then the text runs on top.
  // Another order would paint over the text.
  EXPECT_EQ(commands[0].kind, stDialogDrawCommand::eKind::Fill);
  EXPECT_EQ(commands[0].colour, CDialogEditBox::kBoxColourNormal);
  EXPECT_FLOAT_EQ(commands[0].rect.width, 200.0f);
  EXPECT_EQ(commands[1].colour, CDialogEditBox::kSelectionColour);
  // The text starts 4 pixels into the box and each character is 10 wide, so a selection from 1 to
  // 3 starts at 14 and is 20 wide.
  EXPECT_FLOAT_EQ(commands[1].rect.x, 4.0f + 10.0f);
  EXPECT_FLOAT_EQ(commands[1].rect.width, 20.0f);
  const uint32_t runColours[] = {0xFFFFFFFF, CDialogEditBox::kSelectedTextColour, 0xFFFFFFFF};
  const char16_t* runTexts[] = {u"a", u"bc", u"d"};
  // The selection cuts "abcd" into three runs, and only the middle one takes the selected text
  // colour.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(commands[2 + i].run.text, runTexts[i]);
    EXPECT_EQ(commands[2 + i].run.colour, runColours[i]);
  }

  VeskDialog::SetEnable(d, 0, false);
  Drawn(d);
  EXPECT_EQ(renderer_.Commands()[0].colour, CDialogEditBox::kBoxColourDisabled);
  EXPECT_FALSE(CaretDrawn());
  VeskDialog::SetVisible(d, 0, false);
  EXPECT_EQ(Drawn(d), u"");
  // A hidden box issues no drawing commands at all, not even its background.
  EXPECT_TRUE(renderer_.Commands().empty());
}

TEST_F(DialogEditBoxTest, CaretBlinksWithTheFrameRate) {
  VeskDialog::SetFrameRateSource([] { return 60u; });
  const int d = Focused(u"ab");
  std::vector<bool> shown;
  for (int frame = 0; frame < 62; ++frame) {
    Drawn(d);
    shown.push_back(CaretDrawn());
  }
  // At 60 frames per second the caret changes about every 30 frames. The checks keep a little away
  // from frames 30 and 60, so they do not depend on the exact frame of the change.
  EXPECT_TRUE(shown[0]);
  EXPECT_TRUE(shown[28]);
  EXPECT_FALSE(shown[31]);
  EXPECT_FALSE(shown[58]);
  EXPECT_TRUE(shown[61]);
  Drawn(d);
  Drawn(d);
  Drawn(d);
  Type("c");  // typing shows it at once
  Drawn(d);
  EXPECT_TRUE(CaretDrawn());
  VeskDialog::SetFocus(d, 99);
  AddBox(d, 1);
  VeskDialog::SetFocus(d, 1);
  renderer_.Clear();
  VeskDialog::Render(d);
  EXPECT_EQ(std::count_if(renderer_.Commands().begin(), renderer_.Commands().end(),
                          [](const stDialogDrawCommand& c) {
                            return c.kind == stDialogDrawCommand::eKind::Fill &&
                                   c.rect.width == static_cast<float>(CDialogEditBox::kCaretWidth);
                          }),
            1);  // only the focused box has one
}

TEST_F(DialogEditBoxTest, LongTextScrollsToKeepTheCaretInView) {
  const int d = Focused(u"");
  Type(std::string(30, 'w'));  // 300 pixels in a text area of 192
  Drawn(d);
  // Points into the recorder's command list, so it must not be used after the next Drawn call
  // clears that list.
  const stDialogTextRun* run = nullptr;
  for (const auto& c : renderer_.Commands()) {
    if (c.kind == stDialogDrawCommand::eKind::Text) run = &c.run;
  }
  ASSERT_NE(run, nullptr);
  // The text is 300 pixels wide and is moved left by 110, to x = -106. It then ends at 194, which
  // leaves 2 pixels before the text area ends at 196.
  EXPECT_FLOAT_EQ(run->x, 4.0f - (300.0f - 190.0f));
  EXPECT_TRUE(run->clipped);
  EXPECT_FLOAT_EQ(run->clip.x, 4.0f);
  EXPECT_FLOAT_EQ(run->clip.width, 192.0f);
  Key(VK_HOME);
  Drawn(d);
  // With the caret at the start the scrolling is undone. Command 0 is the box and, without a
  // selection, command 1 is the text.
  EXPECT_FLOAT_EQ(renderer_.Commands()[1].run.x, 4.0f);
}

TEST_F(DialogEditBoxTest, MousePlacesTheCaretAndSelects) {
  const int d = NewDialog();
  AddBox(d, 0, u"abcdef");
  // Boundaries lie every 10 pixels from the text's left edge at 4, so 22 is closer to 20 than to
  // 30.
  Click(4 + 22, 10);  // nearest boundary to 22 pixels: after two characters
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 0);
  EXPECT_EQ(Box(d, 0)->GetCaret(), 2u);
  Mouse(WM_LBUTTONDOWN, 4 + 22, 10, MK_LBUTTON);
  // 41 pixels is nearest to the boundary at 40, so the caret goes to 4 while the anchor stays
  // where the button went down.
  Mouse(WM_MOUSEMOVE, 4 + 41, 300, MK_LBUTTON);  // dragging outside the box still selects
  Mouse(WM_LBUTTONUP, 4 + 41, 300);
  EXPECT_EQ(Box(d, 0)->GetAnchor(), 2u);
  EXPECT_EQ(Box(d, 0)->GetCaret(), 4u);
  // With Shift held, a click moves only the caret and keeps the anchor, so the selection grows to
  // 2 through 6.
  Mouse(WM_LBUTTONDOWN, 4 + 60, 10, MK_LBUTTON | MK_SHIFT);
  Mouse(WM_LBUTTONUP, 4 + 60, 10);
  EXPECT_EQ(Box(d, 0)->GetAnchor(), 2u);
  EXPECT_EQ(Box(d, 0)->GetCaret(), 6u);
  Mouse(WM_MOUSEMOVE, 4, 10);  // not dragging any more
  EXPECT_EQ(Box(d, 0)->GetCaret(), 6u);
}

TEST_F(DialogEditBoxTest, KeysOfAFocusedBoxNeverReachHotKeys) {
  const int d = Focused(u"");
  // The button's hot key is the very key typed below. The only event may be the box's own change,
  // since a button event would mean that the key had reached the hot keys.
  ASSERT_TRUE(VeskDialog::AddButton(d, 3, u"", 0, 300, 50, 50, nullptr, font_, 0, 0, 'H', false));
  Key('H');
  Type("h");
  EXPECT_EQ(Text(d), u"h");
  EXPECT_EQ(TakeEvents(), (Events{{kChange, 0}}));
}

}  // namespace
