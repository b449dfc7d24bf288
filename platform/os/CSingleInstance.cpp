/*
 * Keeps copies of a program apart by holding an exclusive flock on a file named after the
 * application, from Acquire until Release or destruction. The open descriptor in fd_ is the lock's
 * state, and -1 means none is held.
 */
#include "platform/os/CSingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/Eintr.h"

std::string CSingleInstance::DefaultFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  return "/tmp";
}

std::string CSingleInstance::LockFileName(const std::string& nameUtf8) {
  constexpr size_t kMaxNameBytes = 200;  // leaves room for ".lock" under NAME_MAX
  std::string name;
  for (unsigned char c : nameUtf8) name += (c < 0x20 || c == '/' || c == 0x7F) ? '_' : static_cast<char>(c);
  if (name.size() > kMaxNameBytes) {
    // name[cut] is the first byte dropped: with a three-byte character starting at byte 199, byte
    // 200 is a continuation, so the cut moves back to 199.
    size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
    name.resize(cut);
  }
  if (name.empty() || name == "." || name == "..") name = "_" + name;
  return name + ".lock";
}

CSingleInstance::eResult CSingleInstance::Acquire(const std::string& nameUtf8, const std::string& folder) {
  // A lock already held is given up first, even if this attempt then fails.
  Release();
  std::string dir = folder.empty() ? DefaultFolder() : folder;
  path_ = dir + "/" + LockFileName(nameUtf8);
  error_.clear();
  const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = path_ + ": " + std::strerror(errno);
    return eResult::Error;
  }
  const int rc = RetryOnEintr([fd] { return flock(fd, LOCK_EX | LOCK_NB); });
  if (rc != 0) {
    // Saved before close, which may change errno.
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return eResult::HeldElsewhere;
    error_ = path_ + ": " + std::strerror(err);
    return eResult::Error;
  }
  fd_ = fd;
  return eResult::Acquired;
}

void CSingleInstance::Release() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}
