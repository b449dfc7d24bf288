// The dialog table, fonts, measuring, static texts and the facade's tolerance of absent dialogs.
#include <gtest/gtest.h>

#include <memory>

#include "engine/dialog/VeskDialog.h"
#include "tests/engine/dialog/DialogTestSupport.h"

namespace {

using VeskDialog::kFormatCenter;
using VeskDialog::kFormatNoClip;
using VeskDialog::kFormatSingleLine;

// The table holds five dialogs numbered 1 to 5, and 0 is the answer when none is free.
TEST_F(DialogTest, SixthDialogGetsZeroAndAFreedNumberIsReused) {
  for (int expected = 1; expected <= 5; ++expected) EXPECT_EQ(NewDialog(), expected);
  // The callback of a dialog that cannot be made is dropped.
  auto token = std::make_shared<int>(0);
  // The callback holds a copy of token, so the use count shows whether the refused call kept it:
  // back to 1 means the copy is gone.
  EXPECT_EQ(VeskDialog::Create(0, 0, 10, 10, [token](uint32_t, int32_t) {}), 0);
  EXPECT_EQ(token.use_count(), 1);

  VeskDialog::Release(3);
  EXPECT_EQ(VeskDialog::GetManager().GetDialogCount(), 4);
  // Only 3 is free at this point, so the new dialog must take it; that fills the table again and
  // the next call gets 0.
  EXPECT_EQ(NewDialog(), 3);
  EXPECT_EQ(NewDialog(), 0);
}

// Each of the five callbacks holds token, which together with the local pointer makes a use count
// of 6. Finalize has to destroy all five callbacks to bring it back to 1.
TEST_F(DialogTest, FinalizeReleasesAllFiveDialogs) {
  auto token = std::make_shared<int>(0);
  for (int i = 0; i < 5; ++i) {
    const int d = VeskDialog::Create(0, 0, 10, 10, [token](uint32_t, int32_t) {});
    ASSERT_EQ(d, i + 1);
    AddBox(d, 0, u"text");
  }
  // Focus is put on a control that Finalize is about to destroy, so the manager must clear its
  // focus pointer or keep one to a dead control.
  VeskDialog::SetFocus(5, 0);
  EXPECT_EQ(token.use_count(), 6);
  VeskDialog::Finalize();
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(VeskDialog::GetManager().GetDialogCount(), 0);
  EXPECT_EQ(VeskDialog::GetManager().GetFocus(), nullptr);
  EXPECT_EQ(renderer_.ReleaseCount(), 1);

  // A new start after Finalize must work and count dialogs from 1 again.
  ASSERT_TRUE(VeskDialog::Initialize());
  EXPECT_EQ(NewDialog(), 1);
}

TEST_F(DialogTest, NumberZeroFreeNumbersAndUnknownIdsDoNothing) {
  const int d = NewDialog();
  AddBox(d, 0, u"keep");
  VeskDialog::SetFocus(d, 0);
  struct stCase {
    int dialog;
    int32_t id;
  };
  // Zero, a free number, a negative one, one past the table, and last a real dialog with an id it
  // does not hold.
  for (const stCase& c : {stCase{0, 0}, stCase{2, 0}, stCase{-1, 0}, stCase{6, 0}, stCase{d, 7}}) {
    SCOPED_TRACE(testing::Message() << "dialog " << c.dialog << " id " << c.id);
    EXPECT_EQ(VeskDialog::GetText(c.dialog, c.id), nullptr);
    VeskDialog::SetText(c.dialog, c.id, u"x");
    VeskDialog::SetEnable(c.dialog, c.id, false);
    VeskDialog::SetVisible(c.dialog, c.id, false);
    VeskDialog::SetFocus(c.dialog, c.id);
    VeskDialog::SetImeEnable(c.dialog, c.id, false);
    VeskDialog::SetMaxTextLength(c.dialog, c.id, 1);
    VeskDialog::SetPasswordMode(c.dialog, c.id, true);
    // These calls need only a valid dialog number, so with d they would really act, for example
    // release it. They run for the bad numbers alone.
    if (c.dialog != d) {
      EXPECT_EQ(VeskDialog::GetFocusControl(c.dialog), -1);
      EXPECT_FALSE(VeskDialog::CycleFocus(c.dialog, true));
      EXPECT_FALSE(VeskDialog::AddStatic(c.dialog, 1, u"s", 0, 0, font_, 0, -1, -1, 0));
      EXPECT_FALSE(VeskDialog::AddButton(c.dialog, 1, u"b", 0, 0, 9, 9, nullptr, font_, 0, 0, 0, false));
      EXPECT_FALSE(VeskDialog::AddEditBox(c.dialog, 1, u"e", 0, 0, 9, 9, font_, 0, false));
      VeskDialog::SetMouseInputEnable(c.dialog, false);
      VeskDialog::SetKeyboardInputEnable(c.dialog, false);
      VeskDialog::Render(c.dialog);
      VeskDialog::Release(c.dialog);
    }
  }
  // The one real box must come through every call above unchanged: text, focus, enabled state,
  // length limit and keyboard input.
  EXPECT_EQ(std::u16string(VeskDialog::GetText(d, 0)), u"keep");
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 0);
  EXPECT_TRUE(Box(d, 0)->IsEnabled());
  EXPECT_EQ(Box(d, 0)->GetMaxLength(), 0);
  EXPECT_TRUE(VeskDialog::GetManager().GetDialog(d)->IsKeyboardInput());
}

// The id is unique across kinds of control: an edit box cannot take the id of a static text. A
// refused add leaves the first control as it was, and another dialog may use the same id.
TEST_F(DialogTest, ControlIdsAreUniqueWithinADialog) {
  const int d = NewDialog();
  const int other = NewDialog();
  EXPECT_TRUE(VeskDialog::AddStatic(d, 4, u"first", 0, 0, font_, 0, 50, 20, 0));
  EXPECT_FALSE(VeskDialog::AddEditBox(d, 4, u"second", 0, 0, 50, 20, font_, 0, false));
  EXPECT_TRUE(VeskDialog::AddEditBox(other, 4, u"other", 0, 0, 50, 20, font_, 0, false));
  EXPECT_EQ(std::u16string(VeskDialog::GetText(d, 4)), u"first");
}

// Number 1 already exists from SetUp. The cases depend on their order, because each description
// not seen before takes the next number, and later rows may match fonts made by earlier ones.
TEST_F(DialogTest, EqualFontDescriptionsShareOneNumber) {
  struct stCase {
    const char* what;
    stVeskFontDesc desc;
    int expected;
  };
  stVeskFontDesc italic = Desc(kLineHeight);
  italic.italic = true;  // not part of the comparison
  const stCase cases[] = {
      {"same", Desc(kLineHeight), 1},
      {"other settings", italic, 1},
      {"other height", Desc(26), 2},
      {"other weight", Desc(kLineHeight, u"小夏", 700), 3},
      {"face case", Desc(26, u"KONATU"), 4},
      {"face case again", Desc(26, u"konatu"), 4},
      // A face that only begins like an existing one is another face.
      {"prefix", Desc(kLineHeight, u"小"), 5},
      {"longer", Desc(kLineHeight, u"小夏夏"), 6},
  };
  // Height, weight and face decide. Height 26 is new and gets 2, weight 700 gets 3, and KONATU
  // gets 4, which konatu then shares because letter case is ignored.
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VeskDialog::CreateFont(c.desc), c.expected);
  }
  // Eight requests add only five fonts to the one from SetUp.
  EXPECT_EQ(VeskDialog::GetManager().GetFontCount(), 6);
}

TEST_F(DialogTest, FontThatCannotBeMadeGivesZero) {
  // From here on no font can be made, so a number other than 0 can only come from a font that
  // already exists.
  VeskDialog::GetManager().SetFontFactory([](const stVeskFontDesc&) { return nullptr; });
  EXPECT_EQ(VeskDialog::CreateFont(Desc(30)), 0);
  EXPECT_EQ(VeskDialog::CreateFont(Desc(kLineHeight)), 1);  // made before, still found
  VeskDialog::Finalize();
  EXPECT_EQ(VeskDialog::CreateFont(Desc(kLineHeight)), 0);  // not started
}

// Each size is one pixel more than the text covers. "abcd" is 4 * 10 + 1 = 41 wide and 20 + 1 = 21
// high; a count of 2 gives 2 * 10 + 1 = 21, and a count beyond the end stops at the end.
TEST_F(DialogTest, CalcTextRectCountsBothEnds) {
  struct stCase {
    const char16_t* text;
    int count;
    uint32_t format;
    float width;
    float height;
  };
  // For "ab\ncdef" the widest line decides the width, 40 + 1, and two lines give the height, 40 +
  // 1. As a single line the break takes no width: six letters make 60 + 1. Null measures like
  // empty text.
  const stCase cases[] = {
      {u"abcd", -1, 0, 41, 21}, {u"abcd", 2, 0, 21, 21},      {u"abcd", 99, 0, 41, 21},
      {u"日本", -1, 0, 41, 21}, {u"ab\ncdef", -1, 0, 41, 41}, {u"ab\ncdef", -1, kFormatSingleLine, 61, 21},
      {u"", -1, 0, 1, 1},       {nullptr, -1, 0, 1, 1},
  };
  for (const stCase& c : cases) {
    stVeskTextSize size;
    ASSERT_TRUE(VeskDialog::CalcTextRect(font_, c.text, &size, c.count, c.format));
    EXPECT_FLOAT_EQ(size.width, c.width);
    EXPECT_FLOAT_EQ(size.height, c.height);
  }
  // Only font 1 exists, so every call fails and must leave the caller's size as it was.
  stVeskTextSize untouched{7.0f, 7.0f};
  for (int font : {0, -1, 2, 99}) {
    EXPECT_FALSE(VeskDialog::CalcTextRect(font, u"abc", &untouched, -1, 0)) << font;
  }
  EXPECT_FLOAT_EQ(untouched.width, 7.0f);
}

// A width or height of -1 is replaced by the measured one. Only when both are -1 is the no-clip
// flag added; one given side is enough to keep the text clipped to its box.
TEST_F(DialogTest, StaticTextTakesItsMeasuredSize) {
  const int d = NewDialog();
  stVeskTextSize measured;
  ASSERT_TRUE(VeskDialog::CalcTextRect(font_, u"ばとる！", &measured, -1, kFormatCenter));

  ASSERT_TRUE(VeskDialog::AddStatic(d, 0, u"ばとる！", 235, 418, font_, 0xFFFFFFFF, -1, 20, kFormatCenter));
  const CDialogControl* wide = Control(d, 0);
  EXPECT_EQ(wide->GetWidth(), static_cast<int>(measured.width));
  EXPECT_EQ(wide->GetHeight(), 20);
  EXPECT_EQ(wide->GetFormat(), kFormatCenter);  // still clipped

  ASSERT_TRUE(VeskDialog::AddStatic(d, 1, u"ばとる！", 0, 0, font_, 0xFFFFFFFF, 30, -1, 0));
  EXPECT_EQ(Control(d, 1)->GetWidth(), 30);
  EXPECT_EQ(Control(d, 1)->GetHeight(), static_cast<int>(measured.height));
  EXPECT_EQ(Control(d, 1)->GetFormat(), 0u);

  ASSERT_TRUE(VeskDialog::AddStatic(d, 2, u"ばとる！", 0, 0, font_, 0xFFFFFFFF, -1, -1, kFormatCenter));
  EXPECT_EQ(Control(d, 2)->GetWidth(), static_cast<int>(measured.width));
  EXPECT_EQ(Control(d, 2)->GetFormat(), kFormatCenter | kFormatNoClip);

  // A font number without a font measures nothing and draws nothing.
  ASSERT_TRUE(VeskDialog::AddStatic(d, 3, u"x", 0, 0, 9, 0xFFFFFFFF, -1, -1, 0));
  EXPECT_EQ(Control(d, 3)->GetWidth(), 0);

  VeskDialog::Render(d);
  // Four texts were added but three are drawn, since the one without a font issues no command.
  // Commands come in the order the texts were added, so index 2 is the text with both sizes
  // measured.
  ASSERT_EQ(renderer_.Commands().size(), 3u);
  const stDialogTextRun& run = renderer_.Commands()[0].run;
  EXPECT_EQ(run.text, u"ばとる！");
  EXPECT_TRUE(run.clipped);
  EXPECT_FLOAT_EQ(run.clip.x, 235.0f);
  EXPECT_FLOAT_EQ(run.clip.height, 20.0f);
  EXPECT_FALSE(renderer_.Commands()[2].run.clipped);
}

TEST_F(DialogTest, StaticTextIsAlignedInItsBox) {
  const int d = NewDialog(100, 50);
  struct stCase {
    uint32_t format;
    float x;
    float y;
  };
  // "ab" is 20 wide and 20 high in a 100 x 40 box at (110, 60).
  const stCase cases[] = {
      {0, 110, 60},
      {kFormatCenter, 150, 60},
      {VeskDialog::kFormatRight | VeskDialog::kFormatBottom, 190, 80},
      {kFormatCenter | VeskDialog::kFormatVCenter, 150, 70},
  };
  int32_t id = 0;
  for (const stCase& c : cases) {
    ASSERT_TRUE(VeskDialog::AddStatic(d, id++, u"ab", 10, 10, font_, 0xFF00FF00, 100, 40, c.format));
  }
  VeskDialog::Render(d);
  ASSERT_EQ(renderer_.Commands().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const stDialogTextRun& run = renderer_.Commands()[i].run;
    EXPECT_FLOAT_EQ(run.x, cases[i].x) << i;
    EXPECT_FLOAT_EQ(run.y, cases[i].y) << i;
    EXPECT_EQ(run.colour, 0xFF00FF00u);
  }
}

TEST_F(DialogTest, DeviceLossAndResetReachTheRenderer) {
  VeskDialog::OnLostDevice();
  VeskDialog::OnResetDevice();
  // Every call is passed on, even a second reset without a loss between, hence the count of 2.
  VeskDialog::OnResetDevice();
  EXPECT_EQ(renderer_.LostCount(), 1);
  EXPECT_EQ(renderer_.ResetCount(), 2);
  VeskDialog::SetRenderer(nullptr);
  VeskDialog::OnLostDevice();  // no renderer: nothing to tell
  // Without a renderer a dialog can still be made and filled; rendering it just draws nothing.
  const int d = NewDialog();
  AddBox(d, 0, u"abc");
  VeskDialog::Render(d);
  EXPECT_TRUE(renderer_.Commands().empty());
}

TEST_F(DialogTest, NothingIsTakenBeforeTheStart) {
  // SetUp has already started the layer, so it is stopped first to get the state before a start.
  VeskDialog::Finalize();
  EXPECT_EQ(NewDialog(), 0);
  EXPECT_FALSE(Send(WM_CHAR, 'a'));
  Input(u8"a");
  EXPECT_FALSE(Send(WM_KEYDOWN, VK_TAB));
}

TEST_F(DialogTest, WindowProcedureFormReportsTheHandledFlag) {
  const int d = NewDialog();
  AddBox(d, 0);
  // Starts as true so that the false below proves the call wrote the flag.
  bool handled = true;
  EXPECT_EQ(VeskDialog::MsgProc(WM_CHAR, 'a', 1, &handled), 0);
  EXPECT_FALSE(handled);  // no focus: the message goes on
  VeskDialog::SetFocus(d, 0);
  VeskDialog::MsgProc(WM_CHAR, 'a', 1, &handled);
  EXPECT_TRUE(handled);
  // One letter, not two: the message sent before the box had focus was not kept for later.
  EXPECT_EQ(std::u16string(VeskDialog::GetText(d, 0)), u"a");
}

}  // namespace
