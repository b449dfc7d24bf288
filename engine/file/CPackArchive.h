#pragma once
// One PACK archive: "PACK", entry count N (32-bit little-endian), N entries of 80 bytes sorted by key,
// then the entries' data wherever their offsets point. Key = CRC-32 of the entry's normalised name.
//
// The directory is read and checked once, when the archive is opened; every look-up afterwards is a
// search over the keys in memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VeskFile {

constexpr size_t kPackHeaderSize = 8;
constexpr size_t kPackEntrySize = 80;

// An entry as read from the directory. The 64-byte name area is not kept: nothing reads it.
struct stPackEntry {
  uint32_t key = 0;
  uint32_t word = 0;  // read with the entry, never interpreted
  uint32_t offset = 0;
  uint32_t size = 0;
};

// CRC-32 of zlib and IEEE 802.3.
uint32_t GetCRC32(const void* data, size_t size);
// The archive key of a data name: the CRC-32 of its normalised form.
uint32_t GetNameKey(std::string_view name);

class CPackArchive {
 public:
  enum class eOpen { kOk, kMissing, kNotPack, kBroken };

  CPackArchive() = default;
  ~CPackArchive();
  CPackArchive(const CPackArchive&) = delete;
  CPackArchive& operator=(const CPackArchive&) = delete;

  // Opens the file at `diskPath` (a path on disk) and reads its directory. kMissing: no such regular
  // file; kNotPack: the file does not begin with "PACK"; kBroken: a directory that does not fit the
  // file, an entry whose data lies outside it, keys out of order, or a short read (`error` says
  // which). Anything but kOk leaves the archive closed.
  eOpen Open(const std::string& diskPath, std::string* error);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Checks a directory against the size of its file; returns an error text or nullptr.
  static const char* CheckDirectory(const std::vector<stPackEntry>& entries, uint64_t fileSize);
  // Decodes `count` raw 80-byte entries.
  static std::vector<stPackEntry> DecodeDirectory(const uint8_t* raw, uint32_t count);

  // The entry of a name, or nullptr.
  const stPackEntry* FindPackEntry(std::string_view name) const { return FindKey(GetNameKey(name)); }
  // Range test against the first and last keys, halving while five or more entries remain, then a
  // linear scan.
  const stPackEntry* FindKey(uint32_t key) const;

  // Reads an entry's stored bytes into `out` (entry.size bytes). False on a short read.
  bool ReadData(const stPackEntry& entry, void* out) const;

  const std::vector<stPackEntry>& GetEntries() const { return entries_; }
  const std::string& GetDiskPath() const { return diskPath_; }
  uint64_t GetFileSize() const { return fileSize_; }

 private:
  int fd_ = -1;
  uint64_t fileSize_ = 0;
  std::string diskPath_;
  std::vector<stPackEntry> entries_;
};

}  // namespace VeskFile
