#pragma once
// One running copy per lock: an exclusive flock on "<folder>/<name>.lock" (the game holds it in its save
// folder, so copies on other saves run side by side). The kernel drops the lock when the holder ends in
// any way, so a crashed copy never blocks the next start. The file itself stays (removing it would let two
// copies lock two different files).
#include <string>

class CSingleInstance {
 public:
  enum class eResult {
    Acquired,      // this copy holds the lock
    HeldElsewhere, // another copy holds it
    Error,         // the lock file could not be opened or locked (error text in LastError)
  };

  CSingleInstance() = default;
  ~CSingleInstance() { Release(); }
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  // $XDG_RUNTIME_DIR when set to an absolute path, else /tmp.
  static std::string DefaultFolder();
  // The lock file name for an application name (UTF-8): characters that cannot stand in a file name
  // become '_', and the name is cut to a length every file system takes.
  static std::string LockFileName(const std::string& nameUtf8);

  // Tries once, without waiting. folder empty: DefaultFolder().
  eResult Acquire(const std::string& nameUtf8, const std::string& folder = std::string());
  void Release();
  bool IsHeld() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  const std::string& LastError() const { return error_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::string error_;
};
