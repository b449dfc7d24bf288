#pragma once
// The engine's command-line switches ("--..."), parsed once at boot into one record that every later
// service reads (the input provider, the screenshot writer, the state hash). Single-dash words ("-pid",
// "-update") and plain words belong to the game and pass through untouched.
#include <cstdint>
#include <string>
#include <vector>

namespace Vesk {

// Frames count from 0 everywhere: the input script, the state hash lines and screenshots.
struct stScreenshotRequest {
  uint64_t frame = 0;  // 0 = the first frame
  std::string path;    // absolute, ends in ".png"
};

// One frame's simulation state written as text (one line per actor), to name the first difference
// between two runs.
struct stStateDumpRequest {
  uint64_t frame = 0;
  std::string path;  // absolute
};

// The random seed of a headless run unless --seed gives another.
constexpr uint32_t kDefaultHeadlessSeed = 20061;

struct stLaunchOptions {
  bool help = false;
  bool headless = false;                         // fake clock, headless video (and the null audio sink, scripted input)
  std::string programDir;                        // absolute; empty: the executable's folder
  std::string saveDir;                           // absolute; empty: the default save folder
  uint64_t frames = 0;                           // stop cleanly after this many frames; 0: run until the window closes
  std::string inputFile;                         // absolute; per-frame held keys and pad buttons
  std::vector<stScreenshotRequest> screenshots;  // in the order given
  std::string stateHashFile;                     // absolute
  std::vector<stStateDumpRequest> stateDumps;    // in the order given
  uint32_t seed = kDefaultHeadlessSeed;          // the simulation's seed when headless or seedGiven
  bool seedGiven = false;                        // --seed: this seed with the window too
  bool skipDraws = false;                        // draw as a machine that is always late: one frame in twelve
  bool skipTalks = false;                        // every talk scene ends as soon as it begins
  // --settle-network (headless): the network screens hold a frame until a running check or lobby request has
  // ended, so a scripted run meets each screen at the same frame every time.
  bool settleNetwork = false;

  // Network play started from the command line, without the lobby.
  bool host = false;  // --host PORT: host a game
  uint16_t hostPort = 0;
  std::string joinHost;  // --join ADDR:PORT: join the host there (a numeric address)
  uint16_t joinPort = 0;
  uint16_t netPort = 0;    // --net-port: a joiner's own UDP port (0: any)
  std::string netName;     // --net-name: the player name shown to the others (ASCII)
  int32_t netPlayers = 0;  // --players: the host starts the stage once this many play
  int32_t stageWorld = 0;  // --stage W-S
  int32_t stageNumber = 0;
  bool bot = false;  // --bot: a stand-in plays the local player
  // --lobby host|join: with --bot, the stand-in also goes from the title through the network screens and hosts
  // a lobby room or joins the first joinable room listed.
  enum class eLobbyRole { None, Host, Join };
  eLobbyRole lobby = eLobbyRole::None;
  bool desyncGiven = false;  // --desync-at N: this copy's state is nudged after lock-step frame N
  uint32_t desyncAt = 0;
  bool desyncAfterEntry = false;  // --desync-at +N: desyncAt counts from the frame this joiner entered play
};

// What one run is set to, built once by the boot from the switches and handed to the engine's services and
// the game; nothing else decides a seed or a folder.
struct stRunSettings {
  uint32_t seed = kDefaultHeadlessSeed;        // the simulation's random source
  uint32_t visualSeed = kDefaultHeadlessSeed;  // the game's own visual-only generator
  std::string programFolder;                   // absolute
  std::string saveFolder;                      // absolute; empty: the default save folder
  bool headless = false;
};

// Headless or with --seed, a run's seeds are options.seed, so runs repeat; else they come from the clock.
bool HasFixedSeed(const stLaunchOptions& options);
// The settings for `options`; the clock's values count only without a fixed seed: the simulation's is calendarSeconds
// times tickMs (modulo 2^32), the visual one calendarSeconds. The program folder is options.programDir, or
// `executableFolder` when none was given.
stRunSettings MakeRunSettings(const stLaunchOptions& options, const std::string& executableFolder,
                              uint32_t calendarSeconds, uint32_t tickMs);

// False with a one-line reason on an unknown switch, a missing or bad value, a folder or file that does
// not exist, an output folder that cannot be written, or a screenshot of a frame past --frames. Relative paths are made
// absolute against the current directory, since the boot changes it.
bool ParseLaunchOptions(int argc, const char* const* argv, stLaunchOptions* out, std::string* error);

// The text of --help (UTF-8).
const char* LaunchOptionsHelp();

const stLaunchOptions& GetLaunchOptions();
void SetLaunchOptions(const stLaunchOptions& options);

}  // namespace Vesk
