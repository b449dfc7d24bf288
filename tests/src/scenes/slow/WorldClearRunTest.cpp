// The sample world 1 played to the end by world_clear_input.txt, headless, in the real kovelin: from the title
// onto the map, 1-1 over its gaps to the goal, the clear banner and the result, back to the map; 1-2 into the
// cave and out again to its goal; 1-3 to its goal; the run ends on the map. Checked: pictures at key frames
// against golden/ (tolerance 0), the state at those frames, the save files' bytes read by the independent
// Python reader, and the per-frame state hash: two runs write the same lines and the last one is pinned, so
// every build that runs this test (Release, Debug, the sanitizer build) must play the same history; a third
// run that skips most draws (--skip-draws) writes them too.
//
// After an intended change, look at the new pictures and regenerate them:
//   KV_UPDATE_GOLDEN=1 build/default/tests/test_src_scenes_slow --gtest_filter='WorldClearRun*'
// and pin the new last hash line (the failure prints it).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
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

const fs::path kHere = fs::path(KV_SOURCE_DIR) / "tests" / "src" / "scenes";
constexpr int kFrames = 3000;
// The state hash of the last frame of the whole run.
constexpr char kLastHash[] = "2999 9ee1f3d9bc16dc6a";

using gamerun::ReadText;

struct stShot {
  int frame;
  const char* name;  // the golden picture, and the state dump beside it
  const char* why;
  const char* state;  // what the dump of that frame must hold
};

const std::vector<stShot> kShots = {
    {950, "world_clear_banner.png", "1-1 cleared: the banner drops in over the still stage",
     "state=CStateIngameClear"},
    {1025, "world_clear_solo.png", "the solo result of 1-1: the banner settled, no bonus panel",
     "state=CStateIngameClear"},
    {1320, "world_clear_cave.png", "1-2's second map, the cave, entered by its door: the player beside the way out",
     "run stage=1-2 map=1"},
    {2950, "world_clear_map.png", "back on the map after 1-3: stage 3 chosen, the gate it opened drawn",
     "scene 4\n"},
};

class WorldClearRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = gamerun::MakeFolder("kv-world-clear");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { gamerun::RemoveFolder(dir_); }

  // One run in a save folder of its own (an existing global record, so the title comes first); its hash lines.
  std::string Run(const fs::path& dir, const std::string& extra) {
    gamerun::PrepareSaveFolder(dir);
    const std::string command = "'" + std::string(KV_BINARY_DIR) + "/kovelin' --headless --skip-talks --program-dir '" +
                                std::string(KV_GENERATED_DIR) + "/sample' --save-dir '" + (dir / "save").string() +
                                "' --frames " + std::to_string(kFrames) + " --input '" +
                                (kHere / "slow" / "world_clear_input.txt").string() + "' --state-hash '" +
                                (dir / "hash.txt").string() + "'" + extra + " >'" + (dir / "out").string() +
                                "' 2>'" + (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir / "err");
    return ReadText(dir / "hash.txt");
  }

  fs::path dir_;
};

using gamerun::FirstDifference;
using gamerun::LastLine;

TEST_F(WorldClearRun, TheThreeStagesClearedInOneRunTheSameEveryTime) {
  const fs::path a = dir_ / "a";
  std::string extra;
  for (const stShot& s : kShots) {
    extra += " --screenshot " + std::to_string(s.frame) + ":'" + (a / s.name).string() + "'";
    extra += " --state-dump " + std::to_string(s.frame) + ":'" + (a / (std::string(s.name) + ".txt")).string() + "'";
  }
  extra += " --state-dump " + std::to_string(kFrames - 1) + ":'" + (a / "end.txt").string() + "'";
  const std::string first = Run(a, extra);
  ASSERT_FALSE(HasFailure());

  for (const stShot& s : kShots) {
    SCOPED_TRACE(std::string(s.name) + ": " + s.why);
    golden::CompareWithGolden(a / s.name, kHere / "golden" / s.name);
    const std::string dump = ReadText(a / (std::string(s.name) + ".txt"));
    EXPECT_NE(dump.find(s.state), std::string::npos) << dump.substr(0, 600);
  }
  const std::string end = ReadText(a / "end.txt");
  EXPECT_EQ(end.rfind("frame 2999\nscene 4\n", 0), 0u) << "the run ends on the world map:\n" << end.substr(0, 300);
  EXPECT_NE(end.find("run stage=1-3 "), std::string::npos) << "the last stage played was 1-3";
  EXPECT_NE(end.find(" lives=10,0,0,0 "), std::string::npos) << "no life lost on the way";

  // The save files as the independent reader sees them: 1-1, 1-2 and 1-3 (indexes 11, 12, 13) cleared once
  // each with a best solo time, nothing else; one play of each counted.
  const std::string check = std::string(KV_PYTHON) + " '" + (kHere / "SlotFilesCheck.py").string() + "' cleared '" +
                            (a / "save" / "save00.dat").string() + "' '" + (a / "save" / "globalsave.dat").string() +
                            "' 11 12 13";
  EXPECT_EQ(std::system(check.c_str()), 0) << check;
  stSaveData read{};
  ResetSaveData(read);
  SetSaveFolder((a / "save").string());
  ASSERT_EQ(ReadSlotSaves(read), 0);
  SetSaveFolder("");
  EXPECT_EQ(read.slots[0].mapWorld, 1);
  EXPECT_EQ(read.slots[0].mapColumn, 6) << "the map cursor is kept on stage 3";
  EXPECT_EQ(read.slots[0].mapRow, 2);
  EXPECT_EQ(read.slots[0].lives[0], 10);
  EXPECT_EQ(read.slots[0].continues[0], 0);

  // The same input plays the same game: every frame's hash, and the pinned last one.
  const std::string second = Run(dir_ / "b", "");
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), kFrames);
  EXPECT_TRUE(first == second) << "the two runs differ from: " << FirstDifference(first, second);
  EXPECT_EQ(LastLine(first), kLastHash);

  // Drawn one frame in twelve, the game plays the same: no draw writes what the simulation reads (the clear's
  // banner and panels among it).
  const std::string skipped = Run(dir_ / "c", " --skip-draws");
  EXPECT_TRUE(first == skipped) << "skipped draws changed the game from: " << FirstDifference(first, skipped);
}

}  // namespace
