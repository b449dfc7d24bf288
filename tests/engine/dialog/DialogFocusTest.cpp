// Focus, keyboard navigation, events, and buttons with the game's own faces.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/dialog/DialogTestSupport.h"

namespace {

using Events = std::vector<std::pair<uint32_t, int32_t>>;
// Events are recorded as (event code, control id) pairs, so {kClicked, 3} below reads as a click
// on control 3.
constexpr uint32_t kClicked = VeskDialog::kEventButtonClicked;
constexpr uint32_t kEnter = VeskDialog::kEventEditBoxString;
constexpr uint32_t kChange = VeskDialog::kEventEditBoxChange;

class DialogFocusTest : public DialogTest {
 protected:
  // Boxes 0, 1, 2 with a static 5 between them, as the network host form has them.
  int Form() {
    const int d = NewDialog();
    AddBox(d, 0);
    // Id 5 is added between boxes 0 and 1, so a step from 0 to 1 has to pass over a control that
    // cannot hold the focus.
    EXPECT_TRUE(VeskDialog::AddStatic(d, 5, u"label", 0, 300, font_, 0xFFFFFFFF, -1, -1, 0));
    AddBox(d, 1);
    AddBox(d, 2);
    return d;
  }
};

TEST_F(DialogFocusTest, EventCodesAreTheGamesNumbers) {
  // Written as plain numbers (0x101 and 0x601) because the other tests compare against the
  // constants and would still pass if those were renumbered.
  EXPECT_EQ(kClicked, 257u);
  EXPECT_EQ(kEnter, 1537u);
}

TEST_F(DialogFocusTest, FocusGoesOnlyWhereItCanBeHeld) {
  const int d = Form();
  EXPECT_EQ(VeskDialog::GetFocusControl(d), -1);
  VeskDialog::SetFocus(d, 5);  // a static never holds it
  EXPECT_EQ(VeskDialog::GetFocusControl(d), -1);
  VeskDialog::SetFocus(d, 1);
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 1);
  VeskDialog::SetEnable(d, 2, false);
  // A refused request leaves the present holder alone: the focus stays on 1 instead of being
  // cleared.
  VeskDialog::SetFocus(d, 2);
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 1);
  VeskDialog::SetEnable(d, 2, true);
  VeskDialog::SetFocus(d, 2);
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 2);
}

TEST_F(DialogFocusTest, CycleFocusWrapsAndSkipsWhatCannotHoldIt) {
  const int d = Form();
  VeskDialog::SetEnable(d, 1, false);
  struct stStep {
    bool forward;
    int32_t expected;
  };
  // From nothing: forward starts at the first control, backward at the last.
  const stStep steps[] = {{true, 0}, {true, 2}, {true, 0}, {false, 2}, {false, 0}, {false, 2}};
  // Each step goes on from where the last one ended. With 1 disabled and 5 a static, the stops are
  // 0 and 2: forward gives 0, 2, then wraps to 0; backward wraps to 2, then gives 0 and 2.
  for (const stStep& s : steps) {
    EXPECT_TRUE(VeskDialog::CycleFocus(d, s.forward));
    EXPECT_EQ(VeskDialog::GetFocusControl(d), s.expected);
  }
  // The focus is put on 0 first, because disabling the control that holds it would move it and
  // blur what CycleFocus itself does.
  VeskDialog::SetFocus(d, 0);
  VeskDialog::SetEnable(d, 2, false);
  EXPECT_TRUE(VeskDialog::CycleFocus(d, true));  // the only one keeps it
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 0);
  VeskDialog::SetEnable(d, 0, false);
  // With no control left that can take the focus, the call reports false and the focus stays
  // empty.
  EXPECT_FALSE(VeskDialog::CycleFocus(d, true));
  EXPECT_EQ(VeskDialog::GetFocusControl(d), -1);
}

TEST_F(DialogFocusTest, TheDefaultControlIsTheFirstStop) {
  const int d = Form();
  // The last argument makes this the default control. It is added last, so without that flag the
  // first forward step from nothing would land on box 0.
  ASSERT_TRUE(VeskDialog::AddButton(d, 3, u"", 0, 200, 50, 50, nullptr, font_, 0, 0, 0, true));
  EXPECT_TRUE(VeskDialog::CycleFocus(d, true));
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 3);
  EXPECT_TRUE(VeskDialog::CycleFocus(d, true));  // then on in order, wrapping
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 0);
  VeskDialog::SetEnable(d, 0, false);
  VeskDialog::SetEnable(d, 3, false);
  VeskDialog::SetEnable(d, 0, true);
  // Disabling a focused control hands the focus to another one, so it has to be cleared here for
  // the next cycle to start from nothing. Going backward it then lands on 2, since 3, the last
  // control, is disabled.
  VeskDialog::GetManager().ClearFocus();
  EXPECT_TRUE(VeskDialog::CycleFocus(d, false));  // a disabled default is passed over
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 2);
}

TEST_F(DialogFocusTest, DisablingTheFocusedControlMovesTheFocusBack) {
  struct stCase {
    const char* what;
    int32_t focus;
    int32_t disable;
    int32_t expected;
  };
  const stCase cases[] = {
      {"to the previous control", 1, 1, 0},
      {"wrapping from the first", 0, 0, 2},
      {"another control changes", 1, 2, 1},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets a fresh form, because the control disabled in one case would change where
    // the focus can go in the next.
    const int d = Form();
    VeskDialog::SetFocus(d, c.focus);
    VeskDialog::SetEnable(d, c.disable, false);
    EXPECT_EQ(VeskDialog::GetFocusControl(d), c.expected);
    VeskDialog::Release(d);
  }
  // As the options screen uses it: the other box is disabled, so nothing keeps the focus.
  const int d = NewDialog();
  AddBox(d, 0);
  AddBox(d, 1);
  // With box 1 out of the way, box 0 has nowhere to pass the focus when it is disabled in turn,
  // and the result is -1.
  VeskDialog::SetEnable(d, 1, false);
  VeskDialog::SetFocus(d, 0);
  VeskDialog::SetEnable(d, 0, true);  // already enabled: the focus stays
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 0);
  VeskDialog::SetEnable(d, 0, false);
  EXPECT_EQ(VeskDialog::GetFocusControl(d), -1);
  // Hiding works the same way.
  VeskDialog::SetEnable(d, 0, true);
  // Both boxes were disabled above. Box 0 has to be usable again too, as it is the one that
  // receives the focus when box 1 is hidden.
  VeskDialog::SetEnable(d, 1, true);
  VeskDialog::SetFocus(d, 1);
  VeskDialog::SetVisible(d, 1, false);
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 0);
}

TEST_F(DialogFocusTest, OneFocusForAllDialogs) {
  const int a = NewDialog();
  const int b = NewDialog();
  // The ids differ between the dialogs so that the number returned tells which dialog holds the
  // focus.
  AddBox(a, 0);
  AddBox(b, 7);
  VeskDialog::SetFocus(a, 0);
  EXPECT_EQ(VeskDialog::GetFocusControl(b), 0);  // whichever dialog holds it
  VeskDialog::SetFocus(b, 7);
  EXPECT_EQ(VeskDialog::GetFocusControl(a), 7);
  // Typing names no dialog; the characters go to whichever control has the focus, here box 7 of
  // the second dialog.
  Type("x");
  EXPECT_EQ(std::u16string(VeskDialog::GetText(b, 7)), u"x");
  EXPECT_EQ(std::u16string(VeskDialog::GetText(a, 0)), u"");
  VeskDialog::Release(b);
  EXPECT_EQ(VeskDialog::GetFocusControl(a), -1);
  // Releasing the dialog took the focus with it, so the character finds no taker and the message
  // is reported as not handled.
  EXPECT_FALSE(Send(WM_CHAR, 'y'));
}

TEST_F(DialogFocusTest, TabAndArrowsNavigateOnlyWithKeyboardInput) {
  const int d = Form();
  VeskDialog::SetFocus(d, 0);
  Key(VK_TAB);
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 1);
  ShiftKey(VK_TAB);
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 0);
  Key(VK_DOWN);
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 1);
  Key(VK_UP);
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 0);
  Key(VK_RIGHT);  // the edit box keeps left and right for its caret
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 0);

  // This switch turns off navigation by Tab and arrows, not the keyboard as a whole: text and
  // Enter still reach the focused box.
  VeskDialog::SetKeyboardInputEnable(d, false);
  EXPECT_FALSE(Send(WM_KEYDOWN, VK_TAB, 1));
  Key(VK_DOWN);
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 0);
  Type("42");  // the focused box still takes typing
  Key(VK_RETURN);
  EXPECT_EQ(std::u16string(VeskDialog::GetText(d, 0)), u"42");
  // One change event for each of the two characters, then one for Enter. The list is complete, so
  // moving the focus earlier raised no events.
  EXPECT_EQ(TakeEvents(), (Events{{kChange, 0}, {kChange, 0}, {kEnter, 0}}));
}

TEST_F(DialogFocusTest, EnterInABoxMovesOnThroughTheCallback) {
  // The network host form: Enter in box 0, 1 or 2 moves the focus on; the button sets the enter flag.
  bool entered = false;
  // Declared before Create because the callback captures it by reference and reads the handle when
  // an event arrives, after the assignment.
  int form = 0;
  form = VeskDialog::Create(0, 0, 1024, 576, [&](uint32_t event, int32_t id) {
    if (event == kEnter && id >= 0 && id <= 2) VeskDialog::CycleFocus(form, true);
    if (event == kClicked && id == 3) entered = true;
  });
  ASSERT_EQ(form, 1);
  AddBox(form, 0);
  AddBox(form, 1);
  AddBox(form, 2);
  ASSERT_TRUE(VeskDialog::AddButton(form, 3, u"", 644, 395, 244, 62, nullptr, font_, 0, 0, 0, false));
  VeskDialog::SetFocus(form, 0);
  // The third Enter is pressed in box 2 and moves the focus to button 3. That same key press must
  // not click the button as well, which the check after the loop confirms.
  for (int32_t expected : {1, 2, 3}) {
    Key(VK_RETURN);
    EXPECT_EQ(VeskDialog::GetFocusControl(form), expected);
  }
  EXPECT_FALSE(entered);
  Key(VK_RETURN);  // on the button
  EXPECT_TRUE(entered);
}

TEST_F(DialogFocusTest, ButtonClicksByMouseKeyboardAndHotKey) {
  const int d = NewDialog(10, 20);
  // Control positions are relative to the dialog: with the dialog at (10, 20) the button covers x
  // 110 to 190 and y 70 to 100, so (150, 80) is inside and (5, 5) is not.
  ASSERT_TRUE(VeskDialog::AddButton(d, 3, u"OK", 100, 50, 80, 30, nullptr, font_, 0xFFFFFFFF, 0, 'H', false));
  struct stCase {
    const char* what;
    std::function<void()> act;
    Events expected;
  };
  const stCase cases[] = {
      {"click inside", [] { Click(150, 80); }, {{kClicked, 3}}},
      {"released outside",
       [] {
         // A click needs both the press and the release on the button; dragging away before
         // letting go cancels it.
         Mouse(WM_LBUTTONDOWN, 150, 80, MK_LBUTTON);
         Mouse(WM_MOUSEMOVE, 400, 400, MK_LBUTTON);
         Mouse(WM_LBUTTONUP, 400, 400);
       },
       {}},
      {"pressed outside", [] { Click(5, 5); }, {}},
      {"space", [] { Key(VK_SPACE); }, {{kClicked, 3}}},
      {"enter", [] { Key(VK_RETURN); }, {{kClicked, 3}}},
      {"hot key", [] { Key('H'); }, {{kClicked, 3}}},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for each case, since a click beside the controls drops the focus and Space and
    // Enter act on the focused button.
    VeskDialog::SetFocus(d, 3);
    c.act();
    EXPECT_EQ(TakeEvents(), c.expected);
  }
  // Without mouse input the dialog ignores the mouse; a disabled button ignores everything.
  VeskDialog::SetMouseInputEnable(d, false);
  Click(150, 80);
  EXPECT_TRUE(TakeEvents().empty());
  // Mouse input is switched back on so that the silence that follows is due to the disabled button
  // alone.
  VeskDialog::SetMouseInputEnable(d, true);
  VeskDialog::SetEnable(d, 3, false);
  Click(150, 80);
  Key('H');
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(DialogFocusTest, ClickingAControlFocusesItAndClickingBesideLetsGo) {
  const int d = Form();
  Click(20, 50);  // box 1 at (0, 40)
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 1);
  // Unlike a refused SetFocus, a click that hits no control clears the focus.
  Click(600, 500);
  EXPECT_EQ(VeskDialog::GetFocusControl(d), -1);
}

TEST_F(DialogFocusTest, MousePositionsAreScaledToDialogUnits) {
  // A window twice as wide and one and a half times as high as the virtual screen.
  VeskDialog::GetManager().SetPointScale([](float* x, float* y) {
    *x = 2.0f;
    *y = 1.5f;
  });
  const int d = NewDialog(10, 20);
  ASSERT_TRUE(VeskDialog::AddButton(d, 3, u"", 100, 50, 80, 30, nullptr, font_, 0, 0, 0, false));
  Click(2 * 105, 75);  // (105, 50): left of the button
  EXPECT_TRUE(TakeEvents().empty());
  // Unscaled, (230, 106) would lie beyond the button's right edge at 190 and bottom edge at 100,
  // so this click counts only if both axes are divided by their scale.
  Click(2 * 115, 106);  // (115, 70.67): inside
  EXPECT_EQ(TakeEvents(), (Events{{kClicked, 3}}));
}

TEST_F(DialogFocusTest, ButtonDrawCallbackGetsStateAndRect) {
  const int d = NewDialog(10, 20);
  std::vector<std::pair<eVeskControlState, CVeskRect>> drawn;
  auto draw = [&](int32_t id, eVeskControlState state, const CVeskRect& rect) {
    EXPECT_EQ(id, 3);
    drawn.emplace_back(state, rect);
  };
  ASSERT_TRUE(VeskDialog::AddButton(d, 3, u"", 100, 50, 244, 62, draw, font_, 0, 0, 0, false));
  AddBox(d, 0);
  // Draws the dialog once and returns the state given to the callback, which must run exactly
  // once. The Normal fallback keeps back() from being called on an empty vector when that check
  // fails.
  auto stateNow = [&] {
    drawn.clear();
    VeskDialog::Render(d);
    EXPECT_EQ(drawn.size(), 1u);
    return drawn.empty() ? eVeskControlState::Normal : drawn.back().first;
  };

  EXPECT_EQ(stateNow(), eVeskControlState::Normal);
  // The rectangle is in screen position, 10 + 100 and 20 + 50, and one unit larger than the size
  // given: 244 becomes 245 and 62 becomes 63.
  EXPECT_FLOAT_EQ(drawn[0].second.left, 110.0f);
  EXPECT_FLOAT_EQ(drawn[0].second.top, 70.0f);
  EXPECT_FLOAT_EQ(drawn[0].second.width, 245.0f);
  EXPECT_FLOAT_EQ(drawn[0].second.height, 63.0f);
  EXPECT_EQ(static_cast<int>(eVeskControlState::Normal), 0);

  // From here each step adds a condition while the earlier ones still hold, which fixes the
  // precedence: MouseOver beats Focus, Pressed beats MouseOver, Disabled beats Pressed and Hidden
  // beats Disabled.
  VeskDialog::SetFocus(d, 3);
  EXPECT_EQ(stateNow(), eVeskControlState::Focus);
  Mouse(WM_MOUSEMOVE, 200, 100);
  EXPECT_EQ(stateNow(), eVeskControlState::MouseOver);
  Mouse(WM_LBUTTONDOWN, 200, 100, MK_LBUTTON);
  EXPECT_EQ(stateNow(), eVeskControlState::Pressed);
  VeskDialog::SetEnable(d, 3, false);
  EXPECT_EQ(stateNow(), eVeskControlState::Disabled);
  // A hidden button still has its callback called, so the callback has to look at the state to
  // know that nothing should appear.
  VeskDialog::SetVisible(d, 3, false);
  EXPECT_EQ(stateNow(), eVeskControlState::Hidden);
  VeskDialog::SetVisible(d, 3, true);
  VeskDialog::SetEnable(d, 3, true);
  Mouse(WM_LBUTTONUP, 200, 100);  // the press was let go when the button was disabled
  Mouse(WM_MOUSEMOVE, 900, 500);
  EXPECT_EQ(stateNow(), eVeskControlState::Normal);
  EXPECT_TRUE(TakeEvents().empty());

  // Keyboard press: pressed while Space is held.
  VeskDialog::SetFocus(d, 3);
  // Only the key down is sent, so the button can be drawn while the key is still held.
  Send(WM_KEYDOWN, VK_SPACE, 1);
  EXPECT_EQ(stateNow(), eVeskControlState::Pressed);
  KeyUp(VK_SPACE);
  EXPECT_EQ(stateNow(), eVeskControlState::Focus);

  // The callback receives these states, so their numeric values are pinned one by one; reordering
  // the enum fails here.
  const int expected[] = {0, 1, 2, 3, 4, 5};
  const eVeskControlState states[] = {eVeskControlState::Normal,    eVeskControlState::Disabled,
                                      eVeskControlState::Hidden,    eVeskControlState::Focus,
                                      eVeskControlState::MouseOver, eVeskControlState::Pressed};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<int>(states[i]), expected[i]);
}

TEST_F(DialogFocusTest, ButtonWithoutCallbackDrawsItsOwnFace) {
  const int d = NewDialog();
  ASSERT_TRUE(VeskDialog::AddButton(d, 3, u"OK", 0, 0, -1, -1, nullptr, font_, 0xFFFFFFFF, 0, 0, false));
  EXPECT_EQ(Control(d, 3)->GetFormat(), VeskDialog::kFormatNoClip);
  EXPECT_EQ(Control(d, 3)->GetWidth(), -1);  // taken as given
  ASSERT_TRUE(VeskDialog::AddButton(d, 4, u"Go", 0, 40, 80, 30, nullptr, font_, 0xFFFFFFFF, 0, 0, false));
  VeskDialog::Render(d);
  // The labels reach the renderer in the order the buttons were added.
  EXPECT_EQ(renderer_.AllText(), u"OKGo");
}

TEST_F(DialogFocusTest, CallbacksMayReleaseTheirDialog) {
  int d = 0;
  d = VeskDialog::Create(0, 0, 1024, 576, [&](uint32_t, int32_t) { VeskDialog::Release(d); });
  AddBox(d, 0);
  VeskDialog::SetFocus(d, 0);
  // The release happens while the dialog is still handling this character, so nothing may touch
  // the dialog or its box once the callback returns.
  Type("a");  // change event releases the dialog
  EXPECT_EQ(VeskDialog::GetManager().GetDialog(d), nullptr);
  // The old handle is gone, so the shared focus is read through a new dialog; -1 shows that no
  // stale control was left holding it.
  EXPECT_EQ(VeskDialog::GetFocusControl(NewDialog()), -1);

  const int e = NewDialog(0, 0);
  ASSERT_TRUE(VeskDialog::AddButton(
      e, 1, u"", 0, 0, 10, 10, [&](int32_t, eVeskControlState, const CVeskRect&) { VeskDialog::Release(e); }, font_, 0,
      0, 0, false));
  AddBox(e, 2);
  // Here the dialog goes away in the middle of its own drawing, and the walk over its controls has
  // to stop before box 2.
  VeskDialog::Render(e);
  EXPECT_EQ(VeskDialog::GetManager().GetDialog(e), nullptr);
  EXPECT_TRUE(renderer_.Commands().empty());  // the box after it was not drawn
}

TEST_F(DialogFocusTest, MouseHeldByAControlIsLetGoWhenTheApplicationLosesFocus) {
  const int d = NewDialog();
  ASSERT_TRUE(VeskDialog::AddButton(d, 3, u"", 0, 0, 50, 50, nullptr, font_, 0, 0, 0, false));
  Mouse(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  EXPECT_NE(VeskDialog::GetManager().GetCapture(), nullptr);
  // A wParam of 0 means the application is being deactivated.
  Send(WM_ACTIVATEAPP, 0);
  EXPECT_EQ(VeskDialog::GetManager().GetCapture(), nullptr);
  // The release is over the button and would complete a click if the press were still held.
  Mouse(WM_LBUTTONUP, 10, 10);
  EXPECT_TRUE(TakeEvents().empty());
}

}  // namespace
