#pragma once
// The updater's process: its command line, the wait for the game, the window or headless run, and the
// game's restart after a run that ended without failure.
#include <string>
#include <vector>

namespace Updater {

constexpr const char* kGameName = "kovelin";

// Exit codes (also in --help).
enum eExitCode {
  EXIT_UPDATED = 0,        // updated, or no update was needed
  EXIT_FAILED = 1,         // the update failed or was cancelled; the folder holds the version it had
  EXIT_USAGE = 2,          // a bad switch
  EXIT_NO_WINDOW = 3,      // the window could not be opened (run with --headless)
  EXIT_NOT_RESTARTED = 4,  // updated, but the game could not be started again
};

struct stCommandLine {
  bool help = false;
  bool headless = false;
  bool noRestart = false;
  long long pid = -1;        // -1: nothing to wait for
  std::string programDir;    // empty: the executable's folder
  std::string caFile;
  std::string screenshot;    // with the window: where its picture goes once the run has ended
  std::string error;         // set when the command line is bad
  // Words that are no switch: said on standard error and otherwise ignored, as a game may pass more than the
  // updater needs.
  std::vector<std::string> ignored;
};

stCommandLine ParseCommandLine(int argc, char** argv);
std::string HelpText();

// Waits (without a time-out) until process `pid` has ended; returns at once when it does not exist, and
// goes on (saying why) when the wait itself fails.
void WaitForProcess(long long pid);

// The whole program; returns the exit code.
int UpdaterMain(int argc, char** argv);

}  // namespace Updater
