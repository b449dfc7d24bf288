/*
 * Turns the command line into one update run and the run's result into an exit code. UpdaterMain
 * parses the switches, waits for the process given by -pid, and then runs a DialogEvent and a
 * CDialog in either a headless or an SDL window. The order matters: the wait comes before the run,
 * and the game is started again only after the block that holds the event has ended.
 */
#include "updater/UpdaterApp.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/os/OsProcess.h"
#include "updater/CDialogWindow.h"
#include "updater/DialogEvent.h"
#include "updater/UpdaterWindow.h"

namespace Updater {

namespace {

// Accepts digits only, without sign or spaces, up to the largest int. On failure the value is left
// untouched.
bool ParseDecimal(const char* text, long long* value) {
  if (!*text) return false;
  long long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    // Tests before multiplying, so v never passes the limit. With 2147483647 as the maximum,
    // 214748364 may be followed by 7 but not by 8, for which the division gives 214748363.
    if (v > (std::numeric_limits<int>::max() - (*p - '0')) / 10) return false;
    v = v * 10 + (*p - '0');
  }
  *value = v;
  return true;
}

// Starts the game again, waiting on this process. False (and why) when it could not be started.
bool Relaunch(const std::string& folder, std::string* why) {
  const OsProcess::stSpawnResult started =
      OsProcess::Spawn(folder + "/" + kGameName, {"-pid", std::to_string(getpid())});
  if (!started.ok()) *why = started.why;
  return started.ok();
}

}  // namespace

stCommandLine ParseCommandLine(int argc, char** argv) {
  stCommandLine c;
  bool pidSeen = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-pid") {
      if (i + 1 >= argc) break;  // a trailing -pid is ignored
      const char* value = argv[++i];
      // Only the first -pid counts, even if its value is bad: "-pid x -pid 12" sets no process to
      // wait for. The value of a later one is still consumed, so it does not end up among the
      // ignored words.
      if (!pidSeen) {
        pidSeen = true;
        long long v = 0;
        if (ParseDecimal(value, &v) && v > 0) c.pid = v;  // not a number: no wait
      }
    } else if (a == "--help" || a == "-h") {
      c.help = true;
    } else if (a == "--headless") {
      c.headless = true;
    } else if (a == "--no-restart") {
      c.noRestart = true;
    } else if (a == "--program-dir" || a == "--ca-file" || a == "--screenshot") {
      // The next word is taken as the value whatever it looks like, even if it begins with dashes.
      if (i + 1 >= argc) {
        c.error = a + " needs a value";
        return c;
      }
      (a == "--program-dir" ? c.programDir : a == "--ca-file" ? c.caFile : c.screenshot) = argv[++i];
    } else if (a.compare(0, 2, "--") == 0) {
      // Only words with two dashes are errors. A single-dash word such as "-x" falls through to
      // the ignored ones, and the run goes on.
      c.error = "unknown switch " + a;
      return c;
    } else {
      c.ignored.push_back(a);
    }
  }
  // Checked after the loop, as the two switches may come in either order.
  if (c.headless && !c.screenshot.empty()) c.error = "--screenshot needs the window (leave out --headless)";
  return c;
}

std::string HelpText() {
  return "Usage: KovelinUpdater [-pid ID] [--headless] [--program-dir DIR] [--ca-file PEM] [--no-restart]\n"
         "                      [--screenshot FILE.png]\n"
         "Brings the game in the program folder to the newest version on the update server.\n"
         "  -pid ID            wait until process ID (the game) has ended before starting\n"
         "  --headless         no window: the log goes to standard output, line by line (UTF-8);\n"
         "                     SIGINT or SIGTERM cancels the run\n"
         "  --program-dir DIR  the program folder (default: this program's folder)\n"
         "  --ca-file PEM      certificates to trust instead of the system's\n"
         "  --no-restart       do not start the game after a successful run\n"
         "  --screenshot FILE.png  once the run has ended, write the window's picture to FILE.png\n"
         "The addresses in UpdateURL.dat must be https (the certificate is checked); plain http is fetched\n"
         "only from this machine (127.0.0.0/8, ::1, localhost), for tests and demonstrations.\n"
         "After a run without failure the game is started again with \"-pid <this process>\".\n"
         "A word that is no switch is said on standard error and ignored.\n"
         "Exit codes:\n"
         "  0  updated, or no update was needed\n"
         "  1  the update failed or was cancelled (the folder keeps the version it had)\n"
         "  2  a bad switch\n"
         "  3  the window could not be opened (use --headless)\n"
         "  4  updated, but the game could not be started again (the reason is on standard error)\n";
}

void WaitForProcess(long long pid) {
  // The upper bound keeps the cast to int below from changing the number; 0 or less means there is
  // no process to wait for.
  if (pid <= 0 || pid > std::numeric_limits<int>::max()) return;
  std::string why;
  // A failed wait is reported but does not stop the update.
  if (OsProcess::WaitForExit(static_cast<int>(pid), -1, &why) == OsProcess::WAIT_FAILED)
    std::fprintf(stderr, "KovelinUpdater: cannot wait for process %lld (%s); going on\n", pid, why.c_str());
}

int UpdaterMain(int argc, char** argv) {
  stCommandLine c = ParseCommandLine(argc, argv);
  // Tested before help, so "--help --bad" prints the error and returns the usage code.
  if (!c.error.empty()) {
    std::fprintf(stderr, "KovelinUpdater: %s\n%s", c.error.c_str(), HelpText().c_str());
    return EXIT_USAGE;
  }
  if (c.help) {
    std::fputs(HelpText().c_str(), stdout);
    return EXIT_UPDATED;
  }
  for (const std::string& word : c.ignored) {
    std::fprintf(stderr, "KovelinUpdater: ignoring '%s', no switch of this program (see KovelinUpdater --help)\n",
                 word.c_str());
  }
  WaitForProcess(c.pid);
  std::string folder = c.programDir.empty() ? OsProcess::ExecutableFolder() : c.programDir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();

  stRunOptions options;
  options.folder = folder;
  options.caFile = c.caFile;
  bool result = false;
  {
    DialogEvent event(options);
    CDialog dialog;
    event.Bind(dialog);
    if (c.headless) {
      CHeadlessDialogWindow window;
      RunDialog(dialog, window);
    } else {
      CSdlDialogWindow window;
      window.SetScreenshot(c.screenshot);
      std::string error;
      if (!window.Open(&error)) {
        std::fprintf(stderr, "KovelinUpdater: no window (%s); nothing was changed. Try --headless.\n", error.c_str());
        return EXIT_NO_WINDOW;
      }
      RunDialog(dialog, window);
    }
    // Read while the event still exists; the variable outside the block carries the result past
    // its end.
    result = event.Result();
  }  // the event waits for its worker here
  // A failed or cancelled run ends here, so the game is not started again after it.
  if (!result) return EXIT_FAILED;
  std::string why;
  if (!c.noRestart && !Relaunch(folder, &why)) {
    // The update itself stands, so this case has its own exit code and is not reported as a failed
    // update.
    std::fprintf(stderr, "KovelinUpdater: the update is done, but the game was not started again: %s\n", why.c_str());
    return EXIT_NOT_RESTARTED;
  }
  return EXIT_UPDATED;
}

}  // namespace Updater
