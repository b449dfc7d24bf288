#include "updater/UpdateArchive.h"

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os/UpdateJournal.h"

namespace Updater {

// The memory stream minizip 1.1 lacks: the archive is one block of bytes, read through these functions.
struct stMemoryBlock {
  std::vector<uint8_t> bytes;
  uint64_t position = 0;
};

namespace {

voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) return nullptr;
  static_cast<stMemoryBlock*>(opaque)->position = 0;
  return opaque;
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* m = static_cast<stMemoryBlock*>(stream);
  uint64_t left = m->bytes.size() - std::min<uint64_t>(m->position, m->bytes.size());
  uLong n = static_cast<uLong>(std::min<uint64_t>(size, left));
  if (n) std::memcpy(buf, m->bytes.data() + m->position, n);
  m->position += n;
  return n;
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<stMemoryBlock*>(stream)->position; }

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* m = static_cast<stMemoryBlock*>(stream);
  uint64_t size = m->bytes.size();
  uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = m->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = size; break;
    default: return -1;
  }
  if (offset > size || base + offset > size) return -1;
  m->position = base + offset;
  return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

constexpr int kMadeByUnix = 3;

}  // namespace

bool NormaliseEntryName(const std::string& raw, std::string* path, bool* isFolder) {
  std::string name = raw;
  for (char& c : name) {
    if (c == '\\') c = '/';
    if (IsControl(static_cast<unsigned char>(c))) return false;
  }
  if (name.empty() || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive
  bool folder = name.back() == '/';
  if (folder) name.pop_back();
  if (name.empty()) return false;
  size_t pos = 0;
  for (;;) {
    size_t slash = name.find('/', pos);
    std::string part = name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  if (UpdateJournal::IsReservedName(name) || name == UpdateJournal::kLockName) return false;
  *isFolder = folder;
  *path = folder ? std::string() : name;
  return true;
}

CUpdateArchive::~CUpdateArchive() { Close(); }

CUpdateArchive::CUpdateArchive(CUpdateArchive&& other) noexcept
    : memory_(other.memory_), zip_(other.zip_), entries_(std::move(other.entries_)),
      positions_(std::move(other.positions_)) {
  other.memory_ = nullptr;
  other.zip_ = nullptr;
}

CUpdateArchive& CUpdateArchive::operator=(CUpdateArchive&& other) noexcept {
  if (this != &other) {
    Close();
    memory_ = other.memory_;
    zip_ = other.zip_;
    entries_ = std::move(other.entries_);
    positions_ = std::move(other.positions_);
    other.memory_ = nullptr;
    other.zip_ = nullptr;
  }
  return *this;
}

void CUpdateArchive::Close() {
  if (zip_) unzClose(static_cast<unzFile>(zip_));
  zip_ = nullptr;
  delete memory_;
  memory_ = nullptr;
  entries_.clear();
  positions_.clear();
}

uint64_t CUpdateArchive::UnpackedSize() const {
  uint64_t total = 0;
  for (const stArchiveEntry& e : entries_) total += e.size;
  return total;
}

bool CUpdateArchive::Open(std::vector<uint8_t> bytes, std::string* error) {
  Close();
  memory_ = new stMemoryBlock{std::move(bytes), 0};
  zlib_filefunc64_def funcs;
  funcs.zopen64_file = MemOpen;
  funcs.zread_file = MemRead;
  funcs.zwrite_file = MemWrite;
  funcs.ztell64_file = MemTell;
  funcs.zseek64_file = MemSeek;
  funcs.zclose_file = MemClose;
  funcs.zerror_file = MemError;
  funcs.opaque = memory_;
  auto fail = [&](const std::string& why) {
    Close();
    *error = why;
    return false;
  };
  zip_ = unzOpen2_64("memory", &funcs);
  if (!zip_) return fail("not a ZIP archive");
  unzFile zip = static_cast<unzFile>(zip_);
  int rc = unzGoToFirstFile(zip);
  while (rc == UNZ_OK) {
    unz_file_info64 info;
    char name[4096];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      return fail("an unreadable entry");
    if (info.size_filename >= sizeof name) return fail("an entry name too long");
    stArchiveEntry e;
    e.rawName.assign(name, info.size_filename);
    if (e.rawName.find('\0') != std::string::npos || !NormaliseEntryName(e.rawName, &e.path, &e.isFolder))
      return fail("a refused entry name: " + e.rawName);
    if (info.flag & 1) return fail("an encrypted entry: " + e.rawName);
    if ((info.version >> 8) == kMadeByUnix && (info.external_fa >> 16) != 0) {
      uint32_t mode = static_cast<uint32_t>(info.external_fa >> 16);
      if (S_ISLNK(mode)) return fail("a symbolic link: " + e.rawName);
      if (S_ISDIR(mode) && !e.isFolder) return fail("a folder without its trailing slash: " + e.rawName);
      if (!S_ISDIR(mode) && !S_ISREG(mode) && (mode & S_IFMT) != 0) return fail("a special file: " + e.rawName);
      e.mode = mode & 0777;
    }
    e.size = e.isFolder ? 0 : info.uncompressed_size;
    if (e.isFolder && info.uncompressed_size != 0) return fail("a folder entry with data: " + e.rawName);
    unz64_file_pos where;
    if (unzGetFilePos64(zip, &where) != UNZ_OK) return fail("an unreadable entry");
    positions_.emplace_back(where.pos_in_zip_directory, where.num_of_file);
    entries_.push_back(e);
    rc = unzGoToNextFile(zip);
  }
  if (rc != UNZ_END_OF_LIST_OF_FILE) return fail("a damaged central directory");
  // Inflate everything to nowhere: a damaged entry is found before a single file is touched.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].isFolder) continue;
    if (ReadEntry(i, [](const uint8_t*, size_t) { return 0; }) != 0)
      return fail("damaged data in " + entries_[i].rawName);
  }
  return true;
}

int CUpdateArchive::Extract(size_t index, const std::function<int(const uint8_t*, size_t)>& sink) {
  if (!zip_ || index >= entries_.size() || entries_[index].isFolder) return EINVAL;
  return ReadEntry(index, sink);
}

int CUpdateArchive::ReadEntry(size_t index, const std::function<int(const uint8_t*, size_t)>& sink) {
  unzFile zip = static_cast<unzFile>(zip_);
  unz64_file_pos where;
  where.pos_in_zip_directory = positions_[index].first;
  where.num_of_file = positions_[index].second;
  if (unzGoToFilePos64(zip, &where) != UNZ_OK) return EIO;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return EIO;
  std::vector<uint8_t> buf(65536);
  uint64_t total = 0;
  int err = 0;
  for (;;) {
    int n = unzReadCurrentFile(zip, buf.data(), static_cast<unsigned>(buf.size()));
    if (n < 0) {
      err = EIO;
      break;
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > entries_[index].size) {
      err = EIO;
      break;
    }
    if ((err = sink(buf.data(), static_cast<size_t>(n))) != 0) break;
  }
  int closed = unzCloseCurrentFile(zip);  // UNZ_CRCERROR when the whole data did not match
  if (!err && (closed != UNZ_OK || total != entries_[index].size)) err = EIO;
  return err;
}

}  // namespace Updater
