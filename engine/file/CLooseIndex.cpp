/*
 * Resolves data names to disk paths where the file system tells upper from lower case. CLooseIndex
 * walks a folder tree once and answers from memory, CFolderCache lists a folder when a look-up
 * first passes through it, and ResolveDiskPath keeps nothing and asks the disk each time. They
 * match names by turning the disk name into data terms and normalising it, so keys must have had
 * the same treatment. The two caches do not notice later changes on disk until Build or Reset runs
 * again, which also invalidates the pointers they returned.
 */
#include "engine/file/CLooseIndex.h"

#include <vector>

#include "engine/text/VeskString.h"
#include "platform/os/OsFile.h"
#include "platform/os/TextEncoding.h"

namespace VeskFile {
namespace {

bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

bool StatKind(const std::string& path, bool wantFolder) {
  OsFile::stInfo info;
  if (!OsFile::Examine(path, &info)) return false;
  return info.kind == (wantFolder ? OsFile::eKind::kFolder : OsFile::eKind::kFile);
}

// An empty folder leaves the name relative, and a folder ending in '/' gets no second one: "/" and
// "data" give "/data".
std::string JoinDisk(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Splits a data path at either separator, dropping empty components.
std::vector<std::string> SplitDataPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < path.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(path[i]);
    // The second byte of a Shift-JIS pair can be 0x5C, the code of '\', so pairs are copied whole;
    // testing it alone would split the name inside a character. A lead byte at the very end is
    // kept as it is.
    if (VeskString::IsLeadByte(c) && i + 1 < path.size()) {
      cur.push_back(path[i]);
      cur.push_back(path[++i]);
    } else if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(path[i]);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

}  // namespace

std::string DiskNameToDataName(const std::string& diskName) {
  if (IsAscii(diskName) || !TextEncoding::IsValidUtf8(diskName)) return diskName;
  return TextEncoding::Utf8ToSjis(diskName);
}

void CLooseIndex::Clear() {
  root_.clear();
  files_.clear();
}

void CLooseIndex::Build(const std::string& root) {
  Clear();
  root_ = root;
  // Depth-first over the folders, each listed once. Symbolic links to folders are not followed, so
  // a link cycle cannot make the walk endless; links to files count as files.
  struct stPending {
    std::string disk;
    std::string key;  // normalised relative folder name, ending in '\' unless empty
  };
  std::vector<stPending> pending{{root, ""}};
  while (!pending.empty()) {
    // Copied before the pop, and kept as a copy because the push below may move the vector's
    // contents.
    const stPending folder = pending.back();
    pending.pop_back();
    for (const std::string& name : OsFile::ListFolder(folder.disk)) {
      const std::string disk = JoinDisk(folder.disk, name);
      OsFile::stInfo link;
      if (!OsFile::ExamineLink(disk, &link)) continue;
      // Keys are relative to the root: the root's own prefix is empty, and each folder below adds
      // its name and a '\'.
      const std::string key = folder.key + VeskString::NormalizePath(DiskNameToDataName(name));
      if (link.kind == OsFile::eKind::kFolder) {
        pending.push_back({disk, key + "\\"});
        continue;
      }
      if (!StatKind(disk, false)) continue;
      // Paths that differ only in case on disk: the first in byte order wins, every time.
      const auto placed = files_.emplace(key, disk);
      // emplace keeps the path met first, so a smaller one has to replace it: of "A.dat" and
      // "a.dat", "A.dat" stays whichever the walk meets first.
      if (!placed.second && disk < placed.first->second) placed.first->second = disk;
    }
  }
}

const std::string* CLooseIndex::Find(std::string_view name) const {
  return FindNormalized(VeskString::NormalizePath(name));
}

// A key that is not normalised simply misses. The pointer is valid until the next Build or Clear.
const std::string* CLooseIndex::FindNormalized(const std::string& key) const {
  const auto it = files_.find(key);
  return it == files_.end() ? nullptr : &it->second;
}

// Both maps go together, since the remembered paths were built from the old root and its listings.
void CFolderCache::Reset(const std::string& root) {
  root_ = root;
  folders_.clear();
  found_.clear();
}

const CFolderCache::Listing& CFolderCache::List(const std::string& diskFolder) {
  const auto known = folders_.find(diskFolder);
  if (known != folders_.end()) return known->second;
  // Entered before listing, so an empty or missing folder is remembered as well. References to map
  // elements survive later insertions, which keeps the returned listing valid.
  Listing& listing = folders_[diskFolder];
  for (const std::string& name : OsFile::ListFolder(diskFolder)) {
    const std::string disk = JoinDisk(diskFolder, name);
    OsFile::stInfo info;
    if (!OsFile::Examine(disk, &info)) continue;
    // One key can hold both a folder and a file, for example "Data" and "data". An entry of
    // another kind leaves both names empty, which the look-up treats as missing.
    stEntry& e = listing[VeskString::NormalizePath(DiskNameToDataName(name))];
    // Names that differ only in case: the first in byte order wins (the listing is sorted).
    if (info.kind == OsFile::eKind::kFolder && e.folder.empty()) e.folder = name;
    if (info.kind == OsFile::eKind::kFile && e.file.empty()) e.file = name;
  }
  return listing;
}

// Remembers hits only. A miss is resolved again next time, but against the stored listings, so a
// file added to a listed folder stays unseen until Reset.
const std::string* CFolderCache::FindNormalized(const std::string& key) {
  const auto hit = found_.find(key);
  if (hit != found_.end()) return &hit->second;
  const std::vector<std::string> parts = SplitDataPath(key);
  if (parts.empty()) return nullptr;
  std::string cur = root_;
  for (size_t i = 0; i < parts.size(); ++i) {
    const Listing& listing = List(cur);
    const auto it = listing.find(parts[i]);
    if (it == listing.end()) return nullptr;
    // The last part must be a file and the ones before it folders, so a file named like a folder
    // cannot block the way.
    const std::string& name = i + 1 == parts.size() ? it->second.file : it->second.folder;
    if (name.empty()) return nullptr;
    cur = JoinDisk(cur, name);
  }
  return &found_.emplace(key, cur).first->second;
}

// Works component by component without going back: once a folder is chosen, another spelling of it
// is not tried if the rest is missing there. `out` is written only on success.
bool ResolveDiskPath(const std::string& base, std::string_view path, bool wantFolder, std::string* out) {
  const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
  std::string cur = absolute ? "/" : base;
  const std::vector<std::string> parts = SplitDataPath(path);
  if (parts.empty()) {
    // An empty base means the current folder; "." stands in for it only in this test.
    if (!wantFolder || !StatKind(cur.empty() ? "." : cur, true)) return false;
    *out = cur;
    return true;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const bool folder = !last || wantFolder;
    std::string next = JoinDisk(cur, parts[i]);
    // Trying the given spelling first spares a folder listing when it is already right.
    if (!StatKind(next, folder)) {
      const std::string want = VeskString::NormalizePath(parts[i]);
      next.clear();
      for (const std::string& name : OsFile::ListFolder(cur)) {
        const std::string candidate = JoinDisk(cur, name);
        // The kind is part of the match, so a file does not hide a folder whose name differs only
        // in case, or the reverse.
        if (VeskString::NormalizePath(DiskNameToDataName(name)) == want && StatKind(candidate, folder)) {
          next = candidate;
          break;
        }
      }
      if (next.empty()) return false;
    }
    cur = next;
  }
  *out = cur;
  return true;
}

}  // namespace VeskFile
