/*
 * Reads the installed version number, fetches the newest one on a worker thread, and at start-up
 * finishes what an updater left behind. The check's functions share one static state: the main
 * thread starts and polls the check, and the worker answers through two atomics. InitLocalVersion
 * must come before NewerVersionAvailable is asked, since against a local version of 0 every
 * fetched number above 0 counts as newer.
 */
#include "src/shell/VersionCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "engine/core/VeskSettings.h"
#include "platform/net/HttpGet.h"
#include "platform/os/OsProcess.h"
#include "platform/os/UpdateJournal.h"
#include "platform/os/VersionText.h"

namespace VersionCheck {

namespace {

// The worker touches only the two atomics; the other fields have no lock and belong to the main
// thread.
struct stState {
  std::string folder;
  std::function<int64_t()> clock;
  uint64_t localVersion = 0;
  std::atomic<uint64_t> remoteVersion{0};
  std::atomic<bool> running{false};
  bool noUpdateCheck = false;
  std::string url;
  int64_t lastStart = 0;
  bool everStarted = false;
  std::thread thread;
  // Destroying a joinable std::thread calls std::terminate, so this join also covers an exit that
  // skipped StopVersionCheck.
  ~stState() {
    if (thread.joinable()) thread.join();  // never leave the thread writing into a destroyed state
  }
};

stState& State() {
  static stState state;
  return state;
}

int64_t Now() {
  stState& s = State();
  return s.clock ? s.clock() : static_cast<int64_t>(time(nullptr));
}

std::string PathOf(const char* name) {
  std::string folder = ProgramFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + name;
}

// Reads at most `cap` bytes and drops the rest without notice. A file shorter than that, even an
// empty one, is a success: gcount gives the length really read.
bool ReadFile(const std::string& path, std::string* text, size_t cap) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(cap, '\0');
  in.read(&(*text)[0], static_cast<std::streamsize>(cap));
  text->resize(static_cast<size_t>(in.gcount()));
  return true;
}

// The byte-order mark goes first, or it would become part of the address. A text that starts with
// a line end gives an empty string, which StartUpdateCheck takes as no address.
std::string FirstLine(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

void Log(const std::string& line) { std::fprintf(stderr, "version: %s\n", line.c_str()); }

}  // namespace

bool ParseVersionText(const std::string& text, uint64_t* version) { return VersionText::Parse(text, version); }

void SetProgramFolder(const std::string& folder) { State().folder = folder; }

std::string ProgramFolder() {
  stState& s = State();
  if (!s.folder.empty()) return s.folder;
  // The engine's program folder follows --program-dir once the engine has started.
  const std::string& engineFolder = Vesk::GetProgramFolder();
  return engineFolder.empty() ? OsProcess::ExecutableFolder() : engineFolder;
}

void SetClock(std::function<int64_t()> clock) { State().clock = std::move(clock); }

void InitLocalVersion() {
  std::string text;
  uint64_t v = 0;
  if (ReadFile(PathOf(kVersionFile), &text, 256) && ParseVersionText(text, &v)) State().localVersion = v;
}

uint64_t LocalVersion() { return State().localVersion; }

void StartUpdateCheck() {
  std::string text;
  std::string url;
  if (ReadFile(PathOf(kUpdateUrlFile), &text, 4096)) url = FirstLine(text);
  if (url.empty()) {
    State().noUpdateCheck = true;
    return;
  }
  State().url = url;
  StartVersionCheck(url);
}

bool NoUpdateCheck() { return State().noUpdateCheck; }

bool StartVersionCheck(const std::string& url) {
  stState& s = State();
  int64_t now = Now();
  // A clock set back lets a check start at once instead of blocking it until the old time is
  // reached again. After a start at 1000, a call at 1179 is refused, while calls at 1180 and at
  // 990 pass.
  if (s.everStarted && now - s.lastStart < kCheckIntervalSeconds && now >= s.lastStart) return false;
  // This also joins a finished thread, which the assignment below needs: assigning to a joinable
  // std::thread ends the program. A refusal here leaves `lastStart` as it was.
  if (!PollVersionCheck()) return false;  // one thread at a time
  s.lastStart = now;
  s.everStarted = true;
  // The earlier result is dropped, so a check that fails leaves 0, not an old number.
  s.remoteVersion = 0;
  // Set before the thread exists: if the worker set it, a poll in between would read false and
  // block in the join.
  s.running = true;
  // The address is captured by value because the caller's string may be gone while the thread
  // still runs.
  s.thread = std::thread([url] {
    stState& st = State();
    uint64_t v = 0;
    // The version is stored before `running` is cleared, so whoever sees the check finished also
    // sees its result.
    if (FetchRemoteVersion(url, &v)) st.remoteVersion = v;
    st.running = false;
  });
  return true;
}

// Once `running` is false, the join waits only for the thread's last steps, not for the network.
// True is also the answer when no check was ever started.
bool PollVersionCheck() {
  stState& s = State();
  if (!s.thread.joinable()) return true;
  if (s.running) return false;
  s.thread.join();
  return true;
}

uint64_t RemoteVersion() { return State().remoteVersion; }

// Polling comes first, so the answer is false while a check runs. An equal version is not newer,
// and the 0 of a failed check is above nothing.
bool NewerVersionAvailable() { return PollVersionCheck() && RemoteVersion() > LocalVersion(); }

// Unlike PollVersionCheck this blocks until the worker is done. A second call finds nothing to
// join and returns at once.
void StopVersionCheck() {
  stState& s = State();
  if (s.thread.joinable()) s.thread.join();
}

bool FetchRemoteVersion(const std::string& url, uint64_t* version) {
  NetHttp::stGetOptions options;
  options.connectTimeoutMs = 1000;
  options.idleTimeoutMs = 500;
  options.totalTimeoutMs = 5000;
  options.maxBytes = 4096;  // one number and a few lines
  // The number decides whether the updater is offered: it comes from where the updater's downloads come.
  options.secureOnly = true;
  std::string why;
  // Tested ahead of the request so that the reason can be logged; a request that fails later
  // returns false without a log line.
  if (!NetHttp::IsSecureAddress(url, &why)) {
    Log("the version list's address " + url + " is refused: " + why);
    return false;
  }
  NetHttp::stGetResult r = NetHttp::Get(url, options);
  return r.ok() && ParseVersionText(r.body, version);
}

bool SwapUpdaterExecutable(std::string* error) {
  std::string pending = PathOf(kPendingUpdaterName);
  if (access(pending.c_str(), F_OK) != 0) return true;
  std::string target = PathOf(kUpdaterName);
  // Both names lie in the program folder, so the rename replaces the updater in one step: the
  // target is the old file or the new one, never half of each.
  if (rename(pending.c_str(), target.c_str()) != 0) {
    if (error) {
      *error = "cannot replace " + target + ": " + std::strerror(errno);
      if (errno == EACCES || errno == EPERM || errno == EROFS) *error += " (the program folder is not writable)";
    }
    return false;
  }
  // The rename reaches the disk before the updater may be started.
  int dir = open(ProgramFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Syncing the folder stores the changed name itself. It is a best effort: the swap counts as
  // done even if the folder cannot be opened.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// An id of 0 or below names no single process and counts as ended. A time-out returns false
// without logging, which is left to the caller.
bool WaitForProcessExit(int pid, int timeoutMs) {
  if (pid <= 0) return true;
  std::string why;
  switch (OsProcess::WaitForExit(pid, timeoutMs, &why)) {
    case OsProcess::WAIT_ENDED:
      return true;
    case OsProcess::WAIT_FAILED:
      Log("cannot wait for process " + std::to_string(pid) + ": " + why);
      return false;
    default:
      return false;
  }
}

bool HandOver(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-pid") != 0) continue;
    char* end = nullptr;
    errno = 0;
    long pid = std::strtol(argv[i + 1], &end, 10);
    // The whole argument must be a number that fits an int: "12x" fails on `*end`, an empty one on
    // `end`, and a value too large for long on `errno`. A bad id skips the wait, and the start
    // goes on.
    if (errno == 0 && end != argv[i + 1] && *end == '\0' && pid > 0 && pid <= std::numeric_limits<int>::max()) {
      if (!WaitForProcessExit(static_cast<int>(pid), 10000)) Log("process " + std::to_string(pid) + " did not end; going on");
    }
    break;
  }
  std::string error;
  // An update cut short (a crash, a power loss) is undone before the game reads anything it touched; an
  // updater still at work keeps its folder.
  switch (UpdateJournal::RecoverUnlessLocked(ProgramFolder(), &error)) {
    case UpdateJournal::RECOVERY_ROLLED_BACK:
      Log("an interrupted update was undone");
      break;
    case UpdateJournal::RECOVERY_SET_ASIDE:
      Log("a damaged update journal was set aside: " + error);
      break;
    case UpdateJournal::RECOVERY_FAILED:
      Log("an interrupted update could not be undone: " + error);
      break;
    case UpdateJournal::RECOVERY_UNREADABLE:
      // No update is known to be cut short; the check of the game's data names the folder and the reason.
      break;
    default:
      break;
  }
  error.clear();
  // A failed rename leaves the pending copy where it is, so the next start tries again.
  if (!SwapUpdaterExecutable(&error)) Log(error + "; starting without the new updater");
  return true;
}

std::string MakePidArgument() { return "-pid " + std::to_string(getpid()); }

// `childPid` is written only on success; after a failure it keeps the caller's value.
int LaunchProgram(const std::string& program, const std::vector<std::string>& args, int* childPid) {
  const OsProcess::stSpawnResult started = OsProcess::Spawn(program, args);
  if (started.ok() && childPid) *childPid = started.pid;
  return started.error;
}

namespace {

// Holds no state of its own, so all ports drive the same check. The VersionCheck:: prefix is
// needed: without it, each method of the same name would call itself.
class CVersionCheckPort : public IVersionCheck {
 public:
  bool HandOver(int argc, char** argv) override { return VersionCheck::HandOver(argc, argv); }
  void InitLocalVersion() override { VersionCheck::InitLocalVersion(); }
  void StartUpdateCheck() override { VersionCheck::StartUpdateCheck(); }
  void Stop() override { StopVersionCheck(); }
};

}  // namespace

std::shared_ptr<IVersionCheck> MakePort() { return std::make_shared<CVersionCheckPort>(); }

// The worker is stopped first; otherwise it could store its result after the fields were cleared.
void ResetForTest() {
  StopVersionCheck();
  stState& s = State();
  s.folder.clear();
  s.clock = nullptr;
  s.localVersion = 0;
  s.remoteVersion = 0;
  s.running = false;
  s.noUpdateCheck = false;
  s.url.clear();
  s.lastStart = 0;
  s.everStarted = false;
}

}  // namespace VersionCheck
