/*
 * Folds bytes into a running hash, and writes one line per frame to a file. Open starts the file
 * afresh, Write adds a line and moves whole_ past it, and create and write errors both end in
 * Fail. A negative fd_ means no file is open; failed_ then tells a failure from a writer that is
 * off or closed, and stays set until the next Open.
 */
#include "src/shell/StateHash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <cstdio>

#include "engine/core/VeskRunStatus.h"
#include "engine/math/VeskMath.h"

void CStateHash::Add(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  // No lengths are mixed in: "ab" then "c" hashes as "abc" does.
  for (size_t i = 0; i < size; ++i) {
    value_ ^= p[i];
    value_ *= 1099511628211ull;
  }
}

void CStateHash::AddRandomSource() { AddValue(VeskMath::GetRandStateDigest()); }

CStateHashWriter::~CStateHashWriter() { Close(); }

bool CStateHashWriter::Fail(const char* what, int err, std::string* error) {
  if (fd_ >= 0) {
    // A line written in part is taken back (a device such as /dev/full cannot be cut, and holds nothing).
    (void)::ftruncate(fd_, static_cast<off_t>(whole_));
    ::close(fd_);
  }
  fd_ = -1;
  failed_ = true;
  const std::string message =
      std::string("cannot ") + what + " the state hash " + path_ + ": " + std::strerror(err != 0 ? err : EIO);
  if (error != nullptr) *error = message;
  Vesk::ReportOutputFailure(message);
  return false;
}

bool CStateHashWriter::Open(const std::string& path, std::string* error) {
  Close();
  failed_ = false;
  whole_ = 0;
  path_ = path;
  if (path.empty()) return true;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return Fail("create", errno, error);
  return true;
}

bool CStateHashWriter::Write(uint64_t frame, uint64_t hash) {
  if (failed_) return false;
  if (fd_ < 0) return true;
  // The longest line needs 39 bytes: 20 digits, a space, 16 hex digits, the newline and the
  // terminator.
  char line[48];
  const int length = std::snprintf(line, sizeof line, "%" PRIu64 " %016" PRIx64 "\n", frame, hash);
  size_t done = 0;
  while (done < static_cast<size_t>(length)) {
    const ssize_t n = ::write(fd_, line + done, static_cast<size_t>(length) - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail("write", n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  whole_ += done;
  return true;
}

bool CStateHashWriter::Close() {
  if (fd_ < 0) return !failed_;
  const int fd = fd_;
  // Cleared before closing, so the destructor cannot close the same descriptor twice.
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    failed_ = true;
    const std::string message = "cannot close the state hash " + path_ + ": " + std::strerror(err);
    Vesk::ReportOutputFailure(message);
    return false;
  }
  return true;
}
