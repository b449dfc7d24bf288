// The in-game scene end to end: the real kovelin on the sample data, driven by ingame_input.txt from the
// title onto the world map, into stage 1-1, a few hundred frames of play, the pause menu, and its third
// choice back to the map. Pictures compared with golden/ (tolerance 0: opaque placeholder images and the
// software rasterizer's exact rules give the same pixels every run); the slot file and the state checked.
//
// After an intended change, look at the new pictures and regenerate them:
//   KV_UPDATE_GOLDEN=1 build/default/tests/test_src_scenes --gtest_filter='IngameRun*'
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "src/shell/SaveData.h"
#include "tests/GoldenImage.h"
#include "tests/src/scenes/GameRun.h"

namespace {

namespace fs = std::filesystem;

const std::string kKovelin = std::string(KV_BINARY_DIR) + "/kovelin";
const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";
const fs::path kHere = fs::path(KV_SOURCE_DIR) / "tests" / "src" / "scenes";

using gamerun::ReadText;

class IngameRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = gamerun::MakeFolder("kv-ingame-run");
    ASSERT_FALSE(dir_.empty());
    gamerun::PrepareSaveFolder(dir_);
    SetSaveFolder((dir_ / "save").string());
  }
  void TearDown() override { gamerun::RemoveFolder(dir_); }

  fs::path dir_;
};

TEST_F(IngameRun, IntoStageOneOneAndBackToTheMapThroughThePauseMenu) {
  const std::string command =
      "'" + kKovelin + "' --headless --program-dir '" + kSample + "' --save-dir '" + (dir_ / "save").string() +
      "' --frames 600 --input '" + (kHere / "ingame_input.txt").string() + "' --screenshot 440:'" +
      (dir_ / "ingame_play.png").string() + "' --screenshot 485:'" + (dir_ / "ingame_pause.png").string() +
      "' --state-dump 440:'" + (dir_ / "play.txt").string() + "' --state-dump 485:'" + (dir_ / "pause.txt").string() +
      "' --state-dump 599:'" + (dir_ / "end.txt").string() + "' >'" + (dir_ / "out").string() + "' 2>'" +
      (dir_ / "err").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir_ / "err");

  {
    SCOPED_TRACE("ingame_play.png: stage 1-1's first map after 180 frames of play, the display of player 1");
    golden::CompareWithGolden(dir_ / "ingame_play.png", kHere / "golden" / "ingame_play.png");
  }
  {
    SCOPED_TRACE("ingame_pause.png: the pause menu over the still stage, the cursor on the third choice");
    golden::CompareWithGolden(dir_ / "ingame_pause.png", kHere / "golden" / "ingame_pause.png");
  }
  const std::string play = ReadText(dir_ / "play.txt");
  EXPECT_NE(play.find("scene 5\n"), std::string::npos) << play;
  EXPECT_NE(play.find("state=CStateIngameAction"), std::string::npos) << play;
  EXPECT_NE(play.find("fixed=1"), std::string::npos) << "the start state fixed the start";
  EXPECT_NE(play.find("kind 3 id 300"), std::string::npos) << "player 1 stands in the stage";
  const std::string pause = ReadText(dir_ / "pause.txt");
  EXPECT_NE(pause.find("state=CStateIngamePause"), std::string::npos) << pause;
  EXPECT_NE(pause.find("pause=25,2,0"), std::string::npos) << "25 frames open, the third choice, not leaving";
  EXPECT_EQ(ReadText(dir_ / "end.txt").rfind("frame 599\nscene 4\n", 0), 0u) << "back on the world map";

  // The third choice wrote the slot and the global record: the play the start counted, the map position.
  stSaveData read{};
  ResetSaveData(read);
  ASSERT_TRUE(ReadGlobalSave(read));
  ASSERT_EQ(ReadSlotSaves(read), 0);
  EXPECT_EQ(read.global.stagePlays[11], 1);
  EXPECT_EQ(read.slots[0].mapWorld, 1);
  EXPECT_EQ(read.slots[0].mapColumn, 4);
  EXPECT_EQ(read.slots[0].cleared[11], 0);
}

}  // namespace
