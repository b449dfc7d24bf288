#include "updater/UpdaterApp.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/os/OsProcess.h"
#include "updater/CDialogWindow.h"
#include "updater/DialogEvent.h"
#include "updater/UpdaterWindow.h"

namespace Updater {

namespace {

bool ParseDecimal(const char* text, long long* value) {
  if (!*text) return false;
  long long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    if (v > (std::numeric_limits<int>::max() - (*p - '0')) / 10) return false;
    v = v * 10 + (*p - '0');
  }
  *value = v;
  return true;
}

void Relaunch(const std::string& folder) {
  const std::string program = folder + "/" + kGameName;
  const std::string pid = std::to_string(getpid());
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-pid"), const_cast<char*>(pid.c_str()),
                  nullptr};
  pid_t child = 0;
  posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ);  // a failed restart is not reported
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
    } else if (a == "--program-dir" || a == "--ca-file") {
      if (i + 1 >= argc) {
        c.error = a + " needs a value";
        return c;
      }
      (a == "--program-dir" ? c.programDir : c.caFile) = argv[++i];
    } else if (a.compare(0, 2, "--") == 0) {
      c.error = "unknown switch " + a;
      return c;
    }
    // Anything else is ignored, as the game may pass more than it needs.
  }
  return c;
}

std::string HelpText() {
  return "Usage: KovelinUpdater [-pid ID] [--headless] [--program-dir DIR] [--ca-file PEM] [--no-restart]\n"
         "Brings the game in the program folder to the newest version on the update server.\n"
         "  -pid ID            wait until process ID (the game) has ended before starting\n"
         "  --headless         no window: the log goes to standard output, line by line (UTF-8);\n"
         "                     SIGINT or SIGTERM cancels the run\n"
         "  --program-dir DIR  the program folder (default: this program's folder)\n"
         "  --ca-file PEM      certificates to trust instead of the system's\n"
         "  --no-restart       do not start the game after a successful run\n"
         "After a run without failure the game is started again with \"-pid <this process>\".\n"
         "Exit codes:\n"
         "  0  updated, or no update was needed\n"
         "  1  the update failed or was cancelled (the folder keeps the version it had)\n"
         "  2  a bad switch\n"
         "  3  the window could not be opened (use --headless)\n";
}

void WaitForProcess(long long pid) {
  if (pid <= 0) return;
  int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    close(fd);
    return;
  }
  if (errno == ESRCH) return;
  while (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int UpdaterMain(int argc, char** argv) {
  stCommandLine c = ParseCommandLine(argc, argv);
  if (!c.error.empty()) {
    std::fprintf(stderr, "KovelinUpdater: %s\n%s", c.error.c_str(), HelpText().c_str());
    return EXIT_USAGE;
  }
  if (c.help) {
    std::fputs(HelpText().c_str(), stdout);
    return EXIT_UPDATED;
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
      std::string error;
      if (!window.Open(&error)) {
        std::fprintf(stderr, "KovelinUpdater: no window (%s); nothing was changed. Try --headless.\n", error.c_str());
        return EXIT_NO_WINDOW;
      }
      RunDialog(dialog, window);
    }
    result = event.Result();
  }  // the event waits for its worker here
  if (result && !c.noRestart) Relaunch(folder);
  return result ? EXIT_UPDATED : EXIT_FAILED;
}

}  // namespace Updater
