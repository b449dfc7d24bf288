/*
 * Wraps the POSIX calls that examine, list, open and read files, and keeps no state of its own.
 * The three Examine functions differ only in the stat call they make and share Fill to turn its
 * outcome into an stInfo. Open yields a descriptor that ExamineOpen, the two read functions and
 * SetTimes work on, and the caller ends its use with Close.
 */
#include "platform/os/OsFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/os/Eintr.h"

namespace OsFile {
namespace {

// `st` is read only when `rc` is 0, because a failed stat call leaves it unset; `info` is reset
// first, so a failure reports kMissing with size 0.
bool Fill(int rc, const struct stat& st, stInfo* info) {
  *info = stInfo();
  if (rc != 0) return false;
  info->kind = S_ISREG(st.st_mode) ? eKind::kFile : S_ISDIR(st.st_mode) ? eKind::kFolder : eKind::kOther;
  info->size = static_cast<uint64_t>(st.st_size);
  info->accessTime = st.st_atim;
  info->writeTime = st.st_mtim;
  return true;
}

}  // namespace

bool Examine(const std::string& path, stInfo* info) {
  struct stat st;
  return Fill(stat(path.c_str(), &st), st, info);
}

bool ExamineLink(const std::string& path, stInfo* info) {
  struct stat st;
  return Fill(lstat(path.c_str(), &st), st, info);
}

bool ExamineOpen(int fd, stInfo* info) {
  struct stat st;
  return Fill(fstat(fd, &st), st, info);
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

int Open(const std::string& path, bool readOnly) {
  return RetryOnEintr([&] { return open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC); });
}

int64_t ReadAt(int fd, void* out, size_t size, uint64_t offset) {
  return RetryOnEintr([&] { return pread(fd, out, size, static_cast<off_t>(offset)); });
}

bool ReadFullyAt(int fd, void* out, size_t size, uint64_t offset) {
  uint8_t* p = static_cast<uint8_t*>(out);
  // A read may return fewer bytes than asked for: with 10 wanted at offset 100 and 4 delivered,
  // the next round asks for 6 at offset 104.
  while (size > 0) {
    const int64_t n = ReadAt(fd, p, size, offset);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

void SetTimes(int fd, const timespec& access, const timespec& write) {
  const timespec times[2] = {access, write};
  futimens(fd, times);
}

void Close(int fd) {
  // A negative descriptor is ignored, so the result of a failed Open may be passed here.
  if (fd >= 0) close(fd);
}

}  // namespace OsFile
