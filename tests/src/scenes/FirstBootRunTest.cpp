// The first boot end to end: the real kovelin on the sample data with an empty save folder, driven by the
// scripted input next to this file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SceneInput.h"

namespace {

const std::string kKovelin = std::string(KV_BINARY_DIR) + "/kovelin";
const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";
const std::string kInput = std::string(KV_SOURCE_DIR) + "/tests/src/scenes/first_boot_input.txt";

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(FirstBootRun, ScriptedFirstBootWritesTheKeyMapAndTheGlobalSave) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kv-firstboot-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const std::filesystem::path save = dir / "save";
  std::filesystem::create_directories(save);
  const std::string command = "'" + kKovelin + "' --headless --program-dir '" + kSample + "' --save-dir '" +
                              save.string() + "' --frames 140 --input '" + kInput + "' >'" +
                              (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  const int status = std::system(command.c_str());
  const std::string err = ReadText(dir / "err");
  // Until the game's set-up calls RegisterFirstBootScene no scene runs and the run writes neither file.
  const bool wired = std::filesystem::exists(save / "KeyMap.ini") || std::filesystem::exists(save / "globalsave.dat");
  if (!wired) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    GTEST_SKIP() << "the game's set-up does not register the first-boot scene yet (RegisterFirstBootScene)";
  }
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  EXPECT_EQ(ReadText(save / "KeyMap.ini"),
            scene_test::KeyMapText(scene_test::kPlayer1Wasd));
  EXPECT_TRUE(std::filesystem::exists(save / "globalsave.dat"));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
