#include "platform/os/OsThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace OsThread {

void ExitCurrent() { pthread_exit(nullptr); }

// On Linux a thread id in PRIO_PROCESS names that one thread.
bool SetCurrentPriority(int nice, std::string* error) {
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0) return true;
  if (error) *error = std::string("setpriority: ") + std::strerror(errno);
  return false;
}

int CurrentPriority() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

}  // namespace OsThread
