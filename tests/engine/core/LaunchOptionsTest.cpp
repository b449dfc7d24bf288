/*
 * Checks how the command line becomes a launch options record, and how that record becomes the
 * settings of a run. Accepted command lines are parsed and compared field by field; refused ones
 * are rows of three tables that feed one parameterized test, which looks for a piece of text in
 * the error and checks that the record was not touched. The parser looks at real files and
 * folders, so the fixture builds a temporary folder for each test. The last tests cover the help
 * text and the choice of seeds and folders.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/VeskLaunchOptions.h"
#include "platform/input/scripted/CInputScript.h"
#include "platform/os/OsProcess.h"
#include "tests/TestParamName.h"

namespace {

class LaunchOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/kv_opts_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    input = folder + "/input.txt";
    std::ofstream(input) << "0\n";
    // Sparse: the size is what is checked, before anything is read.
    big = folder + "/big.txt";
    // truncate does not create a file, so an empty one is made first and then stretched to one
    // byte more than the parser accepts.
    std::ofstream(big).close();
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(CInputScript::kMaxFileBytes) + 1), 0);
  }
  // rmdir removes only an empty folder, so both files go first. The results are ignored: a test
  // that leaves another file in the folder also leaves the folder behind.
  void TearDown() override {
    unlink(input.c_str());
    unlink(big.c_str());
    rmdir(folder.c_str());
  }

  // Puts a program name in front, as in a real argv, so the switches start at index 1. The
  // pointers refer to the strings in `args`, which is taken by value and lives until the parser
  // has returned. The array has no closing null pointer; the parser gets the count instead.
  bool Parse(std::vector<std::string> args, Vesk::stLaunchOptions* out, std::string* error) {
    std::vector<const char*> argv = {"kovelin"};
    for (const auto& a : args) argv.push_back(a.c_str());
    return Vesk::ParseLaunchOptions(static_cast<int>(argv.size()), argv.data(), out, error);
  }

  std::string folder;
  std::string input;
  std::string big;
};

// Mixes the two value forms, "--screenshot 1:..." and "--screenshot=60:...", and ends with -pid
// and -update, which take a single dash and must be accepted next to the others.
TEST_F(LaunchOptionsTest, EverySwitch) {
  Vesk::stLaunchOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--headless",
                     "--program-dir",
                     folder + "/",
                     "--save-dir",
                     folder + "/saves",
                     "--frames",
                     "120",
                     "--input",
                     input,
                     "--screenshot",
                     "1:" + folder + "/a.png",
                     "--screenshot=60:" + folder + "/b.PNG",
                     "--state-hash",
                     folder + "/hash.txt",
                     "--seed",
                     "4294967295",
                     "--skip-draws",
                     "--settle-network",
                     "-pid",
                     "1234",
                     "-update"},
                    &o, &error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_FALSE(o.help);
  // The switch was given with a slash at its end; the stored folder has none.
  EXPECT_EQ(o.programDir, folder);
  // This folder was not created, and the parser still accepts it. A missing --program-dir, in
  // contrast, is refused in kBadSwitches.
  EXPECT_EQ(o.saveDir, folder + "/saves");
  EXPECT_EQ(o.frames, 120u);
  EXPECT_EQ(o.inputFile, input);
  ASSERT_EQ(o.screenshots.size(), 2u);
  EXPECT_EQ(o.screenshots[0].frame, 1u);
  EXPECT_EQ(o.screenshots[0].path, folder + "/a.png");
  // This picture was named b.PNG, so the check of the file ending ignores case.
  EXPECT_EQ(o.screenshots[1].frame, 60u);
  EXPECT_EQ(o.stateHashFile, folder + "/hash.txt");
  // 4294967295 is the largest 32-bit value; kBadSwitches has the next number, 4294967296, refused.
  EXPECT_EQ(o.seed, 4294967295u);
  EXPECT_TRUE(o.seedGiven);
  EXPECT_TRUE(o.skipDraws);
  EXPECT_TRUE(o.settleNetwork);
}

// Frames count from 0: the last frame of --frames N is N - 1, and a picture of frame N is never taken.
TEST_F(LaunchOptionsTest, ScreenshotFramesCountFromZeroAndStayBelowFrames) {
  Vesk::stLaunchOptions o;
  std::string error;
  ASSERT_TRUE(Parse(
      {"--frames", "5", "--screenshot", "0:" + folder + "/first.png", "--screenshot", "4:" + folder + "/last.png"}, &o,
      &error))
      << error;
  EXPECT_EQ(o.screenshots[0].frame, 0u);
  EXPECT_EQ(o.screenshots[1].frame, 4u);
  // Without --frames the run has no last frame.
  ASSERT_TRUE(Parse({"--screenshot", "100000:" + folder + "/late.png"}, &o, &error)) << error;
}

TEST_F(LaunchOptionsTest, StateDumpsKeepTheirOrder) {
  Vesk::stLaunchOptions o;
  std::string error;
  ASSERT_TRUE(
      Parse({"--frames", "10", "--state-dump", "9:" + folder + "/late.txt", "--state-dump=0:" + folder + "/a.txt"}, &o,
            &error))
      << error;
  // The entries come back as typed, frame 9 before frame 0: they are not sorted by frame, so code
  // that walks the list cannot expect rising numbers.
  ASSERT_EQ(o.stateDumps.size(), 2u);
  EXPECT_EQ(o.stateDumps[0].frame, 9u);
  EXPECT_EQ(o.stateDumps[0].path, folder + "/late.txt");
  EXPECT_EQ(o.stateDumps[1].frame, 0u);
}

TEST_F(LaunchOptionsTest, NoSwitchesAndTheGamesOwnWords) {
  Vesk::stLaunchOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"-pid", "99", "-update"}, &o, &error)) << error;
  EXPECT_FALSE(o.headless);
  EXPECT_TRUE(o.programDir.empty());
  // Zero means that no frame limit was given. It cannot be confused with a typed value, since
  // "--frames 0" is refused.
  EXPECT_EQ(o.frames, 0u);
  EXPECT_TRUE(o.screenshots.empty());
  // The seed field holds a usable default even when none was typed, so seedGiven is what tells the
  // two cases apart.
  EXPECT_EQ(o.seed, Vesk::kDefaultHeadlessSeed);
  EXPECT_FALSE(o.seedGiven);
  EXPECT_FALSE(o.skipDraws);
  EXPECT_FALSE(o.settleNetwork);
}

TEST_F(LaunchOptionsTest, RelativePathsAreMadeAbsolute) {
  // The current directory belongs to the whole process. The outcome of Parse is therefore kept in
  // `ok` and the old directory restored before the next ASSERT, which would leave the function on
  // failure and let later tests run in the temporary folder.
  const std::string cwd = OsProcess::CurrentDirectory();
  ASSERT_TRUE(OsProcess::SetCurrentDirectory(folder));
  Vesk::stLaunchOptions o;
  std::string error;
  const bool ok = Parse({"--program-dir", ".", "--input", "input.txt", "--screenshot", "5:shot.png"}, &o, &error);
  OsProcess::SetCurrentDirectory(cwd);
  ASSERT_TRUE(ok) << error;
  // The relative path is joined to the current directory as it stands: "." becomes "/." at the end
  // and is not resolved away.
  EXPECT_EQ(o.programDir, folder + "/.");
  EXPECT_EQ(o.inputFile, folder + "/input.txt");
  // The frame prefix is split off first, so only "shot.png" out of "5:shot.png" is joined to the
  // folder.
  EXPECT_EQ(o.screenshots[0].path, folder + "/shot.png");
}

// Network play from the command line: both value forms, and every field the switches fill.
TEST_F(LaunchOptionsTest, NetworkSwitches) {
  // The same record goes through all the parses below. A successful parse must replace it
  // completely: after the --host line, the --join line has to leave `host` false, and a later
  // --host without a stage has to bring stageWorld back from 20 to 0.
  Vesk::stLaunchOptions o;
  std::string error;
  ASSERT_TRUE(
      Parse({"--host=65535", "--players", "4", "--stage=20-9", "--net-name", "Host ~1", "--bot", "--desync-at", "0"},
            &o, &error))
      << error;
  EXPECT_TRUE(o.host);
  // Port 65535 and stage 20-9 are the upper limits; kBadNetworkSwitches holds the values just past
  // them, 65536, 21-1 and 1-10.
  EXPECT_EQ(o.hostPort, 65535);
  EXPECT_TRUE(o.joinHost.empty());
  EXPECT_EQ(o.netPlayers, 4);
  EXPECT_EQ(o.stageWorld, 20);
  EXPECT_EQ(o.stageNumber, 9);
  EXPECT_EQ(o.netName, "Host ~1");
  EXPECT_TRUE(o.bot);
  // Frame 0 is a valid value for --desync-at, so desyncAt alone cannot show whether the switch was
  // used.
  EXPECT_TRUE(o.desyncGiven);
  EXPECT_EQ(o.desyncAt, 0u);

  struct stJoinCase {
    const char* value;
    const char* host;
    uint16_t port;
  };
  for (const stJoinCase& c : {stJoinCase{"1.2.3.4:5", "1.2.3.4", 5}, stJoinCase{"[::1]:65535", "::1", 65535}}) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(Parse({"--join", c.value, "--net-port=1", "--desync-at", "4294967295"}, &o, &error)) << error;
    EXPECT_FALSE(o.host);
    EXPECT_EQ(o.joinHost, c.host);
    EXPECT_EQ(o.joinPort, c.port);
    EXPECT_EQ(o.netPort, 1);
    EXPECT_EQ(o.desyncAt, 4294967295u);
  }
  // The host may start without a stage to choose: the players then choose on the map.
  ASSERT_TRUE(Parse({"--host", "7000"}, &o, &error)) << error;
  // World 0 stands for no stage chosen. It cannot be typed, as "--stage 0-1" is refused.
  EXPECT_EQ(o.stageWorld, 0);
  EXPECT_EQ(o.netPlayers, 0);
  EXPECT_FALSE(o.bot);
  EXPECT_FALSE(o.desyncGiven);
  EXPECT_EQ(o.lobby, Vesk::stLaunchOptions::eLobbyRole::None);

  // The lobby's way in: the stand-in goes through the screens; a lobby host may choose the stage too.
  ASSERT_TRUE(Parse({"--bot", "--lobby", "host", "--stage", "1-1", "--players", "2"}, &o, &error)) << error;
  EXPECT_EQ(o.lobby, Vesk::stLaunchOptions::eLobbyRole::Host);
  EXPECT_EQ(o.netPlayers, 2);
  ASSERT_TRUE(Parse({"--bot", "--lobby=join", "--desync-at", "5"}, &o, &error)) << error;
  EXPECT_EQ(o.lobby, Vesk::stLaunchOptions::eLobbyRole::Join);
  EXPECT_FALSE(o.desyncAfterEntry);
  // A joiner may count its nudge from the frame it entered play.
  ASSERT_TRUE(Parse({"--join", "1.2.3.4:5", "--desync-at", "+300"}, &o, &error)) << error;
  // The plus sign is stored as this flag and dropped from the number: "+300" gives true and 300,
  // while the plain "5" above gave false.
  EXPECT_TRUE(o.desyncAfterEntry);
  EXPECT_EQ(o.desyncAt, 300u);
}

// One refused command line. The tables are filled before a temporary folder exists, so "@" in an
// argument holds its place until the test runs.
struct stBadCase {
  std::vector<std::string> args;
  const char* message;  // part of the error
};

class LaunchOptionsBadTest : public LaunchOptionsTest, public ::testing::WithParamInterface<stBadCase> {};

TEST_P(LaunchOptionsBadTest, IsRefusedWithAReason) {
  std::vector<std::string> args;
  // Takes a copy of each argument, because the parameter is const and shared with the table. Only
  // the first "@" is replaced: "3:@/a.bmp" becomes "3:", the folder and "/a.bmp".
  for (auto a : GetParam().args) {
    const size_t at = a.find("@");
    if (at != std::string::npos) a.replace(at, 1, folder);
    args.push_back(a);
  }
  Vesk::stLaunchOptions o;
  // A mark that differs from the default of 0. Some rows contain a valid --frames before the bad
  // part, such as "--frames 5" with a picture of frame 5, and a parser that wrote its fields along
  // the way would overwrite the 77.
  o.frames = 77;
  std::string error;
  EXPECT_FALSE(Parse(args, &o, &error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  EXPECT_EQ(o.frames, 77u);  // the record is left alone
}

// A case's name: its switches and values ("frames_12x").
std::string ArgsLabel(const stBadCase& c) {
  std::string label;
  for (const std::string& a : c.args) label += a + " ";
  return label;
}

// Covers general switches with a missing, malformed or out of range value, and paths of the wrong
// kind. A short message such as "--frames" only asks that the error name the switch; a longer one
// pins the wording. The row with --screenshot=9 before --frames=3 shows that frame numbers are
// compared with the limit after the whole line has been read, whatever the order. The value
// 99999999999999999999 does not fit even in 64 bits, so it tests overflow while reading digits.
const stBadCase kBadSwitches[] = {
    stBadCase{{"--window"}, "unknown switch: --window"}, stBadCase{{"--frames"}, "--frames: a value is needed"},
    stBadCase{{"--frames", "0"}, "--frames"}, stBadCase{{"--frames", "-5"}, "--frames"},
    stBadCase{{"--frames", "12x"}, "--frames"}, stBadCase{{"--frames", "99999999999999999999"}, "--frames"},
    stBadCase{{"--headless=1"}, "takes no value"}, stBadCase{{"--skip-draws=1"}, "takes no value"},
    stBadCase{{"--program-dir", "@/missing"}, "--program-dir: not a folder"},
    stBadCase{{"--program-dir", "@/input.txt"}, "--program-dir: not a folder"},
    stBadCase{{"--save-dir", "@/input.txt"}, "--save-dir: not a folder"},
    stBadCase{{"--input", "@/missing.txt"}, "--input: no such file"},
    stBadCase{{"--input", "@"}, "--input: is a folder"},
    stBadCase{{"--input", "/dev/null"}, "--input: not a regular file"},
    stBadCase{{"--input", "@/big.txt"}, "--input: larger than 16 MiB"},
    stBadCase{{"--screenshot", "x:@/a.png"}, "N:FILE.png"}, stBadCase{{"--screenshot", "-1:@/a.png"}, "N:FILE.png"},
    stBadCase{{"--frames", "5", "--screenshot", "5:@/a.png"},
              "--screenshot: frame 5 is never reached: --frames 5 runs frames 0 to 4"},
    stBadCase{{"--screenshot=9:@/a.png", "--frames=3"}, "frame 9 is never reached"},
    stBadCase{{"--seed"}, "--seed: a value is needed"},
    stBadCase{{"--seed", "4294967296"}, "--seed: expected a whole number"}, stBadCase{{"--seed", "-1"}, "--seed"},
    stBadCase{{"--seed="}, "--seed"}, stBadCase{{"--screenshot", "@/a.png"}, "N:FILE.png"},
    stBadCase{{"--screenshot", "3:@/a.bmp"}, "must end in .png"},
    stBadCase{{"--screenshot", "3:@/missing/a.png"}, "folder does not exist"},
    stBadCase{{"--state-hash", "@/missing/h.txt"}, "folder does not exist"},
    // Below a plain file: the system's words, not "does not exist".
    stBadCase{{"--state-hash", "@/input.txt/h.txt"}, "--state-hash: not a folder: "},
    stBadCase{{"--screenshot", "3:@/input.txt/sub/a.png"}, "/input.txt/sub: Not a directory"},
    stBadCase{{"--state-hash", "@"}, "--state-hash"},
    // Not even root may create files there.
    stBadCase{{"--state-hash", "/proc/self/h.txt"}, "--state-hash: folder is not writable: /proc/self"},
    stBadCase{{"--screenshot", "0:/proc/self/a.png"}, "--screenshot: folder is not writable"},
    stBadCase{{"--state-hash="}, "--state-hash: a file name is needed"},
    stBadCase{{"--state-dump", "@/d.txt"}, "--state-dump: expected N:FILE"},
    stBadCase{{"--state-dump", "3:"}, "--state-dump: expected N:FILE"},
    stBadCase{{"--state-dump", "3:@/missing/d.txt"}, "folder does not exist"},
    stBadCase{{"--frames", "3", "--state-dump", "3:@/d.txt"}, "--state-dump: frame 3 is never reached"}};
// Words that are no switch are said, not dropped; a switch typed with one dash is named with its two.
const stBadCase kBadWords[] = {
    stBadCase{{"--headless", "-frames", "10"}, "unknown switch: -frames (switches take two dashes: --frames)"},
    stBadCase{{"-frames=10"}, "unknown switch: -frames=10 (switches take two dashes: --frames)"},
    stBadCase{{"-headless"}, "unknown switch: -headless (switches take two dashes: --headless)"},
    stBadCase{{"-h"}, "unknown switch: -h"},
    stBadCase{{"-=x"}, "unknown switch: -=x"},
    stBadCase{{"-"}, "unexpected word '-' (the program takes switches only)"},
    stBadCase{{"--headless", "10"}, "unexpected word '10' (the program takes switches only)"},
    stBadCase{{"--", "--frames", "10"}, "unknown switch: --"},
    stBadCase{{"-pid"}, "-pid: a value is needed"},
    stBadCase{{"-pid", "x"}, "-pid: expected a process id (a whole number from 1), got 'x'"},
    stBadCase{{"-pid", "0"}, "-pid: expected a process id"},
    stBadCase{{"-pid", "2147483648"}, "-pid: expected a process id"}};
// Runs the refusal test for the rows of kBadWords. The two-dash hint is expected where the word
// matches a known switch, also with a value attached as in "-frames=10"; for "-h" and "-=x" the
// rows ask only for the plain message. 2147483648 is 2^31, one more than a signed 32-bit process
// id can hold.
INSTANTIATE_TEST_SUITE_P(Words, LaunchOptionsBadTest, ::testing::ValuesIn(kBadWords),
                         testname::ByLabel(kBadWords, ArgsLabel));

// The same array is given to ValuesIn and to ByLabel, so the names are built from the rows that
// are run. Keep the two in step when a table is added.
INSTANTIATE_TEST_SUITE_P(Switches, LaunchOptionsBadTest, ::testing::ValuesIn(kBadSwitches),
                         testname::ByLabel(kBadSwitches, ArgsLabel));

// The network switches: bad values, and the combinations that make no game.
const stBadCase kBadNetworkSwitches[] = {
    stBadCase{{"--host", "0"}, "--host: expected a UDP port from 1 to 65535, got '0'"},
    stBadCase{{"--host", "65536"}, "--host: expected a UDP port from 1 to 65535, got '65536'"},
    stBadCase{{"--host=port"}, "--host: expected a UDP port"}, stBadCase{{"--host"}, "--host: a value is needed"},
    stBadCase{{"--join", "1.2.3.4:5", "--net-port", "0"}, "--net-port: expected a UDP port"},
    stBadCase{{"--join", "1.2.3.4:5", "--net-port", "99999"}, "--net-port: expected a UDP port"},
    stBadCase{{"--join", "1.2.3.4"}, "--join: expected ADDRESS:PORT"},
    stBadCase{{"--join", "1.2.3.4:"}, "--join: expected ADDRESS:PORT"},
    stBadCase{{"--join", ":5"}, "--join: expected ADDRESS:PORT"},
    stBadCase{{"--join", "1.2.3.4:0"}, "--join: expected ADDRESS:PORT"},
    stBadCase{{"--join", "1.2.3.4:65536"}, "--join: expected ADDRESS:PORT"},
    stBadCase{{"--join", "::1:5"}, "--join: expected ADDRESS:PORT (a numeric address; [IPV6]:PORT), got '::1:5'"},
    stBadCase{{"--join", "[::1]"}, "--join: expected ADDRESS:PORT"},
    stBadCase{{"--join", "[::1]5"}, "--join: expected ADDRESS:PORT"},
    stBadCase{{"--join", "[]:5"}, "--join: expected ADDRESS:PORT"},
    stBadCase{{"--join", "[::1:5"}, "--join: expected ADDRESS:PORT"},
    // Well formed, but no address the network can be given: refused before the game starts.
    stBadCase{{"--join", "nonsense:57100"}, "--join: 'nonsense' is no numeric address (names are not looked up)"},
    stBadCase{{"--join", "localhost:57100"}, "--join: 'localhost' is no numeric address"},
    stBadCase{{"--join", "300.1.1.1:57100"}, "--join: '300.1.1.1' is no numeric address"},
    stBadCase{{"--join", "999.0.0.1:57100"}, "--join: '999.0.0.1' is no numeric address"},
    stBadCase{{"--join", "[::g]:57100"}, "--join: '::g' is no numeric address"},
    stBadCase{{"--host", "1", "--stage", "0-1"}, "--stage: expected WORLD-STAGE such as 1-1"},
    stBadCase{{"--host", "1", "--stage", "1-0"}, "--stage: expected WORLD-STAGE"},
    stBadCase{{"--host", "1", "--stage", "21-1"}, "--stage: expected WORLD-STAGE"},
    stBadCase{{"--host", "1", "--stage", "1-10"}, "--stage: expected WORLD-STAGE"},
    stBadCase{{"--host", "1", "--stage", "x"}, "--stage: expected WORLD-STAGE"},
    stBadCase{{"--host", "1", "--stage", "1-"}, "--stage: expected WORLD-STAGE"},
    stBadCase{{"--host", "1", "--stage", "1-1", "--players", "0"}, "--players: expected 1 to 4, got '0'"},
    stBadCase{{"--host", "1", "--stage", "1-1", "--players", "5"}, "--players: expected 1 to 4"},
    stBadCase{{"--host", "1", "--net-name="}, "--net-name: expected 1 to 16 printable ASCII characters"},
    stBadCase{{"--host", "1", "--net-name", "seventeen chars!!"}, "--net-name: expected 1 to 16"},
    stBadCase{{"--host", "1", "--net-name", "tab\there"}, "--net-name: expected 1 to 16"},
    stBadCase{{"--host", "1", "--net-name", "caf\xC3\xA9"}, "--net-name: expected 1 to 16"},
    stBadCase{{"--host", "1", "--bot=yes"}, "--bot: takes no value"},
    stBadCase{{"--host", "1", "--desync-at", "-1"}, "--desync-at: expected a frame number"},
    stBadCase{{"--host", "1", "--desync-at", "4294967296"}, "--desync-at: expected a frame number"},
    stBadCase{{"--join", "1.2.3.4:5", "--desync-at", "+0"}, "--desync-at: expected a frame number or +N"},
    stBadCase{{"--join", "1.2.3.4:5", "--desync-at", "+"}, "--desync-at: expected a frame number or +N"},
    stBadCase{{"--host", "1", "--desync-at", "+5"}, "--desync-at +N: only a joining copy enters play"},
    stBadCase{{"--bot", "--lobby", "host", "--desync-at", "+5"}, "--desync-at +N: only a joining copy"},
    stBadCase{{"--host", "1", "--join", "1.2.3.4:5"}, "--host and --join: a copy either hosts or joins"},
    stBadCase{{"--join=1.2.3.4:5", "--host=1"}, "--host and --join"},
    stBadCase{{"--players", "2"}, "--players: only the host (--host, --lobby host) chooses when play starts"},
    stBadCase{{"--join", "1.2.3.4:5", "--players", "2", "--stage", "1-1"}, "--players: only the host"},
    stBadCase{{"--stage", "1-1"}, "--stage: only the host (--host, --lobby host) chooses the stage"},
    stBadCase{{"--bot", "--lobby", "join", "--stage", "1-1"}, "--stage: only the host"},
    stBadCase{{"--lobby", "host"}, "--lobby: needs --bot"},
    stBadCase{{"--bot", "--lobby", "guest"}, "--lobby: expected host or join, got 'guest'"},
    stBadCase{{"--bot", "--lobby", "host", "--host", "1"}, "--lobby: the lobby's way in, not with --host or --join"},
    stBadCase{{"--join", "1.2.3.4:5", "--stage", "1-1"}, "--stage: only the host"},
    stBadCase{{"--host", "1", "--players", "2"}, "--players: needs --stage"},
    stBadCase{{"--bot"}, "--net-port, --net-name and --bot need --host or --join (--bot also --lobby)"},
    stBadCase{{"--net-port", "5000"}, "need --host or --join"},
    stBadCase{{"--net-name", "me"}, "need --host or --join"},
    stBadCase{{"--desync-at", "10"}, "--desync-at needs --host, --join or --lobby"},
    stBadCase{{"--settle-network"}, "--settle-network needs --headless"}};
// These rows test single values as well as pairs of switches. "seventeen chars!!" has 17
// characters, one over the limit of 16; the name with \xC3\xA9 is short enough but has bytes
// outside ASCII. "::1:5" is refused because without brackets the port cannot be told from the
// address. --host with --join is tried in both orders and has to fail either way, and "+0" fails
// although a plain 0 is accepted, so the count after entry starts at 1.
INSTANTIATE_TEST_SUITE_P(Network, LaunchOptionsBadTest, ::testing::ValuesIn(kBadNetworkSwitches),
                         testname::ByLabel(kBadNetworkSwitches, ArgsLabel));

// Looks for plain text in the help, including two phrases that are not switches, "Exit codes" and
// "count from 0". The list is written by hand and not taken from the parser, so a new switch has
// to be added here before its help text is checked.
TEST(LaunchOptionsHelp, NamesEverySwitch) {
  const std::string help = Vesk::LaunchOptionsHelp();
  for (const char* sw : {"--headless",   "--program-dir", "--save-dir",   "--frames",     "--input",     "--screenshot",
                         "--state-hash", "--state-dump",  "--seed",       "--skip-draws", "--help",      "-pid",
                         "-update",      "Exit codes",    "count from 0", "--host",       "--join",      "--net-port",
                         "--net-name",   "--players",     "--stage",      "--bot",        "--desync-at", "--lobby",
                         "--settle-network"}) {
    EXPECT_NE(help.find(sw), std::string::npos) << sw;
  }
}

}  // namespace

// The run's seeds repeat headless or with --seed and come from the clock otherwise; the folders are the
// switches', the program folder falling back to the executable's.
TEST(RunSettings, SeedsAndFoldersFollowTheSwitches) {
  // One set of options with the expected results. There are two expected seeds because a run
  // without a fixed seed gets different values for `seed` and `visualSeed`; with a fixed seed both
  // are the same number.
  struct stCase {
    const char* name;
    bool headless;
    bool seedGiven;
    uint32_t seed;
    const char* programDir;
    uint32_t expectSeed;
    uint32_t expectVisual;
    const char* expectProgram;
  };
  constexpr uint32_t kSeconds = 1700000000u, kTick = 123456u;
  // The last row sets seed 99 with seedGiven false: the 99 must be ignored and the clock used. The
  // headless row has seedGiven false too, but there the stored seed is used as it is.
  const stCase cases[] = {
      {"headless", true, false, Vesk::kDefaultHeadlessSeed, "", Vesk::kDefaultHeadlessSeed, Vesk::kDefaultHeadlessSeed,
       "/exe"},
      {"headless with a seed", true, true, 7, "/data", 7, 7, "/data"},
      {"window with a seed", false, true, 0xFFFFFFFFu, "", 0xFFFFFFFFu, 0xFFFFFFFFu, "/exe"},
      // the product is taken modulo 2^32
      {"window", false, false, 99, "/data", kSeconds * kTick, kSeconds, "/data"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    Vesk::stLaunchOptions options;
    options.headless = c.headless;
    options.seedGiven = c.seedGiven;
    options.seed = c.seed;
    options.programDir = c.programDir;
    options.saveDir = "/saves";
    // "/exe" plays the executable's folder and is expected back just for the rows whose programDir
    // is empty. The save folder has no such case here: "/saves" is passed in each row and must
    // come through unchanged.
    const Vesk::stRunSettings s = Vesk::MakeRunSettings(options, "/exe", kSeconds, kTick);
    // Either condition is enough to fix the seed, which is why three of the four rows expect true.
    EXPECT_EQ(Vesk::HasFixedSeed(options), c.headless || c.seedGiven);
    EXPECT_EQ(s.seed, c.expectSeed);
    EXPECT_EQ(s.visualSeed, c.expectVisual);
    EXPECT_EQ(s.programFolder, c.expectProgram);
    EXPECT_EQ(s.saveFolder, "/saves");
    EXPECT_EQ(s.headless, c.headless);
  }
}
