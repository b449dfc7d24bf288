#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/VeskLaunchOptions.h"
#include "platform/os/OsProcess.h"

namespace {

class LaunchOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kv_opts_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    input = folder + "/input.txt";
    std::ofstream(input) << "0\n";
  }
  void TearDown() override {
    unlink(input.c_str());
    rmdir(folder.c_str());
  }

  bool Parse(std::vector<std::string> args, Vesk::stLaunchOptions* out, std::string* error) {
    std::vector<const char*> argv = {"kovelin"};
    for (const auto& a : args) argv.push_back(a.c_str());
    return Vesk::ParseLaunchOptions(static_cast<int>(argv.size()), argv.data(), out, error);
  }

  std::string folder;
  std::string input;
};

TEST_F(LaunchOptionsTest, EverySwitch) {
  Vesk::stLaunchOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--headless", "--program-dir", folder + "/", "--save-dir", folder + "/saves", "--frames", "120",
                     "--input", input, "--screenshot", "1:" + folder + "/a.png", "--screenshot=60:" + folder + "/b.PNG",
                     "--state-hash", folder + "/hash.txt", "-pid", "1234", "-update"},
                    &o, &error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_FALSE(o.help);
  EXPECT_EQ(o.programDir, folder);
  EXPECT_EQ(o.saveDir, folder + "/saves");
  EXPECT_EQ(o.frames, 120u);
  EXPECT_EQ(o.inputFile, input);
  ASSERT_EQ(o.screenshots.size(), 2u);
  EXPECT_EQ(o.screenshots[0].frame, 1u);
  EXPECT_EQ(o.screenshots[0].path, folder + "/a.png");
  EXPECT_EQ(o.screenshots[1].frame, 60u);
  EXPECT_EQ(o.stateHashFile, folder + "/hash.txt");
}

TEST_F(LaunchOptionsTest, NoSwitchesAndTheGamesOwnWords) {
  Vesk::stLaunchOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"-pid", "99", "-update", "word", "--", "--not-ours"}, &o, &error)) << error;
  EXPECT_FALSE(o.headless);
  EXPECT_TRUE(o.programDir.empty());
  EXPECT_EQ(o.frames, 0u);
  EXPECT_TRUE(o.screenshots.empty());
}

TEST_F(LaunchOptionsTest, RelativePathsAreMadeAbsolute) {
  const std::string cwd = OsProcess::CurrentDirectory();
  ASSERT_TRUE(OsProcess::SetCurrentDirectory(folder));
  Vesk::stLaunchOptions o;
  std::string error;
  const bool ok = Parse({"--program-dir", ".", "--input", "input.txt", "--screenshot", "5:shot.png"}, &o, &error);
  OsProcess::SetCurrentDirectory(cwd);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(o.programDir, folder + "/.");
  EXPECT_EQ(o.inputFile, folder + "/input.txt");
  EXPECT_EQ(o.screenshots[0].path, folder + "/shot.png");
}

struct stBadCase {
  std::vector<std::string> args;
  const char* message;  // part of the error
};

class LaunchOptionsBadTest : public LaunchOptionsTest, public ::testing::WithParamInterface<stBadCase> {};

TEST_P(LaunchOptionsBadTest, IsRefusedWithAReason) {
  std::vector<std::string> args;
  for (auto a : GetParam().args) {
    const size_t at = a.find("@");
    if (at != std::string::npos) a.replace(at, 1, folder);
    args.push_back(a);
  }
  Vesk::stLaunchOptions o;
  o.frames = 77;
  std::string error;
  EXPECT_FALSE(Parse(args, &o, &error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  EXPECT_EQ(o.frames, 77u);  // the record is left alone
}

INSTANTIATE_TEST_SUITE_P(
    Switches, LaunchOptionsBadTest,
    ::testing::Values(stBadCase{{"--window"}, "unknown switch: --window"},
                      stBadCase{{"--frames"}, "--frames: a value is needed"},
                      stBadCase{{"--frames", "0"}, "--frames"}, stBadCase{{"--frames", "-5"}, "--frames"},
                      stBadCase{{"--frames", "12x"}, "--frames"},
                      stBadCase{{"--frames", "99999999999999999999"}, "--frames"},
                      stBadCase{{"--headless=1"}, "takes no value"},
                      stBadCase{{"--program-dir", "@/missing"}, "--program-dir: not a folder"},
                      stBadCase{{"--program-dir", "@/input.txt"}, "--program-dir: not a folder"},
                      stBadCase{{"--save-dir", "@/input.txt"}, "--save-dir: not a folder"},
                      stBadCase{{"--input", "@/missing.txt"}, "--input: no such file"},
                      stBadCase{{"--input", "@"}, "--input: no such file"},
                      stBadCase{{"--screenshot", "x:@/a.png"}, "N:FILE.png"},
                      stBadCase{{"--screenshot", "0:@/a.png"}, "N:FILE.png"},
                      stBadCase{{"--screenshot", "@/a.png"}, "N:FILE.png"},
                      stBadCase{{"--screenshot", "3:@/a.bmp"}, "must end in .png"},
                      stBadCase{{"--screenshot", "3:@/missing/a.png"}, "folder does not exist"},
                      stBadCase{{"--state-hash", "@/missing/h.txt"}, "folder does not exist"},
                      stBadCase{{"--state-hash", "@"}, "--state-hash"},
                      stBadCase{{"--state-hash="}, "--state-hash: a file name is needed"}));

TEST(LaunchOptionsHelp, NamesEverySwitch) {
  const std::string help = Vesk::LaunchOptionsHelp();
  for (const char* sw : {"--headless", "--program-dir", "--save-dir", "--frames", "--input", "--screenshot",
                         "--state-hash", "--help", "-pid", "-update"}) {
    EXPECT_NE(help.find(sw), std::string::npos) << sw;
  }
}

}  // namespace
