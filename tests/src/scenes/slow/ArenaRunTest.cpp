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

// Root for both kinds of file a run is measured with: the input scripts are taken from its "slow"
// subfolder, the golden pictures from "golden" directly beneath it. Since the arenas share that
// one golden folder, a picture name has to be unique across the whole table; two arenas using the
// same name would be compared with the same file, although their own screenshots lie in separate
// run folders.
const fs::path kHere = fs::path(KV_SOURCE_DIR) / "tests" / "src" / "scenes";

using gamerun::FirstDifference;
using gamerun::LastLine;
using gamerun::ReadText;

// One moment of an arena at which the game is looked at closely. The test walks these records
// twice: before the first run, to turn each into command-line options that make kovelin write the
// files, and after it, to check those files. The second and third runs ask for none of them, so
// what is checked here is known only for the first run and carried over to the others by equal
// hashes.
struct stShot {
  // Counted from 0, so it has to stay below the arena's frame count: a run of 1400 frames ends
  // with frame 1399. The number also forms the dump's file name (dump642.txt), so two shots of one
  // arena at the same frame would share a single dump file.
  int frame;
  // Used unchanged both for the screenshot in the run folder and for its golden counterpart. The
  // test looks at the first character to see whether a picture is wanted, so a shot without one
  // needs "" and not a null pointer. The dump does not depend on this field; it is requested for
  // every shot.
  const char* name;  // the golden picture (empty: none), and the state dump beside it
  // Plays no part in the checks. It is put into the trace that accompanies a failure at this
  // frame, to tell the reader what the scripted input was meant to have achieved by then, so it
  // should be kept true when the script or the stage changes.
  const char* why;
  // Plain substrings looked up anywhere in the dump, each on its own, so two texts may be
  // satisfied by two different actors. Values that must belong together go into one text, as in
  // "hp 1 dmg 0 heal 0 bstate 7 ". The surrounding spaces matter: " id 15 " does not match "id
  // 150", and " power 2 " does not match the end of "maxpower 2 ".
  std::vector<std::string> present;  // texts the dump of that frame holds
  // A misspelt text passes here unnoticed, so it is worth having the same text among the present
  // ones of another frame: in "Hazards" " id 37 " must be there at 590 and gone at 597. An empty
  // string cannot be used, since a search for it succeeds in any dump.
  std::vector<std::string> absent;   // texts it must not hold
};

// One record makes one test. The table fills it by position, so inserting or reordering fields
// means touching each entry. Stage, input script, frame count and last hash line belong together:
// a change to one of the first three generally calls for a new hash line, and often for new shots
// too.
struct stArena {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only what
  // GoogleTest accepts there: ASCII letters, digits and underscores. It is also what PrintTo
  // writes for the record.
  const char* name;
  // Read from the source tree while the test runs, not built into the binary, so an edited stage
  // takes effect without a rebuild and shows up as changed hashes.
  const char* source;  // under tools/stages/
  // The same script drives all three runs of the arena. It is a recording against one particular
  // stage layout: if something in the stage or in the game's movement shifts, the later key
  // presses meet a different situation, and the shots after that point tend to fail together. The
  // earliest failing shot is then the one to look at.
  const char* input;   // under tests/src/scenes/slow/
  // Passed to kovelin as the length of the run and then expected as the number of lines in the
  // hash file. In the table the last shot stands at this number minus one and looks for the
  // cleared state, so a longer or shorter run needs that shot and the hash line moved with it.
  int frames;
  // The complete line, frame number included, as in "1399 0baaecbecc46a24b", compared as text. It
  // says something about the final frame alone; the frames before it are covered by comparing the
  // runs with each other.
  const char* lastHash;
  // Listed by rising frame for the reader; the test handles each entry by itself and does not rely
  // on the order. More shots add dumps and pictures to the first run, but no further run of the
  // game.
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
    // The first boss: its fights end when its pendulums are bumped to pieces; "bstate" is the boss's state.
    {"Quobble",
     "2_1.txt",
     "boss_quobble_input.txt",
     1200,
     "1199 964f9f4ce76e2ca4",
     {{462, "boss_quobble_fight1.png", "awake and aiming; the first pendulum swinging down at the player",
       {" bstate 7 ", " kind 2 id 410 ", " maxpower 3 power 2 "},
       {}},
      {560, "boss_quobble_fight2.png",
       "the first pendulum gone: the break's power-ups and the extra one left by the break's end; the boss rises "
       "left while the second fight's two pendulums circle",
       {" bstate 9 ", " kind 1 id 249 ", " bkind 34 "},
       {" kind 2 id 411 "}},
      {850, "", "the ground-sweeping pendulum gone, its float told; the ring of the second fight in flight",
       {" bstate 9 ", " bkind 36 ", " maxpower 3 power 3 "},
       {}},
      {1020, "boss_quobble_fight3.png", "the big pendulum bumped as it falls, firing at every bump; aimed at again",
       {" bstate 11 ", " kind 2 id 411 ", " bkind 4 "},
       {" kind 2 id 410 "}},
      {1098, "", "the big pendulum broken: the defeat burst", {" bstate 22 "}, {" kind 2 id 411 "}},
      {1199, "", "the closing talks asked for and the clear, never hurt",
       {"state=CStateIngameClear", " bstate 23 ", " maxpower 3 power 3 "},
       {}}}},
    // Its alternate version: its pendulums circle higher, over the ledge.
    {"QuobbleUra",
     "2_4.txt",
     "boss_quobbleura_input.txt",
     1620,
     "1619 3c9369c809a9a827",
     {{612, "boss_quobbleura_fight1.png", "on the ledge, bumped by the first pendulum; the boss's aimed volley",
       {" bstate 7 ", " kind 2 id 415 ", " bkind 34 ", " bkind 35 "},
       {}},
      {700, "", "the first pendulum gone after the hops: the break", {" bstate 8 "}, {" kind 2 id 415 "}},
      {760, "", "the second fight: two pendulums circle; the extra item left by the break's end",
       {" bstate 9 ", " kind 2 id 415 ", " kind 1 id 249 "},
       {}},
      {1075, "boss_quobbleura_fight2.png",
       "the lower pendulum gone, the higher one bumping the player on its second pass; the boss inside its slowing "
       "spread",
       {" bstate 9 ", " kind 2 id 415 ", " bkind 9 "},
       {}},
      {1420, "boss_quobbleura_fight3.png",
       "the big pendulum come to rest on the ledge, firing at every bump as it is walked into; aimed at again",
       {" bstate 11 ", " kind 2 id 416 ", " bkind 4 "},
       {" kind 2 id 415 "}},
      {1530, "", "the big pendulum broken: the defeat burst", {" bstate 22 "}, {" kind 2 id 416 "}},
      {1619, "", "the closing talk asked for and the clear, at power 2",
       {"state=CStateIngameClear", " bstate 23 ", " maxpower 3 power 2 "},
       {}}}},
    // The boss Fandor (world 6, stage 1) stomped 5 + 5 + 5 times by one player, who rides it while it shoots:
    // it wakes at once and runs at the player; a minion joins each fight, three the last. The boss's line is the
    // only one with "bstate N bframes" (a bullet's "bstate" is followed by its pattern).
    {"Fandor",
     "6_1.txt",
     "boss_fandor_input.txt",
     1700,
     "1699 fa3f95fe64c90657",
     {{470, "boss_fandor_ride.png", "the first fight: bouncing on the boss while its aimed shots fly up",
       {"bstate 7 bframes", " kind 2 id 125 ", " bkind 26 ", " maxpower 3 power 2 "},
       {}},
      {700, "", "the second fight: its minion of mode 2 runs off, the first fight's minion burst at the break",
       {"bstate 9 bframes", " kind 2 id 412 "},
       {}},
      {1018, "", "the second break: the minion gone, the power-up item taken", {"bstate 10 bframes", " power 3 "},
       {" kind 2 id 412 "}},
      {1290, "boss_fandor_minions.png",
       "the last fight: three minions shooting, the boss landing from its leap, its ring of eight and a minion's",
       {"bstate 11 bframes", " kind 2 id 412 ", " bkind 36 ", " bkind 37 "},
       {}},
      {1602, "boss_fandor_burst.png", "beaten: the defeat burst", {"bstate 22 bframes"}, {}},
      {1699, "", "the closing talks asked for, the stage cleared", {"state=CStateIngameClear", "bstate 23 bframes"},
       {}}}},
    // The alternate Fandor (world 6, stage 4) stomped 7 + 7 + 8 times by one player, hit once in the last fight:
    // the boss never gets as far as sending its rabbits (id 20), and its last minions outlive its burst.
    {"FandorUra",
     "6_4.txt",
     "boss_fandorura_input.txt",
     2100,
     "2099 919b6753d4ad87d1",
     {{456, "boss_fandorura_ride.png", "bounced on while it stands: its pairs of shots fly past on both sides, its aim",
       {"bstate 7 bframes", " kind 2 id 105 ", " bkind 26 "},
       {}},
      {740, "", "the first break: its minion burst, the power-up item taken", {"bstate 8 bframes", " power 3 "},
       {" kind 2 id 414 "}},
      {960, "boss_fandorura_spray.png", "the second fight: the player at the right wall, the spray from its leap's top",
       {"bstate 9 bframes", " kind 2 id 414 ", " bkind 14 ", " bkind 26 "},
       {}},
      {1300, "", "bounced on where it landed: its wide fans, the minion's ring",
       {"bstate 9 bframes", " bkind 13 ", " bkind 6 ", " power 3 "},
       {}},
      {1440, "", "the second break: the minion gone, unhurt", {"bstate 10 bframes", " power 3 "}, {" kind 2 id 414 "}},
      {1640, "", "the last fight: three minions, the boss's ring from its leap, the minions' rings and shot",
       {"bstate 11 bframes", " kind 2 id 414 ", " bkind 36 ", " bkind 37 ", " bkind 7 ", " power 3 "},
       {" kind 2 id 20 "}},
      {1800, "", "bounced on while it stands and fires its aimed shots", {"bstate 11 bframes", " bkind 10 "}, {}},
      {1950, "boss_fandorura_burst.png", "beaten at the top of its jump: the defeat burst",
       {"bstate 22 bframes", " maxpower 3 power 2 "},
       {}},
      {2099, "", "the closing talk asked for, the stage cleared, never dead",
       {"state=CStateIngameClear", "bstate 23 bframes", " maxpower 3 power 2 ", " lives 10 "},
       {" kind 2 id 20 "}}}},
    // A boss's line holds "bstate N bframes N bstep N bstepf N", Brix's its phase after them; a rabbit's line its
    // speed, -4 once the whistle has reached it.
    {"Brix",
     "5_1.txt",
     "boss_brix_input.txt",
     2800,
     "2799 d69f5a7f40721838",
     {{480, "", "Brix waiting at its start as the player walks up", {"bstate 0 bframes"}, {}},
      {900, "boss_brix_chase.png", "Brix running ahead over the gap, the player following on the upper ground",
       {"bstate 7 bframes", "bstepf 0 phase 0", "maxpower 3 power 2 "},
       {}},
      {1600, "", "Brix landed at its first stop, waiting for the camera", {"bstepf 0 phase 1"}, {}},
      {1745, "boss_brix_rabbits.png", "the whistle heard: the rabbits charge, Brix waits to run on",
       {"bstepf 0 phase 2", "speed -0x1p+2(-4.000)", "maxpower 3 power 2 "},
       {}},
      {2512, "boss_brix_stomp.png", "the stomp on Brix walking along the far wall", {"bstepf 0 phase 3"}, {}},
      {2600, "", "Brix fleeing after its break", {"bstate 9 bframes", "bstepf 0 phase 4"}, {}},
      {2799, "", "the closing talk over and the stage cleared, never hurt",
       {"state=CStateIngameClear", "bstate 23 bframes", "maxpower 3 power 2 "},
       {}}}},
    {"BrixUra",
     "5_4.txt",
     "boss_brixura_input.txt",
     2900,
     "2899 4a7829c9e1cf17f8",
     {{480, "", "Brix waiting high up at its start as the player walks up", {"bstate 0 bframes"}, {}},
      {900, "boss_brixura_chase.png", "Brix running ahead along the high ground under its aim marker",
       {"bstate 7 bframes", "bstepf 0 phase 0", "maxpower 3 power 2 "},
       {}},
      {1600, "", "Brix landed at its first stop, waiting for the camera", {"bstepf 0 phase 1"}, {}},
      {1900, "boss_brixura_rabbits.png", "the whistle heard: the black rabbits chase the player, Brix waits",
       {"bstepf 0 phase 2", "speed -0x1p+1(-2.000)", "maxpower 3 power 2 "},
       {}},
      {2575, "boss_brixura_stomp.png", "the stomp on Brix walking along the far wall", {"bstepf 0 phase 3"}, {}},
      {2700, "", "Brix fleeing after its break", {"bstate 9 bframes", "bstepf 0 phase 4"}, {}},
      {2899, "", "the closing talk over and the stage cleared, never hurt",
       {"state=CStateIngameClear", "bstate 23 bframes", "maxpower 3 power 2 "},
       {}}}},
    // A boss's line holds its machine's state ("bstate N"); the racers add their speed and stamina.
    {"Vesk",
     "3_1.txt",
     "boss_vesk_input.txt",
     1450,
     "1449 263eb2f683d9ec2b",
     {{420, "boss_vesk_chase.png", "Vesk woken and racing off to the right, the player dashing after her",
       {"state=CStateIngameAction", " id 121 ", "bstate 7 "},
       {}},
      {745, "", "the first fight won by a stomp: her break", {"bstate 8 "}, {}},
      {1000, "", "the second fight: after her again", {"bstate 9 "}, {}},
      {1250, "", "the last fight: she comes up from behind", {"bstate 11 "}, {}},
      {1335, "boss_vesk_defeat.png", "stomped as she passed under: her defeat burst", {"bstate 22 "}, {}},
      {1449, "", "the closing talk asked for and the stage cleared, the player never hit",
       {"state=CStateIngameClear", "bstate 23 ", " power 2 "},
       {}}}},
    {"Pirlo",
     "4_1.txt",
     "boss_pirlo_input.txt",
     1000,
     "999 0059708d9fa1632a",
     {{437, "boss_pirlo_through.png", "carried up the ladder through Pirlo: the first fight won",
       {"state=CStateIngameAction", " id 122 ", "bstate 7 "},
       {}},
      {600, "", "on the ledge above her while she rises in the second fight", {"bstate 9 "}, {}},
      {726, "boss_pirlo_ledge.png", "she has flown up into the player's feet on the ledge: her second break",
       {"bstate 10 "},
       {}},
      {800, "", "the last fight: back up the ladder after her", {"bstate 11 "}, {}},
      {840, "", "up through her again: her defeat burst", {"bstate 22 "}, {}},
      {999, "", "the closing talk asked for and the stage cleared, the player never hit",
       {"state=CStateIngameClear", "bstate 23 ", " power 2 "},
       {}}}},
    {"VeskUra",
     "3_4.txt",
     "boss_veskura_input.txt",
     1600,
     "1599 7be9970f2eb77c51",
     {{600, "boss_veskura_marker.png", "Vesk's alternate version racing off, the aim marker over her",
       {"state=CStateIngameAction", " id 101 ", "bstate 7 "},
       {}},
      {800, "", "tired, slowed and stomped: the first fight won", {"bstate 8 "}, {}},
      {1000, "", "the second fight: after her again", {"bstate 9 "}, {}},
      {1400, "", "the last fight: she comes up from behind", {"bstate 11 "}, {}},
      {1475, "boss_veskura_defeat.png", "stomped as she passed under: her defeat burst", {"bstate 22 "}, {}},
      {1599, "", "the closing talk asked for and the stage cleared, the player never hit",
       {"state=CStateIngameClear", "bstate 23 ", " power 2 "},
       {}}}},
    {"PirloUra",
     "4_4.txt",
     "boss_pirloura_input.txt",
     1150,
     "1149 5a5229492dc40099",
     {{470, "boss_pirloura_through.png", "carried up through Pirlo's alternate version: the first fight won",
       {"state=CStateIngameAction", " id 102 ", "bstate 8 "},
       {}},
      {848, "boss_pirloura_ladder.png", "up the ladder after her in the second fight, the aim marker over her",
       {"bstate 9 "},
       {}},
      {880, "", "up through her again: her second break", {"bstate 10 "}, {}},
      {1000, "", "the last fight: she rises toward the player at the ladder's top", {"bstate 11 "}, {}},
      {1058, "", "she has flown into the player's feet: her defeat burst", {"bstate 22 "}, {}},
      {1149, "", "the closing talk asked for and the stage cleared, the player never hit",
       {"state=CStateIngameClear", "bstate 23 ", " power 2 "},
       {}}}},
    // The three-fairy fight: the group boss (131) waits beaten in step 10 until both companions (132, 133)
    // have reported; "mode" is a companion's command (1, then 3 resting, 5, then 6 sinking).
    {"Trifelkin",
     "9_1.txt",
     "boss_trifelkin_input.txt",
     2200,
     "2199 9ff1d9a414853469",
     {{420, "boss_trifelkin_first.png",
       "thrown up past the boss by the spring under it, the boss struck inside its aim marker; the bridge above",
       {"state=CStateIngameAction", " bstate 7 ", " id 132 ", " id 133 ", " mode 1 "},
       {" bstep 10 "}},
      {600, "", "the boss beaten and waiting in step 10, its companions not yet",
       {" bstate 7 ", " bstep 10 ", " mode 1 "},
       {" mode 3 "}},
      {1230, "boss_trifelkin_second.png",
       "the second fight state: the first companion beaten again and sinking, the second's rings in flight",
       {" bstate 9 ", " mode 6 ", " mode 5 ", " bkind 50 ", " bkind 10 ", "maxpower 3 power 2 "},
       {}},
      {1845, "boss_trifelkin_bridge.png",
       "thrown from the bridge's spring through the boss at its high left point, faded out of sight: its hit spark",
       {" bstate 9 ", "maxpower 3 power 3 "},
       {" mode 5 "}},
      {2100, "", "the defeat after the second break", {" bstate 22 "}, {}},
      {2199, "", "the closing talks asked for and the stage cleared, at power 3",
       {"state=CStateIngameClear", " bstate 23 ", " power 3 "},
       {}}}},
    // The floating boss: its line holds "hp N dmg 0 heal 0 bstate S"; it takes hit points only from the big
    // green fuzzballs (id 62) kicked into it. Its spraying steps come after its long drifts and are not reached
    // here: every fight is won while it drifts, so no bullet is fired.
    {"Velmit",
     "7_1.txt",
     "boss_velmit_input.txt",
     1200,
     "1199 b1b02c6aa9b22d7e",
     {{302, "", "woken at once: the opening talk asked for, the first fight begun",
       {" kind 2 id 126 ", "hp 1 dmg 0 heal 0 bstate 7 ", " maxpower 3 power 3 "},
       {}},
      {400, "boss_velmit_fight.png",
       "the first fuzzball flipped under the player; the boss drifting near with its halo and aim marker",
       {"hp 1 dmg 0 heal 0 bstate 7 "},
       {" mode 2 f2 "}},
      {445, "boss_velmit_break.png", "struck by the kicked shell: the break's burst, the hurt pose, a power-up thrown",
       {"hp 0 dmg 0 heal 0 bstate 8 ", " mode 2 f2 "},
       {}},
      {500, "", "the second fight: two hit points", {"hp 2 dmg 0 heal 0 bstate 9 "}, {}},
      {760, "", "the third fight after the second break: three hit points", {"hp 3 dmg 0 heal 0 bstate 11 "}, {}},
      {1000, "", "two more shells in: one hit point left, the player unhurt",
       {"hp 1 dmg 0 heal 0 bstate 11 ", " maxpower 3 power 3 "},
       {}},
      {1122, "boss_velmit_defeat.png",
       "the last shell back from the wall meets it over the player (touched once): the defeat's burst",
       {"hp 0 dmg 0 heal 0 bstate 22 ", " maxpower 3 power 2 "},
       {" kind 2 id 62 "}},
      {1199, "", "the closing talk asked for, then the clear", {"state=CStateIngameClear", "bstate 23 "}, {}}}},
    // The alternate one: as the normal one's, the shelf two tiles lower, with a block at each end that sends a
    // missed shell back along it.
    {"VelmitUra",
     "7_4.txt",
     "boss_velmitura_input.txt",
     1400,
     "1399 7104b631ea206881",
     {{302, "", "woken at once: the opening talk asked for, the first fight begun",
       {" kind 2 id 106 ", "hp 1 dmg 0 heal 0 bstate 7 ", " maxpower 3 power 3 "},
       {}},
      {445, "boss_velmit_ura_break.png", "struck by the first kicked shell: the break's burst, the hurt pose, a power-up thrown",
       {"hp 0 dmg 0 heal 0 bstate 8 ", " mode 2 f2 "},
       {}},
      {500, "", "the second fight: two hit points", {"hp 2 dmg 0 heal 0 bstate 9 "}, {}},
      {760, "", "the third fight after the second break: three hit points", {"hp 3 dmg 0 heal 0 bstate 11 "}, {}},
      {1000, "", "two more shells in: one hit point left, the player unhurt, no wisp yet",
       {"hp 1 dmg 0 heal 0 bstate 11 ", " maxpower 3 power 3 "},
       {" kind 2 id 9 "}},
      {1050, "boss_velmit_ura_wisp.png", "the sixth fuzzball flipped under the player; the wisp called beside the boss",
       {"hp 1 dmg 0 heal 0 bstate 11 bframes 348 bstep 0 ", " kind 2 id 9 "},
       {" bkind 21 "}},
      {1250, "", "the drift over, the boss stopped low over the player, who was touched once as it sank",
       {"hp 1 dmg 0 heal 0 bstate 11 bframes 548 bstep 1 ", " maxpower 3 power 2 "},
       {}},
      {1312, "boss_velmit_ura_defeat.png",
       "the missed shell back from the right block meets it: the defeat's burst, its spray still in the air",
       {"hp 0 dmg 0 heal 0 bstate 22 ", " bkind 21 ", " maxpower 3 power 3 "},
       {" kind 2 id 62 "}},
      {1399, "", "the closing talk asked for, then the clear", {"state=CStateIngameClear", "bstate 23 "}, {}}}},
    // Yorra (world 8, stage 1): the boss's line holds "bstate N" and "bstep N" (other actors show bstate 0); its
    // minion is the only actor in mode 4, 9 or 10 and keeps 98 hit points once knocked out, so " hp N " under 10
    // is the boss's. The run ends at the clear, the player never having died (10 lives throughout).
    {"Yorra",
     "8_1.txt",
     "boss_yorra_input.txt",
     3000,
     "2999 91eb17ca7ac59025",
     {{450, "", "stomped four times over the start, faded away: a hole where it stood and one at each of its points",
       {"state=CStateIngameAction", "bstate 7 ", " id 150 "},
       {}},
      {1060, "boss_yorra_rings.png",
       "the first fight at its first point, its two rings of stars in flight; the player, hit once on the staircase, "
       "blinks on the way to the shelf under it",
       {"bstate 7 ", "bstep 3 ", " bkind 15 ", " bkind 16 ", " maxpower 3 power 1 "},
       {}},
      {1300, "", "the second fight: bouncing on the boss where the first ended, power 3 again from the shelf's and the "
       "break's items, the minion sent to hover",
       {"bstate 9 ", " mode 4 ", " maxpower 3 power 3 "},
       {}},
      {1700, "", "the second fight won at the next point: the break, the minion still hovering, the shower in flight",
       {"bstate 10 ", " mode 4 ", " bkind 20 "},
       {}},
      {2000, "", "the third fight: the boss hides out of the arena, the minion sent to swoop after the player",
       {"bstate 11 ", "bstep 2 ", " mode 9 "},
       {" mode 10 "}},
      {2300, "", "both shells kicked into the minion: knocked out with 98 hit points, the boss out at the base line in "
       "its rings with all 10 of its own",
       {"bstate 11 ", "bstep 11 ", " mode 10 ", " hp 98 ", " hp 10 ", " bkind 18 ", " bkind 13 ",
        " maxpower 3 power 2 "},
       {" kind 2 id 3 ", " id 150 "}},
      {2420, "",
       "a star hit the player on its way down onto the boss; the first stomp, and the held bounce took a full power",
       {" hp 9 ", " maxpower 3 power 3 ", " mode 10 "},
       {"(420.000),0x1.5ep+9(700.000)"}},
      {2450, "boss_yorra_bounce.png",
       "bouncing on the boss inside its rings at power 3, the other full power still hanging to the left above it",
       {"bstate 11 ", " hp 9 ", " maxpower 3 power 3 ", "(380.000),0x1.5ep+9(700.000)"},
       {}},
      {2700, "", "hit again, power 1: the held bounce drifting left took the other full power, 5 hit points to go",
       {"bstate 11 ", " hp 5 ", " maxpower 3 power 3 ", " mode 10 "},
       {"(380.000),0x1.5ep+9(700.000)", "(420.000),0x1.5ep+9(700.000)"}},
      {2908, "", "the tenth stomp: beaten, the burst", {"state=CStateIngameAction", "bstate 22 ", " lives 10 "},
       {"bstate 11 "}},
      {2920, "boss_yorra_burst.png", "the burst at the boss's point, the player bouncing off it, the minion still down",
       {"bstate 22 ", " mode 10 ", " maxpower 3 power 2 "},
       {}},
      {2970, "", "the closing talk", {"state=CStateIngameTalk", "bstate 23 "}, {}},
      {2999, "", "the clear, never having died", {"state=CStateIngameClear", "bstate 23 ", " lives 10 "}, {}}}},
    // The lone fairy: its line holds "hp N dmg 0 heal 0 bstate S"; it is stomped only from above its centre line
    // and the big fairies (id 49) it calls fire rings across the arena.
    {"Mirv",
     "9_5.txt",
     "boss_mirv_input.txt",
     1930,
     "1929 d319933233b0eba8",
     {{300, "", "woken at once and stomped from the hop while it fades out; the big fairies called",
       {"state=CStateIngameAction", "hp 2 dmg 0 heal 0 bstate 7 ", " id 49 ", "maxpower 3 power 2 "},
       {}},
      {470, "", "the third stomp as it flies off: the break, the power-up thrown up",
       {"hp 0 dmg 0 heal 0 bstate 8 ", " i2 0 mode 2 "},
       {}},
      {720, "", "the power-up caught as it slides: power 3 again, the second fight state begun",
       {"hp 3 dmg 0 heal 0 bstate 9 ", "maxpower 3 power 3 "},
       {}},
      {1285, "boss_mirv_second.png",
       "the second fight: it fades in at its right point, its still bullets left there and on the way, and "
       "flies down to its low middle one; she waits on the block under it",
       {"hp 3 dmg 0 heal 0 bstate 9 ", " bstep 4 ", " id 49 ", " bkind 8 ", "maxpower 3 power 3 "},
       {" kind 2 id 1 "}},
      {1512, "", "the second fight: bounced on it at its low middle point, one hit on it, none on her",
       {"hp 2 dmg 0 heal 0 bstate 9 ", " bstep 4 ", " bkind 8 ", "maxpower 3 power 3 "},
       {" kind 2 id 1 "}},
      {1640, "", "the second fight won where it hovers: the break, a power-up thrown up",
       {"hp 0 dmg 0 heal 0 bstate 10 ", " i2 0 mode 2 ", "maxpower 3 power 3 "},
       {}},
      {1700, "boss_mirv_third.png",
       "the third fight: it fades in rising to its high middle point, a fuzzball thrown; she came down on it "
       "from a jump (one hit) and rides it up",
       {"hp 2 dmg 0 heal 0 bstate 11 ", " bstep 3 ", " kind 2 id 1 ", " id 49 ", "maxpower 3 power 3 "},
       {}},
      {1856, "boss_mirv_burst.png", "ridden up to its high point and stomped a third time: the defeat burst",
       {"hp 0 dmg 0 heal 0 bstate 22 ", "maxpower 3 power 3 "},
       {}},
      {1929, "", "the closing talk passed: the clear",
       {"state=CStateIngameClear", "bstate 23 ", "maxpower 3 power 3 "},
       {}}}},
    // The alternate three-fairy group: the boss's line holds "hp N dmg 0 heal 0 bstate S", a companion's "hp N dmg 0
    // heal 0 cstep"; the boss's mode 10 and speed 10 are its companions' reports. Fights are won before any volley
    // of the boss or the second companion's rings; only the first companion's last pairs are fired.
    {"TrifelkinUra",
     "9_4.txt",
     "boss_trifelkinura_input.txt",
     1520,
     "1519 27f8d9ff1a6bf24e",
     {{300, "", "woken at once: the held first companion reported beaten and rests, the second in its first pattern",
       {"state=CStateIngameAction", "hp 900 dmg 0 heal 0 bstate 7 ", " id 112 ", " id 113 ", " mode 10 ", " mode 3 ",
        " mode 1 ", "maxpower 3 power 2 "},
       {" bkind "}},
      {620, "", "the second companion beaten (both report, both rest), the boss bounced on twice at its high left point",
       {"hp 898 dmg 0 heal 0 bstate 7 ", "speed 0x1.4p+3(10.000)", " mode 10 "},
       {" mode 1 ", " bkind "}},
      {760, "boss_trifelkinura_break.png",
       "the first break: the boss beaten at its point in its hurt pose, the power-up caught, the companions resting",
       {"hp 0 dmg 0 heal 0 bstate 8 ", " bstep 10 ", "maxpower 3 power 3 "},
       {" bkind "}},
      {866, "boss_trifelkinura_pass.png",
       "the second fight: thrown up through both companions as they fly left, the boss fading in on its way",
       {"hp 900 dmg 0 heal 0 bstate 9 ", "hp 897 dmg 0 heal 0 cstep", " mode 5 "},
       {" bkind "}},
      {1002, "", "the second companion beaten from above before its ring, sinking; the boss struck on its way down",
       {"hp 899 dmg 0 heal 0 bstate 9 ", "hp 895 dmg 0 heal 0 cstep", " mode 6 ", " mode 5 "},
       {" bkind "}},
      {1290, "", "the boss beaten on the bridge before its first volley, waiting; the first companion not yet",
       {"hp 895 dmg 0 heal 0 bstate 9 ", " bstep 10 ", "hp 897 dmg 0 heal 0 cstep", " mode 5 "},
       {" bkind "}},
      {1382, "", "the first companion beaten between its pairs: the second break, at power 3",
       {"hp 0 dmg 0 heal 0 bstate 10 ", " bkind 10 ", "maxpower 3 power 3 "},
       {" mode 5 "}},
      {1445, "boss_trifelkinura_defeat.png",
       "the defeat's burst at the boss on the bridge, the first companion sinking above among its last pairs",
       {"bstate 22 ", " bkind 10 "},
       {}},
      {1519, "", "the closing talk asked for and the stage cleared, at power 3, never having died",
       {"state=CStateIngameClear", " bstate 23 ", "maxpower 3 power 3 ", " lives 10 "},
       {}}}},
    {"MirvUra",
     "9_6.txt",
     "boss_mirvura_input.txt",
     1240,
     "1239 128cd1a866236c29",
     {{366, "boss_mirvura_ring.png",
       "bounced on it at its low right point: two hits of the first fight state; a big fairy's ring in flight",
       {"state=CStateIngameAction", "hp 1 dmg 0 heal 0 bstate 7 ", " bstep 4 ", " id 49 ", " bkind 6 ",
        "maxpower 3 power 3 "},
       {}},
      {436, "", "the third hit: the break; the ring cost her one power",
       {"hp 0 dmg 0 heal 0 bstate 8 ", "maxpower 3 power 2 "},
       {}},
      {500, "", "landed on it again as the second fight state fades in: a hit", {"hp 3 dmg 0 heal 0 bstate 9 "}, {}},
      {800, "", "bouncing on it at its low middle point among its streams; full power taken over it",
       {"hp 1 dmg 0 heal 0 bstate 9 ", " bstep 3 ", " bkind 7 ", "maxpower 3 power 3 "},
       {}},
      {846, "", "the second fight state won: the break", {"hp 0 dmg 0 heal 0 bstate 10 "}, {}},
      {906, "", "landed on it again as the third fight state fades in: a hit", {"hp 4 dmg 0 heal 0 bstate 11 "}, {}},
      {964, "boss_mirvura_follow.png",
       "following it left over the planks to its low left point: the next hit; the streams and rings behind",
       {"hp 3 dmg 0 heal 0 bstate 11 ", " bstep 3 ", "maxpower 3 power 3 "},
       {}},
      {1160, "boss_mirvura_burst.png", "the last hit at its low left point: the defeat burst, its scatter in flight",
       {"hp 0 dmg 0 heal 0 bstate 22 ", " bkind 4 ", "maxpower 3 power 3 "},
       {}},
      {1239, "", "the closing talk asked for, then the clear, at full power",
       {"state=CStateIngameClear", " bstate 23 ", "maxpower 3 power 3 "},
       {}}}},
    // The small final boss: only stomps hurt it (five a fight state for one player); its line holds "hp N dmg 0
    // heal 0 bstate S".
    {"Zot",
     "5_8.txt",
     "boss_zot_input.txt",
     1700,
     "1699 2bea231dbc6f1f35",
     {{300, "", "woken at once, flying left along the floor at the player", {"hp 5 dmg 0 heal 0 bstate 7 ", " bstep 0 "},
       {}},
      {500, "", "stomped three times; hanging over the left of the room it fires its first volley at the player above",
       {"hp 2 dmg 0 heal 0 bstate 7 ", " bstep 2 ", " kind 4 ", " bkind 16 ", " bkind 13 ", " maxpower 3 power 2 "},
       {}},
      {515, "boss_zot_volley.png", "the aimed shot hits the bouncing player (power 1); the four side shots fly on",
       {"hp 2 dmg 0 heal 0 bstate 7 ", " bkind 13 ", " maxpower 3 power 1 "},
       {" bkind 16 "}},
      {612, "", "the first fight won after one hit: the break, its power-up thrown",
       {"hp 0 dmg 0 heal 0 bstate 8 ", " id 247 ", " maxpower 3 power 1 "},
       {}},
      {870, "", "the second fight: hopped up into the jump at the left wall, bounced on while it fires its wider volleys",
       {"hp 2 dmg 0 heal 0 bstate 9 ", " bstep 2 ", " bkind 8 ", " bkind 16 "},
       {}},
      {960, "", "the second fight won: the second break", {"hp 0 dmg 0 heal 0 bstate 10 ", " id 247 "}, {}},
      {1120, "", "the third fight: in the middle of the room, the shock wave thrown, both power-ups caught",
       {"hp 5 dmg 0 heal 0 bstate 11 ", " bstep 1 ", " maxpower 3 power 2 "},
       {}},
      {1300, "boss_zot_curtains.png",
       "the curtains rising through the floor and the rows crossing; the player waits unhurt in the gap beside it",
       {"hp 5 dmg 0 heal 0 bstate 11 ", " bstep 2 ", " bkind 7 ", " bkind 8 ", " maxpower 3 power 2 "},
       {}},
      {1590, "boss_zot_burst.png", "the fifteenth stomp: the defeat's burst, the boss gone from sight",
       {"hp 0 dmg 0 heal 0 bstate 22 ", " colour 0xffffff turned "},
       {}},
      {1699, "", "the closing talk asked for, then the clear", {"state=CStateIngameClear", "bstate 23 ", " lives 10 "},
       {}}}},
    // The alternate one: bounced on where its high hops end (springs throw the player there) and below them.
    {"ZotUra",
     "9_7.txt",
     "boss_zotura_input.txt",
     2560,
     "2559 4c97ebbdc9832776",
     {{300, "", "woken at once, flying left at the player", {"hp 9 dmg 0 heal 0 bstate 7 ", " bstep 0 "}, {}},
      {340, "", "stomped from the hop as it ends its approach; it hops up under the bounce",
       {"hp 8 dmg 0 heal 0 bstate 7 ", " bstep 1 ", " maxpower 3 power 2 "},
       {}},
      {446, "", "thrown by the spring above it as it hangs; its first volley in flight",
       {"hp 8 dmg 0 heal 0 bstate 7 ", " bstep 2 ", " bkind 16 ", " bkind 13 ", " maxpower 3 power 2 "},
       {}},
      {520, "boss_zotura_volley.png", "bouncing on it through its volleys: hit once, full power caught",
       {"hp 7 dmg 0 heal 0 bstate 7 ", " bstep 2 ", " bkind 16 ", " bkind 13 ", " maxpower 3 power 3 "},
       {}},
      {700, "", "dropped onto the shelf, still bounced on; hit once more",
       {"hp 4 dmg 0 heal 0 bstate 7 ", " bstep 3 ", " maxpower 3 power 2 "},
       {}},
      {780, "", "its rings of shots around it; hit by one", {"hp 2 dmg 0 heal 0 bstate 7 ", " bstep 3 ", " bkind 50 ",
       " maxpower 3 power 1 "},
       {}},
      {877, "", "the first fight won: the break, its power-up thrown", {"dmg 0 heal 0 bstate 8 ", " id 247 "}, {}},
      {940, "", "the second fight begun, the second full power caught", {"hp 9 dmg 0 heal 0 bstate 9 ",
       " maxpower 3 power 2 "},
       {}},
      {1056, "", "stomped as it passed under; its hop ends at the left wall's top corner",
       {"hp 8 dmg 0 heal 0 bstate 9 ", " bstep 1 ", " maxpower 3 power 2 "},
       {}},
      {1100, "", "thrown up by the stronger springs as it fires its wider volleys",
       {"hp 8 dmg 0 heal 0 bstate 9 ", " bstep 2 ", " bkind 16 ", " bkind 13 ", " bkind 8 "},
       {}},
      {1255, "", "bounced on at the corner through the volleys", {"hp 6 dmg 0 heal 0 bstate 9 ", " bstep 2 ",
       " bkind 8 ", " maxpower 3 power 2 "},
       {}},
      {1470, "", "down with it to the floor by the wall, through its rings of both sizes",
       {"hp 4 dmg 0 heal 0 bstate 9 ", " bstep 3 ", " bkind 50 ", " bkind 51 ", " maxpower 3 power 3 "},
       {}},
      {1731, "", "the second fight won on power 1: the second break", {"hp 0 dmg 0 heal 0 bstate 10 ",
       " maxpower 3 power 1 "},
       {}},
      {1830, "", "the third fight: it flies to the middle; both powers caught", {"hp 10 dmg 0 heal 0 bstate 11 ",
       " bstep 0 ", " maxpower 3 power 3 "},
       {}},
      {1899, "", "its shock wave thrown from the middle", {"hp 10 dmg 0 heal 0 bstate 11 ", " bstep 1 ",
       " maxpower 3 power 3 "},
       {}},
      {2028, "boss_zotura_rain.png", "over the springs and onto it in the middle as the rain's rows and columns form",
       {"hp 9 dmg 0 heal 0 bstate 11 ", " bstep 2 ", " bkind 6 ", " bkind 7 ", " maxpower 3 power 3 "},
       {}},
      {2392, "", "bounced on in place through the rain, hit twice", {"hp 2 dmg 0 heal 0 bstate 11 ", " bstep 2 ",
       " bkind 6 ", " bkind 7 ", " maxpower 3 power 1 "},
       {}},
      {2500, "boss_zotura_burst.png", "the third fight's tenth stomp: the defeat's burst, the boss gone from sight",
       {"hp 0 dmg 0 heal 0 bstate 22 ", " colour 0xffffff turned "},
       {}},
      {2559, "", "the closing talk asked for, then the clear", {"state=CStateIngameClear", "bstate 23 ", " lives 10 "},
       {}}}},
};

// Test names print the arena's name, not the record's bytes.
void PrintTo(const stArena& arena, std::ostream* out) { *out << arena.name; }

// Holds what the three runs of one arena have in common: a temporary folder and the way kovelin is
// started. GoogleTest builds a new fixture object for each arena, so nothing kept in a member
// reaches the next one. Below the folder each run has a subfolder (a, b, c) with its own saves,
// hash file and captured output, which keeps a later run from reading what an earlier one left.
class ArenaRun : public ::testing::TestWithParam<stArena> {
 protected:
  // A fatal failure in here makes GoogleTest skip the test body, so the body may take the folder
  // for granted.
  void SetUp() override {
    dir_ = gamerun::MakeFolder("kv-arena");
    // With an empty path the joins further down would yield relative names: dir_ / "a" would be
    // just "a", and the runs would put their saves and pictures into whatever directory the test
    // was started from.
    ASSERT_FALSE(dir_.empty());
  }
  // Called after failed tests as well as passed ones, so the dumps and captured output are not
  // there to be opened afterwards. That is why the checks put the useful part, such as the error
  // output, the text in question or the first differing line, into their messages.
  void TearDown() override { gamerun::RemoveFolder(dir_); }

  // One run from fresh saves beside stage 1 (run folder `run`); its hash lines.
  std::string Run(const fs::path& program, const fs::path& run, const std::string& extra) {
    // Here the letter stands for the arena's record; in the test body the same letter is the
    // folder of the first run.
    const stArena& a = GetParam();
    // Has to come before the command. Each run must begin from the same saves, because progress
    // stored by one run could change what the next one meets on its way from the title into the
    // stage. The shell also opens the files for the captured output before it starts kovelin, so
    // the run folder must exist by then, and this is the only step in here that could have made
    // it.
    gamerun::WriteSavesBesideStageOne(run / "save", -1);
    // Paths stand in single quotes so that spaces in them survive the shell; a path containing a
    // single quote would break the command. `extra` is pasted in as it is, directly behind the
    // closing quote of the hash file, so it must be empty or start with a space, and it must quote
    // its own paths. The hash file is asked for in every run because it is what the runs are
    // compared by; the error output gets a file of its own so that a failure can show it.
    const std::string command = "'" + std::string(KV_BINARY_DIR) + "/kovelin' --headless --program-dir '" +
                                program.string() + "' --save-dir '" + (run / "save").string() + "' --frames " +
                                std::to_string(a.frames) + " --input '" + (kHere / "slow" / a.input).string() +
                                "' --state-hash '" + (run / "hash.txt").string() + "'" + extra + " >'" +
                                (run / "out").string() + "' 2>'" + (run / "err").string() + "'";
    // Waits until the shell has finished, so the files of the run are complete when they are read.
    // The result is a wait status and not the exit code itself: on Linux an exit code of 1 arrives
    // as 256, which is why the macros of sys/wait.h take it apart.
    const int status = std::system(command.c_str());
    // The order of the two tests counts, since the exit code means something only after a normal
    // end. A crash is caught either way: as a shell killed by the signal, or as a shell reporting
    // a non-zero code such as 139. If no process could be started the status is -1, which does not
    // count as a normal end. The check is a non-fatal one because GoogleTest's fatal assertions
    // can only be used in functions returning void; callers that must stop ask HasFailure().
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(run / "err");
    // Also reached when the run failed, and the text may then be short or empty. The caller's
    // comparisons cope with that: they report a difference in addition to the failure above.
    return ReadText(run / "hash.txt");
  }

  // Set once in SetUp and afterwards only read. Everything the test itself names for writing lies
  // beneath it, so removing this one folder is the whole clean-up.
  fs::path dir_;
};

// The first run serves two purposes: it is the one examined through dumps and pictures, and its
// hash lines are the reference for the other two. The second run goes without those options, so
// its equality shows both that the game repeats itself and that taking dumps and screenshots does
// not disturb it. The third shows the same for drawing. All this costs three full runs: an arena
// of 3000 frames, such as "Yorra", plays 9000.
TEST_P(ArenaRun, PlayedToItsClearTheSameEveryTime) {
  const stArena& arena = GetParam();
  // Built once and used by all three runs, so they cannot differ through their program data. What
  // differs between them is the run folder with its saves and the extra options.
  const fs::path program =
      gamerun::ProgramWithStage(dir_, ReadText(fs::path(KV_SOURCE_DIR) / "tools" / "stages" / arena.source));
  // A fatal assertion inside a helper leaves only that helper, not the test. Without this line
  // kovelin would be started on a folder that may be incomplete, and the failures following from
  // it would hide the first one.
  ASSERT_FALSE(HasFailure());
  // Only a name at this point. The options built below already point into the folder, but it need
  // not exist before Run has written the saves.
  const fs::path a = dir_ / "a";
  // Collects the options for every shot, so that a single run delivers all the files instead of
  // one run per frame.
  std::string extra;
  // For "Objects" this gives a dump and a screenshot for frame 642, the same for 999, and for 1399
  // a dump alone. The options are simply repeated, each with its own frame, so kovelin has to
  // accept them more than once in one command.
  for (const stShot& s : arena.shots) {
    // Named after the frame because the picture name may be empty. The checking loop below puts
    // the same name together again, so the two expressions must be changed together.
    const std::string dump = (a / ("dump" + std::to_string(s.frame) + ".txt")).string();
    // The leading space separates the option from whatever stands before it, which for the first
    // shot is the quoted hash path. The frame and colon stay outside the quotes and the path
    // inside; the shell joins them into one argument, such as 642:/tmp/x/a/dump642.txt.
    extra += " --state-dump " + std::to_string(s.frame) + ":'" + dump + "'";
    // An empty name has the terminating zero as its first character, so the condition is false and
    // no screenshot is requested. The check below uses the same condition; if the two disagreed, a
    // picture would be compared that was never taken.
    if (*s.name) extra += " --screenshot " + std::to_string(s.frame) + ":'" + (a / s.name).string() + "'";
  }
  // The dumps and pictures exist only once this call has returned, so the loop that reads them
  // must stay behind it.
  const std::string first = Run(program, a, extra);
  // After a failed start or a crash the files of some or all shots are likely to be missing.
  // Stopping here leaves the exit failure with its error output as the message, instead of adding
  // a failure for each text and picture. It also saves the two further runs.
  ASSERT_FALSE(HasFailure());
  // The checks on the dump texts are non-fatal, so one wrong text does not end the loop and the
  // later shots are still examined. With runs this long it helps to see all the changed frames at
  // once.
  for (const stShot& s : arena.shots) {
    // Stays in force until the end of this pass of the loop and is added to every failure raised
    // meanwhile, including those inside CompareWithGolden. It is needed because the texts alone do
    // not tell the frame: " bstate 9 ", for example, is expected at several frames of the same
    // boss.
    SCOPED_TRACE(std::to_string(s.frame) + ": " + s.why);
    // The picture and the hashes answer different questions. If a picture fails while the dump
    // texts and the pinned hash hold, the change most likely lies in the drawing; if the hash
    // fails as well, the game itself has taken another course and the picture merely follows.
    if (*s.name) golden::CompareWithGolden(a / s.name, kHere / "golden" / s.name);
    // Read once per shot and then searched for each text. The path must match the one handed to
    // kovelin in the first loop.
    const std::string dump = ReadText(a / ("dump" + std::to_string(s.frame) + ".txt"));
    // A failure by itself would print only the search result, the very large number that stands
    // for "not found", so the text is added to say which expectation was missed.
    for (const std::string& text : s.present) EXPECT_NE(dump.find(text), std::string::npos) << text;
    // Here a failure prints the offset at which the text was found. Some texts name one particular
    // object by its position, written as exact hex and rounded decimal: in
    // "(420.000),0x1.5ep+9(700.000)" the second part is 1.3671875 times 512, which is 700. "Yorra"
    // uses this at frame 2420 to tell the power-up that was taken from the other one at 380, which
    // is still expected at 2450.
    for (const std::string& text : s.absent) EXPECT_EQ(dump.find(text), std::string::npos) << text;
  }

  // Gets a folder of its own, so it starts from newly written saves and cannot pick up the first
  // run's hash file. No HasFailure() check follows: if this run breaks, its exit failure is
  // reported and the comparison below fails too, while the third run still goes ahead.
  const std::string second = Run(program, dir_ / "b", "");
  // Guards the comparisons around it: two runs that both stopped at frame 900 would still agree
  // with each other. Line ends are counted, so a final line without one would be missed and the
  // count would come out one short. Checking the first run is enough, as the others must equal it.
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), arena.frames);
  // Compares with == inside EXPECT_TRUE because EXPECT_EQ would print both texts, which can be
  // 3000 lines each; FirstDifference reports where they part instead. A failure here means the
  // game depends on something besides its input, stage and saves, or that the dump and screenshot
  // options influence it.
  EXPECT_TRUE(first == second) << "the two runs differ from: " << FirstDifference(first, second);
  // Read this together with the comparison above. If the runs agree and only this line fails, the
  // game plays a different history but does so consistently, as after a change to the rules, the
  // stage or the script. If the runs disagree as well, pinning a new line is pointless, because
  // the next run may bring yet another.
  EXPECT_EQ(LastLine(first), arena.lastHash);
  // The space before the option is part of the value: without it the shell would attach the option
  // to the quoted path in front, and the hashes would go to a file called hash.txt--skip-draws.
  const std::string skipped = Run(program, dir_ / "c", " --skip-draws");
  // Keeps the rule that drawing must leave the game state alone. A draw routine that advanced a
  // counter or took a number from the game's random sequence would go unnoticed in the first
  // comparison, since both of those runs draw in the same way; here it changes the hash from the
  // first frame it affects.
  EXPECT_TRUE(first == skipped) << "skipped draws changed the game from: " << FirstDifference(first, skipped);
}

// Turns each record into a test such as Arenas/ArenaRun.PlayedToItsClearTheSameEveryTime/Objects.
// Without the naming function GoogleTest would number them, and an arena inserted in the middle of
// the table would rename all those after it. The prefix is what the filter 'Arena*' matches, so
// renaming it affects the command for regenerating the pictures.
INSTANTIATE_TEST_SUITE_P(Arenas, ArenaRun, ::testing::ValuesIn(kArenas),
                         [](const ::testing::TestParamInfo<stArena>& info) { return info.param.name; });

}  // namespace
