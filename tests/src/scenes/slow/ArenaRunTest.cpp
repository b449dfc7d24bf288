// The sample's arenas (world 1, stages 4 to 6 of objects, 7 to 9 of enemies; the bosses' arenas) played by scripted
// input, headless, in the real kovelin: each arena is built into a program folder as stage 1-1 and played from the
// title to its clear. Checked: pictures at key frames against golden/ (tolerance 0), what the state dump of
// those frames must hold (objects used up, removed or shown, enemies gone or changed, the checkpoint taken,
// the items' effect on the player), and the per-frame state hash: two runs write the same lines and the last
// one is pinned, so every build that runs this test (Release, Debug, the sanitizer build) must play the same
// history; a third run that skips most draws writes them too.
//
// After an intended change, look at the new pictures and regenerate them:
//   KV_UPDATE_GOLDEN=1 build/default/tests/test_src_scenes_slow --gtest_filter='Arena*'
// and pin the new last hash lines (the failure prints them).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/GoldenImage.h"
#include "tests/src/scenes/GameRun.h"

namespace {

namespace fs = std::filesystem;

const fs::path kHere = fs::path(KV_SOURCE_DIR) / "tests" / "src" / "scenes";

using gamerun::FirstDifference;
using gamerun::LastLine;
using gamerun::ReadText;

struct stShot {
  int frame;
  const char* name;  // the golden picture (empty: none), and the state dump beside it
  const char* why;
  std::vector<std::string> present;  // texts the dump of that frame holds
  std::vector<std::string> absent;   // texts it must not hold
};

struct stArena {
  const char* name;
  const char* source;  // under tools/stages/
  const char* input;   // under tests/src/scenes/slow/
  int frames;
  const char* lastHash;
  std::vector<stShot> shots;
};

// The player's line of a dump holds "coins N" and "lives N" among its fields; objects are listed by id.
const stArena kArenas[] = {
    {"Objects",
     "1_4.txt",
     "arena_objects_input.txt",
     1400,
     "1399 0baaecbecc46a24b",
     {{642, "arena_springs.png", "landed on the spring block and thrown up; the floor spring and the belt behind",
       {"state=CStateIngameAction", " coins 3 "},
       {}},
      {999, "arena_ladder.png", "lifted by the ladder; the hidden block shown above the way, the blocks crumbled",
       {" id 185 ", " id 197 "},
       {" id 152 "}},
      {1399, "", "the goal reached and the stage cleared", {"state=CStateIngameClear"}, {}}}},
    {"Items",
     "1_5.txt",
     "arena_items_input.txt",
     1340,
     "1339 c0bc8ba3ff57c7be",
     {{560, "arena_lift.png", "riding the lift over the pit, the checkpoint taken behind",
       {"reached=1 owner=0", " coins 12 ", " lives 11 "},
       {" id 248 ", " id 251 "}},
      {1050, "arena_hazards.png", "past the spikes (one hurt) under the hazards; the near block shown, the hole gone",
       {" id 214 "},
       {" id 150 "}},
      {1339, "", "the goal reached and the stage cleared", {"state=CStateIngameClear", "reached=1"}, {}}}},
    {"Switches",
     "1_6.txt",
     "arena_switches_input.txt",
     1600,
     "1599 e068cd5a825f5a55",
     {{470, "arena_switch.png", "the colour switch pressed: its blocks on over the pit; the hint and the sign behind",
       {"state=CStateIngameAction"},
       {}},
      {990, "arena_houses.png", "the item box used, a house opening, the one that never opens, the released item",
       {" id 267 ", " id 234 "},
       {}},
      {1179, "", "the secret found and gone, the disguised spawner turned into its coin",
       {"score=1,0,0", " coins 7 "},
       {" id 272 ", " id 190 "}},
      {1599, "", "through the door into the goal's room, the stage cleared", {"state=CStateIngameClear", "map=1"},
       {}}}},
    {"Walkers",
     "1_7.txt",
     "arena_walkers_input.txt",
     1730,
     "1729 31822fcee9e0710f",
     {{700, "arena_walkers_shell.png",
       "the first fuzzball stomped; the green shell flipped, kicked, through the blue fuzzball, at the big one",
       {" kind 2 id 3 ", " kind 2 id 60 ", " kind 2 id 2 ", " kind 2 id 5 ", " coins 3 "},
       {" kind 2 id 1 ", " kind 2 id 4 "}},
      {1240, "", "the yellow rabbit's projectile in flight; the big fuzzball struck, the shell gone into the pit, the "
       "big blue one stomped",
       {" kind 2 id 21 ", " kind 2 id 400 ", "reached=1"},
       {" kind 2 id 3 ", " kind 2 id 60 ", " kind 2 id 63 "}},
      {1410, "arena_walkers_rabbits.png",
       "the yellow rabbit stomped; the rabbits on their shelves, the black one over the gap, the red's burst",
       {" kind 2 id 20 ", " kind 2 id 24 ", " kind 2 id 44 ", " coins 13 "},
       {" kind 2 id 21 "}},
      {1729, "", "the goal reached and the stage cleared, unhurt, the extra life taken",
       {"state=CStateIngameClear", " lives 11 ", "maxpower 3 power 2 "},
       {}}}},
    // Bullets are listed as kind 4 with their bullet kind ("bkind N"), enemies as kind 2 with their id.
    {"Shooters",
     "1_8.txt",
     "arena_shooters_input.txt",
     1500,
     "1499 4d892f950091f04a",
     {{650, "arena_shooters.png",
       "the grey fairy stomped; the black fairy's ring of thirty, the other's cross, the green's spread, the wisps' "
       "streams in flight; the blue's shots fall behind, off the picture",
       {"state=CStateIngameAction", " kind 4 ", " bkind 8 ", " bkind 36 ", " bkind 17 ", " bkind 31 ", " bkind 7 ",
        " maxpower 3 power 2 "},
       {" kind 2 id 30 "}},
      {1020, "", "thrown over the wall, the power-up taken, waiting at the checkpoint while the big fairies fire",
       {"reached=1 owner=0", " maxpower 3 power 3 ", " bkind 6 ", " bkind 11 ", " bkind 10 "},
       {" kind 2 id 30 "}},
      {1260, "arena_shooters_rings.png", "walking through the black big fairy's turning rings unhurt",
       {" bkind 34 ", " maxpower 3 power 3 "},
       {}},
      {1499, "", "the goal reached and the stage cleared, never hit", {"state=CStateIngameClear", " power 3 "}, {}}}},
    // A Plombix's line is the only one placed with int 2 at 0, mode 1 (falling) or 2 (resting) and no
    // second float once the rolling ball of mode 1 has burst.
    {"Hazards",
     "1_9.txt",
     "arena_hazards_input.txt",
     1700,
     "1699 cff6abaa0d0e1017",
     {{590, "", "the two rolling balls about to meet in the trough, both Plombix waiting",
       {" id 37 ", " id 38 "},
       {}},
      {597, "arena_hazards_burst.png", "the rolling balls burst where they met, watched from the trough's edge",
       {"state=CStateIngameAction"},
       {" id 37 ", " id 38 "}},
      {800, "", "Kettra's bottle dropped in the way of the rolling ball back from the pillar", {" id 417 "}, {}},
      {840, "", "the rolling ball touched the bottle: it blew up behind her, unhurt; the Plombix still wait",
       {" id 39 ", " power 2 "},
       {" id 417 ", "i2 0 mode 1 f2 0x0p+0(0.000)", "i2 0 mode 2 f2 0x0p+0(0.000)"}},
      {1000, "arena_hazards_plombix.png", "over the pillar as the first Plombix drops; the heavy ball circling",
       {"i2 0 mode 1 f2 0x0p+0(0.000)"},
       {}},
      {1100, "", "past the first Plombix resting on the ground", {"i2 0 mode 2 f2 0x0p+0(0.000)"}, {}},
      {1699, "", "flung over the wall, the goal reached and the stage cleared, still at power 2",
       {"state=CStateIngameClear", " power 2 ", " lives 10 "},
       {}}}},
    // Yorra (world 8, stage 1): the boss's line holds "bstate N" and "bstep N" (other actors show bstate 0); its
    // minion is the only actor in mode 4, 9 or 10. The run ends with the boss out of hiding in its third fight.
    {"Yorra",
     "8_1.txt",
     "boss_yorra_input.txt",
     2330,
     "2329 1203cc564b718348",
     {{450, "", "stomped four times over the start, faded away: a hole where it stood and one at each of its points",
       {"state=CStateIngameAction", "bstate 7 ", " id 150 "},
       {}},
      {1060, "boss_yorra_rings.png",
       "the first fight at its first point, its two rings of stars in flight; the player, hit once on the staircase, "
       "blinks on the way to the shelf under it",
       {"bstate 7 ", "bstep 3 ", " bkind 15 ", " bkind 16 ", " maxpower 3 power 1 "},
       {}},
      {1300, "boss_yorra_bounce.png",
       "the second fight: bouncing on the boss where the first ended, power 3 again from the shelf's and the break's "
       "items, the minion sent to hover",
       {"bstate 9 ", " mode 4 ", " maxpower 3 power 3 "},
       {}},
      {1700, "", "the second fight won at the next point: the break, the minion still hovering, the shower in flight",
       {"bstate 10 ", " mode 4 ", " bkind 20 "},
       {}},
      {2000, "", "the third fight: the boss hides out of the arena, the minion sent to swoop after the player",
       {"bstate 11 ", "bstep 2 ", " mode 9 "},
       {" mode 10 "}},
      {2300, "boss_yorra_out.png",
       "both shells kicked into the minion: knocked out with 98 hit points, the boss out at the base line in its rings",
       {"bstate 11 ", "bstep 11 ", " mode 10 ", " hp 98 ", " bkind 18 ", " bkind 13 "},
       {" kind 2 id 3 "}},
      {2329, "", "still standing at power 2 beside the rings", {"state=CStateIngameAction", " maxpower 3 power 2 "},
       {}}}},
};

// Test names print the arena's name, not the record's bytes.
void PrintTo(const stArena& arena, std::ostream* out) { *out << arena.name; }

class ArenaRun : public ::testing::TestWithParam<stArena> {
 protected:
  void SetUp() override {
    dir_ = gamerun::MakeFolder("kv-arena");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { gamerun::RemoveFolder(dir_); }

  // One run from fresh saves beside stage 1 (run folder `run`); its hash lines.
  std::string Run(const fs::path& program, const fs::path& run, const std::string& extra) {
    const stArena& a = GetParam();
    gamerun::WriteSavesBesideStageOne(run / "save", -1);
    const std::string command = "'" + std::string(KV_BINARY_DIR) + "/kovelin' --headless --program-dir '" +
                                program.string() + "' --save-dir '" + (run / "save").string() + "' --frames " +
                                std::to_string(a.frames) + " --input '" + (kHere / "slow" / a.input).string() +
                                "' --state-hash '" + (run / "hash.txt").string() + "'" + extra + " >'" +
                                (run / "out").string() + "' 2>'" + (run / "err").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(run / "err");
    return ReadText(run / "hash.txt");
  }

  fs::path dir_;
};

TEST_P(ArenaRun, PlayedToItsClearTheSameEveryTime) {
  const stArena& arena = GetParam();
  const fs::path program =
      gamerun::ProgramWithStage(dir_, ReadText(fs::path(KV_SOURCE_DIR) / "tools" / "stages" / arena.source));
  ASSERT_FALSE(HasFailure());
  const fs::path a = dir_ / "a";
  std::string extra;
  for (const stShot& s : arena.shots) {
    const std::string dump = (a / ("dump" + std::to_string(s.frame) + ".txt")).string();
    extra += " --state-dump " + std::to_string(s.frame) + ":'" + dump + "'";
    if (*s.name) extra += " --screenshot " + std::to_string(s.frame) + ":'" + (a / s.name).string() + "'";
  }
  const std::string first = Run(program, a, extra);
  ASSERT_FALSE(HasFailure());
  for (const stShot& s : arena.shots) {
    SCOPED_TRACE(std::to_string(s.frame) + ": " + s.why);
    if (*s.name) golden::CompareWithGolden(a / s.name, kHere / "golden" / s.name);
    const std::string dump = ReadText(a / ("dump" + std::to_string(s.frame) + ".txt"));
    for (const std::string& text : s.present) EXPECT_NE(dump.find(text), std::string::npos) << text;
    for (const std::string& text : s.absent) EXPECT_EQ(dump.find(text), std::string::npos) << text;
  }

  const std::string second = Run(program, dir_ / "b", "");
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), arena.frames);
  EXPECT_TRUE(first == second) << "the two runs differ from: " << FirstDifference(first, second);
  EXPECT_EQ(LastLine(first), arena.lastHash);
  const std::string skipped = Run(program, dir_ / "c", " --skip-draws");
  EXPECT_TRUE(first == skipped) << "skipped draws changed the game from: " << FirstDifference(first, skipped);
}

INSTANTIATE_TEST_SUITE_P(Arenas, ArenaRun, ::testing::ValuesIn(kArenas),
                         [](const ::testing::TestParamInfo<stArena>& info) { return info.param.name; });

}  // namespace
