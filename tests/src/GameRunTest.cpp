// The game end to end: the real kovelin on the sample data, headless, as CI and a replay run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>
#include <string>

#include "tests/engine/core/TempDir.h"

namespace {

const std::string kKovelin = std::string(KV_BINARY_DIR) + "/kovelin";
const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs kovelin with `args`; its standard output and error go to files in `dir`. Returns the exit code.
int RunKovelin(const std::filesystem::path& dir, const std::string& args) {
  const std::string cmd = "'" + kKovelin + "' " + args + " >'" + (dir / "out").string() + "' 2>'" +
                          (dir / "err").string() + "'";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A first start (empty save folder) runs 600 frames, draws the covered first-boot screen and ends cleanly;
// a second identical run gives the same picture and the same state hashes.
TEST(GameRunTest, FirstStartIsRepeatable) {
  CTempDir dir;
  std::string pictures[2], hashes[2];
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path save = dir.Path() / ("save" + std::to_string(i));
    std::filesystem::create_directories(save);
    const std::filesystem::path picture = dir.Path() / ("f" + std::to_string(i) + ".png");
    const std::filesystem::path hash = dir.Path() / ("h" + std::to_string(i) + ".txt");
    ASSERT_EQ(RunKovelin(dir.Path(), "--headless --program-dir '" + kSample + "' --save-dir '" + save.string() +
                                  "' --frames 600 --screenshot 300:'" + picture.string() + "' --state-hash '" +
                                  hash.string() + "'"),
              0)
        << ReadFile(dir.Path() / "err");
    pictures[i] = ReadFile(picture);
    hashes[i] = ReadFile(hash);
    // The first-boot scene has not finished: the global save is not written.
    EXPECT_FALSE(std::filesystem::exists(save / "globalsave.dat"));
  }
  EXPECT_FALSE(pictures[0].empty());
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_EQ(std::count(hashes[0].begin(), hashes[0].end(), '\n'), 600);
  EXPECT_EQ(hashes[0], hashes[1]);
}

// Keys from an input script reach the players' button states, which the state hash covers: a run that
// holds a key from frame 10 on hashes the same first ten frames and differs from frame 10.
TEST(GameRunTest, ScriptedKeysReachTheButtons) {
  CTempDir dir;
  std::ofstream(dir.Path() / "keys.txt") << "0:\n10: key=200\n";
  std::vector<std::string> lines[2];
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path save = dir.Path() / ("save" + std::to_string(i));
    std::filesystem::create_directories(save);
    const std::filesystem::path hash = dir.Path() / ("h" + std::to_string(i) + ".txt");
    const std::string input = i == 1 ? " --input '" + (dir.Path() / "keys.txt").string() + "'" : "";
    ASSERT_EQ(RunKovelin(dir.Path(), "--headless --program-dir '" + kSample + "' --save-dir '" + save.string() +
                                         "' --frames 20 --state-hash '" + hash.string() + "'" + input),
              0)
        << ReadFile(dir.Path() / "err");
    std::istringstream in(ReadFile(hash));
    for (std::string line; std::getline(in, line);) lines[i].push_back(line);
  }
  ASSERT_EQ(lines[0].size(), 20u);
  ASSERT_EQ(lines[1].size(), 20u);
  for (size_t f = 0; f < 10; ++f) EXPECT_EQ(lines[0][f], lines[1][f]) << "frame " << f;
  EXPECT_NE(lines[0][10], lines[1][10]);
}

// The developer's pack test prints a data file of the sample as text.
TEST(GameRunTest, PackTestPrintsASampleStage) {
  CTempDir dir;
  ASSERT_EQ(RunKovelin(dir.Path(), "--pack-test stage/1_1.dsm --program-dir '" + kSample + "'"), 0)
      << ReadFile(dir.Path() / "err");
  const std::string out = ReadFile(dir.Path() / "out");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.compare(0, 3, "[[["), 0) << out.substr(0, 80);  // the stage record, its maps, the first map
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(RunKovelin(dir.Path(), "--pack-test stage/none.dsm --program-dir '" + kSample + "'"), 1);
  EXPECT_NE(ReadFile(dir.Path() / "err").find("stage/none.dsm"), std::string::npos);
}

}  // namespace
