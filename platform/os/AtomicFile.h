#pragma once
// Durable replacement of small files, and reading back the newest complete copy.
//
// A file F is written as F.new (written and flushed), the current F is kept as F.bak (a hard
// link), F.new is renamed over F, and the folder is flushed. At every moment one complete copy
// exists among F.new, F and F.bak, so a crash at any step loses at most the write in progress.
// Every file operation goes through IFileOps so tests can fail or "crash" any step.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The file operations of the replace and read protocols. Paths are UTF-8. Every call returns 0
// or an errno value; none throws.
class IFileOps {
 public:
  virtual ~IFileOps() = default;

  // Reads at most `limit` bytes from the start of the file into `out`. ENOENT when it is absent; any
  // other error (EIO, EACCES, a short read) means the file's bytes are unknown, not that it is broken.
  virtual int ReadFile(const std::string& path, size_t limit, std::vector<uint8_t>* out) = 0;
  // Creates or truncates the file and writes the bytes. Not yet durable: see SyncFile.
  virtual int WriteFile(const std::string& path, const uint8_t* data, size_t size) = 0;
  // Flushes the file's data to the device.
  virtual int SyncFile(const std::string& path) = 0;
  // Gives the file a second name; EEXIST when `to` exists.
  virtual int Link(const std::string& from, const std::string& to) = 0;
  // Renames atomically, replacing `to` when it exists.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Flushes the names in a folder (creations, links, renames, removals) to the device.
  virtual int SyncFolder(const std::string& folder) = 0;
  virtual bool Exists(const std::string& path) = 0;
};

// The real file system. Private files are created readable by the owner only (0600), and a file that
// is rewritten in place is narrowed to that mode before its new bytes go in.
class CPosixFileOps : public IFileOps {
 public:
  explicit CPosixFileOps(bool privateFiles = false) : private_(privateFiles) {}
  int ReadFile(const std::string& path, size_t limit, std::vector<uint8_t>* out) override;
  int WriteFile(const std::string& path, const uint8_t* data, size_t size) override;
  int SyncFile(const std::string& path) override;
  int Link(const std::string& from, const std::string& to) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int SyncFolder(const std::string& folder) override;
  bool Exists(const std::string& path) override;
  // Private files: narrows an existing file (a copy written before by a wider mode) to 0600.
  // 0, ENOENT when absent, or the errno of chmod.
  int Narrow(const std::string& path);
  bool IsPrivate() const { return private_; }

 private:
  bool private_;
};

// The process-wide real file system.
IFileOps& PosixFileOps();
// The same for files that hold secrets (passwords): every file it writes has mode 0600.
CPosixFileOps& PrivatePosixFileOps();

namespace AtomicFile {

// The three names of a durably written file, in the order a reader tries them.
enum eCopy { COPY_NEW = 0, COPY_MAIN = 1, COPY_BACKUP = 2, COPY_COUNT = 3 };

std::string CopyPath(const std::string& path, eCopy copy);  // F.new, F or F.bak
std::string FolderOf(const std::string& path);              // "." when the path has no folder

// Writes `data` as `path` by the replace protocol above. Returns 0, or the errno of the step
// that failed. A failure leaves the previous F in place; F.new is removed when it failed to
// be written or flushed, and kept (complete) when a later step failed, for the next reader.
int Replace(IFileOps& ops, const std::string& path, const uint8_t* data, size_t size);

// Rates the bytes of one copy: 0 rejects it; among accepted copies the highest rating wins and
// ties go to the copy tried first. The copy is named because only F.new can be torn: F and F.bak
// only ever get their names from a flushed F.new.
using Rater = std::function<int(eCopy copy, const std::vector<uint8_t>& bytes)>;

struct stNewestCopy {
  bool found = false;
  eCopy copy = COPY_MAIN;      // where the chosen bytes came from
  std::vector<uint8_t> bytes;  // the chosen copy
  int ratings[COPY_COUNT] = {0, 0, 0};  // by eCopy; 0 for absent or rejected copies
  int error = 0;  // a copy could not be read (errno): nothing was chosen
};

// Reads each copy in `order` (at most `limit` bytes each) and picks the best one. A copy that cannot
// be read (any error but ENOENT) ends the read with `error` set and nothing found: its bytes may be
// the newest, so no other copy may stand in for it, nor replace it.
stNewestCopy ReadNewest(IFileOps& ops, const std::string& path, const std::vector<eCopy>& order, size_t limit,
                        const Rater& rate);

// After ReadNewest chose F.new or F.bak, puts the chosen copy in place as F without losing any
// complete copy on the way (an interrupted replace is finished; a missing or rejected F is rebuilt from
// F.bak). A later Replace would otherwise truncate F.new while it is the only copy of the newest data.
// An F that was read whole and accepted, only outranked by F.bak, stays: the next Replace keeps it as
// F.bak. Does nothing after a failed read. Returns 0 when done (or nothing was to be done), else an errno.
int RestoreMain(IFileOps& ops, const std::string& path, const stNewestCopy& chosen);

// Moves the file `from` to "<base>.damaged-<n>" with the first n from 1 whose name is free, never over an
// existing file, so that every damaged copy kept for the player keeps its own name. Returns 0 with the new
// name in *keptAs, or the errno of the step that failed (the file then stays where it was).
int MoveAside(IFileOps& ops, const std::string& from, const std::string& base, std::string* keptAs);

}  // namespace AtomicFile
