// The world map end to end: the real kovelin on the sample data, driven by the scripted inputs next to this
// file from the title onto the map, into a stage and back, and into the world picker; pictures compared
// with golden/ (tolerance 0, see SceneGoldenTest.cpp), the per-run state and the slot file checked.
//
// After an intended change, look at the new pictures and regenerate them:
//   KV_UPDATE_GOLDEN=1 build/default/tests/test_src_scenes --gtest_filter='StageSelectRun*'
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/shell/SaveData.h"
#include "tests/GoldenImage.h"
#include "tests/src/scenes/GameRun.h"

namespace {

namespace fs = std::filesystem;

const std::string kKovelin = std::string(KV_BINARY_DIR) + "/kovelin";
const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";
const fs::path kHere = fs::path(KV_SOURCE_DIR) / "tests" / "src" / "scenes";

using gamerun::ReadText;

struct stShot {
  int frame;
  const char* golden;
  const char* why;
};

class StageSelectRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = gamerun::MakeFolder("kv-map-run");
    ASSERT_FALSE(dir_.empty());
    gamerun::PrepareSaveFolder(dir_);
    SetSaveFolder((dir_ / "save").string());
  }
  void TearDown() override { gamerun::RemoveFolder(dir_); }

  void Run(const char* input, int frames, const std::vector<stShot>& shots, const std::string& extra = "") {
    std::string command = "'" + kKovelin + "' --headless --program-dir '" + kSample + "' --save-dir '" +
                          (dir_ / "save").string() + "' --frames " + std::to_string(frames) + " --input '" +
                          (kHere / input).string() + "'" + extra;
    for (const stShot& s : shots)
      command += " --screenshot " + std::to_string(s.frame) + ":'" + (dir_ / s.golden).string() + "'";
    command += " >'" + (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir_ / "err");
    for (const stShot& s : shots) {
      SCOPED_TRACE(std::string(s.golden) + ": " + s.why);
      golden::CompareWithGolden(dir_ / s.golden, kHere / "golden" / s.golden);
    }
  }

  fs::path dir_;
};

TEST_F(StageSelectRun, IntoAStageAndBackToTheTitle) {
  Run("stage_select_input.txt", 400,
      {{180, "stage_select_world1.png", "world 1 of a new slot: entry, post, stage 1 and their roads, the cursor"},
       {245, "stage_select_character.png",
        "the character choice over the map, player 1 on the first character; stage 1-1's number and title below"}},
      " --state-dump 262:'" + (dir_ / "dump.txt").string() + "' --state-dump 399:'" + (dir_ / "end.txt").string() +
          "'");
  EXPECT_EQ(ReadText(dir_ / "end.txt").rfind("frame 399\nscene 3\n", 0), 0u) << "back on the title";
  const std::string dump = ReadText(dir_ / "dump.txt");
  EXPECT_NE(dump.find("stage=1-1 map=0"), std::string::npos) << dump;
  EXPECT_NE(dump.find("fixed=0"), std::string::npos) << dump;
  EXPECT_NE(dump.find("character=1,0,0,0"), std::string::npos) << dump;
  EXPECT_NE(dump.find("colour=0,0,0,0"), std::string::npos) << dump;
  // Leaving the stage for the title through the pause menu wrote the slot with the map position of the stage.
  stSaveData read{};
  ResetSaveData(read);
  ASSERT_EQ(ReadSlotSaves(read), 0);
  EXPECT_EQ(read.slots[0].mapWorld, 1);
  EXPECT_EQ(read.slots[0].mapColumn, 4);
  EXPECT_EQ(read.slots[0].mapRow, 4);
}

// Players on one character stand side by side in its card, each in its own place, their tags apart, while choosing
// and once ready. Players 2 to 4 play at pads.
TEST_F(StageSelectRun, PlayersOnOneCharacterStandSideBySide) {
  std::ofstream(dir_ / "save" / "KeyMap.ini")
      << "[PLAYER2]\nPADNO=1\nKEYBOARD=0\n[PLAYER3]\nPADNO=2\nKEYBOARD=0\n[PLAYER4]\nPADNO=3\nKEYBOARD=0\n";
  Run("stage_select_four_input.txt", 280,
      {{257, "stage_select_four_players.png", "four players on the first character: tags 1P to 4P and figures apart"},
       {275, "stage_select_players_share.png",
        "players 1 and 3 on the second character, 2 (ready) and 4 on the first, each in its own place"}});
}

// X from the map back to the title when the slot cannot be written (its new copy's name is taken by a folder,
// as a full disk would refuse it): standard error and the log name the file and the reason, and the title shows
// the notice over its menu.
TEST_F(StageSelectRun, BackToTheTitleWhenTheSlotCannotBeWrittenSaysSo) {
  const fs::path slot = dir_ / "save" / "save00.dat";
  fs::create_directories(slot.string() + ".new");
  Run("map_back_input.txt", 240,
      {{235, "title_slot_not_saved.png", "the title's menu under the notice: the progress was not saved, and why"}});
  const std::string said = "title: " + slot.string() + " was not written: " + std::strerror(EISDIR);
  EXPECT_NE(ReadText(dir_ / "err").find(said), std::string::npos) << ReadText(dir_ / "err");
  EXPECT_NE(ReadText(dir_ / "save" / "kovelin-log.html").find(said), std::string::npos);
  EXPECT_FALSE(fs::exists(slot));
}

TEST_F(StageSelectRun, WorldPickerWithTwoWorldsOpen) {
  stSlotSave& slot = GetSaveData().slots[0];
  for (int world = 1; world <= 2; ++world) {
    for (int stage = 1; stage <= 3; ++stage) slot.cleared[world * 10 + stage] = 1;
  }
  slot.clearedAltGoal[12] = 1;
  slot.holeFound[11] = 1;
  slot.mapWorld = 1;
  slot.mapColumn = 0;
  slot.mapRow = 4;
  ASSERT_EQ(WriteSlotSave(0, GetSaveData()), 0);
  Run("world_picker_input.txt", 240,
      {{180, "stage_select_progress.png", "world 1 cleared: every node shown, progress pictures, the goal's figure"},
       {235, "world_picker.png", "the picker: worlds 1 to 3 open, 4 and 5 locked, the cursor on world 2"}});
}

}  // namespace
