/*
 * Simulates a file system in memory, including a crash that loses what was not flushed. Names
 * point to numbered inodes, and both have a live and a flushed state: SyncFile flushes the data of
 * one inode, SyncFolder the names. File operations pass through Begin, which counts them and
 * brings in the planned failure or crash; after a crash they fail until Restart settles what
 * survived. Put, Get and Names are not counted, so tests can prepare and inspect files without
 * shifting the planned index.
 */
#include "platform/os/MemoryFileOps.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>

// The operation that crashes still gets true, with crashed_ now set, so callers must test crashed_
// themselves. WriteFile alone carries on and leaves its bytes behind; the others stop before
// changing anything. Refused operations are counted too.
bool CMemoryFileOps::Begin(int* err) {
  const int index = operations_++;
  if (crashed_) {
    *err = EIO;
    return false;
  }
  // Tested before the crash, so when both are planned for one index the failure wins and no crash
  // happens.
  if (index == failAt_) {
    *err = failErr_;
    return false;
  }
  if (index == crashAt_) crashed_ = true;
  *err = 0;
  return true;
}

void CMemoryFileOps::Apply(std::map<std::string, int>& names, const NameChange& change) {
  for (const auto& entry : change) {
    // A negative inode number stands for removing the name.
    if (entry.second < 0) {
      names.erase(entry.first);
    } else {
      names[entry.first] = entry.second;
    }
  }
}

// The live names change at once, while the pending copy lets Restart replay the change or drop it.
void CMemoryFileOps::Change(NameChange change) {
  Apply(names_, change);
  pending_.push_back(std::move(change));
}

int CMemoryFileOps::ReadFile(const std::string& path, size_t limit, std::vector<uint8_t>* out) {
  out->clear();
  int err;
  if (!Begin(&err)) return err;
  if (crashed_) return EIO;
  const auto it = names_.find(path);
  if (it == names_.end()) return ENOENT;
  const auto failing = unreadable_.find(path);
  if (failing != unreadable_.end()) return failing->second;
  const std::vector<uint8_t>& data = inodes_[it->second].data;
  // A longer file is cut to limit bytes and still reported as success.
  out->assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(limit, data.size())));
  return 0;
}

int CMemoryFileOps::WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  int err;
  if (!Begin(&err)) return err;
  auto it = names_.find(path);
  int inode;
  if (it == names_.end()) {
    inode = nextInode_++;
    // Creates the inode empty, flushed data included, so a new file that was never synced can come
    // back with no bytes.
    inodes_[inode];
    Change({{path, inode}});
  } else {
    // Writing keeps the inode, so other names given to it by Link show the new bytes too.
    inode = it->second;
  }
  stInode& node = inodes_[inode];
  node.data.assign(data, data + size);
  node.dirty = true;
  // The crashing write reports EIO though its bytes are in place, marked dirty for Restart to keep
  // or damage.
  return crashed_ ? EIO : 0;
}

int CMemoryFileOps::SyncFile(const std::string& path) {
  int err;
  if (!Begin(&err)) return err;
  if (crashed_) return EIO;
  const auto it = names_.find(path);
  if (it == names_.end()) return ENOENT;
  stInode& node = inodes_[it->second];
  node.flushed = node.data;
  node.dirty = false;
  return 0;
}

int CMemoryFileOps::Link(const std::string& from, const std::string& to) {
  int err;
  if (!Begin(&err)) return err;
  if (crashed_) return EIO;
  const auto it = names_.find(from);
  if (it == names_.end()) return ENOENT;
  if (names_.count(to)) return EEXIST;
  Change({{to, it->second}});
  return 0;
}

int CMemoryFileOps::Rename(const std::string& from, const std::string& to) {
  int err;
  if (!Begin(&err)) return err;
  if (crashed_) return EIO;
  const auto it = names_.find(from);
  if (it == names_.end()) return ENOENT;
  if (from == to) return 0;
  // Both halves form a single change, so a restart keeps the whole rename or none of it.
  Change({{from, -1}, {to, it->second}});
  return 0;
}

int CMemoryFileOps::Remove(const std::string& path) {
  int err;
  if (!Begin(&err)) return err;
  if (crashed_) return EIO;
  if (!names_.count(path)) return ENOENT;
  Change({{path, -1}});
  return 0;
}

// The folder is ignored: all names become durable together.
int CMemoryFileOps::SyncFolder(const std::string&) {
  int err;
  if (!Begin(&err)) return err;
  if (crashed_) return EIO;
  flushedNames_ = names_;
  pending_.clear();
  return 0;
}

bool CMemoryFileOps::Exists(const std::string& path) {
  int err;
  if (!Begin(&err) || crashed_) return false;
  return names_.count(path) != 0;
}

// Data and name count as already flushed, and no pending change is recorded.
void CMemoryFileOps::Put(const std::string& path, const std::vector<uint8_t>& bytes) {
  auto it = names_.find(path);
  const int inode = it == names_.end() ? nextInode_++ : it->second;
  stInode& node = inodes_[inode];
  node.data = bytes;
  node.flushed = bytes;
  node.dirty = false;
  names_[path] = inode;
  flushedNames_[path] = inode;
}

bool CMemoryFileOps::Get(const std::string& path, std::vector<uint8_t>* out) const {
  const auto it = names_.find(path);
  if (it == names_.end()) return false;
  *out = inodes_.at(it->second).data;
  return true;
}

std::vector<std::string> CMemoryFileOps::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : names_) names.push_back(entry.first);
  return names;
}

void CMemoryFileOps::FailAt(int index, int err) {
  failAt_ = index;
  failErr_ = err;
}

void CMemoryFileOps::FailReads(const std::string& path, int err) {
  if (err == 0) {
    unreadable_.erase(path);
  } else {
    unreadable_[path] = err;
  }
}

void CMemoryFileOps::CrashAt(int index) { crashAt_ = index; }

void CMemoryFileOps::Restart(eLostData lost, int keptNameChanges) {
  // Starts from the last flushed names and replays the first pending changes in order: with three
  // pending and keptNameChanges 2, the third is lost. A negative number keeps them all.
  names_ = flushedNames_;
  const size_t kept = keptNameChanges < 0 ? pending_.size()
                                          : std::min(pending_.size(), static_cast<size_t>(keptNameChanges));
  for (size_t i = 0; i < kept; ++i) Apply(names_, pending_[i]);
  flushedNames_ = names_;
  pending_.clear();
  for (auto& entry : inodes_) {
    stInode& node = entry.second;
    // Data that was synced after its last write is never damaged.
    if (!node.dirty) continue;
    switch (lost) {
      case LOST_DATA_KEPT:
      case LOST_DATA_COUNT:
        break;
      case LOST_DATA_OLD:
        node.data = node.flushed;
        break;
      case LOST_DATA_EMPTY:
        node.data.clear();
        break;
      case LOST_DATA_HALF:
        node.data.resize(node.data.size() / 2);
        break;
      case LOST_DATA_ZEROED:
        node.data.assign(node.data.size(), 0);
        break;
    }
    // What survived is now the disk's content, the base for any later crash.
    node.flushed = node.data;
    node.dirty = false;
  }
  // Counting starts again at 0 and the plans are cleared, so call FailAt and CrashAt after
  // Restart. Errors set by FailReads stay.
  operations_ = 0;
  failAt_ = -1;
  crashAt_ = -1;
  crashed_ = false;
}
