// The whole sample game played from the title by whole_game_run.txt, headless, in the real kovelin: world 1's
// stages and arenas, every boss of worlds 2 to 5 with the secret rooms, the final fight and the ending, and on
// through the extra worlds that the ending and the secrets open. The run is a chain of segments, each a game
// started anew on the save folder the last one left (so it resumes on the map where the last stage was
// played): the title, slot 0, one player, a walk on the map to the next stage, the character select, then the
// stage played by the input of its own run (an arena's input, shifted to the frame this walk decided on; a new
// game draws the same random numbers, so the stage plays as in its own run), the result closed. Checked: each
// segment ends where the file says, and the save files as the independent Python reader sees them. The whole run
// skips the talks; the final fight is played once more with its talks answered, through the ending to the title.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/GoldenImage.h"
#include "tests/src/scenes/GameRun.h"

namespace {

namespace fs = std::filesystem;

const fs::path kHere = fs::path(KV_SOURCE_DIR) / "tests" / "src" / "scenes";

using gamerun::ReadText;

struct stSegment {
  std::string name;   // the stage it plays, "W-S" (or a description for a whole input)
  std::string input;  // its input file beside this test
  std::map<std::string, int> options;
  std::vector<std::string> route;  // input lines before the character select
};

// The segment file: "segment NAME INPUT key=value..." then the route's input lines up to "end"; '#' comments.
std::vector<stSegment> ReadSegments(const fs::path& path) {
  std::vector<stSegment> segments;
  std::ifstream in(path);
  std::string raw;
  bool open = false;
  while (std::getline(in, raw)) {
    std::string line = raw.substr(0, raw.find('#'));
    line.erase(0, line.find_first_not_of(" \t"));
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (line.empty()) continue;
    if (line.rfind("segment ", 0) == 0) {
      std::istringstream words(line.substr(8));
      stSegment s;
      words >> s.name >> s.input;
      for (std::string option; words >> option;) {
        const size_t eq = option.find('=');
        s.options[option.substr(0, eq)] = eq == std::string::npos ? 1 : std::stoi(option.substr(eq + 1));
      }
      segments.push_back(s);
      open = true;
    } else if (line == "end") {
      open = false;
    } else {
      EXPECT_TRUE(open) << "a route line outside a segment: " << raw;
      if (open) segments.back().route.push_back(line);
    }
  }
  return segments;
}

// The stage's own input from the frame after its character select on, moved by `shift` frames.
std::vector<std::string> ShiftedPlay(const fs::path& path, int shift) {
  static const std::regex kLine(R"((\d+)(?:-(\d+))?:(.*))");
  std::vector<std::string> out;
  std::ifstream in(path);
  std::string raw;
  while (std::getline(in, raw)) {
    std::string body = raw.substr(0, raw.find('#'));
    body.erase(0, body.find_first_not_of(" \t"));
    std::smatch m;
    if (body.empty() || !std::regex_match(body, m, kLine)) continue;
    const int from = std::stoi(m[1].str());
    if (from < 262) continue;  // the way from the title to play, which the segment walks itself
    std::string line = std::to_string(from + shift);
    if (m[2].matched) line += "-" + std::to_string(std::stoi(m[2].str()) + shift);
    out.push_back(line + ":" + m[3].str());
  }
  return out;
}

// A segment's whole input. Without "decided" the input file is played as it stands.
std::string Compose(const stSegment& s) {
  const fs::path input = kHere / "slow" / s.input;
  const auto decided = s.options.find("decided");
  if (decided == s.options.end()) return ReadText(input);
  const int d = decided->second;
  std::vector<std::string> lines = {"0:", "60-61: key=44", "80-81: key=44", "100-101: key=44"};
  lines.insert(lines.end(), s.route.begin(), s.route.end());
  for (int z : {d - 30, d}) {
    lines.push_back(std::to_string(z) + "-" + std::to_string(z + 1) + ": key=44");
    lines.push_back(std::to_string(z + 2) + ":");
  }
  const std::vector<std::string> play = ShiftedPlay(input, d - 260);
  lines.insert(lines.end(), play.begin(), play.end());
  const auto close = s.options.find("close");
  if (close != s.options.end()) {
    lines.push_back(std::to_string(close->second) + "-" + std::to_string(close->second + 1) + ": key=44");
    lines.push_back(std::to_string(close->second + 2) + ":");
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// The save indexes of the stages a name gives: "W-S", or "W-A..W-B" for stages A to B of world W.
std::vector<int> StageIndexes(const std::string& name) {
  static const std::regex kStages(R"((\d)-(\d)(?:\.\.\1-(\d))?)");
  std::smatch m;
  if (!std::regex_match(name, m, kStages)) return {};
  const int world = std::stoi(m[1].str()), first = std::stoi(m[2].str());
  const int last = m[3].matched ? std::stoi(m[3].str()) : first;
  std::vector<int> indexes;
  for (int stage = first; stage <= last; ++stage) indexes.push_back(world * 10 + stage);
  return indexes;
}

class WholeGameRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = gamerun::MakeFolder("kv-whole-game");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { gamerun::RemoveFolder(dir_); }

  fs::path dir_;
};

TEST_F(WholeGameRun, EveryWorldsBossTheEndingAndTheExtraWorlds) {
  const std::vector<stSegment> segments = ReadSegments(kHere / "slow" / "whole_game_run.txt");
  ASSERT_GT(segments.size(), 40u);
  gamerun::PrepareSaveFolder(dir_);
  const fs::path save = dir_ / "save";
  std::string cleared, secrets;
  for (size_t k = 0; k < segments.size(); ++k) {
    const stSegment& s = segments[k];
    SCOPED_TRACE("segment " + std::to_string(k + 1) + ": " + s.name + " by " + s.input);
    const int frames = s.options.at("frames");
    const fs::path input = dir_ / ("input_" + std::to_string(k + 1) + ".txt");
    std::ofstream(input) << Compose(s);
    const fs::path end = dir_ / "end.txt";
    const std::string command = "'" + std::string(KV_BINARY_DIR) + "/kovelin' --headless --skip-talks --skip-draws --program-dir '" +
                                std::string(KV_GENERATED_DIR) + "/sample' --save-dir '" + save.string() +
                                "' --frames " + std::to_string(frames) + " --input '" + input.string() +
                                "' --state-dump " + std::to_string(frames - 1) + ":'" + end.string() + "' >'" +
                                (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir_ / "err");
    // Where the segment ends: the world map after the stage (or the scene the file names), the stage played last.
    const std::string dump = ReadText(end);
    const auto scene = s.options.find("scene");
    const std::string want = "scene " + std::to_string(scene == s.options.end() ? 4 : scene->second) + "\n";
    ASSERT_NE(dump.find(want), std::string::npos) << "the segment does not end in " << want << dump.substr(0, 400);
    const std::vector<int> indexes = StageIndexes(s.name);
    ASSERT_FALSE(indexes.empty()) << "not a stage: " << s.name;
    const std::string last = std::to_string(indexes.back() / 10) + "-" + std::to_string(indexes.back() % 10);
    ASSERT_NE(dump.find("run stage=" + last + " "), std::string::npos) << dump.substr(0, 400);
    for (int index : indexes) {
      cleared += " cleared." + std::to_string(index) + "=1";
      if (s.options.count("secret")) secrets += " holeFound." + std::to_string(index) + "=1";
    }
  }

  // The save files as the independent reader sees them: every stage played is cleared, every secret taken is
  // kept, and the extra worlds' notice has been shown.
  const std::string check = std::string(KV_PYTHON) + " '" + (kHere / "SlotFilesCheck.py").string() + "' fields '" +
                            (save / "save00.dat").string() + "'" + cleared + secrets + " noticeShown=1";
  EXPECT_EQ(std::system(check.c_str()), 0) << check;
}

struct stEndingShot {
  int frame;
  const char* name;  // the golden picture (empty: none)
  const char* why;
  std::vector<std::string> present;  // texts the state dump of that frame holds
};

// The final fight as the whole run plays it, but with its talks running and answered by Z: the sky darkening
// before the big form, its talk when it has grown, the fight, the four together after it and the ending
// pictures, then the ending's records and the title. The talks hold the fight still, so it plays as in its
// own run (the arena "ZotBig", without talks) 108 frames later.
TEST_F(WholeGameRun, TheFinalFightsTalksAndTheEndingPicturesToTheTitle) {
  const fs::path program =
      gamerun::ProgramWithStage(dir_, ReadText(fs::path(KV_SOURCE_DIR) / "tools" / "stages" / "5_9.txt"));
  gamerun::WriteSavesBesideStageOne(dir_ / "save", -1);
  ASSERT_FALSE(HasFailure());
  const std::vector<stEndingShot> shots = {
      {360, "", "the first talk, asked for on waking: the sky darkens",
       {"state=CStateIngameTalk", "talk running=1 number=23 finished=0 "}},
      {600, "", "the big form's talk", {"state=CStateIngameTalk", "talk running=1 number=25 finished=0 "}},
      {1401, "", "the first fight won, as at 1293 without talks", {"hp 0 dmg 0 heal 0 bstate 10 ", " kind 1 id 247 "}},
      {2688, "", "the defeat, as at 2580 without talks",
       {"hp 0 dmg 0 heal 0 bstate 22 ", "flash 136 ", "balpha 123 ", " lives 10 "}},
      {2870, "final_talk_four.png", "the four together after the fight, the smallest speaking, the others dimmed",
       {"talk running=1 number=26 finished=0 ", " history=1"}},
      {2915, "ending_dusk.png", "the first ending picture, the shadow gone at dusk, its line shown whole",
       {"talk running=1 number=26 ", " busy=0 "}},
      {2945, "ending_night.png", "the second: the quiet night back over the fields", {"talk running=1 number=26 "}},
      {2975, "ending_dawn.png", "the third: the four on the hill at sunrise, the last two lines",
       {"talk running=1 number=26 "}},
      {2984, "", "the talk over: the ending, covered, writes the records", {"state=CStateIngameEnding"}},
      {3079, "", "the title", {"scene 3\n"}},
  };
  std::string extra;
  for (const stEndingShot& s : shots) {
    extra += " --state-dump " + std::to_string(s.frame) + ":'" + (dir_ / ("dump" + std::to_string(s.frame))).string() +
             "'";
    if (*s.name) extra += " --screenshot " + std::to_string(s.frame) + ":'" + (dir_ / s.name).string() + "'";
  }
  const std::string command = "'" + std::string(KV_BINARY_DIR) + "/kovelin' --headless --program-dir '" +
                              program.string() + "' --save-dir '" + (dir_ / "save").string() + "' --frames 3080 --input '" +
                              (kHere / "slow" / "final_fight_talks_input.txt").string() + "'" + extra + " >'" +
                              (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir_ / "err");
  for (const stEndingShot& s : shots) {
    SCOPED_TRACE(std::to_string(s.frame) + ": " + s.why);
    // Opaque drawing on the reference rasterizer: every pixel exactly.
    if (*s.name) golden::CompareWithGolden(dir_ / s.name, kHere / "golden" / s.name);
    const std::string dump = ReadText(dir_ / ("dump" + std::to_string(s.frame)));
    for (const std::string& text : s.present) EXPECT_NE(dump.find(text), std::string::npos) << text;
  }
  // The ending wrote the records: stage 1 (the arena played in its place) cleared.
  const std::string check = std::string(KV_PYTHON) + " '" + (kHere / "SlotFilesCheck.py").string() + "' fields '" +
                            (dir_ / "save" / "save00.dat").string() + "' cleared.11=1";
  EXPECT_EQ(std::system(check.c_str()), 0) << check;
}

}  // namespace
