#pragma once
// Loose data files under a folder on disk, found the way the data names them: either separator,
// any case of the ASCII letters. Linux file systems are case-sensitive, so a folder is listed once
// (when a search slot is bound) and every look-up is a search in memory.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace VeskFile {

class CLooseIndex {
 public:
  // Lists every regular file below `root` (a folder on disk); a missing folder gives an empty index.
  // Directories and other non-regular files are never entries, so they never hide a file elsewhere.
  void Build(const std::string& root);
  void Clear();

  // The disk path of a data name relative to the root, or nullptr.
  const std::string* Find(std::string_view name) const;
  // The same for a name already normalised (VeskString::NormalizePath).
  const std::string* FindNormalized(const std::string& key) const;
  size_t GetCount() const { return files_.size(); }
  const std::string& GetRoot() const { return root_; }

 private:
  std::string root_;
  std::map<std::string, std::string> files_;  // normalised relative name -> path on disk
};

// Plain names under the program folder, found the same way. That folder may be large (it is whatever
// the program runs from), so it is never walked whole: a name is resolved folder by folder, and each
// folder on the way is listed once, the first time a look-up passes through it.
class CFolderCache {
 public:
  void Reset(const std::string& root);
  // The disk path of a normalised relative name, or nullptr.
  const std::string* FindNormalized(const std::string& key);

 private:
  struct stEntry {
    std::string folder;  // disk name of a folder of that name, or empty
    std::string file;    // disk name of a regular file of that name, or empty
  };
  using Listing = std::map<std::string, stEntry>;  // normalised name -> entry
  const Listing& List(const std::string& diskFolder);

  std::string root_;
  std::map<std::string, Listing> folders_;
  std::map<std::string, std::string> found_;
};

// A file name on disk (UTF-8) as the data names it (Shift-JIS); names that are not UTF-8 keep their
// bytes.
std::string DiskNameToDataName(const std::string& diskName);

// Finds `path` (data terms: '\' or '/', any case) under the folder `base` on disk; an absolute path
// starts at '/'. The exact spelling wins; otherwise each component is matched ignoring case. Gives
// the path on disk of a folder (wantFolder) or a regular file; false when there is none.
bool ResolveDiskPath(const std::string& base, std::string_view path, bool wantFolder, std::string* out);

}  // namespace VeskFile
