// The title end to end: the real kovelin on the sample data with a global save that skips the update offer,
// driven by the scripted input next to this file into the options and back, twice.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "src/shell/SaveData.h"

namespace {

const std::string kKovelin = std::string(KV_BINARY_DIR) + "/kovelin";
const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";
const std::string kInput = std::string(KV_SOURCE_DIR) + "/tests/src/scenes/title_options_input.txt";

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
