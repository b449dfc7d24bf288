// The first boot end to end: the real kovelin on the sample data with an empty save folder, driven by the
// scripted input next to this file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/src/scenes/SceneInput.h"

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
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  // A run that writes no file is a failure: the first-boot scene did not run or did not save.
  ASSERT_TRUE(std::filesystem::exists(save / "KeyMap.ini")) << err;
  EXPECT_EQ(ReadText(save / "KeyMap.ini"), scene_test::KeyMapText(scene_test::kPlayer1Wasd));
  EXPECT_TRUE(std::filesystem::exists(save / "globalsave.dat")) << err;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Player 1 on the default keys: the arrows, Z OK, X cancel, C dash, X jump, Z special, V communication, A pause.
constexpr char kPlayer1Default[] =
    "PADNO=0\r\nKEYBOARD=1\r\nOK=0\r\nCANCEL=1\r\nSPECIAL=0\r\nJUMP=1\r\nDASH=2\r\nCURSOL=3\r\nPAUSE=6\r\n"
    "KEY_UP=200\r\nKEY_DOWN=208\r\nKEY_RIGHT=205\r\nKEY_LEFT=203\r\nKEY_OK=44\r\nKEY_CANCEL=45\r\n"
    "KEY_SPECIAL=44\r\nKEY_JUMP=45\r\nKEY_DASH=46\r\nKEY_CURSOL=47\r\nKEY_PAUSE=30\r\n";

// The README's first boot: its input file, from an empty save folder, reaches the title and writes the default
// key map and the global save.
TEST(FirstBootRun, TheReadmesInputFileReachesTheTitle) {
  const std::string readmeInput = std::string(KV_SOURCE_DIR) + "/scripts/first_boot_input.txt";
  EXPECT_NE(ReadText(std::string(KV_SOURCE_DIR) + "/README.md").find("scripts/first_boot_input.txt"),
            std::string::npos)
      << "the README names the file";
  std::string pattern = (std::filesystem::temp_directory_path() / "kv-readme-boot-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const std::filesystem::path save = dir / "fresh-save";  // made by the game, as in the README
  const std::string command = "'" + kKovelin + "' --headless --program-dir '" + kSample + "' --save-dir '" +
                              save.string() + "' --frames 200 --input '" + readmeInput + "' --state-dump 199:'" +
                              (dir / "dump").string() + "' >'" + (dir / "out").string() + "' 2>'" +
                              (dir / "err").string() + "'";
  const int status = std::system(command.c_str());
  const std::string err = ReadText(dir / "err");
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  EXPECT_NE(ReadText(dir / "dump").find("scene 3\n"), std::string::npos) << "the title\n" << ReadText(dir / "dump");
  EXPECT_EQ(ReadText(save / "KeyMap.ini"), scene_test::KeyMapText(kPlayer1Default));
  EXPECT_TRUE(std::filesystem::exists(save / "globalsave.dat"));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
