// The title end to end: the real kovelin on the sample data with a global save that skips the update offer,
// driven by the scripted input next to this file into the options and back, twice; and the README's example
// input file, copied as it stands, on the saves it speaks of.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "src/shell/SaveData.h"
#include "tests/GoldenImage.h"
#include "tests/ReadmeBlock.h"

namespace {

const std::string kKovelin = std::string(KV_BINARY_DIR) + "/kovelin";
const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";
const std::string kInput = std::string(KV_SOURCE_DIR) + "/tests/src/scenes/title_options_input.txt";

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// kovelin headless on the sample data; its exit status, or -1 when it did not exit.
int RunGame(const std::filesystem::path& save, const std::string& arguments, const std::filesystem::path& dir) {
  const std::string command = "'" + kKovelin + "' --headless --program-dir '" + kSample + "' --save-dir '" +
                              save.string() + "' " + arguments + " >>'" + (dir / "out").string() + "' 2>>'" +
                              (dir / "err").string() + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(TitleRun, ScriptedVisitsToTheOptionsReturnToTheTitle) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kv-title-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const std::filesystem::path save = dir / "save";
  std::filesystem::create_directories(save);
  DestroySaveData();
  SetSaveFolder(save.string());
  ResetSaveData(GetSaveData());
  GetSaveData().global.updateCheck = 0;
  ASSERT_EQ(GetSaveData().global.bgmVolume, 80);
  ASSERT_EQ(WriteGlobalSave(GetSaveData()), 0);

  const std::filesystem::path shot = dir / "title.png";
  const std::string command = "'" + kKovelin + "' --headless --program-dir '" + kSample + "' --save-dir '" +
                              save.string() + "' --frames 240 --input '" + kInput + "' --screenshot 235:'" +
                              shot.string() + "' >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  const int status = std::system(command.c_str());
  const std::string err = ReadText(dir / "err");
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  EXPECT_TRUE(std::filesystem::exists(shot));
  // Two steps up: the second visit needs the title menu back after the first.
  stSaveData read{};
  ASSERT_TRUE(ReadGlobalSave(read));
  EXPECT_EQ(read.global.bgmVolume, 90);

  SetSaveFolder("");
  DestroySaveData();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Past the first boot (the save scripts/first_boot_input.txt leaves), the README's example opens the options and
// types into the player name's box, keeping nothing; on a fresh save the first boot takes its keys and no key map
// is written.
TEST(TitleRun, TheReadmesInputExampleDoesWhatItsCommentsSay) {
  const std::string example = readme::Block("# pads attached (default: one more than the highest pad named)");
  ASSERT_FALSE(example.empty()) << "the README's input file example";
  std::string pattern = (std::filesystem::temp_directory_path() / "kv-readme-input-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  std::ofstream(dir / "example.txt") << example;
  const std::string run = "--frames 260 --input '" + (dir / "example.txt").string() + "' --screenshot 250:";

  const std::filesystem::path booted = dir / "booted";
  ASSERT_EQ(
      RunGame(booted, "--frames 200 --input '" + std::string(KV_SOURCE_DIR) + "/scripts/first_boot_input.txt'", dir), 0)
      << ReadText(dir / "err");
  ASSERT_TRUE(std::filesystem::exists(booted / "KeyMap.ini"));
  EXPECT_EQ(RunGame(booted, run + "'" + (dir / "booted.png").string() + "'", dir), 0) << ReadText(dir / "err");
  golden::CompareWithGolden(dir / "booted.png",
                            std::filesystem::path(KV_SOURCE_DIR) / "tests/src/scenes/golden/readme_input_example.png");
  EXPECT_FALSE(std::filesystem::exists(booted / "NetSetting.ini")) << "the name is not kept";

  const std::filesystem::path fresh = dir / "fresh";
  EXPECT_EQ(RunGame(fresh, run + "'" + (dir / "fresh.png").string() + "'", dir), 0) << ReadText(dir / "err");
  EXPECT_TRUE(std::filesystem::exists(dir / "fresh.png"));
  EXPECT_FALSE(std::filesystem::exists(fresh / "KeyMap.ini"));

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
