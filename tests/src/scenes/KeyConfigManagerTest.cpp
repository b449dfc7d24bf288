/*
 * Drives the key configuration screen frame by frame with simulated keys and pads, and checks the
 * three places an edit reaches: the screen's own records, the key maps in force and the key map
 * file. An assignment passes steps 0 to 10 in a separate edit record and is stored in the frame
 * after the last one. The fixture hooks the screen into the input base, whose frame and tap
 * helpers then run it. The last test just looks up key names and needs no fixture.
 */
#include "src/scenes/CKeyConfigManager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/os/AtomicFile.h"
#include "src/shell/SaveNotice.h"
#include "tests/engine/core/LogErrors.h"
#include "tests/src/scenes/SceneInput.h"
#include "tests/src/shell/RecordingPorts.h"

using namespace scene_test;

namespace {

class KeyConfigTest : public SceneInputTest {
 protected:
  void SetUp() override {
    SceneInputTest::SetUp();
    update_ = [this] { screen_.Update(); };
  }
  // Starts player `player`'s assignment and runs the frame that enters it.
  void StartAssign(int player) {
    screen_.EditPlayer(player);
    Frame();
    ASSERT_EQ(screen_.GetState(), CKeyConfigManager::kAssign);
    ASSERT_EQ(screen_.GetStep(), 0);
  }
  CKeyConfigManager screen_;
};

}  // namespace

TEST_F(KeyConfigTest, KeyboardAssignmentStoresTheKeysAndWritesTheFile) {
  auto marks = std::make_shared<porttest::Marks>();
  GamePorts::SetTalkManager(std::make_shared<porttest::CRecordingTalkManager>(marks));
  StartAssign(0);
  // up, down, left, right, OK, cancel, dash, jump (= cancel), special (= OK), communication, pause
  TapKeys({kW, kS, kA, kD, kJ, kK, kL, kK, kJ, kU});
  // The last key gets a single frame, so that the next check falls between the press and the
  // store.
  Frame(kP);
  EXPECT_EQ(screen_.GetStep(), CKeyConfigManager::kStepDone);
  EXPECT_FALSE(HasKeyMapFile()) << "stored once every button is assigned, in the next frame";
  Frame();
  EXPECT_EQ(screen_.GetState(), CKeyConfigManager::kChooseRow);
  EXPECT_EQ(KeyMapFile(), KeyMapText(kPlayer1Wasd));
  EXPECT_EQ(*marks, porttest::Marks{"talk keys"}) << "the talk scenes rebind once";
  const stPlayerKeyMap& map = KeyMaps()[0];
  EXPECT_EQ(map.useKeyboard, 1);
  EXPECT_EQ(map.keys[9], kU);
  EXPECT_EQ(screen_.GetPlayerRecord(0).keys[10], kP);
}

TEST_F(KeyConfigTest, KeyboardStepsRejectBrokenRules) {
  // An accepted key moves the screen one step on and a refused one leaves it waiting, so the
  // expected step is the number of keys that counted. The cases hold both kinds: the eight keys W,
  // S, A, D, J, K, L, J give 8, so jump may share OK's key, and communication may share cancel's
  // (ten keys, step 10). J again as cancel is refused and leaves 5.
  struct {
    const char* name;
    std::vector<int> keys;  // tapped after entering the assignment
    int step;               // where the screen waits afterwards
  } const cases[] = {
      {"same key for up and down", {kW, kW}, 1},
      {"function keys never count", {kF1, kF12, kW, kF1}, 1},
      {"OK key again as jump", {kW, kS, kA, kD, kJ, kK, kL, kJ}, 8},
      {"cancel key again as communication", {kW, kS, kA, kD, kJ, kK, kL, kU, kZ, kK}, 10},
      {"jump key again as pause", {kW, kS, kA, kD, kJ, kK, kL, kU, kZ, kP, kU}, 10},
      {"OK key again as cancel", {kW, kS, kA, kD, kJ, kJ}, 5},
      {"dash key again as jump", {kW, kS, kA, kD, kJ, kK, kL, kL}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one screen, and StartAssign demands step 0, so the previous case's half-done
    // assignment has to go first.
    screen_.Reset();
    StartAssign(0);
    for (int key : c.keys) Tap(key);
    EXPECT_EQ(screen_.GetStep(), c.step);
  }
}

TEST_F(KeyConfigTest, AKeyCountsOnlyInTheFrameItsCodeChanges) {
  StartAssign(0);
  devices_.keys[kW] = 1;
  Frame(kW);
  Frame(kW);  // the same code again: held, not a new press
  EXPECT_EQ(screen_.GetStep(), 1);
  // W is still down in the device state, yet the code changes from W to S, so this press counts.
  Frame(kS);
  EXPECT_EQ(screen_.GetStep(), 2);
  EXPECT_EQ(screen_.GetEditRecord().keys[0], kW);
  EXPECT_EQ(screen_.GetEditRecord().keys[1], kS);
}

TEST_F(KeyConfigTest, EscapeDuringAssignmentStoresNothing) {
  StartAssign(1);
  TapKeys({kW, kS, kA, kD, kJ});
  Tap(kEsc);
  EXPECT_EQ(screen_.GetState(), CKeyConfigManager::kChooseRow);
  // A finished edit is stored one frame late, so idle frames are needed to show that no late store
  // follows.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_FALSE(HasKeyMapFile());
  EXPECT_EQ(KeyMaps()[1].keys[0], kUp);
  EXPECT_EQ(screen_.GetPlayerRecord(1).keys[0], kUp);
}

TEST_F(KeyConfigTest, PadAssignmentStoresEveryButtonNumberUpTo46) {
  PlugPad(2);
  StartAssign(1);
  TapHat(2, 90);
  ASSERT_EQ(screen_.GetStep(), 4) << "a pad direction chooses the pad; directions come from stick and hat";
  EXPECT_EQ(screen_.GetEditRecord().padNo, 2);
  // OK 40, cancel 40 (refused) then 46, dash 40 (may repeat OK), jump 40 (refused: dash) then 17,
  // special 3, communication 17 (refused) then 20, pause 46 (refused: cancel) then 5.
  for (int button : {40, 40, 46, 40, 40, 17, 3, 17, 20, 46, 5}) TapPad(2, button);
  ASSERT_EQ(screen_.GetStep(), CKeyConfigManager::kStepDone);
  Frame();
  const stPlayerKeyMap& map = KeyMaps()[1];
  EXPECT_EQ(map.useKeyboard, 0);
  EXPECT_EQ(map.padNo, 2);
  // Slot 0 is OK here, as directions have no pad button; eleven taps with four refused leave these
  // seven.
  const int expected[kPadButtonCount] = {40, 46, 40, 17, 3, 20, 5};
  for (int i = 0; i < kPadButtonCount; ++i) EXPECT_EQ(map.padButtons[i], expected[i]) << "pad button " << i;
  const std::string file = KeyMapFile();
  // The file's order is not the array's: SPECIAL and JUMP (slots 4 and 3) come before DASH (slot
  // 2). Sections count players from 1, so index 1 is PLAYER2.
  EXPECT_NE(file.find("[PLAYER2]\r\nPADNO=2\r\nKEYBOARD=0\r\nOK=40\r\nCANCEL=46\r\nSPECIAL=3\r\nJUMP=17\r\n"
                      "DASH=40\r\nCURSOL=20\r\nPAUSE=5\r\n"),
            std::string::npos)
      << file;
}

TEST_F(KeyConfigTest, PadButtonsPressedTogetherGiveTheLowest) {
  PlugPad(0);
  StartAssign(0);
  devices_.pads[0].y = -30000;
  Frame();
  ASSERT_EQ(screen_.GetStep(), 4);
  devices_.pads[0].buttons[9] = 1;
  devices_.pads[0].buttons[4] = 1;
  Frame();
  // The edit record is indexed by step, so OK sits in slot 4, while the stored key map has it in
  // slot 0.
  EXPECT_EQ(screen_.GetEditRecord().padButtons[4], 4);
  Frame();  // still held: nothing new
  EXPECT_EQ(screen_.GetStep(), 5);
}

TEST_F(KeyConfigTest, RowsWrapAndTheEndRowFinishes) {
  Frame();
  EXPECT_EQ(screen_.GetRow(), 0);
  Tap(kUp);
  EXPECT_EQ(screen_.GetRow(), CKeyConfigManager::kEndRow);
  Tap(kDown);
  EXPECT_EQ(screen_.GetRow(), 0);
  Tap(kUp);
  // Leaves just the sound made by accepting the end row for the comparison below.
  Sounds().clear();
  Tap(kZ);  // OK of every keyboard player
  EXPECT_TRUE(screen_.IsFinished());
  EXPECT_EQ(Sounds(), std::vector<int32_t>{51});
}

TEST_F(KeyConfigTest, AcceptOnAPlayerRowStartsItsAssignment) {
  struct {
    const char* name;
    int key;
  } const cases[] = {{"right", kRight}, {"OK", kZ}, {"an unbound key", kReturn}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.Reset();
    Frame();
    Tap(kDown);
    Tap(c.key);
    EXPECT_EQ(screen_.GetState(), CKeyConfigManager::kAssign);
    EXPECT_EQ(screen_.GetRow(), 1);
    Tap(kEsc);
  }
}

TEST_F(KeyConfigTest, ResetQueryRestoresTheDefaultsOnlyOnYes) {
  KeyMaps()[2].keys[4] = kReturn;
  KeyMaps()[3].useKeyboard = 0;
  Frame();
  // The cases run on one screen and one set of key maps, so the yes case must come last: it leaves
  // the defaults in force and a file on disk, while the earlier ones expect Return still bound and
  // no file. The question opens on choice 0, which is yes.
  struct {
    const char* name;
    std::vector<int> keys;
    bool reset;
  } const cases[] = {
      {"right chooses no and accepts", {kRight}, false},
      {"escape answers no", {kEsc}, false},
      {"right then left then OK", {kLeft, kZ}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tap(kEsc);
    ASSERT_EQ(screen_.GetState(), CKeyConfigManager::kConfirmReset);
    EXPECT_EQ(screen_.GetResetChoice(), 0);
    for (int key : c.keys) Tap(key);
    EXPECT_EQ(screen_.GetState(), CKeyConfigManager::kChooseRow);
    EXPECT_EQ(KeyMaps()[2].keys[4], c.reset ? kZ : kReturn);
    EXPECT_EQ(HasKeyMapFile(), c.reset);
  }
  EXPECT_EQ(KeyMaps()[3].useKeyboard, 1);
  EXPECT_EQ(screen_.GetPlayerRecord(2).keys[4], kZ);
}

// On a full disk the edit and the reset keep "KeyMap.ini" as it was and say so once: a log line with the file
// and the system's reason (echoed on standard error), the notice band, and a help line that says the keys shown
// (those in force) were not kept. With room again the next change is written and the help line is the usual one.
TEST_F(KeyConfigTest, OnAFullDiskTheEditAndTheResetSayTheKeysWereNotKept) {
  class CFullDisk : public CPosixFileOps {
   public:
    int WriteFile(const std::string&, const uint8_t*, size_t) override { return ENOSPC; }
  } full;
  auto marks = std::make_shared<porttest::Marks>();
  GamePorts::SetTalkManager(std::make_shared<porttest::CRecordingTalkManager>(marks));
  KeyMaps()[0].keys[10] = 7;  // PAUSE=7, as the newcomer's file had
  ASSERT_EQ(WriteKeyMap(), 0);
  const std::string before = KeyMapFile();
  // The first text tells the player to press OK or right on a row, with ESC to reset; the second
  // says the settings could not be saved and hold until the game ends.
  const std::string usual = "キー設定するプレイヤーのところで、決定キーか右キーを押してください。ESCで初期化します。";
  const std::string notKept = "キー設定を保存できませんでした。表示中のキーはゲームを終えるまで有効です。";
  const std::string reason = std::strerror(ENOSPC);
  // Shared by the reset and the edit, which must report a failed write alike. The log text is
  // compared whole, so a repeated message fails as well as a missing one.
  const auto expectToldOnce = [&](const std::string& said) {
    EXPECT_EQ(said, "kv: key configuration: " + KeyMapPath() + " was not written: " + reason +
                        "; the keys shown are used until the game ends; the file keeps what it had\n");
    EXPECT_EQ(KeyMapFile(), before);
    EXPECT_EQ(screen_.GetWriteError(), ENOSPC);
    // Building a std::string from a null pointer is undefined, so the pointer is checked first.
    ASSERT_NE(screen_.GetHelpText(), nullptr);
    EXPECT_EQ(std::string(screen_.GetHelpText()), notKept);
    EXPECT_EQ(SaveNoticeLines(),
              (std::vector<std::string>{"The keys were NOT saved: " + reason + ".", "Not written: KeyMap.ini (see the log)."}));
  };
  Frame();
  ASSERT_EQ(std::string(screen_.GetHelpText()), usual);

  // A trace lasts to the end of its block, here the whole test, so a failure in a later part
  // prints the earlier titles too.
  SCOPED_TRACE("the reset");
  ClearSaveNotice();
  // The pointer refers to a local object, so it has to be taken back before the test returns.
  SetSaveFileOps(&full);
  std::string said = LogErrorsOf([&] {
    Tap(kEsc);
    ASSERT_EQ(screen_.GetState(), CKeyConfigManager::kConfirmReset);
    Tap(kZ);  // yes
  });
  EXPECT_EQ(screen_.GetState(), CKeyConfigManager::kChooseRow);
  expectToldOnce(said);
  EXPECT_EQ(KeyMaps()[0].keys[10], 30) << "the defaults are in force";
  EXPECT_EQ(screen_.GetPlayerRecord(0).keys[10], 30) << "and shown";

  SCOPED_TRACE("the edit");
  ClearSaveNotice();
  said = LogErrorsOf([&] {
    StartAssign(0);
    TapKeys({kW, kS, kA, kD, kJ, kK, kL, kK, kJ, kU});
    Frame(kP);
    Frame();
  });
  EXPECT_EQ(screen_.GetState(), CKeyConfigManager::kChooseRow);
  expectToldOnce(said);
  EXPECT_EQ(KeyMaps()[0].keys[0], kW);

  SCOPED_TRACE("room again");
  // A null pointer brings the ordinary file operations back; the same edit then shows that one
  // good write clears the error and the help line.
  SetSaveFileOps(nullptr);
  ClearSaveNotice();
  said = LogErrorsOf([&] {
    StartAssign(0);
    TapKeys({kW, kS, kA, kD, kJ, kK, kL, kK, kJ, kU});
    Frame(kP);
    Frame();
  });
  EXPECT_EQ(said, "");
  EXPECT_EQ(KeyMapFile(), KeyMapText(kPlayer1Wasd));
  EXPECT_EQ(screen_.GetWriteError(), 0);
  EXPECT_EQ(std::string(screen_.GetHelpText()), usual);
  EXPECT_TRUE(SaveNoticeLines().empty());
}

TEST(KeyConfigKeyNames, NamesByDirectInputCode) {
  // Codes are key positions, not characters: the key 1 has code 2, and 0, at the end of the digit
  // row, has 11. Codes without a name, such as 0, 89 and 238, and the negative one share the
  // fallback "unknown".
  struct {
    int code;
    const char* name;
  } const cases[] = {
      {0, "unknown"},      {1, "ESCAPE"},       {2, "1"},        {11, "0"},          {12, "MINUS"},
      {28, "RETURN"},      {29, "LCONTROL"},    {44, "Z"},       {57, "SPACE"},      {87, "F11"},
      {89, "unknown"},     {0x9C, "NUMPADENTER"}, {200, "UP"},  {201, "PRIOR"},     {203, "LEFT"},
      {205, "RIGHT"},      {208, "DOWN"},       {237, "MEDIASELECT"}, {238, "unknown"}, {255, "unknown"},
      {-1, "unknown"},
  };
  for (const auto& c : cases) EXPECT_STREQ(KeyConfigKeyName(c.code), c.name) << "code " << c.code;
}
