#pragma once
// The scoped lock through which every named critical section of network play is taken. The lock keeps its
// name and the place that took it on the thread's stack (a crash report shows them), and checks the one lock
// order of network play: a thread may take a lock only when it ranks at or after every other lock it holds
// (re-entering a lock it already holds is always allowed). A breach is counted and reported once on stderr;
// it is a bug to fix, never a state to run in.
#include <cstdint>
#include <mutex>

namespace Network {

// The network's critical sections are re-entrant: message handlers lock again what their callers hold.
using CNetCS = std::recursive_mutex;

// The rank of a named lock in the order of network play, or -1 for a name that is not in the table.
int LockRank(const char* name);
// How many times a thread took a lock out of order since the program started.
uint64_t LockOrderViolations();

class CNamedScopedLock {
 public:
  CNamedScopedLock(CNetCS& cs, const char* name, const char* file, int line);
  // With the rank looked up once for the place that takes the lock (NET_LOCK does so).
  CNamedScopedLock(CNetCS& cs, const char* name, const char* file, int line, int rank);
  ~CNamedScopedLock() { Unlock(); }
  CNamedScopedLock(const CNamedScopedLock&) = delete;
  CNamedScopedLock& operator=(const CNamedScopedLock&) = delete;

  // Leaves the section now; the destructor then does nothing.
  void Unlock();

 private:
  CNetCS* cs_;
  bool released_ = false;
  const char* name_;
  const char* file_;
  int line_;
  int rank_;
};

}  // namespace Network

// Takes the section `cs` under its own name, e.g. NET_LOCK(lock, mAgentMapCS). The rank is looked up once
// per place: every packet takes a dozen of these.
#define NET_LOCK(var, cs)                                             \
  ::Network::CNamedScopedLock var((cs), #cs, __FILE__, __LINE__, [] { \
    static const int rank = ::Network::LockRank(#cs);                 \
    return rank;                                                      \
  }())

// The same under a name of its own, for sections that share one (the two queue locks of the lock-step).
#define NET_LOCK_AS(var, cs, name)                                     \
  ::Network::CNamedScopedLock var((cs), name, __FILE__, __LINE__, [] { \
    static const int rank = ::Network::LockRank(name);                 \
    return rank;                                                       \
  }())
