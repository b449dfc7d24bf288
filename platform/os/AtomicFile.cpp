#include "platform/os/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os/Eintr.h"

namespace {

int CloseChecked(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

}  // namespace

int CPosixFileOps::ReadFile(const std::string& path, size_t limit, std::vector<uint8_t>* out) {
  out->clear();
  // Non-blocking open so that a FIFO put in the file's place cannot hang the reader.
  const int fd = RetryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  const size_t want = static_cast<size_t>(st.st_size) < limit ? static_cast<size_t>(st.st_size) : limit;
  out->resize(want);
  size_t got = 0;
  while (got < want) {
    const ssize_t n = RetryOnEintr([&] { return ::read(fd, out->data() + got, want - got); });
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      out->clear();
      return err;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got < want) {
    // The file ended before the size it had when opened: its bytes are not known whole.
    out->clear();
    return EIO;
  }
  return 0;
}

int CPosixFileOps::WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  const mode_t mode = private_ ? 0600 : 0644;
  const int fd = RetryOnEintr([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode); });
  if (fd < 0) return errno;
  // An existing file keeps its mode through O_TRUNC: narrow it before the bytes go in.
  if (private_ && ::fchmod(fd, 0600) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n = RetryOnEintr([&] { return ::write(fd, data + done, size - done); });
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return err;
    }
    done += static_cast<size_t>(n);
  }
  return CloseChecked(fd);
}

int CPosixFileOps::SyncFile(const std::string& path) {
  const int fd = RetryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return errno;
  const int err = RetryOnEintr([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

int CPosixFileOps::Link(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int CPosixFileOps::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int CPosixFileOps::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int CPosixFileOps::SyncFolder(const std::string& folder) {
  const int fd = RetryOnEintr([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errno;
  int err = RetryOnEintr([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot flush a folder; their names are then as durable as they get.
  if (err == EINVAL || err == ENOTSUP) err = 0;
  return err;
}

bool CPosixFileOps::Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

IFileOps& PosixFileOps() {
  static CPosixFileOps ops;
  return ops;
}

CPosixFileOps& PrivatePosixFileOps() {
  static CPosixFileOps ops(true);
  return ops;
}

int CPosixFileOps::Narrow(const std::string& path) { return ::chmod(path.c_str(), 0600) == 0 ? 0 : errno; }

namespace AtomicFile {

std::string CopyPath(const std::string& path, eCopy copy) {
  switch (copy) {
    case COPY_NEW:
      return path + ".new";
    case COPY_BACKUP:
      return path + ".bak";
    default:
      return path;
  }
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

// Keeps the current F as F.bak. A hard link keeps F in place too; where links are not supported
// F is moved instead, and F.new (already flushed) covers the moment without F.
int KeepAsBackup(IFileOps& ops, const std::string& path) {
  const std::string backup = CopyPath(path, COPY_BACKUP);
  int err = ops.Remove(backup);
  if (err != 0 && err != ENOENT) return err;
  err = ops.Link(path, backup);
  if (err != 0 && err != EEXIST) err = ops.Rename(path, backup);
  return err;
}

// Writes and flushes F.new; on failure removes what may be a partial F.new.
int WriteNewCopy(IFileOps& ops, const std::string& path, const uint8_t* data, size_t size) {
  const std::string fresh = CopyPath(path, COPY_NEW);
  int err = ops.WriteFile(fresh, data, size);
  if (err == 0) err = ops.SyncFile(fresh);
  if (err != 0) ops.Remove(fresh);
  return err;
}

}  // namespace

int Replace(IFileOps& ops, const std::string& path, const uint8_t* data, size_t size) {
  int err = WriteNewCopy(ops, path, data, size);
  if (err != 0) return err;
  // From here on F.new is complete and flushed; a failure leaves it for the next reader.
  if (ops.Exists(path)) {
    err = KeepAsBackup(ops, path);
    if (err != 0) return err;
  }
  err = ops.Rename(CopyPath(path, COPY_NEW), path);
  if (err != 0) return err;
  return ops.SyncFolder(FolderOf(path));
}

stNewestCopy ReadNewest(IFileOps& ops, const std::string& path, const std::vector<eCopy>& order, size_t limit,
                        const Rater& rate) {
  stNewestCopy result;
  int best = 0;
  for (eCopy copy : order) {
    std::vector<uint8_t> bytes;
    const int err = ops.ReadFile(CopyPath(path, copy), limit, &bytes);
    if (err == ENOENT) continue;
    if (err != 0) {
      result = stNewestCopy();
      result.error = err;
      return result;
    }
    const int rating = rate(copy, bytes);
    result.ratings[copy] = rating;
    if (rating > best) {
      best = rating;
      result.found = true;
      result.copy = copy;
      result.bytes = std::move(bytes);
    }
  }
  return result;
}

int RestoreMain(IFileOps& ops, const std::string& path, const stNewestCopy& chosen) {
  if (!chosen.found || chosen.error != 0 || chosen.copy == COPY_MAIN) return 0;
  int err = 0;
  if (chosen.copy == COPY_NEW) {
    // Finish the interrupted replace; a usable F becomes the backup, a broken one does not
    // push out the backup we have.
    if (chosen.ratings[COPY_MAIN] > 0) {
      err = KeepAsBackup(ops, path);
      if (err != 0) return err;
    }
  } else {
    // A whole F that was only outranked is no damage to mend: the next Replace keeps it as F.bak.
    if (chosen.ratings[COPY_MAIN] > 0) return 0;
    // F and F.new are missing or broken: rebuild F from the backup's bytes, keeping F.bak.
    err = WriteNewCopy(ops, path, chosen.bytes.data(), chosen.bytes.size());
    if (err != 0) return err;
  }
  err = ops.Rename(CopyPath(path, COPY_NEW), path);
  if (err != 0) return err;
  return ops.SyncFolder(FolderOf(path));
}

int MoveAside(IFileOps& ops, const std::string& from, const std::string& base, std::string* keptAs) {
  constexpr int kMaxKept = 9999;
  for (int n = 1; n <= kMaxKept; ++n) {
    const std::string to = base + ".damaged-" + std::to_string(n);
    if (ops.Exists(to)) continue;
    // A second name first: a link never replaces a file that appeared in the meantime.
    int err = ops.Link(from, to);
    if (err == EEXIST) continue;
    if (err == 0) {
      err = ops.Remove(from);
      if (err != 0) {
        ops.Remove(to);
        return err;
      }
    } else if (err == EPERM || err == EOPNOTSUPP || err == EMLINK) {
      // No links on this file system: the name was free a moment ago, and the folder is the player's own.
      err = ops.Rename(from, to);
    }
    if (err != 0) return err;
    *keptAs = to;
    ops.SyncFolder(FolderOf(to));
    return 0;
  }
  return EEXIST;
}

}  // namespace AtomicFile
