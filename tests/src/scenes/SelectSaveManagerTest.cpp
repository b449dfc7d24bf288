/*
 * Drives the save-slot screen frame by frame with made-up button presses and checks its choices,
 * its sounds, the slot records in memory and on disk, and the squares it draws. The fixture writes
 * pressed bits straight into the shared button states, runs Update and reads the outcome from the
 * screen's getters, while sounds come back through a recording port. The base fixture keeps real
 * files in a fresh temporary folder; the failure fixture swaps in file operations held in memory
 * that can be told to fail. Save data, buttons, folder, file operations and sound port are shared
 * by the whole process, so SetUp and TearDown both reset them. Quads holds the result of the last
 * Draw, so a drawing check has to call Draw first.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/MemoryFileOps.h"
#include "src/scenes/CSelectSaveManager.h"
#include "src/shell/ButtonState.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/SaveData.h"
#include "src/shell/SoundRequest.h"
#include "tests/src/shell/RecordingPorts.h"

namespace {

// The independent reader of the save format (Python, the format tables of tools/kvtools).
int RunSlotCheck(const std::string& arguments, bool quiet = false) {
  // Returns the raw status of std::system, which is 0 only when the script ran and exited with 0.
  // Callers quote the file paths inside `arguments` themselves, and `quiet` drops standard output
  // but not standard error.
  const std::string script = std::string(KV_SOURCE_DIR) + "/tests/src/scenes/SlotFilesCheck.py";
  const std::string line = std::string(KV_PYTHON) + " '" + script + "' " + arguments + (quiet ? " >/dev/null" : "");
  return std::system(line.c_str());
}

// A list reached through a plain function, because the port takes a function pointer and
// RecordSound can therefore carry no state of its own. It outlives each test, so SetUp clears it.
std::vector<int32_t>& Sounds() {
  static std::vector<int32_t> sounds;
  return sounds;
}
void RecordSound(int32_t id) { Sounds().push_back(id); }

// A slot that differs from the defaults in every field the screen shows or copies.
stSlotSave PlayedSlot(int32_t world, int32_t frames, uint8_t mark) {
  // Starting from the default record keeps the fields not set below valid. The cleared flags
  // alternate with the parity of `mark`: mark 1 sets stages 0, 2, 4 and so on, mark 2 sets 1, 3,
  // 5. Marks 1 and 3 share that pattern, so it is the coins, world and frames that tell those two
  // slots apart.
  stSaveData fresh{};
  ResetSlotSave(0, fresh);
  stSlotSave s = fresh.slots[0];
  for (int i = 0; i < kStageCount; ++i) s.cleared[i] = static_cast<uint8_t>((i + mark) % 2);
  s.mapWorld = world;
  s.mapColumn = mark % kMapColumns;
  s.coins[0] = mark % 100;
  s.playFrames = frames;
  s.noticeShown = 1;
  return s;
}

// Records are compared as encoded bytes, so a check covers exactly what the save format stores.
std::vector<uint8_t> Encoded(const stSlotSave& s) {
  std::vector<uint8_t> b(kSlotSaveSize);
  EncodeSlotSave(s, b.data());
  return b;
}

class SelectSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters in place, so it needs the string's own
    // writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-slots-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    SetSaveFolder(dir_);
    SetSaveFileOps(nullptr);
    // Dropping the old save data before asking for it again keeps records of an earlier test out
    // of this one. The defaults are then set in memory only; a test that needs files calls
    // WriteThreeSlots.
    DestroySaveData();
    ResetSaveData(GetSaveData());
    ClearButtons();
    Sounds().clear();
    GamePorts::SetSounds(std::make_shared<porttest::CCallingSounds>(&RecordSound));
  }
  void TearDown() override {
    GamePorts::SetSounds(nullptr);
    ClearButtons();
    SetSaveFolder("");
    // The failure fixture points the file operations at its own member. TearDown runs before the
    // fixture is destroyed, so the pointer is gone before that member is.
    SetSaveFileOps(nullptr);
    DestroySaveData();
    // With an error code, a failed removal does not throw out of the clean-up.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static void ClearButtons() {
    for (int i = 0; i < kMaxPlayers; ++i) ButtonStates()[i] = stButtonState{};
  }

  // Three played slots in memory and on disk.
  void WriteThreeSlots() {
    stSaveData& data = GetSaveData();
    data.slots[0] = PlayedSlot(2, 1000, 1);
    data.slots[1] = PlayedSlot(5, 2000, 2);
    data.slots[2] = PlayedSlot(7, 3000, 3);
    // Goes through whichever file operations are installed, so the failure fixture can use the
    // same helper. A failed ASSERT leaves only this helper, not the test that called it.
    for (int slot = 0; slot < kSaveSlotFileCount; ++slot) ASSERT_EQ(WriteSlotSave(slot, data), 0);
  }

  // One frame with player 1 pressing `bits` (other players press everything, which must not count).
  void Frame(uint16_t bits = 0) {
    ButtonStates()[0].pressed = bits;
    for (int p = 1; p < kMaxPlayers; ++p) ButtonStates()[p].pressed = 0xFFFF;
    screen_.Update();
    // Pressed bits count for one update only; left standing, they would act again in the next idle
    // frame.
    ClearButtons();
  }
  // Presses one button per frame, with two idle frames after each: one for a step that only sets
  // up a cursor, one to arrive at the step after it.
  void Presses(const std::vector<uint16_t>& bits) {
    // Each entry takes three updates. Bits joined with | in one entry are pressed together,
    // separate entries one after another.
    for (uint16_t b : bits) {
      Frame(b);
      Frame();
      Frame();
    }
  }

  std::string FilePath(int slot) const { return dir_ + "/save0" + std::to_string(slot) + ".dat"; }
  std::vector<uint8_t> FileBytes(int slot) const {
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(FilePath(slot), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // The record of a slot file as the game's reader takes it.
  stSlotSave FileRecord(int slot) const {
    const std::vector<uint8_t> bytes = FileBytes(slot);
    // An EXPECT, since ASSERT cannot be used in a function that returns a value. The test
    // therefore goes on after a bad check, and the size test below keeps the decoder from reading
    // past a short file; the zeroed record is returned in that case.
    EXPECT_EQ(CheckSaveRecord(bytes.data(), bytes.size(), kSlotSaveSize), SAVE_CHECK_GOOD) << "slot " << slot;
    stSlotSave s{};
    if (bytes.size() >= kSlotSaveSize) DecodeSlotSave(bytes.data(), &s);
    return s;
  }

  // Into delete (row 4) or copy (row 3) mode from a fresh screen.
  void OpenTool(int32_t row) {
    // Relies on the cursor being on row 0: three downs lead to copy (3), and right leads on to
    // delete (4). A test that has already moved the cursor must call Reset first. The sounds of
    // the way in are cleared, so callers see only their own.
    Frame();
    Presses({BUTTON_DOWN, BUTTON_DOWN, BUTTON_DOWN});
    if (row == CSelectSaveManager::kRowDelete) Presses({BUTTON_RIGHT});
    ASSERT_EQ(screen_.Row(), row);
    Presses({BUTTON_OK});
    Sounds().clear();
  }

  std::string dir_;
  CSelectSaveManager screen_;
};

// --- Choosing ------------------------------------------------------------------------------

TEST_F(SelectSaveTest, RowsMoveAsTheListAndTheButtonsAllow) {
  struct Case {
    const char* name;
    std::vector<uint16_t> presses;
    int32_t row;
    std::vector<int32_t> sounds;
  };
  // The second and third cases begin with the same two presses, so 52 is the value of
  // kSoundCursor. A press that does nothing is silent: four downs give three sounds. Down and up
  // together end on row 0 with two sounds, because down is handled first (0 to 1, then back to 0);
  // the other order would end on row 1.
  const Case cases[] = {
      {"up on row 0 stays, with the sound", {BUTTON_UP}, 0, {kSoundCursor}},
      {"down twice", {BUTTON_DOWN, BUTTON_DOWN}, 2, {kSoundCursor, kSoundCursor}},
      {"down from row 2 reaches copy", {BUTTON_DOWN, BUTTON_DOWN, BUTTON_DOWN}, 3, {52, 52, 52}},
      {"right on copy reaches delete", {BUTTON_DOWN, BUTTON_DOWN, BUTTON_DOWN, BUTTON_RIGHT}, 4, {52, 52, 52, 52}},
      {"left switches back",
       {BUTTON_DOWN, BUTTON_DOWN, BUTTON_DOWN, BUTTON_RIGHT, BUTTON_LEFT},
       3,
       {52, 52, 52, 52, 52}},
      {"down on the buttons does nothing", {BUTTON_DOWN, BUTTON_DOWN, BUTTON_DOWN, BUTTON_DOWN}, 3, {52, 52, 52}},
      {"up from delete returns to row 2",
       {BUTTON_DOWN, BUTTON_DOWN, BUTTON_DOWN, BUTTON_RIGHT, BUTTON_UP},
       2,
       {52, 52, 52, 52, 52}},
      {"down and up together on a slot", {BUTTON_DOWN | BUTTON_UP}, 0, {52, 52}},
      {"left and right do nothing on a slot", {BUTTON_LEFT, BUTTON_RIGHT}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one screen, so each starts from a reset, and sounds of the idle frame are
    // dropped. Presses go through Frame without idle frames, as moving between rows has no set-up
    // step to wait for.
    screen_.Reset();
    Frame();
    Sounds().clear();
    for (uint16_t b : c.presses) Frame(b);
    EXPECT_EQ(screen_.Row(), c.row);
    EXPECT_EQ(Sounds(), c.sounds);
    EXPECT_EQ(screen_.Mode(), CSelectSaveManager::kModeChoose);
    EXPECT_FALSE(screen_.IsDecided());
  }
}

TEST_F(SelectSaveTest, OkChoosesASlotCancelLeavesAndResetStartsAfresh) {
  Presses({BUTTON_DOWN});
  Sounds().clear();
  Frame(BUTTON_OK | BUTTON_CANCEL);  // OK wins
  EXPECT_TRUE(screen_.IsDecided());
  EXPECT_FALSE(screen_.IsCancelled());
  EXPECT_EQ(screen_.GetSelectedSlot(), 1);
  // The braces make a list of one sound with id 0, not an empty list.
  EXPECT_EQ(Sounds(), std::vector<int32_t>{0});
  // The answer stands until the host resets the screen.
  Frame(BUTTON_CANCEL);
  Frame(BUTTON_DOWN);
  EXPECT_FALSE(screen_.IsCancelled());
  EXPECT_EQ(screen_.GetSelectedSlot(), 1);

  screen_.Reset();
  EXPECT_FALSE(screen_.IsDecided());
  Sounds().clear();
  Frame(BUTTON_CANCEL);
  // The cursor was on row 1 before, so row 0 shows that Reset moved it back. Cancel is taken in
  // the very first update after a reset.
  EXPECT_EQ(screen_.Row(), 0);
  EXPECT_TRUE(screen_.IsCancelled());
  EXPECT_FALSE(screen_.IsDecided());
  EXPECT_EQ(Sounds(), std::vector<int32_t>{kSoundBack});
}

// --- Delete --------------------------------------------------------------------------------

TEST_F(SelectSaveTest, DeleteAsksFirstThenWritesTheDefaultSlot) {
  WriteThreeSlots();
  // Taken before the tool opens, so that any write on the way to the question would show up as a
  // difference.
  const std::vector<uint8_t> before[] = {FileBytes(0), FileBytes(1), FileBytes(2)};
  OpenTool(CSelectSaveManager::kRowDelete);
  EXPECT_EQ(screen_.Mode(), CSelectSaveManager::kModeDelete);

  // No, and then cancel in the question, both go back to choosing the slot; nothing is written.
  Presses({BUTTON_DOWN, BUTTON_OK, BUTTON_RIGHT, BUTTON_OK});
  EXPECT_EQ(screen_.SubState(), 1);
  Presses({BUTTON_OK, BUTTON_CANCEL});
  EXPECT_EQ(screen_.SubState(), 1);
  EXPECT_EQ(screen_.DeleteCursor(), 1);
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(FileBytes(slot), before[slot]) << slot;

  // Yes: slot 1 becomes the default record, in memory and in its file; the others stay.
  Sounds().clear();
  Presses({BUTTON_OK});
  EXPECT_EQ(screen_.SubState(), 3);
  // The first visit to the question ended on No. It opens on Yes (0) again, which is why a single
  // OK confirms below.
  EXPECT_EQ(screen_.ConfirmCursor(), 0);
  Presses({BUTTON_OK});
  EXPECT_EQ(screen_.SubState(), 4);
  EXPECT_EQ(screen_.LastWriteError(), 0);
  EXPECT_EQ(screen_.FailureMessage(), nullptr);
  stSaveData fresh{};
  // The expected record is built for the same slot number as the deleted one.
  ResetSlotSave(1, fresh);
  EXPECT_EQ(Encoded(FileRecord(1)), Encoded(fresh.slots[1]));
  EXPECT_EQ(Encoded(GetSaveData().slots[1]), Encoded(fresh.slots[1]));
  EXPECT_EQ(FileRecord(1).mapWorld, 0);  // the slot starts as a new game
  EXPECT_EQ(RunSlotCheck("default '" + FilePath(1) + "'"), 0);
  EXPECT_EQ(FileBytes(0), before[0]);
  EXPECT_EQ(FileBytes(2), before[2]);

  Presses({BUTTON_OK});
  EXPECT_EQ(screen_.Mode(), CSelectSaveManager::kModeChoose);
  // One sound each for opening the question, for Yes and for closing the message. The extra
  // parentheses keep the commas from splitting the macro's arguments.
  EXPECT_EQ(Sounds(), (std::vector<int32_t>{kSoundAccept, kSoundAccept, kSoundAccept}));
}

TEST_F(SelectSaveTest, CancelWhileChoosingWhatToDeleteLeavesDeleteMode) {
  OpenTool(CSelectSaveManager::kRowDelete);
  Presses({BUTTON_CANCEL});
  EXPECT_EQ(screen_.Mode(), CSelectSaveManager::kModeChoose);
  // The cursor stays on the button that opened the tool.
  EXPECT_EQ(screen_.Row(), CSelectSaveManager::kRowDelete);
  EXPECT_EQ(Sounds(), std::vector<int32_t>{kSoundBack});
}

// --- Copy ----------------------------------------------------------------------------------

TEST_F(SelectSaveTest, CopyOverwritesOnlyTheDestinationAfterYes) {
  WriteThreeSlots();
  const std::vector<uint8_t> before[] = {FileBytes(0), FileBytes(1), FileBytes(2)};
  OpenTool(CSelectSaveManager::kRowCopy);
  EXPECT_EQ(screen_.Mode(), CSelectSaveManager::kModeCopy);

  // Source 0; the destination cursor starts on it too, and OK there does nothing.
  Presses({BUTTON_OK});
  EXPECT_EQ(screen_.SubState(), 3);
  Sounds().clear();
  Presses({BUTTON_OK});
  EXPECT_EQ(screen_.SubState(), 3);
  EXPECT_TRUE(Sounds().empty());

  // Destination 2 (up wraps); No goes back to choosing the source.
  Presses({BUTTON_UP, BUTTON_OK, BUTTON_RIGHT, BUTTON_OK});
  EXPECT_EQ(screen_.SubState(), 1);
  EXPECT_EQ(screen_.CopyFromCursor(), 0);
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(FileBytes(slot), before[slot]) << slot;

  // Up gives 2 only because the destination cursor has gone back to 0; from the 2 it held before
  // the No, up would have given 1.
  Presses({BUTTON_OK, BUTTON_UP, BUTTON_OK});
  EXPECT_EQ(screen_.CopyToCursor(), 2);
  EXPECT_EQ(screen_.SubState(), 5);
  Presses({BUTTON_OK});
  EXPECT_EQ(screen_.SubState(), 6);
  // Equal bytes also mean that a slot file holds nothing that depends on its slot number.
  EXPECT_EQ(FileBytes(2), before[0]);  // the whole record, check included
  EXPECT_EQ(Encoded(FileRecord(2)), Encoded(GetSaveData().slots[0]));
  EXPECT_EQ(RunSlotCheck("same '" + FilePath(2) + "' '" + FilePath(0) + "'"), 0);
  // Slot 1 was never copied, so the script must report a difference; this keeps a script that
  // accepts everything from passing the check above.
  EXPECT_NE(RunSlotCheck("same '" + FilePath(1) + "' '" + FilePath(0) + "'", true), 0);  // it can tell
  EXPECT_EQ(Encoded(GetSaveData().slots[2]), Encoded(GetSaveData().slots[0]));
  EXPECT_EQ(FileBytes(0), before[0]);
  EXPECT_EQ(FileBytes(1), before[1]);
  Presses({BUTTON_OK});
  EXPECT_EQ(screen_.Mode(), CSelectSaveManager::kModeChoose);
}

TEST_F(SelectSaveTest, CancelWhileChoosingTheDestinationLeavesCopyMode) {
  OpenTool(CSelectSaveManager::kRowCopy);
  // Source 1 is chosen on purpose: the source cursor found on 0 at the end can then only come from
  // a fresh start of the tool. Cancel here leaves copy mode altogether instead of stepping back to
  // the source.
  Presses({BUTTON_DOWN, BUTTON_OK});
  EXPECT_EQ(screen_.SubState(), 3);
  Sounds().clear();
  Presses({BUTTON_CANCEL});
  EXPECT_EQ(screen_.Mode(), CSelectSaveManager::kModeChoose);
  EXPECT_EQ(Sounds(), std::vector<int32_t>{kSoundBack});
  // Coming back starts at the first step with the source cursor on slot 0.
  Presses({BUTTON_OK});
  EXPECT_EQ(screen_.Mode(), CSelectSaveManager::kModeCopy);
  EXPECT_EQ(screen_.SubState(), 1);
  EXPECT_EQ(screen_.CopyFromCursor(), 0);
}

// --- A write that fails --------------------------------------------------------------------

class SelectSaveFailureTest : public SelectSaveTest {
 protected:
  void SetUp() override {
    // The base has to run first, because it sets the folder and clears the file operations, which
    // would undo the two calls below.
    SelectSaveTest::SetUp();
    SetSaveFolder("/save");
    SetSaveFileOps(&fs_);
    WriteThreeSlots();
  }
  std::vector<uint8_t> MemoryFile(int slot) const {
    std::vector<uint8_t> bytes;
    // These files never reach the disk, so FileBytes of the base cannot see them.
    fs_.Get("/save/save0" + std::to_string(slot) + ".dat", &bytes);
    return bytes;
  }
  // The squares drawn from the done-message row of the image.
  int DoneMessages() {
    screen_.Draw();
    int n = 0;
    for (const auto& q : screen_.Quads())
      if (q.source.x == 520 && q.destination.x == 498) ++n;
    return n;
  }
  CMemoryFileOps fs_;
};

TEST_F(SelectSaveFailureTest, AFailedWriteIsShownAndChangesNothing) {
  struct Case {
    const char* name;
    int32_t row;
    std::vector<uint16_t> toQuestion;  // from the tool's first step to its question
    int slot;                          // the slot written
  };
  // In the delete case up wraps the cursor from 0 to 2. In the copy case down picks source 1, and
  // the second OK accepts destination 0 at once, since the destination cursor starts on 0 whatever
  // the source is.
  const Case cases[] = {
      {"delete slot 2", CSelectSaveManager::kRowDelete, {BUTTON_UP, BUTTON_OK}, 2},
      {"copy 1 onto 0", CSelectSaveManager::kRowCopy, {BUTTON_DOWN, BUTTON_OK, BUTTON_OK}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.Reset();
    OpenTool(c.row);
    Presses(c.toQuestion);
    const std::vector<uint8_t> file = MemoryFile(c.slot);
    const std::vector<uint8_t> record = Encoded(GetSaveData().slots[c.slot]);
    EXPECT_EQ(screen_.FailureMessage(), nullptr);

    // Operations are counted over the whole life of fs_, so the current count is the number of the
    // next one. It is read anew in each case, just before the press that starts the write.
    fs_.FailAt(fs_.OperationCount(), ENOSPC);  // the first step of the write
    Presses({BUTTON_OK});
    EXPECT_EQ(screen_.LastWriteError(), ENOSPC);
    ASSERT_NE(screen_.FailureMessage(), nullptr);
    EXPECT_GT(std::strlen(screen_.FailureMessage()), 0u);
    EXPECT_EQ(DoneMessages(), 0);  // no "done" over the failure
    EXPECT_EQ(MemoryFile(c.slot), file);
    // The record in memory must stay as well; otherwise the screen would show a change that the
    // file does not have.
    EXPECT_EQ(Encoded(GetSaveData().slots[c.slot]), record);

    // Closing the message also clears the error, so the next write starts without it.
    Presses({BUTTON_OK});
    EXPECT_EQ(screen_.Mode(), CSelectSaveManager::kModeChoose);
    EXPECT_EQ(screen_.FailureMessage(), nullptr);
    EXPECT_EQ(screen_.LastWriteError(), 0);
  }
  // The next write that works shows the usual message.
  screen_.Reset();
  OpenTool(CSelectSaveManager::kRowDelete);
  // The first OK takes slot 0 to the question, the second confirms Yes. The slot was on world 2,
  // so the 0 at the end shows that the delete went through.
  Presses({BUTTON_OK, BUTTON_OK});
  EXPECT_EQ(screen_.SubState(), 4);
  EXPECT_EQ(screen_.FailureMessage(), nullptr);
  EXPECT_EQ(DoneMessages(), 1);
  EXPECT_EQ(GetSaveData().slots[0].mapWorld, 0);
}

// --- Drawing -------------------------------------------------------------------------------

// The digits of slot `slot`'s play time as drawn: "hhh:mm:ss" with a space for every empty position.
std::string PlayTimeShown(const CSelectSaveManager& screen, int slot) {
  // The colons come from this template; the -1 entries in `xs` keep their places and match no
  // square. Rows are 131 apart, so slot 1 is read at y 311.
  std::string text = "   :  :  ";
  const float y = 180.0f + 131.0f * slot;
  const int xs[] = {253, 265, 277, -1, 308, 320, -1, 349, 361};
  for (const auto& q : screen.Quads()) {
    if (q.destination.y != y || q.source.y != 0 || q.source.x < 853) continue;
    // Digits lie 12 pixels apart on the image from x 853: source x 889 gives (889 - 853) / 12 = 3.
    // Drawn at x 308 it lands at index 4, the tens of the minutes.
    const char digit = static_cast<char>('0' + (static_cast<int>(q.source.x) - 853) / 12);
    for (int i = 0; i < 9; ++i)
      if (xs[i] == static_cast<int>(q.destination.x)) text[i] = digit;
  }
  return text;
}

TEST_F(SelectSaveTest, PlayTimeShowsHoursMinutesAndSecondsWhole) {
  struct Case {
    int32_t frames;
    const char* shown;
  };
  // Sixty frames make a second, 3600 a minute and 216000 an hour: (12 * 60 + 3) * 60 is 723
  // seconds, shown as 12:03. Hours are padded with blanks, minutes and seconds with zeros, and a
  // negative count shows as zero.
  const Case cases[] = {
      {0, "  0:00:00"},  // a new slot
      {28 * 60, "  0:00:28"},
      {5 * 60, "  0:00:05"},
      {60 * 60, "  0:01:00"},
      {(12 * 60 + 3) * 60, "  0:12:03"},
      {216000 + 5 * 60, "  1:00:05"},
      {216000 + 3600, "  1:01:00"},
      {10 * 216000, " 10:00:00"},
      {kPlayFramesCap, "999:59:59"},
      {-1, "  0:00:00"},
  };
  for (const Case& c : cases) {
    GetSaveData().slots[1].playFrames = c.frames;
    screen_.Draw();
    EXPECT_EQ(PlayTimeShown(screen_, 1), c.shown) << c.frames;
  }
}

TEST_F(SelectSaveTest, WorldLabelFollowsTheMapWorld) {
  struct Case {
    int32_t world;
    float srcX, srcY;  // -1: no label
  };
  // Labels are 32 pixels apart on the image: world 1 at y 275 puts world 5 at 275 + 4 * 32 = 403.
  // Worlds 6 to 9 continue in another column, world 0 has a place of its own, and 10 is past the
  // last label.
  const Case cases[] = {{0, 583, 403}, {1, 405, 275}, {5, 405, 403}, {6, 939, 339}, {9, 939, 435}, {10, -1, -1}};
  for (const Case& c : cases) {
    GetSaveData().slots[2].mapWorld = c.world;
    screen_.Draw();
    std::vector<std::pair<float, float>> labels;
    for (const auto& q : screen_.Quads())
      if (q.destination.x == 216 && q.destination.y == 138 + 260) labels.emplace_back(q.source.x, q.source.y);
    if (c.srcX < 0) {
      EXPECT_TRUE(labels.empty()) << c.world;
    } else {
      // Comparing the whole list also proves that the label is drawn exactly once, even after
      // repeated calls of Draw.
      EXPECT_EQ(labels, (std::vector<std::pair<float, float>>{{c.srcX, c.srcY}})) << c.world;
    }
  }
}

TEST_F(SelectSaveTest, ScreenShowsTheModeItIsIn) {
  // Matches a square by the corners of its source and destination, so it checks both which picture
  // is drawn and where. It sees only the squares of the latest Draw.
  auto has = [&](float sx, float sy, float dx, float dy) {
    for (const auto& q : screen_.Quads())
      if (q.source.x == sx && q.source.y == sy && q.destination.x == dx && q.destination.y == dy) return true;
    return false;
  };
  Presses({BUTTON_DOWN});
  screen_.Draw();
  EXPECT_TRUE(has(405, 0, 44, 10));       // heading of the list
  EXPECT_TRUE(has(727, 73, 53, 216));     // cursor frame on slot 1
  EXPECT_TRUE(has(500, 212, 117, 230));   // its lit number...
  EXPECT_FALSE(has(405, 207, 117, 235));  // ...instead of the plain one
  EXPECT_TRUE(has(405, 179, 117, 105));

  // OpenTool counts its presses from row 0, and the cursor is on row 1 here.
  screen_.Reset();
  OpenTool(CSelectSaveManager::kRowDelete);
  screen_.Draw();
  EXPECT_TRUE(has(997, 146, 44, 10));
  EXPECT_TRUE(has(727, 200, 355, 496));  // the delete button lit
  Presses({BUTTON_OK, BUTTON_RIGHT});
  screen_.Draw();
  EXPECT_TRUE(has(0, 576, 459, 168));
  EXPECT_TRUE(has(727, 261, 712, 287));  // "no" marked

  screen_.Reset();
  OpenTool(CSelectSaveManager::kRowCopy);
  screen_.Draw();
  EXPECT_TRUE(has(997, 0, 44, 10));
  // Down moves the destination from 0 to 1 without confirming, so both cursor frames are on the
  // screen together.
  Presses({BUTTON_OK, BUTTON_DOWN});
  screen_.Draw();
  EXPECT_TRUE(has(997, 73, 44, 10));
  EXPECT_TRUE(has(727, 73, 53, 86));    // from slot 0
  EXPECT_TRUE(has(727, 137, 53, 216));  // to slot 1
}

// A sprite takes at most six vertices a square; squares beyond the slot's capacity would vanish.
TEST_F(SelectSaveTest, BusiestScreenFitsTheImageSlotsSprite) {
  uint32_t capacity = 0;
  for (const stImageFile& f : PreloadImageFiles())
    if (f.slot == CSelectSaveManager::kImageSlot) capacity = f.capacity;
  // Fails if the image slot is not in the preload list, where the capacity would stay 0.
  ASSERT_GT(capacity, 0u);
  // World 9 has a label and the capped time fills all seven digits, so every slot draws its full
  // set of squares; the open question adds its own on top.
  for (int slot = 0; slot < kSaveSlotFileCount; ++slot) GetSaveData().slots[slot] = PlayedSlot(9, kPlayFramesCap, 1);
  OpenTool(CSelectSaveManager::kRowCopy);
  Presses({BUTTON_OK, BUTTON_DOWN, BUTTON_OK});
  ASSERT_EQ(screen_.SubState(), 5);
  screen_.Draw();
  EXPECT_LE(screen_.Quads().size() * 6, capacity);
}

}  // namespace
