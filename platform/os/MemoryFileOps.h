#pragma once
// An in-memory file system for tests and fuzzing. It can fail any operation, or "crash" at any
// operation and then show a state a real disk could be left in after a power cut: names that
// were not flushed by SyncFolder may be lost (in order), and data not flushed by SyncFile may be
// kept, old, empty, half-written or zero-filled.
#include <map>
#include <string>
#include <vector>

#include "platform/os/AtomicFile.h"

class CMemoryFileOps : public IFileOps {
 public:
  // What unflushed file data looks like after a crash.
  enum eLostData {
    LOST_DATA_KEPT,    // everything written reached the disk
    LOST_DATA_OLD,     // the data last flushed (nothing for a new file)
    LOST_DATA_EMPTY,   // the file is empty
    LOST_DATA_HALF,    // the first half of what was written
    LOST_DATA_ZEROED,  // the written size, filled with zeros
    LOST_DATA_COUNT
  };

  int ReadFile(const std::string& path, size_t limit, std::vector<uint8_t>* out) override;
  int WriteFile(const std::string& path, const uint8_t* data, size_t size) override;
  int SyncFile(const std::string& path) override;
  int Link(const std::string& from, const std::string& to) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int SyncFolder(const std::string& folder) override;
  bool Exists(const std::string& path) override;

  // Puts a complete, flushed file in place (set-up of a test).
  void Put(const std::string& path, const std::vector<uint8_t>& bytes);
  // The current content of a file; false when it does not exist.
  bool Get(const std::string& path, std::vector<uint8_t>* out) const;
  std::vector<std::string> Names() const;

  // Operations counted since construction or the last Restart.
  int OperationCount() const { return operations_; }
  // Operation number `index` (counted as above) fails once with `err` and has no effect.
  void FailAt(int index, int err);
  // Every read of `path` fails with `err` (EIO: a bad sector, EACCES: a file made unreadable) until
  // called again with 0. Other operations on the file are not affected; Restart keeps it.
  void FailReads(const std::string& path, int err);
  // Operation number `index` crashes: a write still leaves its unflushed data, any other
  // operation does nothing; it and every later operation fail with EIO until Restart.
  void CrashAt(int index);
  bool Crashed() const { return crashed_; }
  // Name changes made since the last SyncFolder (Restart may keep any prefix of them).
  int PendingNameChanges() const { return static_cast<int>(pending_.size()); }
  // Comes back after the crash: keeps the flushed names plus the first `keptNameChanges` later
  // ones (-1: all of them), and applies `lost` to every file with unflushed data.
  void Restart(eLostData lost, int keptNameChanges);

 private:
  struct stInode {
    std::vector<uint8_t> data;
    std::vector<uint8_t> flushed;
    bool dirty = false;
  };
  // One atomic change of names: each entry sets a name to an inode, or erases it (inode -1).
  using NameChange = std::vector<std::pair<std::string, int>>;

  bool Begin(int* err);  // counts an operation; false (with *err) when it must not run
  void Apply(std::map<std::string, int>& names, const NameChange& change);
  void Change(NameChange change);

  std::map<int, stInode> inodes_;
  std::map<std::string, int> names_;
  std::map<std::string, int> flushedNames_;
  std::vector<NameChange> pending_;
  int nextInode_ = 1;
  int operations_ = 0;
  int failAt_ = -1;
  int failErr_ = 0;
  std::map<std::string, int> unreadable_;
  int crashAt_ = -1;
  bool crashed_ = false;
};
