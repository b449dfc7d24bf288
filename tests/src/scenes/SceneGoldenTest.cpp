// Pictures of the front-end scenes from scripted headless runs of the real kovelin, compared with the PNGs
// in golden/ next to this file.
//
// Tolerance 0: the sample data, the seed and the input are fixed, and the software rasterizer is integer
// arithmetic after a fixed float set-up, with the same pixels at every instruction-set level. Any change
// of a pixel is a change of what the player sees.
//
// After an intended change, look at the new pictures and regenerate them:
//   KV_UPDATE_GOLDEN=1 build/default/tests/test_src_scenes --gtest_filter='SceneGolden*'
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/shell/SaveData.h"
#include "tests/GoldenImage.h"

namespace {

namespace fs = std::filesystem;

const std::string kKovelin = std::string(KV_BINARY_DIR) + "/kovelin";
const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";
const fs::path kHere = fs::path(KV_SOURCE_DIR) / "tests" / "src" / "scenes";

struct stShot {
  int frame;
  const char* golden;
  const char* why;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SceneGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kv-golden-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "save");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A global save that starts the game at the title (no first boot, no update offer).
  void WriteTitleSave() {
    DestroySaveData();
    SetSaveFolder((dir_ / "save").string());
    ResetSaveData(GetSaveData());
    GetSaveData().global.updateCheck = 0;
    ASSERT_EQ(WriteGlobalSave(GetSaveData()), 0);
    SetSaveFolder("");
    DestroySaveData();
  }

  void RunAndCompare(const char* input, int frames, const std::vector<stShot>& shots) {
    std::string command = "'" + kKovelin + "' --headless --program-dir '" + kSample + "' --save-dir '" +
                          (dir_ / "save").string() + "' --frames " + std::to_string(frames) + " --input '" +
                          (kHere / input).string() + "'";
    for (const stShot& s : shots) command += " --screenshot " + std::to_string(s.frame) + ":'" + Shot(s).string() + "'";
    command += " >'" + (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir_ / "err");
    for (const stShot& s : shots) {
      SCOPED_TRACE(std::string(s.golden) + ": " + s.why);
      golden::CompareWithGolden(Shot(s), kHere / "golden" / s.golden);
    }
  }

  fs::path Shot(const stShot& s) const { return dir_ / s.golden; }

  fs::path dir_;
};

TEST_F(SceneGolden, FirstBoot) {
  RunAndCompare(
      "first_boot_input.txt", 125,
      {{20, "first_boot_welcome.png", "the welcome panel over a cleared frame, nothing left of earlier frames"},
       {80, "key_config.png", "player 1's key configuration with up, down and left assigned"},
       {121, "key_config_end.png", "every player's row and the end row chosen, player 4's keys listed"}});
}

TEST_F(SceneGolden, SaveSlotsAndPlayerCount) {
  WriteTitleSave();
  SetSaveFolder((dir_ / "save").string());
  ResetSaveData(GetSaveData());
  stSlotSave& first = GetSaveData().slots[0];
  first.mapWorld = 1;
  first.mapColumn = 4;
  first.mapRow = 4;
  first.playFrames = 216000 + 12 * 3600 + 5 * 60;  // 1:12:05
  stSlotSave& second = GetSaveData().slots[1];
  second.mapWorld = 7;  // its name lies past the sheet's edge
  second.mapColumn = 2;
  second.mapRow = 4;
  second.playFrames = 41 * 3600 + 9 * 60;  // 41:09
  ASSERT_EQ(WriteSlotSave(0, GetSaveData()), 0);
  ASSERT_EQ(WriteSlotSave(1, GetSaveData()), 0);
  SetSaveFolder("");
  DestroySaveData();
  RunAndCompare("save_slots_input.txt", 320,
                {{85, "save_slots.png", "three slots (world 1 at 1:12:05, world 7 at 41:09, a new game), slot 1 chosen"},
                 {210, "save_delete_question.png", "the delete mode's tab, its cursor on slot 1 and the question"},
                 {315, "player_count.png", "the player count with two players chosen"}});
}

TEST_F(SceneGolden, TitleAndOptions) {
  WriteTitleSave();
  RunAndCompare("title_options_input.txt", 320,
                {{50, "title_menu.png", "the title backdrop and the carousel once the fade-in has ended"},
                 {130, "options.png", "the options screen with the music volume one step up"},
                 {310, "options_port.png", "the port row: its long hint drawn closer, whole on the screen"}});
}

}  // namespace
