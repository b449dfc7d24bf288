#include "platform/os/OsProcess.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace OsProcess {

std::string ExecutableFolder() {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buf.size()) {
      std::string path(buf.data(), static_cast<size_t>(n));
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) return std::string();
      return slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    buf.resize(buf.size() * 2);
  }
}

bool SetCurrentDirectory(const std::string& folder) { return !folder.empty() && chdir(folder.c_str()) == 0; }

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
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
    if (!g_haveOriginal) return true;
    original = g_original;
  }
  return sched_setaffinity(0, sizeof(original), &original) == 0;
}

bool RaisePriority(std::string* error) {
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, 0);
  if (errno != 0) {
    if (error) *error = std::string("getpriority: ") + std::strerror(errno);
    return false;
  }
  const int wanted = current > -5 ? -5 : current;
  if (setpriority(PRIO_PROCESS, 0, wanted) != 0) {
    if (error) *error = std::string("setpriority: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace OsProcess
