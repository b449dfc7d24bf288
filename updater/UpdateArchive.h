#pragma once
// An update archive (ZIP) read from memory: its entries in archive order, checked before anything is
// applied, and each file entry's data delivered in pieces.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Updater {

struct stMemoryBlock;

struct stArchiveEntry {
  std::string rawName;   // as stored
  std::string path;      // checked, '/'-separated, relative; empty for a folder entry
  bool isFolder = false;
  uint64_t size = 0;     // uncompressed
  uint32_t mode = 0644;  // permission bits the archive gives (0644 when it gives none)
};

// Checks and normalises an entry name: '\' becomes '/'; refused when empty, absolute, with a drive
// ("C:"), a "." or ".." part, an empty part, a control character, or when it names the updater's own
// bookkeeping files. A trailing '/' marks a folder (then *isFolder and *path is empty). False when refused.
bool NormaliseEntryName(const std::string& raw, std::string* path, bool* isFolder);

class CUpdateArchive {
 public:
  CUpdateArchive() = default;
  ~CUpdateArchive();
  CUpdateArchive(const CUpdateArchive&) = delete;
  CUpdateArchive& operator=(const CUpdateArchive&) = delete;
  CUpdateArchive(CUpdateArchive&& other) noexcept;
  CUpdateArchive& operator=(CUpdateArchive&& other) noexcept;

  // Opens the archive over `bytes` (kept by the archive) and checks every entry: its name, no symbolic
  // links, and its whole data inflated against its CRC and size. False with `error` (a short English reason)
  // when the archive is unreadable or an entry is refused.
  bool Open(std::vector<uint8_t> bytes, std::string* error);

  const std::vector<stArchiveEntry>& Entries() const { return entries_; }
  uint64_t UnpackedSize() const;

  // Delivers the data of entry `index` to `sink` (0 to go on, else an errno that stops), checking the CRC
  // again at the end. 0, the sink's errno, or EIO for a damaged entry.
  int Extract(size_t index, const std::function<int(const uint8_t* data, size_t size)>& sink);

 private:
  void Close();
  int ReadEntry(size_t index, const std::function<int(const uint8_t* data, size_t size)>& sink);
  struct stMemoryBlock* memory_ = nullptr;
  void* zip_ = nullptr;
  std::vector<stArchiveEntry> entries_;
  std::vector<std::pair<uint64_t, uint64_t>> positions_;  // where each entry lies in the central directory
};

}  // namespace Updater
