#include "engine/file/CPackArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "engine/text/VeskString.h"

namespace VeskFile {
namespace {

uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t GetCRC32(const void* data, size_t size) {
  // zlib takes lengths in uInt; feed large blocks in pieces.
  uLong crc = crc32(0L, Z_NULL, 0);
  const Bytef* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    const uInt n = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = crc32(crc, p, n);
    p += n;
    size -= n;
  }
  return static_cast<uint32_t>(crc);
}

uint32_t GetNameKey(std::string_view name) {
  const std::string n = VeskString::NormalizePath(name);
  return GetCRC32(n.data(), n.size());
}

bool ReadFullyAt(int fd, void* out, size_t size, uint64_t offset) {
  uint8_t* p = static_cast<uint8_t*>(out);
  while (size > 0) {
    const ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

CPackArchive::~CPackArchive() { Close(); }

void CPackArchive::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  fileSize_ = 0;
  diskPath_.clear();
  entries_.clear();
}

std::vector<stPackEntry> CPackArchive::DecodeDirectory(const uint8_t* raw, uint32_t count) {
  std::vector<stPackEntry> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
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
  fd_ = open(diskPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return fail(eOpen::kMissing, "the archive cannot be opened");
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return fail(eOpen::kMissing, "the archive is not a file");
  fileSize_ = static_cast<uint64_t>(st.st_size);

  uint8_t header[kPackHeaderSize];
  if (fileSize_ < kPackHeaderSize || !ReadFullyAt(fd_, header, sizeof header, 0) ||
      std::memcmp(header, "PACK", 4) != 0)
    return fail(eOpen::kNotPack, "the file is not a PACK archive");
  const uint32_t count = LoadLe32(header + 4);
  const uint64_t directoryBytes = uint64_t(count) * kPackEntrySize;
  if (kPackHeaderSize + directoryBytes > fileSize_)
    return fail(eOpen::kBroken, "the directory runs past the end of the archive");

  std::vector<uint8_t> raw(static_cast<size_t>(directoryBytes));
  if (!ReadFullyAt(fd_, raw.data(), raw.size(), kPackHeaderSize))
    return fail(eOpen::kBroken, "the directory cannot be read");
  std::vector<stPackEntry> entries = DecodeDirectory(raw.data(), count);
  if (const char* why = CheckDirectory(entries, fileSize_)) return fail(eOpen::kBroken, why);

  entries_ = std::move(entries);
  diskPath_ = diskPath;
  return eOpen::kOk;
}

const stPackEntry* CPackArchive::FindKey(uint32_t key) const {
  if (entries_.empty()) return nullptr;
  if (key < entries_.front().key || key > entries_.back().key) return nullptr;
  size_t low = 0, high = entries_.size() - 1;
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
  return ReadFullyAt(fd_, out, entry.size, entry.offset);
}

}  // namespace VeskFile
