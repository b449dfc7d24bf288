#pragma once
// Replaces files of one folder as a unit that a crash or power loss cannot leave half done.
//
// Before a file changes, a line saying how to undo the change is appended to "update.journal" and flushed;
// the previous content stays reachable as a hard link in "update.backup/". Commit flushes the folders and
// marks the journal done; only then are the backups dropped. Recover, run by the next start of the updater
// or the game, finishes a committed journal and undoes an unfinished one, so the folder is the old set of
// files or the new one, never a mix. Paths are relative, '/'-separated, already checked by the caller;
// every open stays beneath the folder and follows no symbolic link.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace UpdateJournal {

constexpr const char* kJournalName = "update.journal";
constexpr const char* kBackupFolder = "update.backup";
// Held (flock) by the updater while it works; a program that is not the updater recovers only when it can
// take it, so it never undoes a run in progress.
constexpr const char* kLockName = "update.lock";

enum eRecovery {
  RECOVERY_NONE,         // no journal: nothing to do
  RECOVERY_ROLLED_BACK,  // an unfinished update was undone
  RECOVERY_COMPLETED,    // a committed update's clean-up was finished
  RECOVERY_FAILED,       // a step failed; the journal stays for the next try
  RECOVERY_BUSY,         // an updater is at work in the folder: nothing was done
  RECOVERY_SET_ASIDE,    // a damaged journal was renamed away with its backups; nothing else was touched
  RECOVERY_UNREADABLE,   // the folder cannot be read: whether an update was cut short there cannot be told
};

// A journal file's name once moved aside, and its backup folder's: "<name>.damaged-<n>".
constexpr const char* kDamagedSuffix = ".damaged-";

struct stRecord {
  char kind = 0;  // 'D' folder made, 'B' file backed up, 'N' new file, 'C' committed
  std::string index;
  std::string path;
};

struct stDamage {
  int line = 0;      // 1-based
  std::string what;  // printable ASCII, with the offending line quoted
};

// Reads a journal's text. False at the first damaged line: a first line that is not the mark, an unknown
// record, a path that is not plain and relative below the folder, a bad backup number, a record after the
// commit. A torn last line (no line end) is no damage: it was never acted upon, so it is dropped.
bool ParseText(const std::string& text, std::vector<stRecord>* records, stDamage* damage);

// Safe to call at every start; cheap when there is no journal. `error` gets the reason of a failure, or for
// RECOVERY_SET_ASIDE the damaged line and the names moved aside. A damaged journal is never acted upon: it
// names paths we cannot trust, so the folder stays as it is and the next update can run.
eRecovery Recover(const std::string& folder, std::string* error = nullptr);

// For the game's start-up: Recover, unless an updater holds the folder's lock.
eRecovery RecoverUnlessLocked(const std::string& folder, std::string* error = nullptr);

// True for the names this journal owns (the journal, the backup folder and what lies below it).
bool IsReservedName(const std::string& relativePath);

class CTransaction {
 public:
  enum eStage { STAGE_NONE, STAGE_FOLDER, STAGE_FILE };
  struct stResult {
    int error = 0;              // errno; 0 on success
    eStage stage = STAGE_NONE;  // what failed: making a parent folder, or writing the file
    bool ok() const { return error == 0; }
  };

  CTransaction() = default;
  CTransaction(const CTransaction&) = delete;
  CTransaction& operator=(const CTransaction&) = delete;
  ~CTransaction();  // rolls back an open transaction

  // Starts the journal in `folder` (an earlier journal must have been recovered first). 0 or errno.
  int Begin(const std::string& folder);
  // Writes one file: `fill` writes the whole content to the descriptor and returns 0 or an errno. A file
  // that existed keeps its permission bits; a new one takes `newMode` & 0777 (never set-id bits). A path
  // written twice keeps the backup of its content from before the transaction.
  stResult WriteFile(const std::string& relativePath, const std::function<int(int fd)>& fill, uint32_t newMode);
  // Makes the new set of files the folder's content. 0 or errno (then nothing is committed: roll back).
  int Commit();
  // Undoes every change made since Begin. 0 or errno (the journal stays for the next Recover).
  int Rollback();
  bool IsOpen() const { return journalFd_ >= 0; }

  // Test seam: called after each completed step of WriteFile (0 temp written, 1 journal line, 2 backup
  // linked, 3 file in place) with the count of files begun so far.
  std::function<void(int fileIndex, int step)> onStep;

 private:
  int Append(const std::string& line);
  void Close();

  std::string folder_;
  int rootFd_ = -1;
  int backupFd_ = -1;
  int journalFd_ = -1;
  int next_ = 0;
  std::set<std::string> recorded_;
  std::set<std::string> touchedFolders_;
};

}  // namespace UpdateJournal
