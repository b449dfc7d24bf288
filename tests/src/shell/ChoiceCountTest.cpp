/*
 * Checks how a menu cursor moves through a range of numbers: along one axis, wrapping or clamping
 * at the ends, for one or several players, with one sound request for each step. Update takes its
 * input from the pressed set in ButtonStates(), which the tests write directly, so no device or
 * key map is involved. Sound requests go through GamePorts to RecordSound, which adds them to the
 * list behind Sounds(). Button states and the sound port are program-wide, so the fixture resets
 * both around each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "src/shell/ButtonState.h"
#include "src/shell/CChoiceCount.h"
#include "src/shell/SoundRequest.h"
#include "tests/src/shell/RecordingPorts.h"

namespace {

// Lives outside the fixture because RecordSound is a plain function and has no fixture to write
// to.
std::vector<int32_t>& Sounds() {
  static std::vector<int32_t> sounds;
  return sounds;
}

void RecordSound(int32_t id) {
  Sounds().push_back(id);
}

class ChoiceCountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearButtons();
    Sounds().clear();
    GamePorts::SetSounds(std::make_shared<porttest::CCallingSounds>(&RecordSound));
  }
  void TearDown() override {
    GamePorts::SetSounds(nullptr);
    ClearButtons();
  }
  static void ClearButtons() {
    for (int i = 0; i < kMaxPlayers; ++i) ButtonStates()[i] = stButtonState{};
  }
  // Sets the pressed set directly. It stays until it is written again, so each further Update in
  // the same test takes it as another press.
  static void Press(int player, uint16_t bits) { ButtonStates()[player].pressed = bits; }

  // A cursor for the first player alone. Step and playerCount have to be filled in, since a new
  // cursor has both at 0 and could not move.
  static CChoiceCount Cursor(int32_t mode, int32_t min, int32_t max, int32_t current) {
    CChoiceCount c;
    c.mode = mode;
    c.min = min;
    c.max = max;
    c.step = 1;
    c.current = current;
    c.players[0] = 0;
    c.playerCount = 1;
    return c;
  }
};

TEST_F(ChoiceCountTest, StartsZeroed) {
  CChoiceCount c;
  EXPECT_EQ(c.min, 0);
  EXPECT_EQ(c.max, 0);
  EXPECT_EQ(c.step, 0);
  EXPECT_EQ(c.current, 0);
  EXPECT_EQ(c.playerCount, 0);
  EXPECT_EQ(c.mode, 0);
  for (int32_t p : c.players) EXPECT_EQ(p, 0);
}

// Back (up or left) is applied before forward (down or right), each with its own sound. With both
// pressed at 0 in 0..3, wrapping goes 0, 3, 0 and clamping goes 0, 0, 1. Update reports that a
// direction was pressed, not that the value changed, so a clamped press at the end still returns
// true.
TEST_F(ChoiceCountTest, MovesByMode) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t current;  // range 0..3
    uint16_t pressed;
    int32_t expected;
    bool moved;
    // One for each direction applied, so two when both are pressed in the same frame.
    size_t sounds;
  };
  const Case cases[] = {
      {"vertical down", CChoiceCount::kVerticalWrap, 1, BUTTON_DOWN, 2, true, 1},
      {"vertical up", CChoiceCount::kVerticalWrap, 1, BUTTON_UP, 0, true, 1},
      {"vertical wrap below min lands on max", CChoiceCount::kVerticalWrap, 0, BUTTON_UP, 3, true, 1},
      {"vertical wrap above max lands on min", CChoiceCount::kVerticalWrap, 3, BUTTON_DOWN, 0, true, 1},
      {"vertical ignores left and right", CChoiceCount::kVerticalWrap, 1, BUTTON_LEFT | BUTTON_RIGHT, 1, false, 0},
      {"horizontal right", CChoiceCount::kHorizontalWrap, 1, BUTTON_RIGHT, 2, true, 1},
      {"horizontal wrap left", CChoiceCount::kHorizontalWrap, 0, BUTTON_LEFT, 3, true, 1},
      {"horizontal ignores up and down", CChoiceCount::kHorizontalWrap, 1, BUTTON_UP | BUTTON_DOWN, 1, false, 0},
      {"clamp at max still sounds and reports", CChoiceCount::kVerticalClamp, 3, BUTTON_DOWN, 3, true, 1},
      {"clamp at min", CChoiceCount::kVerticalClamp, 0, BUTTON_UP, 0, true, 1},
      {"horizontal clamp at max", CChoiceCount::kHorizontalClamp, 3, BUTTON_RIGHT, 3, true, 1},
      {"horizontal clamp left", CChoiceCount::kHorizontalClamp, 2, BUTTON_LEFT, 1, true, 1},
      {"back then forward in one frame", CChoiceCount::kVerticalWrap, 1, BUTTON_UP | BUTTON_DOWN, 1, true, 2},
      {"back then forward wrapping at min", CChoiceCount::kVerticalWrap, 0, BUTTON_UP | BUTTON_DOWN, 0, true, 2},
      {"back then forward clamping at min", CChoiceCount::kVerticalClamp, 0, BUTTON_UP | BUTTON_DOWN, 1, true, 2},
      {"other buttons do nothing", CChoiceCount::kVerticalWrap, 1, BUTTON_OK | BUTTON_CANCEL, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sounds().clear();
    CChoiceCount cursor = Cursor(c.mode, 0, 3, c.current);
    Press(0, c.pressed);
    EXPECT_EQ(cursor.Update(), c.moved);
    EXPECT_EQ(cursor.current, c.expected);
    // Count and value, in parentheses: the vector holds the cursor sound c.sounds times, which
    // checks the number and the id together.
    EXPECT_EQ(Sounds(), std::vector<int32_t>(c.sounds, kSoundCursor));
  }
}

// Wrapping goes to the opposite end and does not carry the remainder: 1 - 3 = -2 is below 0 and
// gives 9, not 8, and 9 + 3 = 12 is above 9 and gives 0, not 2.
TEST_F(ChoiceCountTest, WrapWithALargerStepLandsOnTheEnd) {
  CChoiceCount c = Cursor(CChoiceCount::kVerticalWrap, 0, 9, 1);
  c.step = 3;
  Press(0, BUTTON_UP);
  c.Update();
  EXPECT_EQ(c.current, 9);
  Press(0, BUTTON_DOWN);
  c.Update();
  EXPECT_EQ(c.current, 0);
}

TEST_F(ChoiceCountTest, HeldDirectionMovesOnlyOnce) {
  CChoiceCount c = Cursor(CChoiceCount::kVerticalWrap, 0, 5, 0);
  Press(0, BUTTON_DOWN);
  EXPECT_TRUE(c.Update());
  // Moves the button from pressed to held, as the next frame's evaluation would. Held alone must
  // not move the cursor, since there is no auto-repeat.
  ButtonStates()[0] = stButtonState{};
  ButtonStates()[0].held = BUTTON_DOWN;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(c.Update());
  EXPECT_EQ(c.current, 1);
}

// Players are taken in list order, each starting from the value the one before left. From 2 in
// 0..3, two presses down give 3 and then 0 when wrapping, and 3 and 3 when clamping. A player
// listed twice is applied twice.
TEST_F(ChoiceCountTest, SeveralPlayersApplyInTurn) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t current;
    std::vector<int32_t> players;
    // Indexed by player number, while players above gives the order in which they are read.
    uint16_t pressed[4];
    int32_t expected;
    bool moved;
    size_t sounds;
  };
  const Case cases[] = {
      {"two players forward", CChoiceCount::kVerticalWrap, 0, {0, 2}, {BUTTON_DOWN, 0, BUTTON_DOWN, 0}, 2, true, 2},
      {"wrap across two presses", CChoiceCount::kVerticalWrap, 2, {1, 3}, {0, BUTTON_DOWN, 0, BUTTON_DOWN}, 0,
       true, 2},
      {"clamp across two presses", CChoiceCount::kVerticalClamp, 2, {1, 3}, {0, BUTTON_DOWN, 0, BUTTON_DOWN}, 3,
       true, 2},
      {"unassigned player ignored", CChoiceCount::kVerticalWrap, 1, {0}, {0, BUTTON_DOWN, 0, 0}, 1, false, 0},
      {"no players does nothing", CChoiceCount::kVerticalWrap, 1, {}, {BUTTON_DOWN, 0, 0, 0}, 1, false, 0},
      {"one cancels the other", CChoiceCount::kHorizontalWrap, 1, {3, 0}, {BUTTON_RIGHT, 0, 0, BUTTON_LEFT}, 1,
       true, 2},
      {"the same player listed twice moves twice", CChoiceCount::kVerticalWrap, 0, {2, 2},
       {0, 0, BUTTON_DOWN, 0}, 2, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sounds().clear();
    CChoiceCount cursor = Cursor(c.mode, 0, 3, c.current);
    cursor.playerCount = static_cast<int32_t>(c.players.size());
    for (size_t i = 0; i < c.players.size(); ++i) cursor.players[i] = c.players[i];
    for (int p = 0; p < kMaxPlayers; ++p) Press(p, c.pressed[p]);
    EXPECT_EQ(cursor.Update(), c.moved);
    EXPECT_EQ(cursor.current, c.expected);
    EXPECT_EQ(Sounds().size(), c.sounds);
  }
}

// A player number out of range is passed over without ending the loop, so the valid entry behind
// two bad ones still moves the cursor.
TEST_F(ChoiceCountTest, BadPlayerFieldsAreSkipped) {
  CChoiceCount c = Cursor(CChoiceCount::kVerticalWrap, 0, 3, 0);
  c.players[0] = 7;
  c.players[1] = -1;
  c.players[2] = 1;
  // More than the list can hold, so the count has to be cut to its size. Slots not set here are 0
  // and name the first player, who has pressed nothing, hence exactly one step.
  c.playerCount = 99;
  Press(1, BUTTON_DOWN);
  EXPECT_TRUE(c.Update());
  EXPECT_EQ(c.current, 1);
  // Player 1's press is still set, so false here means that a negative count reads nobody.
  c.playerCount = -3;
  EXPECT_FALSE(c.Update());
}

// SetCurrent treats a value outside the range as Update does. In 1..5, wrapping turns 6 into 1 and
// both 0 and -1 into 5, while clamping turns -1 into 1 and 9 into 5.
TEST_F(ChoiceCountTest, SetCurrentByMode) {
  struct Case {
    int32_t mode;
    int32_t value;
    int32_t expected;
  };
  const Case cases[] = {
      {CChoiceCount::kVerticalWrap, 2, 2},   {CChoiceCount::kVerticalWrap, -1, 5},
      {CChoiceCount::kVerticalWrap, 6, 1},   {CChoiceCount::kHorizontalWrap, 0, 5},
      {CChoiceCount::kVerticalClamp, -1, 1}, {CChoiceCount::kVerticalClamp, 9, 5},
      {CChoiceCount::kHorizontalClamp, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value);
    CChoiceCount cursor = Cursor(c.mode, 1, 5, 3);
    cursor.SetCurrent(c.value);
    EXPECT_EQ(cursor.current, c.expected);
  }
}

TEST_F(ChoiceCountTest, WithoutHookSoundRequestsAreDropped) {
  // Without a sound port the cursor has to move all the same. Only the sound is lost.
  GamePorts::SetSounds(nullptr);
  CChoiceCount c = Cursor(CChoiceCount::kVerticalWrap, 0, 3, 0);
  Press(0, BUTTON_DOWN);
  EXPECT_TRUE(c.Update());
  EXPECT_TRUE(Sounds().empty());
}

}  // namespace
