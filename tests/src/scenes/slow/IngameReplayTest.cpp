// Two headless runs of the same scripted visit to stage 1-1 (title, world map, play, the pause menu, back to
// the map) write the same per-frame state hash, line for line: the in-game scene, its states and their
// counters play the same game from the same input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "src/shell/SaveData.h"
#include "tests/src/scenes/GameRun.h"

namespace {

namespace fs = std::filesystem;

using gamerun::ReadText;

// One run in a save folder of its own; its hash lines.
std::string RunGame(const fs::path& dir, int frames = 600) {
  gamerun::PrepareSaveFolder(dir);
  const std::string command = "'" + std::string(KV_BINARY_DIR) + "/kovelin' --headless --program-dir '" +
                              std::string(KV_GENERATED_DIR) + "/sample' --save-dir '" + (dir / "save").string() +
                              "' --frames " + std::to_string(frames) + " --input '" + KV_SOURCE_DIR +
                              "/tests/src/scenes/ingame_input.txt'" + " --state-hash '" + (dir / "hash.txt").string() +
                              "' >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir / "err");
  return ReadText(dir / "hash.txt");
}

TEST(IngameReplay, TwoRunsHashTheSame) {
  const fs::path dir = gamerun::MakeFolder("kv-ingame-replay");
  ASSERT_FALSE(dir.empty());
  const std::string first = RunGame(dir / "a");
  const std::string second = RunGame(dir / "b");
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 600);
  EXPECT_EQ(first, second);
  gamerun::RemoveFolder(dir);
}

// The game closed in the middle of a stage, in play and in the pause menu: the scene ends with the stage still
// built, after the draw queue and the images were released (the sanitizer build checks nothing is used after
// it was freed).
TEST(IngameReplay, ClosingTheGameInTheMiddleOfAStageEndsCleanly) {
  const fs::path dir = gamerun::MakeFolder("kv-ingame-close");
  ASSERT_FALSE(dir.empty());
  for (int frames : {300, 470}) {
    SCOPED_TRACE("frames " + std::to_string(frames));
    const std::string hashes = RunGame(dir / std::to_string(frames), frames);
    EXPECT_EQ(std::count(hashes.begin(), hashes.end(), '\n'), frames);
  }
  gamerun::RemoveFolder(dir);
}

}  // namespace
