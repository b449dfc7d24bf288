/*
 * Opens PACK archives, finds entries by key and reads their stored bytes. Open passes the raw
 * directory through DecodeDirectory and CheckDirectory and keeps it in entries_ only when every
 * test has succeeded. FindKey relies on the strict key order checked there, and ReadData goes back
 * to the disk through fd_. The records FindKey returns point into entries_, so they are valid only
 * until Close or the next Open.
 */
#include "engine/file/CPackArchive.h"

#include <cstring>

#include "engine/text/VeskString.h"
#include "platform/os/ByteOrder.h"
#include "platform/os/Crc32.h"
#include "platform/os/OsFile.h"

namespace VeskFile {
uint32_t GetCRC32(const void* data, size_t size) { return Crc32(data, size); }

uint32_t GetNameKey(std::string_view name) {
  const std::string n = VeskString::NormalizePath(name);
  return GetCRC32(n.data(), n.size());
}

CPackArchive::~CPackArchive() { Close(); }

void CPackArchive::Close() {
  OsFile::Close(fd_);
  fd_ = -1;
  fileSize_ = 0;
  diskPath_.clear();
  entries_.clear();
}

std::vector<stPackEntry> CPackArchive::DecodeDirectory(const uint8_t* raw, uint32_t count) {
  std::vector<stPackEntry> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The first 64 bytes of a record are passed over: with i = 2 the key is read at raw + 160 + 64
    // = raw + 224.
    const uint8_t* e = raw + size_t(i) * kPackEntrySize;
    entries[i].key = LoadLe32(e + 64);
    entries[i].word = LoadLe32(e + 68);
    entries[i].offset = LoadLe32(e + 72);
    entries[i].size = LoadLe32(e + 76);
  }
  return entries;
}

const char* CPackArchive::CheckDirectory(const std::vector<stPackEntry>& entries, uint64_t fileSize) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const stPackEntry& e = entries[i];
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
    // and pass.
    if (uint64_t(e.offset) + e.size > fileSize) return "an entry's data lies beyond the end of the archive";
    // The search needs strictly ascending keys; equal keys would make one of the names unreachable.
    if (i > 0 && entries[i - 1].key >= e.key) return "the directory is not sorted by unique keys";
  }
  return nullptr;
}

CPackArchive::eOpen CPackArchive::Open(const std::string& diskPath, std::string* error) {
  Close();
  auto fail = [&](eOpen result, const char* why) {
    if (error) *error = why;
    Close();
    return result;
  };
  fd_ = OsFile::Open(diskPath, true);
  if (fd_ < 0) return fail(eOpen::kMissing, "the archive cannot be opened");
  OsFile::stInfo info;
  if (!OsFile::ExamineOpen(fd_, &info) || info.kind != OsFile::eKind::kFile)
    return fail(eOpen::kMissing, "the archive is not a file");
  fileSize_ = info.size;

  uint8_t header[kPackHeaderSize];
  if (fileSize_ < kPackHeaderSize || !OsFile::ReadFullyAt(fd_, header, sizeof header, 0) ||
      std::memcmp(header, "PACK", 4) != 0)
    return fail(eOpen::kNotPack, "the file is not a PACK archive");
  const uint32_t count = LoadLe32(header + 4);
  const uint64_t directoryBytes = uint64_t(count) * kPackEntrySize;
  // Tested before the buffer is sized, so a huge count in the header cannot ask for more memory
  // than the file's own length.
  if (kPackHeaderSize + directoryBytes > fileSize_)
    return fail(eOpen::kBroken, "the directory runs past the end of the archive");

  std::vector<uint8_t> raw(static_cast<size_t>(directoryBytes));
  if (!OsFile::ReadFullyAt(fd_, raw.data(), raw.size(), kPackHeaderSize))
    return fail(eOpen::kBroken, "the directory cannot be read");
  std::vector<stPackEntry> entries = DecodeDirectory(raw.data(), count);
  if (const char* why = CheckDirectory(entries, fileSize_)) return fail(eOpen::kBroken, why);

  entries_ = std::move(entries);
  diskPath_ = diskPath;
  return eOpen::kOk;
}

const stPackEntry* CPackArchive::FindKey(uint32_t key) const {
  // front() and back() need at least one entry, and size() - 1 would wrap on an empty directory.
  if (entries_.empty()) return nullptr;
  if (key < entries_.front().key || key > entries_.back().key) return nullptr;
  size_t low = 0, high = entries_.size() - 1;
  // At least six candidates remain here, so middle lies strictly between the ends and each pass
  // shrinks the range. Ten entries give 0..9 with middle 4; a larger key leaves 4..9 with middle
  // 6; a smaller one then leaves 4..6 to the scan.
  while (high - low >= 5) {
    const size_t middle = low + (high - low) / 2;
    const uint32_t k = entries_[middle].key;
    if (key == k) return &entries_[middle];
    if (key < k)
      high = middle;
    else
      low = middle;
  }
  for (size_t i = low; i <= high; ++i)
    if (entries_[i].key == key) return &entries_[i];
  return nullptr;
}

bool CPackArchive::ReadData(const stPackEntry& entry, void* out) const {
  if (fd_ < 0) return false;
  return OsFile::ReadFullyAt(fd_, out, entry.size, entry.offset);
}

}  // namespace VeskFile
