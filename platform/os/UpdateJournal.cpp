/*
 * Updates a group of files in a folder as one unit by recording steps in a journal before taking
 * them. A transaction runs from Begin through its WriteFile calls to Commit or Rollback; new
 * content is built in the backup folder and renamed into place, while a replaced file is kept
 * there as a hard link. Recover reads the journal: with a commit record it only cleans up, without
 * one it undoes the records from last to first. Commit and Rollback both finish through Recover,
 * so ordinary endings and restarts after a crash share one path.
 */
#include "platform/os/UpdateJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os/Eintr.h"

namespace UpdateJournal {

namespace {

constexpr const char* kMagic = "KVJ1";

// Opens `path` (relative to `dirFd`) without leaving the folder and without following any symbolic link.
int OpenBeneath(int dirFd, const std::string& path, int flags, mode_t mode = 0) {
  open_how how;
  std::memset(&how, 0, sizeof how);
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  // openat2 refuses a non-zero mode when no file is to be created, so it is passed on only with
  // O_CREAT.
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    // An empty path stands for the folder itself, which is what SplitParent yields as the parent
    // of a top-level name.
    long fd = syscall(SYS_openat2, dirFd, path.empty() ? "." : path.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != EINTR) return static_cast<int>(fd);
  }
}

// "a/b/c.txt" gives "a/b" and "c.txt"; "c.txt" gives an empty parent; "a/" gives an empty base,
// which WriteFile refuses.
void SplitParent(const std::string& rel, std::string* parent, std::string* base) {
  size_t slash = rel.rfind('/');
  if (slash == std::string::npos) {
    parent->clear();
    *base = rel;
  } else {
    *parent = rel.substr(0, slash);
    *base = rel.substr(slash + 1);
  }
}

int SyncFolder(int rootFd, const std::string& rel) {
  // Opened for reading and not with O_PATH, because fsync does not work on an O_PATH descriptor.
  int fd = OpenBeneath(rootFd, rel, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return errno;
  int err = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return err;
}

// Removes every file in the backup folder, then the folder. ENOENT counts as done.
int RemoveBackups(int rootFd) {
  int fd = OpenBeneath(rootFd, kBackupFolder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  int err = 0;
  // On success the stream owns `fd` and closedir closes it; only after a failure must it be closed
  // by hand.
  DIR* dir = fdopendir(fd);
  if (!dir) {
    err = errno;
    close(fd);
    return err;
  }
  // The names are collected before the first removal, since changing a folder while readdir walks
  // it can disturb the listing.
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  for (const std::string& n : names) {
    // A failure does not stop the loop: as much as possible is removed and the first error is the
    // one returned.
    if (unlinkat(dirfd(dir), n.c_str(), 0) != 0 && errno != ENOENT && !err) err = errno;
  }
  closedir(dir);
  if (unlinkat(rootFd, kBackupFolder, AT_REMOVEDIR) != 0 && errno != ENOENT && !err) err = errno;
  return err;
}

// The line as printable ASCII, cut short: it goes into logs and messages.
std::string Quote(const std::string& line) {
  // Backslash and quote are escaped too, so the quoted text can be read in one way only; a tab,
  // for instance, becomes \x09. The cut is at 80 input bytes, before escaping.
  static const char* kHex = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < line.size() && i < 80; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (line.size() > 80) out += "...";
  return out + "\"";
}

// What the writer records: '/'-separated names, none empty, "." or "..", no NUL, none of our own.
bool IsPlainRelative(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos || IsReservedName(path)) return false;
  size_t pos = 0;
  for (;;) {
    size_t slash = path.find('/', pos);
    std::string name = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    // An empty name catches a leading, doubled or trailing slash: "/a", "a//b" and "a/" are all
    // refused.
    if (name.empty() || name == "." || name == "..") return false;
    if (slash == std::string::npos) return true;
    pos = slash + 1;
  }
}

}  // namespace

// Turns the journal into records: after the first line, "D path" is a created folder, "N path" a
// new file, "B number path" a replaced file and "C" the commit. A text without one complete line
// is valid and gives no records, as when a crash hit right after the journal's creation. On false,
// `damage` is set and `records` holds only what came before the bad line.
bool ParseText(const std::string& text, std::vector<stRecord>* records, stDamage* damage) {
  records->clear();
  size_t pos = 0;
  int number = 0;
  bool committed = false;
  auto damaged = [&](const std::string& what, const std::string& line) {
    damage->line = number;
    damage->what = what + ": " + Quote(line);
    return false;
  };
  for (;;) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) return true;  // a torn last line was never acted upon
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (++number == 1) {
      if (line != kMagic)
        return damaged(std::string("not an update journal (the first line is not ") + kMagic + ")", line);
      continue;
    }
    if (committed) return damaged("a record after the commit", line);
    stRecord r;
    if (line == "C") {
      r.kind = 'C';
      committed = true;
    } else if (line.size() >= 2 && (line[0] == 'D' || line[0] == 'N') && line[1] == ' ') {
      r.kind = line[0];
      r.path = line.substr(2);
    } else if (line.size() >= 2 && line[0] == 'B' && line[1] == ' ') {
      // Only the first space after the number separates, so a path may contain spaces: "B 12 my
      // file.txt" gives index "12" and path "my file.txt".
      size_t space = line.find(' ', 2);
      if (space == std::string::npos) return damaged("a backup record without a path", line);
      r.kind = 'B';
      r.index = line.substr(2, space - 2);
      r.path = line.substr(space + 1);
      // The index becomes part of a backup's file name, so only the form the writer produces is
      // accepted: digits, no leading zero ("0" is valid, "07" is not), at most nine of them.
      if (r.index.empty() || r.index.size() > 9 || r.index.find_first_not_of("0123456789") != std::string::npos ||
          (r.index.size() > 1 && r.index[0] == '0'))
        return damaged("a bad backup number", line);
    } else {
      return damaged("an unknown record", line);
    }
    if (r.kind != 'C' && !IsPlainRelative(r.path))
      return damaged("a path that is not plain and inside the folder", line);
    records->push_back(std::move(r));
  }
}

namespace {

// Returns 0 at the end of the file or the errno of the failed read; `out` may then hold a partial
// text, which Recover does not parse.
int ReadAll(int fd, std::string* out) {
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    out->append(buf, static_cast<size_t>(n));
  }
}

// Undoes one record and returns 0 or an errno. Work that is already undone, or was recorded but
// not carried out, counts as success, so an interrupted recovery can be run again from the start.
int UndoRecord(int rootFd, int backupFd, const stRecord& r, std::set<std::string>* touched) {
  std::string parent, base;
  SplitParent(r.path, &parent, &base);
  int parentFd = OpenBeneath(rootFd, parent, O_PATH | O_DIRECTORY);
  if (parentFd < 0) return errno == ENOENT ? 0 : errno;  // nothing below a missing folder was made by us
  int err = 0;
  if (r.kind == 'B') {
    std::string backup = "b" + r.index;
    struct stat st;
    // A missing backup is no error: either the crash came before the link was made, when the
    // original was still in place, or an earlier recovery has already moved it back.
    if (backupFd >= 0 && fstatat(backupFd, backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      // If the original was linked but not yet replaced, both names are the same file; rename then
      // does nothing and RemoveBackups deletes the extra link.
      if (renameat(backupFd, backup.c_str(), parentFd, base.c_str()) != 0) err = errno;
    }
  } else if (r.kind == 'N') {
    if (unlinkat(parentFd, base.c_str(), 0) != 0 && errno != ENOENT) err = errno;
  } else if (r.kind == 'D') {
    // Only when empty: a folder that holds files of others stays.
    unlinkat(parentFd, base.c_str(), AT_REMOVEDIR);
  }
  close(parentFd);
  // Remembered so that Recover can flush the folder before it deletes the backups.
  touched->insert(parent);
  return err;
}

}  // namespace

namespace {

// Renames the journal and its backups to the first free "<name>.damaged-<n>", never over an existing file.
eRecovery SetAside(int rootFd, const std::string& folder, const stDamage& damage, std::string* error) {
  const std::string journalPath = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + kJournalName;
  const std::string where = journalPath + " line " + std::to_string(damage.line) + ": " + damage.what;
  for (int n = 1; n <= 1000; ++n) {
    const std::string suffix = kDamagedSuffix + std::to_string(n);
    const std::string journalAside = kJournalName + suffix;
    const std::string backupAside = kBackupFolder + suffix;
    struct stat st;
    // Both names must be free, so that a journal and its backups end up with the same number.
    if (fstatat(rootFd, backupAside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    // RENAME_NOREPLACE checks and renames in one step; a name taken in the meantime gives EEXIST
    // and the next number is tried.
    if (renameat2(rootFd, kJournalName, rootFd, journalAside.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) continue;
      if (error) *error = where + "; it could not be moved aside: " + std::strerror(errno);
      return RECOVERY_FAILED;
    }
    std::string moved = journalAside;
    // The journal has been moved by now, so a failure here only changes the message; a missing
    // backup folder is not mentioned.
    if (renameat2(rootFd, kBackupFolder, rootFd, backupAside.c_str(), RENAME_NOREPLACE) == 0) {
      moved += " and the backups to " + backupAside;
    } else if (errno != ENOENT) {
      moved += " (the backups could not be moved: " + std::string(std::strerror(errno)) + ")";
    }
    fsync(rootFd);
    if (error)
      *error = where + "; nothing was undone: the journal was moved to " + moved + " and the folder left as it is";
    return RECOVERY_SET_ASIDE;
  }
  if (error) *error = where + "; no free name to move it aside";
  return RECOVERY_FAILED;
}

}  // namespace

// Matches a reserved name itself and everything below it, but not a longer name that merely begins
// with it. `rel[n]` is read only when `rel` is longer than the matched name.
bool IsReservedName(const std::string& rel) {
  auto is = [&](const char* name) {
    size_t n = std::strlen(name);
    return rel.compare(0, n, name) == 0 && (rel.size() == n || rel[n] == '/');
  };
  return is(kJournalName) || is(kBackupFolder);
}

// The journal decides the outcome. None: leftover backups are removed. Damaged: it is set aside
// and nothing is undone. Uncommitted: its records are undone. Committed: only the clean-up is
// left.
eRecovery Recover(const std::string& folder, std::string* error) {
  auto fail = [&](const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    return RECOVERY_FAILED;
  };
  // A folder that cannot be listed and entered cannot hold a journal this process could read: its reason is the
  // folder's, not an interrupted update's.
  int rootFd = faccessat(AT_FDCWD, folder.c_str(), R_OK | X_OK, AT_EACCESS) == 0
                   ? open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                   : -1;
  if (rootFd < 0) {
    // Called for its message only; the result is RECOVERY_UNREADABLE and not the value that `fail`
    // returns.
    fail(folder, errno);
    return RECOVERY_UNREADABLE;
  }
  int journalFd = OpenBeneath(rootFd, kJournalName, O_RDONLY);
  if (journalFd < 0) {
    int err = errno;
    eRecovery result = RECOVERY_NONE;
    if (err != ENOENT) {
      result = fail(folder + "/" + kJournalName, err);
    } else if ((err = RemoveBackups(rootFd)) != 0) {
      // A crash between the backup folder's creation and the journal's left only clean copies behind.
      result = fail(folder + "/" + kBackupFolder, err);
    }
    close(rootFd);
    return result;
  }
  std::string text;
  int err = ReadAll(journalFd, &text);
  close(journalFd);
  if (err) {
    close(rootFd);
    return fail(folder + "/" + kJournalName, err);
  }
  std::vector<stRecord> records;
  stDamage damage;
  if (!ParseText(text, &records, &damage)) {
    eRecovery result = SetAside(rootFd, folder, damage, error);
    close(rootFd);
    return result;
  }
  bool committed = std::any_of(records.begin(), records.end(), [](const stRecord& r) { return r.kind == 'C'; });
  std::set<std::string> touched;
  if (!committed) {
    // May be -1 when the crash came before the backup folder was made; UndoRecord then skips the
    // backups.
    int backupFd = OpenBeneath(rootFd, kBackupFolder, O_PATH | O_DIRECTORY);
    // Newest first, so that a folder is emptied before its own removal is tried: with "D a"
    // followed by "N a/x", the file a/x goes first and then a.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      int e = UndoRecord(rootFd, backupFd, *it, &touched);
      if (e && !err) err = e;
    }
    if (backupFd >= 0) close(backupFd);
    // The restored names should reach the disk before the backups and the journal that could
    // restore them again are deleted.
    for (const std::string& t : touched) SyncFolder(rootFd, t);
    // The journal and the remaining backups stay in place after a failure, so a later Recover can
    // try again.
    if (err) {
      close(rootFd);
      return fail(folder, err);
    }
  }
  err = RemoveBackups(rootFd);
  // The journal goes last: a crash before this point leaves it in place, and the next Recover
  // repeats the clean-up. It is also kept when the backups could not be removed.
  if (!err && unlinkat(rootFd, kJournalName, 0) != 0 && errno != ENOENT) err = errno;
  if (!err && fsync(rootFd) != 0) err = errno;
  close(rootFd);
  if (err) return fail(folder, err);
  return committed ? RECOVERY_COMPLETED : RECOVERY_ROLLED_BACK;
}

// Runs Recover unless another process holds a conflicting lock on the lock file, in which case the
// journal may belong to an update still in progress and is left alone.
eRecovery RecoverUnlessLocked(const std::string& folder, std::string* error) {
  int rootFd = faccessat(AT_FDCWD, folder.c_str(), R_OK | X_OK, AT_EACCESS) == 0
                   ? open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                   : -1;
  if (rootFd < 0) {
    if (error) *error = folder + ": " + std::strerror(errno);
    return RECOVERY_UNREADABLE;
  }
  int lockFd = OpenBeneath(rootFd, kLockName, O_RDONLY);
  close(rootFd);
  // The lock is shared and does not wait. It belongs to `lockFd`, which therefore stays open until
  // Recover has returned.
  if (lockFd >= 0 && flock(lockFd, LOCK_SH | LOCK_NB) != 0) {
    close(lockFd);
    return RECOVERY_BUSY;
  }
  eRecovery result = Recover(folder, error);
  if (lockFd >= 0) close(lockFd);
  return result;
}

// A transaction that was neither committed nor rolled back is undone here.
CTransaction::~CTransaction() {
  if (IsOpen()) Rollback();
  Close();
}

// Releases the descriptors only and leaves the files on disk as they are; each is set to -1, so
// repeated calls do nothing.
void CTransaction::Close() {
  for (int* fd : {&journalFd_, &backupFd_, &rootFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

int CTransaction::Begin(const std::string& folder) {
  Close();
  folder_ = folder;
  next_ = 0;
  recorded_.clear();
  touchedFolders_.clear();
  rootFd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) return errno;
  int err = 0;
  // O_EXCL makes an existing journal fail with EEXIST, so the record of an earlier update is not
  // overwritten. That path returns without calling Recover, since the journal is not this
  // transaction's own.
  journalFd_ = OpenBeneath(rootFd_, kJournalName, O_WRONLY | O_CREAT | O_EXCL | O_APPEND, 0644);
  if (journalFd_ < 0) {
    err = errno;
    Close();
    return err;
  }
  // Old backups are cleared because numbering starts at 0 again: a leftover "t0" or "b0" would
  // collide with the new files.
  if ((err = Append(kMagic)) == 0 && (err = RemoveBackups(rootFd_)) == 0) {
    if (mkdirat(rootFd_, kBackupFolder, 0700) != 0) err = errno;
  }
  if (!err) {
    backupFd_ = OpenBeneath(rootFd_, kBackupFolder, O_RDONLY | O_DIRECTORY);
    if (backupFd_ < 0) err = errno;
  }
  // Makes the names of the journal and the backup folder durable before a file of the caller is
  // changed.
  if (!err && fsync(rootFd_) != 0) err = errno;
  if (err) {
    Close();
    // The journal holds no records yet, so this only removes what Begin has created.
    Recover(folder);
  }
  return err;
}

// Returns only after the line has been flushed. Callers make the recorded change afterwards, so a
// change found on disk after a crash has its record in the journal.
int CTransaction::Append(const std::string& line) {
  std::string text = line + "\n";
  int err = WriteAll(journalFd_, text.data(), text.size());
  if (!err && fdatasync(journalFd_) != 0) err = errno;
  return err;
}

// Replaces or creates one file: the content goes to a temporary file, the step is recorded, an
// existing file is linked as backup, and a rename puts the new one in place. A failure leaves the
// transaction open for the caller to roll back.
CTransaction::stResult CTransaction::WriteFile(const std::string& rel, const std::function<int(int fd)>& fill,
                                               uint32_t newMode) {
  stResult result;
  auto failed = [&](eStage stage, int err) {
    result.stage = stage;
    // An error of 0 is turned into EIO, so that a failure cannot be mistaken for success.
    result.error = err ? err : EIO;
    return result;
  };
  if (!IsOpen()) return failed(STAGE_FILE, EBADF);
  if (rel.empty() || IsReservedName(rel)) return failed(STAGE_FILE, EINVAL);
  std::string parent, base;
  SplitParent(rel, &parent, &base);
  if (base.empty()) return failed(STAGE_FILE, EINVAL);

  // The parents, one level at a time, each recorded before it is made.
  size_t pos = 0;
  // For the parent "a/b" this handles "a" and then "a/b"; for a file directly in the root folder
  // the parent is empty and the loop does not run.
  while (pos < parent.size()) {
    size_t slash = parent.find('/', pos);
    std::string upTo = parent.substr(0, slash);
    int fd = OpenBeneath(rootFd_, upTo, O_PATH | O_DIRECTORY);
    if (fd >= 0) {
      close(fd);
    } else if (errno == ENOENT) {
      std::string above, name;
      SplitParent(upTo, &above, &name);
      int err = Append("D " + upTo);
      if (err) return failed(STAGE_FOLDER, err);
      int aboveFd = OpenBeneath(rootFd_, above, O_PATH | O_DIRECTORY);
      if (aboveFd < 0) return failed(STAGE_FOLDER, errno);
      err = mkdirat(aboveFd, name.c_str(), 0755) == 0 ? 0 : errno;  // flushed with the others at Commit
      close(aboveFd);
      if (err) return failed(STAGE_FOLDER, err);
      touchedFolders_.insert(above);
    } else {
      return failed(STAGE_FOLDER, errno);
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }

  int parentFd = OpenBeneath(rootFd_, parent, O_PATH | O_DIRECTORY);
  if (parentFd < 0) return failed(STAGE_FOLDER, errno);
  struct stat st;
  bool exists = fstatat(parentFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) {
    int err = errno;
    close(parentFd);
    return failed(STAGE_FILE, err);
  }
  if (exists && !S_ISREG(st.st_mode)) {
    close(parentFd);
    return failed(STAGE_FILE, S_ISDIR(st.st_mode) ? EISDIR : ELOOP);  // never replace a folder or a link
  }
  // A replaced file keeps its permission bits; `newMode` counts only for a new one.
  mode_t mode = exists ? (st.st_mode & 0777) : (newMode & 0777);
  // The number is used up even if the write fails later, so temporary and backup names do not
  // repeat within a transaction.
  const int index = next_++;
  const std::string temp = "t" + std::to_string(index);
  const std::string backup = "b" + std::to_string(index);

  // Created with 0600, so that others cannot read the unfinished content; the final mode is set
  // once `fill` is done.
  int fd = openat(backupFd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  int err = fd < 0 ? errno : 0;
  if (!err) err = fill(fd);
  if (!err && fchmod(fd, mode) != 0) err = errno;
  // The content must be on disk before the rename, or a crash could leave the final name with
  // missing data.
  if (!err && fsync(fd) != 0) err = errno;
  if (fd >= 0 && close(fd) != 0 && !err) err = errno;
  if (err) {
    unlinkat(backupFd_, temp.c_str(), 0);
    close(parentFd);
    return failed(STAGE_FILE, err);
  }
  // Steps reported to the hook: 0 temporary file complete, 1 recorded, 2 backup linked, 3 new file
  // in place. A new file has no step 2, and a path written before in this transaction has neither
  // 1 nor 2.
  if (onStep) onStep(index, 0);

  // Only the first write of a path is recorded, since that record leads back to the state before
  // the transaction. A second backup would hold content this transaction wrote itself.
  if (!recorded_.count(rel)) {
    err = Append(exists ? "B " + std::to_string(index) + " " + rel : "N " + rel);
    if (!err) {
      recorded_.insert(rel);
      if (onStep) onStep(index, 1);
      if (exists) {
        // A hard link keeps the old content without copying and leaves the original name in place
        // until the rename. The folder is flushed so that the backup survives a crash that the
        // replacement survives.
        if (linkat(parentFd, base.c_str(), backupFd_, backup.c_str(), 0) != 0 || fsync(backupFd_) != 0) err = errno;
        if (!err && onStep) onStep(index, 2);
      }
    }
  }
  if (!err && renameat(backupFd_, temp.c_str(), parentFd, base.c_str()) != 0) err = errno;
  close(parentFd);
  if (err) {
    // A record already written may stay: undoing it finds no backup to restore or no new file to
    // remove, or puts back the same file.
    unlinkat(backupFd_, temp.c_str(), 0);
    return failed(STAGE_FILE, err);
  }
  touchedFolders_.insert(parent);
  if (onStep) onStep(index, 3);
  return result;
}

int CTransaction::Commit() {
  if (!IsOpen()) return EBADF;
  int err = 0;
  for (const std::string& f : touchedFolders_) {
    // The renames must be durable before the commit record, or a crash could leave a committed
    // journal with old names on disk. On an error the transaction stays open and can still be
    // rolled back.
    if ((err = SyncFolder(rootFd_, f)) != 0) return err;
  }
  if ((err = Append("C")) != 0) return err;
  // Committed: what follows is clean-up that Recover also finishes after a crash.
  Close();
  Recover(folder_);
  return 0;
}

int CTransaction::Rollback() {
  if (!IsOpen()) return 0;
  // Recover opens the folder and journal by name again, finds no commit record and undoes the
  // recorded steps.
  Close();
  std::string ignored;
  const eRecovery result = Recover(folder_, &ignored);
  return result == RECOVERY_FAILED || result == RECOVERY_UNREADABLE ? EIO : 0;
}

}  // namespace UpdateJournal
