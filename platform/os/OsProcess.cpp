/*
 * Answers questions about the running process, changes its processor binding and priority, and
 * starts or waits for other processes. The first binding saves the thread's processor set in a
 * mutex-guarded global, which UnbindThread later restores on whichever thread calls it. Spawn
 * returns a process id at once, and WaitForExit can take that id or the id of an unrelated
 * process. Failures come back as return values, with a text where the function has a place for
 * one.
 */
#include "platform/os/OsProcess.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace OsProcess {

std::string ExecutableFolder() {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    // readlink cuts a long path without an error and adds no terminator, so a completely filled
    // buffer counts as too small: 4096 bytes returned means another try with 8192.
    if (static_cast<size_t>(n) < buf.size()) {
      std::string path(buf.data(), static_cast<size_t>(n));
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) return std::string();
      // "/opt/game/run" gives "/opt/game"; "/run" has its only slash at 0 and gives "/" instead of
      // an empty string.
      return slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    buf.resize(buf.size() * 2);
  }
}

bool SetCurrentDirectory(const std::string& folder) { return !folder.empty() && chdir(folder.c_str()) == 0; }

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    // ERANGE means only that the buffer is too small; for another error a larger one would not
    // help.
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

namespace {
std::mutex g_affinityMutex;
bool g_haveOriginal = false;
cpu_set_t g_original;
}  // namespace

bool BindThreadToFirstProcessor(std::string* error) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
    if (error) *error = std::string("sched_getaffinity: ") + std::strerror(errno);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g_affinityMutex);
    // Only the first binding saves the set. If a thread allowed on {2, 3} is bound to 2 and calls
    // again, `allowed` is then just {2}, and saving that would lose processor 3 for UnbindThread.
    if (!g_haveOriginal) {
      g_original = allowed;
      g_haveOriginal = true;
    }
  }
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof(one), &one) != 0) {
      if (error) *error = std::string("sched_setaffinity: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  if (error) *error = "no processor in the affinity set";
  return false;
}

bool UnbindThread() {
  cpu_set_t original;
  {
    std::lock_guard<std::mutex> lock(g_affinityMutex);
    // Without an earlier binding there is nothing to restore, which counts as success.
    if (!g_haveOriginal) return true;
    original = g_original;
  }
  return sched_setaffinity(0, sizeof(original), &original) == 0;
}

bool RaisePriority(std::string* error) {
  // -1 is a valid result of getpriority, so only errno, cleared beforehand, tells a failure from
  // that value.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, 0);
  if (errno != 0) {
    if (error) *error = std::string("getpriority: ") + std::strerror(errno);
    return false;
  }
  // Lower values mean higher priority: 0 becomes -5, while a process already at -10 stays there
  // and is not slowed down.
  const int wanted = current > -5 ? -5 : current;
  if (setpriority(PRIO_PROCESS, 0, wanted) != 0) {
    if (error) *error = std::string("setpriority: ") + std::strerror(errno);
    return false;
  }
  return true;
}

stSpawnResult Spawn(const std::string& program, const std::vector<std::string>& args) {
  stSpawnResult result;
  std::vector<char*> argv;
  // Two extra places: the program name in front and the null pointer that ends the array. The
  // entries point into `program` and `args`, which outlive the call.
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // glibc's posix_spawn hands back the exec failure itself, so a missing program is an error here.
  const int rc = program.empty() ? ENOENT : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    result.error = rc;
    result.why = "cannot start " + program + ": " + std::strerror(rc);
    return result;
  }
  result.pid = pid;
  return result;
}

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, at least 0; -1 when there is no deadline.
int LeftMs(bool bounded, Clock::time_point deadline) {
  if (!bounded) return -1;
  // The cast drops fractions, so less than one millisecond left counts as 0.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

}  // namespace

eWaitResult WaitForExit(int pid, int timeoutMs, std::string* error) {
  if (pid <= 0) {
    if (error) *error = "no process id " + std::to_string(pid);
    return WAIT_FAILED;
  }
  const bool bounded = timeoutMs >= 0;
  // The deadline is fixed once, so a poll restarted after a signal waits only for the remaining
  // time and not for the full timeout again.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd >= 0) {
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      const int n = poll(&p, 1, LeftMs(bounded, deadline));
      // A pidfd becomes readable when its process terminates; polling it does not reap a child.
      if (n > 0) {
        close(fd);
        return WAIT_ENDED;
      }
      if (n == 0) {
        close(fd);
        return WAIT_TIMED_OUT;
      }
      if (errno != EINTR) {
        if (error) *error = std::string("poll: ") + std::strerror(errno);
        close(fd);
        return WAIT_FAILED;
      }
    }
  }
  // errno still comes from pidfd_open here. ESRCH means that no such process exists, which the
  // caller sees as ended.
  if (errno == ESRCH) return WAIT_ENDED;
  if (errno != ENOSYS) {
    if (error) *error = std::string("pidfd_open: ") + std::strerror(errno);
    return WAIT_FAILED;
  }
  // A kernel without pidfds: ask by signal 0 until the process is gone.
  while (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
    if (bounded && LeftMs(true, deadline) == 0) return WAIT_TIMED_OUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WAIT_ENDED;
}

}  // namespace OsProcess
