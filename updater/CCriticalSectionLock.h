#pragma once
// A handle on a critical section owned elsewhere through a shared pointer: taking it after its owner let
// it go is an error, not a crash.
#include <memory>
#include <stdexcept>

#include "platform/os/CCriticalSection.h"

namespace Updater {

class CCriticalSectionLock {
 public:
  CCriticalSectionLock() = default;
  explicit CCriticalSectionLock(const std::shared_ptr<CCriticalSection>& section) : section_(section) {}

  // Both throw std::runtime_error("CriticalSection expired") when the section no longer exists.
  void Lock() { Get()->Enter(); }
  void Unlock() { Get()->Leave(); }

 private:
  std::shared_ptr<CCriticalSection> Get() const {
    std::shared_ptr<CCriticalSection> s = section_.lock();
    if (!s) throw std::runtime_error("CriticalSection expired");
    return s;
  }
  std::weak_ptr<CCriticalSection> section_;
};

// Holds a CCriticalSectionLock for one scope.
class CLockScope {
 public:
  explicit CLockScope(CCriticalSectionLock& lock) : lock_(lock) { lock_.Lock(); }
  ~CLockScope() {
    try {
      lock_.Unlock();
    } catch (const std::runtime_error&) {
      // The section went away while held: nothing is left to leave.
    }
  }
  CLockScope(const CLockScope&) = delete;
  CLockScope& operator=(const CLockScope&) = delete;

 private:
  CCriticalSectionLock& lock_;
};

}  // namespace Updater
