// Short scripted runs of the real kovelin, headless, each from the title into stage 1-1 and one thing that can
// happen there: a death and the reload at the checkpoint, the continue spent when the last life goes, each
// choice of the pause menu, the clock running out, and a door into a second map and back. What is checked is
// the state behind the frame hash at chosen frames (--state-dump: the scene, the in-game state, the per-run
// lives and continues, the player's position) and the save files' bytes through the independent Python reader.
//
// The time-out and door runs play fixture stages in place of 1-1: a private program folder links the sample
// data and holds stage files built by tools/kvtools/stagefmt.py from the sample sources (a time limit of three
// seconds added to 1-1; 1-2, with its cave, as stage 1).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/shell/SaveData.h"
#include "tests/src/scenes/GameRun.h"

namespace {

namespace fs = std::filesystem;

const fs::path kHere = fs::path(KV_SOURCE_DIR) / "tests" / "src" / "scenes";
const fs::path kSample = fs::path(KV_GENERATED_DIR) / "sample";

using gamerun::ReadText;

using gamerun::kIntoStageOne;
// The same on pad 0: button 0 is OK, the stick walks the map.
constexpr char kIntoStageOneOnAPad[] =
    "0:\n60-61: pad0=0\n80-81: pad0=0\n100-101: pad0=0\n190-215: pad0.x=32767\n230-231: pad0=0\n260-261: pad0=0\n";

// The player standing where each run leaves it (x, y as the dump prints them).
constexpr char kAtStart[] = "pos 0x1.9p+6(100.000),0x1.6fp+8(367.000)";

struct stExpect {
  int frame;
  std::vector<std::string> texts;  // each in the state dump of that frame
};

enum class eStage { kSample, kTimed, kDoors };

struct stScenario {
  const char* name;
  eStage stage;
  int lives;  // player 1's lives in the slot before the run
  const char* input;  // after kIntoStageOne (on a pad: kIntoStageOneOnAPad)
  int frames;
  std::vector<stExpect> expects;
  std::vector<std::string> slotFields;    // NAME=VALUE checked in save00.dat after the run
  std::vector<std::string> globalFields;  // and in globalsave.dat
  const char* keyMap = nullptr;           // KeyMap.ini in the save folder (player 1 on a pad)
};

class IngameScenarioRun : public ::testing::TestWithParam<stScenario> {
 protected:
  void SetUp() override {
    dir_ = gamerun::MakeFolder("kv-ingame-scenario");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { gamerun::RemoveFolder(dir_); }

  fs::path ProgramWithStage(const std::string& source) { return gamerun::ProgramWithStage(dir_, source); }

  fs::path dir_;
};

// The dump without the actors' lines, and the player's.
std::string RunLines(const std::string& dump) {
  std::string out;
  size_t start = 0;
  while (start < dump.size()) {
    size_t end = dump.find('\n', start);
    if (end == std::string::npos) end = dump.size();
    const std::string line = dump.substr(start, end - start);
    if (line.find(" kind ") == std::string::npos || line.find(" kind 3 ") != std::string::npos) out += line + "\n";
    start = end + 1;
  }
  return out;
}

std::string StageSource(const char* name) { return ReadText(fs::path(KV_SOURCE_DIR) / "tools" / "stages" / name); }

using gamerun::WriteSavesBesideStageOne;

TEST_P(IngameScenarioRun, Plays) {
  const stScenario& s = GetParam();
  fs::path program = kSample;
  if (s.stage == eStage::kTimed) {
    std::string source = StageSource("1_1.txt");
    const size_t at = source.find("background 0\n");
    ASSERT_NE(at, std::string::npos);
    source.insert(at, "time 3\n");
    program = ProgramWithStage(source);
  } else if (s.stage == eStage::kDoors) {
    program = ProgramWithStage(StageSource("1_2.txt"));
  }
  ASSERT_FALSE(HasFailure());

  const fs::path save = dir_ / "save";
  WriteSavesBesideStageOne(save, s.lives);
  ASSERT_FALSE(HasFailure());

  if (s.keyMap) std::ofstream(save / "KeyMap.ini", std::ios::binary) << s.keyMap;

  const fs::path input = dir_ / "input.txt";
  std::ofstream(input, std::ios::binary) << (s.keyMap ? kIntoStageOneOnAPad : kIntoStageOne) << s.input;
  std::string command = "'" + std::string(KV_BINARY_DIR) + "/kovelin' --headless --program-dir '" +
                        program.string() + "' --save-dir '" + save.string() + "' --frames " +
                        std::to_string(s.frames) + " --input '" + input.string() + "'";
  for (const stExpect& e : s.expects)
    command += " --state-dump " + std::to_string(e.frame) + ":'" + (dir_ / std::to_string(e.frame)).string() + "'";
  command += " >'" + (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir_ / "err");

  for (const stExpect& e : s.expects) {
    const std::string dump = ReadText(dir_ / std::to_string(e.frame));
    for (const std::string& text : e.texts)
      EXPECT_NE(dump.find(text), std::string::npos) << "frame " << e.frame << ": no \"" << text << "\" in\n"
                                                    << RunLines(dump);
  }
  const auto check = [&](const char* file, const std::vector<std::string>& fields) {
    if (fields.empty()) return;
    std::string line = std::string(KV_PYTHON) + " '" + (kHere / "SlotFilesCheck.py").string() + "' fields '" +
                       (save / file).string() + "'";
    for (const std::string& f : fields) line += " " + f;
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
  };
  check("save00.dat", s.slotFields);
  check("globalsave.dat", s.globalFields);
}

const stScenario kScenarios[] = {
    // Right past the first fuzzball (a hit) into the first gap: the dead state, then the reload at the checkpoint
    // (the start) with a life less.
    {"DeathReloadsAtTheCheckpointWithALifeLost", eStage::kSample, 10, "300-545: key=205\n", 660,
     {{560, {"state=CStateIngameDead", " lives=10,0,0,0 "}},
      {640, {"state=CStateIngameAction", " lives=9,0,0,0 ", "checkpoint=1-1 map=0", kAtStart}}},
     {},
     {}},
    // The last life lost: a continue is spent and the lives refilled; the pause menu's way to the map writes it.
    {"TheLastLifeLostSpendsAContinue", eStage::kSample, 1,
     "300-545: key=205\n680-681: key=30\n690-691: key=208\n700-701: key=208\n710-711: key=44\n", 800,
     {{560, {"state=CStateIngameDead", " lives=1,0,0,0 ", " continues=0,0,0,0 "}},
      {640, {"state=CStateIngameAction", " lives=10,0,0,0 ", " continues=1,0,0,0 ", kAtStart}},
      {799, {"scene 4\n"}}},
     {"lives.0=10", "continues.0=1", "deaths.0=1", "totalDeaths=1"},
     {"totalContinues=1", "totalDeaths=1", "stagePlays.11=1"}},
    // Pause, then OK on the first choice: play goes on where it stopped.
    {"PauseResume", eStage::kSample, 10, "300-340: key=205\n400-401: key=30\n420-421: key=44\n", 440,
     {{410, {"state=CStateIngamePause", "pause=10,0,0"}},
      {435, {"state=CStateIngameAction", "pos 0x1.077332p+8(263.450),0x1.6fp+8(367.000)"}}},
     {"mapColumn=2"},
     {}},
    // The same walk and pause with player 1 on pad 0: the stick walks, its pause button pauses, button 0
    // resumes.
    {"PauseResumeOnAPad", eStage::kSample, 10, "300-340: pad0.x=32767\n400-401: pad0=6\n420-421: pad0=0\n", 440,
     {{410, {"state=CStateIngamePause", "pause=10,0,0"}},
      {435, {"state=CStateIngameAction", "pos 0x1.077332p+8(263.450),0x1.6fp+8(367.000)"}}},
     {"mapColumn=2"},
     {},
     "[PLAYER1]\nPADNO=0\nKEYBOARD=0\n"},
    // The second choice: the stage starts again from the checkpoint without a life lost; nothing is written.
    {"PauseRetry", eStage::kSample, 10, "300-340: key=205\n400-401: key=30\n410-411: key=208\n420-421: key=44\n",
     480,
     {{415, {"state=CStateIngamePause", "pause=15,1,0"}},
      {470, {"state=CStateIngameAction", " lives=10,0,0,0 ", kAtStart}}},
     {"mapColumn=2"},
     {}},
    // The third: back to the map; the slot and the global record are written.
    {"PauseToTheStageSelect", eStage::kSample, 10,
     "400-401: key=30\n410-411: key=208\n420-421: key=208\n430-431: key=44\n", 520,
     {{425, {"state=CStateIngamePause", "pause=25,2,0"}}, {519, {"scene 4\n"}}},
     {"mapWorld=1", "mapColumn=4", "mapRow=4", "lives.0=10", "cleared.11=0"},
     {"stagePlays.11=1", "stageClears.11=0"}},
    // The fourth: back to the title, also writing the saves.
    {"PauseToTheTitle", eStage::kSample, 10,
     "400-401: key=30\n410-411: key=208\n420-421: key=208\n430-431: key=208\n440-441: key=44\n", 520,
     {{435, {"state=CStateIngamePause", "pause=35,3,0"}}, {519, {"scene 3\n"}}},
     {"mapColumn=4", "lives.0=10"},
     {"stagePlays.11=1"}},
    // A stage with three seconds on the clock (the count of frames left), the player standing still: time out
    // is a death, and the reload starts the clock again.
    {"TheClockRunningOutIsADeath", eStage::kTimed, 10, "", 520,
     {{400, {"state=CStateIngameAction", "limit 50/180"}},
      {460, {"state=CStateIngameDead", " lives=10,0,0,0 "}},
      {515, {"state=CStateIngameAction", " lives=9,0,0,0 ", "limit 167/180"}}},
     {},
     {}},
    // Up at the door: the map move into the cave (map 1), and up at the cave's door: back out beside the first.
    {"ADoorLeadsIntoASecondMapAndBack", eStage::kDoors, 10,
     "300-354: key=205\n355-370: key=200\n371:\n380-434: key=205\n435-450: key=200\n451:\n", 480,
     {{350, {"run stage=1-1 map=0", "state=CStateIngameAction"}},
      {365, {"run stage=1-1 map=1"}},
      {395, {"state=CStateIngameAction", "run stage=1-1 map=1"}},
      {440, {"state=CStateIngameMapMove"}},
      {470, {"state=CStateIngameAction", "run stage=1-1 map=0", "pos 0x1.68p+8(360.000),0x1.6fp+8(367.000)",
             " lives=10,0,0,0 "}}},
     {},
     {}},
};

// A stage file that cannot be read: choosing the stage leads back to the map, and the player is told why there
// (the box; headless, its text goes into the log in the save folder) and on stderr in English.
TEST_F(IngameScenarioRun, AStageThatCannotBeReadIsToldOnTheMap) {
  const fs::path program = ProgramWithStage(StageSource("1_1.txt"));
  ASSERT_FALSE(HasFailure());
  std::ofstream(program / "data" / "stage" / "1_1.dsm", std::ios::binary | std::ios::trunc) << "not a stage";
  const fs::path save = dir_ / "save";
  WriteSavesBesideStageOne(save, -1);
  ASSERT_FALSE(HasFailure());
  const fs::path input = dir_ / "input.txt";
  std::ofstream(input, std::ios::binary) << kIntoStageOne;
  const std::string command = "'" + std::string(KV_BINARY_DIR) + "/kovelin' --headless --program-dir '" +
                              program.string() + "' --save-dir '" + save.string() + "' --frames 420 --input '" +
                              input.string() + "' --state-dump 419:'" + (dir_ / "dump").string() + "' >'" +
                              (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
  const int status = std::system(command.c_str());
  const std::string err = ReadText(dir_ / "err");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
  EXPECT_NE(ReadText(dir_ / "dump").find("scene 4\n"), std::string::npos) << "back on the map";
  const std::string told = "Stage 1-1 cannot be played: its file stage/1_1.dsm cannot be read";
  EXPECT_NE(err.find(told), std::string::npos) << err;
  EXPECT_EQ(err.find("ERROR: "), std::string::npos) << "the box's text is the log's\n" << err;
  const std::string log = ReadText(save / "kovelin-log.html");
  EXPECT_NE(log.find("ERROR: " + told), std::string::npos) << "the box";
  EXPECT_NE(log.find("The log: " + (save / "kovelin-log.html").string()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ingame, IngameScenarioRun, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<stScenario>& info) { return info.param.name; });

}  // namespace
