/*
 * Feeds hand-made SDL events to CSdlEventTranslator and checks the window messages and text events
 * that come out. Translate appends to a queue and a text list owned by the caller, so a test can
 * send several events and then read the accumulated result in order. Key events run through a
 * table of parameters; text, mouse and window events have tests of their own. Some results depend
 * on what came before: a motion can merge into the last queued message, and a quit after a close
 * adds nothing.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/video/sdl/CSdlEventTranslator.h"
#include "tests/TestParamName.h"

namespace {

SDL_Event Key(Uint32 type, SDL_Keycode sym, SDL_Scancode sc, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e;
  // SDL_Event is a union, so the whole of it is cleared first; fields not set below then read as
  // zero instead of stack leftovers.
  std::memset(&e, 0, sizeof(e));
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  return e;
}

// One row of the key table: the fields of the event, then the messages it has to produce, in
// order. An empty list means that the key is dropped.
struct stKeyCase {
  Uint32 type;
  SDL_Keycode sym;
  SDL_Scancode scancode;
  Uint16 mod;
  Uint8 repeat;
  std::vector<stWindowMessage> expected;
};

class SdlKeyTest : public ::testing::TestWithParam<stKeyCase> {};

TEST_P(SdlKeyTest, Translates) {
  const stKeyCase& c = GetParam();
  CSdlEventTranslator t;
  std::deque<stWindowMessage> queue;
  std::vector<stTextEvent> text;
  t.Translate(Key(c.type, c.sym, c.scancode, c.mod, c.repeat), queue, text);
  // This has to stop the test on a mismatch, because the loop indexes both lists by the queue's
  // size.
  ASSERT_EQ(queue.size(), c.expected.size());
  for (size_t i = 0; i < queue.size(); ++i) {
    EXPECT_EQ(queue[i].msg, c.expected[i].msg) << i;
    EXPECT_EQ(queue[i].wparam, c.expected[i].wparam) << i;
    EXPECT_EQ(queue[i].lparam, c.expected[i].lparam) << i;
  }
  // Key presses give no text event, not even for letters; that comes from SDL_TEXTINPUT, tested
  // below.
  EXPECT_TRUE(text.empty());
}

// A release reports the key as previously down as well as going up, so it carries both flags. The
// count of 1 is added in the table rows.
constexpr intptr_t kUp = KF_REPEAT | KF_UP;

// "Down_Q_as_a_Ctrl_Alt": the press or release, the key's place, the key it gives where the layout moves it,
// the modifiers held, a repeat.
std::string KeyCaseName(const ::testing::TestParamInfo<stKeyCase>& info) {
  const stKeyCase& c = info.param;
  std::string name = std::string(c.type == SDL_KEYDOWN ? "Down " : "Up ") + SDL_GetScancodeName(c.scancode);
  // The range check comes first because isalnum is defined only for unsigned char values and EOF,
  // while SDL's codes for keys such as the arrows are far larger. SDLK_a at the place of Q gives "
  // as a"; at the place of A the upper-case letter equals the place's name and nothing is added.
  if (c.sym < 0x80 && std::isalnum(c.sym) && SDL_GetScancodeName(c.scancode) != std::string(1, std::toupper(c.sym))) {
    name += std::string(" as ") + static_cast<char>(c.sym);
  }
  // Each of these masks covers the left and the right key, so KMOD_LALT and KMOD_RALT both read as
  // "Alt" in the name.
  if (c.mod & KMOD_SHIFT) name += " Shift";
  if (c.mod & KMOD_CTRL) name += " Ctrl";
  if (c.mod & KMOD_ALT) name += " Alt";
  if (c.repeat) name += " Repeat";
  // GoogleTest accepts only letters, digits and underscores in parameter names, and the names
  // built above contain spaces. They must also be unique within the suite, so two rows that differ
  // only in what they expect would clash.
  return testname::Sanitized(name);
}

// The last number of each expected message is a repeat count of 1 with flags added. A held-down A
// thus gives 1 | KF_REPEAT, and the keypad's Enter passes its KF_EXTENDED on to the character that
// follows. Ctrl+Alt+Q stays an ordinary WM_KEYDOWN but still carries KF_ALTDOWN, whereas the
// release of Alt comes without that flag, since its row has no modifier held any more.
INSTANTIATE_TEST_SUITE_P(
    Keys, SdlKeyTest,
    ::testing::Values(
        stKeyCase{SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 0, {{WM_KEYDOWN, 'A', 1}}},
        stKeyCase{SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 1, {{WM_KEYDOWN, 'A', 1 | KF_REPEAT}}},
        stKeyCase{SDL_KEYUP, SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 0, {{WM_KEYUP, 'A', 1 | kUp}}},
        // Letters follow the layout (AZERTY: the key at Q's place gives A).
        stKeyCase{SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_Q, KMOD_NONE, 0, {{WM_KEYDOWN, 'A', 1}}},
        stKeyCase{SDL_KEYDOWN, SDLK_7, SDL_SCANCODE_7, KMOD_NONE, 0, {{WM_KEYDOWN, '7', 1}}},
        stKeyCase{SDL_KEYDOWN, SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, 0, {{WM_KEYDOWN, VK_NUMPAD0 + 7, 1}}},
        stKeyCase{SDL_KEYDOWN, SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, 0, {{WM_KEYDOWN, VK_F1, 1}}},
        stKeyCase{SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, 0, {{WM_KEYDOWN, VK_LEFT, 1 | KF_EXTENDED}}},
        stKeyCase{SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 0, {{WM_KEYDOWN, VK_SHIFT, 1}}},
        stKeyCase{SDL_KEYDOWN, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, KMOD_NONE, 0, {{WM_KEYDOWN, VK_OEM_1, 1}}},
        // The system adds a character for Enter, Backspace, Tab and Escape.
        stKeyCase{SDL_KEYDOWN,
                  SDLK_RETURN,
                  SDL_SCANCODE_RETURN,
                  KMOD_NONE,
                  0,
                  {{WM_KEYDOWN, VK_RETURN, 1}, {WM_CHAR, 13, 1}}},
        stKeyCase{SDL_KEYDOWN,
                  SDLK_KP_ENTER,
                  SDL_SCANCODE_KP_ENTER,
                  KMOD_NONE,
                  0,
                  {{WM_KEYDOWN, VK_RETURN, 1 | KF_EXTENDED}, {WM_CHAR, 13, 1 | KF_EXTENDED}}},
        stKeyCase{SDL_KEYDOWN,
                  SDLK_BACKSPACE,
                  SDL_SCANCODE_BACKSPACE,
                  KMOD_NONE,
                  0,
                  {{WM_KEYDOWN, VK_BACK, 1}, {WM_CHAR, 8, 1}}},
        stKeyCase{SDL_KEYDOWN,
                  SDLK_ESCAPE,
                  SDL_SCANCODE_ESCAPE,
                  KMOD_NONE,
                  0,
                  {{WM_KEYDOWN, VK_ESCAPE, 1}, {WM_CHAR, 27, 1}}},
        // With Alt held (and for Alt itself, and F10) the system variants, without characters.
        stKeyCase{
            SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, 0, {{WM_SYSKEYDOWN, VK_RETURN, 1 | KF_ALTDOWN}}},
        stKeyCase{SDL_KEYDOWN, SDLK_F4, SDL_SCANCODE_F4, KMOD_RALT, 0, {{WM_SYSKEYDOWN, VK_F4, 1 | KF_ALTDOWN}}},
        stKeyCase{SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, 0, {{WM_SYSKEYDOWN, VK_MENU, 1 | KF_ALTDOWN}}},
        stKeyCase{SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE, 0, {{WM_SYSKEYUP, VK_MENU, 1 | kUp}}},
        stKeyCase{SDL_KEYDOWN, SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, 0, {{WM_SYSKEYDOWN, VK_F10, 1}}},
        // Ctrl+Alt is AltGr on many layouts: ordinary keys.
        stKeyCase{SDL_KEYDOWN, SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_RALT, 0, {{WM_KEYDOWN, 'Q', 1 | KF_ALTDOWN}}},
        // A key without a virtual-key code is dropped.
        stKeyCase{SDL_KEYDOWN, SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, KMOD_NONE, 0, {}}),
    KeyCaseName);

TEST(SdlEvents, CommittedTextBecomesShiftJisCharactersAndATextEvent) {
  CSdlEventTranslator t;
  std::deque<stWindowMessage> queue;
  std::vector<stTextEvent> text;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_TEXTINPUT;
  std::strcpy(e.text.text, u8"aあ");
  t.Translate(e, queue, text);
  // One message per Shift-JIS byte: one for "a" and two for the kana, although the UTF-8 text has
  // four bytes.
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue[0].msg, WM_CHAR);
  EXPECT_EQ(queue[0].wparam, uintptr_t{'a'});
  EXPECT_EQ(queue[1].wparam, 0x82u);  // lead byte, then trail byte, as the text entry expects
  EXPECT_EQ(queue[2].wparam, 0xA0u);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].kind, stTextEvent::eKind::Input);
  // The text event keeps the whole string in UTF-8, not split up by character or byte.
  EXPECT_EQ(text[0].utf8, u8"aあ");
}

TEST(SdlEvents, CompositionIsATextEventOnly) {
  CSdlEventTranslator t;
  std::deque<stWindowMessage> queue;
  std::vector<stTextEvent> text;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_TEXTEDITING;
  std::strcpy(e.edit.text, u8"にほん");
  // The start and length of the edit come back as the cursor and the selection of the text event.
  e.edit.start = 2;
  e.edit.length = 1;
  t.Translate(e, queue, text);
  // Text still being composed may change or be cancelled, so no characters are queued for it.
  EXPECT_TRUE(queue.empty());
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].kind, stTextEvent::eKind::Editing);
  EXPECT_EQ(text[0].cursor, 2);
  EXPECT_EQ(text[0].selection, 1);
}

TEST(SdlEvents, MouseMotionIsCoalescedAtTheTail) {
  CSdlEventTranslator t;
  std::deque<stWindowMessage> queue;
  std::vector<stTextEvent> text;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_MOUSEMOTION;
  // Nothing takes messages out between the calls, so each motion finds the previous one at the
  // tail and replaces its position. Only the last, (3, 30), is left.
  for (int x : {1, 2, 3}) {
    e.motion.x = x;
    e.motion.y = 10 * x;
    t.Translate(e, queue, text);
  }
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].lparam, MakeLParam(3, 30));
  SDL_Event b;
  std::memset(&b, 0, sizeof(b));
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.button = SDL_BUTTON_LEFT;
  b.button.clicks = 1;
  b.button.x = 3;
  b.button.y = 30;
  t.Translate(b, queue, text);
  e.motion.x = 4;
  // The tail is now the click, so the older motion must stay as it is. Merging into it would move
  // the pointer to x = 4 before the click at x = 3 is handled.
  t.Translate(e, queue, text);  // after a click: a motion of its own
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue[1].msg, WM_LBUTTONDOWN);
  // The button being pressed is already included in the state sent with its own message.
  EXPECT_EQ(queue[1].wparam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(queue[2].msg, WM_MOUSEMOVE);
}

TEST(SdlEvents, ButtonsDoubleClicksAndWheel) {
  CSdlEventTranslator t;
  std::deque<stWindowMessage> queue;
  std::vector<stTextEvent> text;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  // A click count of 2 makes a double-click message, while the count of 3 below is a plain press
  // again.
  e.button.clicks = 2;
  t.Translate(e, queue, text);
  e.button.button = SDL_BUTTON_MIDDLE;
  e.button.clicks = 3;
  t.Translate(e, queue, text);
  // Only the type changes here; the event still names the middle button.
  e.type = SDL_MOUSEBUTTONUP;
  t.Translate(e, queue, text);
  SDL_Event w;
  std::memset(&w, 0, sizeof(w));
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = -2;
  t.Translate(w, queue, text);
  ASSERT_EQ(queue.size(), 4u);
  EXPECT_EQ(queue[0].msg, WM_RBUTTONDBLCLK);
  EXPECT_EQ(queue[1].msg, WM_MBUTTONDOWN);
  EXPECT_EQ(queue[2].msg, WM_MBUTTONUP);
  EXPECT_EQ(queue[3].msg, WM_MOUSEWHEEL);
  // Two notches in the negative direction give -2 * WHEEL_DELTA in the high word, which has to be
  // read as signed.
  EXPECT_EQ(SignedHighWord(queue[3].wparam), -2 * WHEEL_DELTA);
}

TEST(SdlEvents, WindowEventsAndASingleClose) {
  CSdlEventTranslator t;
  std::deque<stWindowMessage> queue;
  std::vector<stTextEvent> text;
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  t.Translate(e, queue, text);
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  t.Translate(e, queue, text);
  e.window.event = SDL_WINDOWEVENT_MOVED;
  e.window.data1 = -5;
  e.window.data2 = 40;
  t.Translate(e, queue, text);
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  t.Translate(e, queue, text);
  SDL_Event q;
  std::memset(&q, 0, sizeof(q));
  // The quit has to be swallowed because the close request is already queued; otherwise the
  // program would be asked to close twice.
  q.type = SDL_QUIT;  // comes with the close of the last window
  t.Translate(q, queue, text);
  // Five events, four messages: focus lost, focus gained, move and one close.
  ASSERT_EQ(queue.size(), 4u);
  EXPECT_EQ(queue[0].msg, WM_ACTIVATEAPP);
  EXPECT_EQ(queue[0].wparam, 0u);
  EXPECT_EQ(queue[1].wparam, 1u);
  EXPECT_EQ(queue[2].msg, WM_MOVE);
  // The position is packed into 16-bit halves. Without sign extension, the -5 of a window partly
  // off the left edge would read as 65531.
  EXPECT_EQ(SignedLowWord(static_cast<uintptr_t>(queue[2].lparam)), -5);
  EXPECT_EQ(SignedHighWord(static_cast<uintptr_t>(queue[2].lparam)), 40);
  EXPECT_EQ(queue[3].msg, WM_CLOSE);
}

}  // namespace
