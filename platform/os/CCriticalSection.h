#pragma once
// The engine's only lock type: recursive, so a facade may call itself while holding its lock.
#include <mutex>

class CCriticalSection {
 public:
  CCriticalSection() = default;
  virtual ~CCriticalSection() = default;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a CCriticalSection for the life of the scope.
class CScopedLock {
 public:
  explicit CScopedLock(CCriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~CScopedLock() { cs_.Leave(); }
  CScopedLock(const CScopedLock&) = delete;
  CScopedLock& operator=(const CScopedLock&) = delete;

 private:
  CCriticalSection& cs_;
};
