/*
 * Reads a ZIP held in memory and refuses it whole unless every entry passes, so a caller starts
 * writing files only from a checked archive. Open lets minizip walk the central directory, checks
 * each entry's name, type, method and declared size, then LocateData finds the data and ReadEntry
 * inflates all of it to nowhere. Extract later runs the same ReadEntry with the caller's sink.
 * entries_ and locations_ run in step, one index for both, and ReadEntry relies on the bounds
 * LocateData has checked. A failure at any stage closes the archive.
 */
#include "updater/UpdateArchive.h"

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/os/CRawInflater.h"
#include "platform/os/Crc32.h"
#include "platform/os/UpdateJournal.h"

namespace Updater {

// The memory stream minizip 1.1 lacks: the archive is one block of bytes, read through these functions.
struct stMemoryBlock {
  std::vector<uint8_t> bytes;
  uint64_t position = 0;
};

namespace {

// The stream handle is the memory block itself, so opening allocates nothing and MemClose has
// nothing to release; the block belongs to CUpdateArchive. Write modes are refused.
voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) return nullptr;
  static_cast<stMemoryBlock*>(opaque)->position = 0;
  return opaque;
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* m = static_cast<stMemoryBlock*>(stream);
  // A read at the end comes back short: with 100 bytes and the position at 90, a request for 20
  // copies 10 and returns 10.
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
  // The offset is unsigned, so a seek only goes forward from its base, and from the end only 0 is
  // accepted. Testing the offset alone first keeps the sum from wrapping round.
  if (offset > size || base + offset > size) return -1;
  m->position = base + offset;
  return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

constexpr int kMadeByUnix = 3;
constexpr int kDeflated = 8;
constexpr uint32_t kZip64Marker = 0xFFFFFFFF;

// ZIP numbers are little-endian: the bytes 34 12 (hex) give 0x1234. Reading byte by byte works at
// any alignment and on any host.
uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }
uint64_t Get64(const uint8_t* p) { return Get32(p) | (uint64_t{Get32(p + 4)} << 32); }

// What the entry's central record says of its data. Read here rather than from minizip, which leaves the
// sizes and offset of a zip64 entry at their 32-bit marker.
struct stCentral {
  uint64_t packed = 0;
  uint64_t unpacked = 0;
  uint64_t offset = 0;  // of the local header
};

// Reads the central record at `pos`: 46 fixed bytes, then the name, then the extra fields. False
// when the record does not fit in the bytes, lacks its signature, or has a marker with no zip64
// field to replace it.
bool ReadCentral(const std::vector<uint8_t>& bytes, uint64_t pos, stCentral* c) {
  if (pos > bytes.size() || bytes.size() - pos < 46) return false;
  const uint8_t* r = bytes.data() + pos;
  if (Get32(r) != 0x02014B50) return false;
  uint64_t extraAt = pos + 46 + Get16(r + 28);
  uint64_t extraEnd = extraAt + Get16(r + 30);
  // This bound covers all the reads in the extra-field loop below, which stays under extraEnd.
  if (extraEnd > bytes.size()) return false;
  c->packed = Get32(r + 20);
  c->unpacked = Get32(r + 24);
  c->offset = Get32(r + 42);
  uint64_t* wide[] = {&c->unpacked, &c->packed, &c->offset};
  if (c->unpacked != kZip64Marker && c->packed != kZip64Marker && c->offset != kZip64Marker) return true;
  // The zip64 field (id 1) holds, in this order, each of the three whose 32-bit field is the marker.
  for (uint64_t at = extraAt; at + 4 <= extraEnd;) {
    uint32_t id = Get16(bytes.data() + at);
    uint64_t len = Get16(bytes.data() + at + 2);
    if (at + 4 + len > extraEnd) return false;
    if (id == 1) {
      uint64_t used = 0;
      for (uint64_t* v : wide) {
        // A value without the marker takes no room in the field. With only the offset at the
        // marker, the field's first 8 bytes are the offset, so `used` must not advance for the
        // other two.
        if (*v != kZip64Marker) continue;
        if (used + 8 > len) return false;
        *v = Get64(bytes.data() + at + 4 + used);
        used += 8;
      }
      return true;
    }
    // Steps over a field of another id: 4 bytes of id and length, then its data.
    at += 4 + len;
  }
  return false;
}

// The name as the game's case-blind lookup of loose files sees it: ASCII letters folded, except the second
// byte of a Shift-JIS character (names not marked UTF-8 are Shift-JIS).
std::string FoldCase(const std::string& name, bool utf8) {
  std::string out = name;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    // A lead byte takes the next byte with it. In 0x83 0x41 the second byte looks like 'A';
    // folding it would give 0x83 0x61, a different character, and make two distinct names clash.
    if (!utf8 && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// Two entries of one name would leave the folder holding whichever came last, and a file where another entry
// needs a folder fails half-way: both are refused before anything is written.
class CNameSet {
 public:
  // False, with the earlier entry's stored name in `other`, when `raw` clashes with an entry before it.
  bool Add(const std::string& raw, bool isFolder, bool utf8, std::string* other) {
    // `raw` must have passed NormaliseEntryName, with `isFolder` from there: a folder's name then
    // ends in a slash and is not empty without it.
    std::string key = raw;
    for (char& c : key) c = c == '\\' ? '/' : c;
    if (isFolder) key.pop_back();
    key = FoldCase(key, utf8);
    auto clash = [other](const std::map<std::string, std::string>& in, const std::string& k) {
      auto it = in.find(k);
      if (it == in.end()) return false;
      *other = it->second;
      return true;
    };
    // A folder entry may come after files inside it: "data/a.txt" then "data/" is fine, since
    // "data" is so far only a parent. A file "Data" after "data/a.txt" is refused, as its folded
    // name is already a folder.
    if (clash(named_, key) || (!isFolder && clash(folders_, key))) return false;
    // Visits every parent: for "a/b/c.txt" these are "a" and "a/b". One that is already a file
    // entry is a clash. A refusal can leave some parents added, which does no harm because Open
    // then gives up the whole set.
    for (size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
      const std::string parent = key.substr(0, slash);
      if (clash(files_, parent)) return false;
      folders_.emplace(parent, raw);
    }
    named_.emplace(key, raw);
    (isFolder ? folders_ : files_).emplace(key, raw);
    return true;
  }

 private:
  std::map<std::string, std::string> named_;    // every entry's own name
  std::map<std::string, std::string> files_;    // file entries
  std::map<std::string, std::string> folders_;  // folder entries and the parents of every entry
};

}  // namespace

// Works on a copy and sets the outputs only on success. The first rule broken decides the reason,
// so a ".." part after an empty one still reports kBadName.
bool NormaliseEntryName(const std::string& raw, std::string* path, bool* isFolder, eRefusal* why) {
  auto refuse = [why](eRefusal reason) {
    if (why) *why = reason;
    return false;
  };
  std::string name = raw;
  for (char& c : name) {
    if (c == '\\') c = '/';
    if (IsControl(static_cast<unsigned char>(c))) return refuse(eRefusal::kBadName);
  }
  if (name.empty()) return refuse(eRefusal::kBadName);
  if (name[0] == '/') return refuse(eRefusal::kOutside);
  if (name.size() >= 2 && name[1] == ':') return refuse(eRefusal::kOutside);  // a drive
  bool folder = name.back() == '/';
  // Only one slash is taken off, so "a//" becomes "a/" and its empty last part is refused below.
  if (folder) name.pop_back();
  if (name.empty()) return refuse(eRefusal::kBadName);
  size_t pos = 0;
  for (;;) {
    size_t slash = name.find('/', pos);
    std::string part = name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    // Compared as a whole part: "a..b" is an ordinary name.
    if (part == "..") return refuse(eRefusal::kOutside);
    if (part.empty() || part == ".") return refuse(eRefusal::kBadName);
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  // The trailing slash is already gone, so a folder entry with a bookkeeping name is refused as
  // well.
  if (UpdateJournal::IsReservedName(name) || name == UpdateJournal::kLockName) return refuse(eRefusal::kBadName);
  *isFolder = folder;
  *path = folder ? std::string() : name;
  return true;
}

CUpdateArchive::~CUpdateArchive() { Close(); }

// Only the pointer to the memory block moves. The block keeps its address, which minizip holds as
// its stream, and the source is nulled so that its destructor does not close or delete the same
// things.
CUpdateArchive::CUpdateArchive(CUpdateArchive&& other) noexcept
    : memory_(other.memory_), zip_(other.zip_), entries_(std::move(other.entries_)),
      locations_(std::move(other.locations_)) {
  other.memory_ = nullptr;
  other.zip_ = nullptr;
}

CUpdateArchive& CUpdateArchive::operator=(CUpdateArchive&& other) noexcept {
  if (this != &other) {
    Close();
    memory_ = other.memory_;
    zip_ = other.zip_;
    entries_ = std::move(other.entries_);
    locations_ = std::move(other.locations_);
    other.memory_ = nullptr;
    other.zip_ = nullptr;
  }
  return *this;
}

// Closes minizip before deleting the block its stream points to. With both pointers null it does
// nothing more than clear the lists, so it can be called again.
void CUpdateArchive::Close() {
  if (zip_) unzClose(static_cast<unzFile>(zip_));
  zip_ = nullptr;
  delete memory_;
  memory_ = nullptr;
  entries_.clear();
  locations_.clear();
}

// Folder entries count 0, and the sum cannot overflow because Open has kept it within maxUnpacked.
uint64_t CUpdateArchive::UnpackedSize() const {
  uint64_t total = 0;
  for (const stArchiveEntry& e : entries_) total += e.size;
  return total;
}

bool CUpdateArchive::Open(std::vector<uint8_t> bytes, std::string* error) {
  return Open(std::move(bytes), stOpenOptions(), error) == eOpenResult::kOpened;
}

eOpenResult CUpdateArchive::Open(std::vector<uint8_t> bytes, const stOpenOptions& options, std::string* error) {
  stOpenError e;
  eOpenResult result = Open(std::move(bytes), options, &e);
  *error = e.text;
  return result;
}

eOpenResult CUpdateArchive::Open(std::vector<uint8_t> bytes, const stOpenOptions& options, stOpenError* error) {
  // Lets one object be opened again: whatever an earlier Open left is released first.
  Close();
  *error = stOpenError();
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
  auto fail = [&](eRefusal reason, const std::string& why, const std::string& entry = std::string(),
                  const std::string& other = std::string()) {
    // This clears entries_ before `entry` and `other` are copied, so a caller must pass strings of
    // its own, never references into entries_.
    Close();
    error->reason = reason;
    error->entry = entry;
    error->other = other;
    error->text = why;
    switch (reason) {
      case eRefusal::kTooLarge: return eOpenResult::kTooLarge;
      case eRefusal::kNoRoom: return eOpenResult::kNoRoom;
      case eRefusal::kCancelled: return eOpenResult::kCancelled;
      default: return eOpenResult::kRefused;
    }
  };
  zip_ = unzOpen2_64("memory", &funcs);
  if (!zip_) return fail(eRefusal::kNotZip, "not a ZIP archive");
  unzFile zip = static_cast<unzFile>(zip_);
  uint64_t declared = 0;
  CNameSet names;
  int rc = unzGoToFirstFile(zip);
  while (rc == UNZ_OK) {
    unz_file_info64 info;
    char name[4096];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      return fail(eRefusal::kNotZip, "an unreadable entry");
    stArchiveEntry e;
    // The stored length is used, not the first NUL, so a NUL inside the name stays visible to the
    // check below. Names of 4096 bytes or more are cut here just for the message and then refused.
    e.rawName.assign(name, std::min<size_t>(info.size_filename, sizeof name - 1));
    if (info.size_filename >= sizeof name) return fail(eRefusal::kBadName, "an entry name too long", e.rawName);
    eRefusal nameRefusal = eRefusal::kBadName;
    if (e.rawName.find('\0') != std::string::npos || !NormaliseEntryName(e.rawName, &e.path, &e.isFolder, &nameRefusal))
      return fail(
          nameRefusal,
          (nameRefusal == eRefusal::kOutside ? "a name outside the folder: " : "a refused entry name: ") + e.rawName,
          e.rawName);
    // Bit 0 of the flags marks an encrypted entry.
    if (info.flag & 1) return fail(eRefusal::kEncrypted, "an encrypted entry: " + e.rawName, e.rawName);
    if (info.compression_method != 0 && info.compression_method != kDeflated)
      return fail(eRefusal::kMethod, "an unsupported compression method in " + e.rawName, e.rawName);
    // For an archive made on Unix the high 16 bits of the external attributes are the file's
    // st_mode: 0x81A40000 gives 0100644, a plain file with mode 0644. Otherwise e.mode keeps its
    // default. Permission bits with no file type pass as a plain file.
    if ((info.version >> 8) == kMadeByUnix && (info.external_fa >> 16) != 0) {
      uint32_t mode = static_cast<uint32_t>(info.external_fa >> 16);
      if (S_ISLNK(mode)) return fail(eRefusal::kLink, "a symbolic link: " + e.rawName, e.rawName);
      if (S_ISDIR(mode) && !e.isFolder)
        return fail(eRefusal::kSpecial, "a folder without its trailing slash: " + e.rawName, e.rawName);
      if (!S_ISDIR(mode) && !S_ISREG(mode) && (mode & S_IFMT) != 0)
        return fail(eRefusal::kSpecial, "a special file: " + e.rawName, e.rawName);
      e.mode = mode & 0777;
    }
    std::string other;
    // Flag bit 11 says the name is UTF-8, which decides how its letters are folded.
    if (!names.Add(e.rawName, e.isFolder, (info.flag & (1u << 11)) != 0, &other))
      return fail(eRefusal::kDuplicate, "two entries of one name: " + other + " and " + e.rawName, e.rawName, other);
    unz64_file_pos where;
    stCentral central;
    if (unzGetFilePos64(zip, &where) != UNZ_OK) return fail(eRefusal::kNotZip, "an unreadable entry", e.rawName);
    if (!ReadCentral(memory_->bytes, where.pos_in_zip_directory, &central))
      return fail(eRefusal::kDamaged, "a damaged directory entry: " + e.rawName, e.rawName);
    e.size = e.isFolder ? 0 : central.unpacked;
    if (e.isFolder && central.unpacked != 0)
      return fail(eRefusal::kSpecial, "a folder entry with data: " + e.rawName, e.rawName);
    // Checked as the directory is read: a directory of many huge entries is refused before it is all read.
    if (e.size > options.maxUnpacked - declared)
      return fail(eRefusal::kTooLarge, "too large: the entries declare more than the limit of " +
                                           std::to_string(options.maxUnpacked) + " bytes unpacked");
    // The check above keeps `declared` at or below the limit, so its subtraction cannot wrap. With
    // a limit of 100 and 80 declared, an entry of 20 passes and one of 21 is refused.
    declared += e.size;
    stLocation at;
    at.crc = static_cast<uint32_t>(info.crc);
    at.deflated = info.compression_method == kDeflated;
    at.packed = central.packed;
    at.header = central.offset;
    // Pushed together with the entry, so one index serves both lists; `data` stays 0 until
    // LocateData fills it in.
    locations_.push_back(at);
    entries_.push_back(e);
    rc = unzGoToNextFile(zip);
  }
  // The walk must stop at the end of the list; any other code means the directory could not be
  // followed.
  if (rc != UNZ_END_OF_LIST_OF_FILE) return fail(eRefusal::kNotZip, "a damaged central directory");
  stOpenError located;
  // Must come before any ReadEntry, which reads through plain pointers and does not check them
  // again.
  if (!LocateData(&located)) return fail(located.reason, located.text, located.entry, located.other);
  if (options.hasRoomFor && !options.hasRoomFor(declared)) {
    // The entry to blame is the first file the room does not hold, in the order the files are written.
    std::string first;
    // Asks again with running sums to find the entry: for sizes 10, 20 and 30 with room for 35,
    // the sums 10 and 30 fit and 60 does not, so the third is named.
    uint64_t sum = 0;
    for (const stArchiveEntry& e : entries_) {
      if (e.isFolder) continue;
      sum += e.size;
      if (!options.hasRoomFor(sum)) {
        first = e.rawName;
        break;
      }
    }
    return fail(eRefusal::kNoRoom, "not enough free space for " + std::to_string(declared) + " bytes", first);
  }
  // Inflate everything to nowhere: a damaged entry is found before a single file is touched.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].isFolder) continue;
    eRefusal why = eRefusal::kDamaged;
    int err = ReadEntry(i, [](const uint8_t*, size_t) { return 0; }, options.isCancelled, &why);
    if (err == ECANCELED) return fail(eRefusal::kCancelled, "cancelled");
    if (err != 0) {
      // A copy, because fail clears entries_ before it uses the name.
      const std::string name = entries_[i].rawName;
      const char* what = why == eRefusal::kCrc    ? "data not matching its CRC in "
                         : why == eRefusal::kSize ? "data not of its declared size in "
                                                  : "damaged data in ";
      return fail(why, what + name, name);
    }
  }
  return eOpenResult::kOpened;
}

// Entries sharing bytes would let a small download unpack many times over: each entry's local header and
// compressed data must lie apart from every other's.
bool CUpdateArchive::LocateData(stOpenError* error) {
  const std::vector<uint8_t>& bytes = memory_->bytes;
  std::vector<std::pair<uint64_t, uint64_t>> ranges;  // [start, end) of each entry
  for (size_t i = 0; i < entries_.size(); ++i) {
    stLocation& at = locations_[i];
    // A local header has 30 fixed bytes. Subtracting from the size, rather than adding to an
    // offset taken from the file, avoids an overflow.
    bool fits = at.header <= bytes.size() && bytes.size() - at.header >= 30 &&
                Get32(bytes.data() + at.header) == 0x04034B50;
    if (fits) {
      const uint8_t* h = bytes.data() + at.header;
      // The name and extra lengths come from the local header, since its extra field may differ in
      // length from the central record's.
      at.data = at.header + 30 + Get16(h + 26) + Get16(h + 28);
      fits = at.data <= bytes.size() && at.packed <= bytes.size() - at.data;
    }
    if (!fits) {
      error->reason = eRefusal::kDamaged;
      error->entry = entries_[i].rawName;
      error->text = "a damaged local header in " + entries_[i].rawName;
      return false;
    }
    ranges.emplace_back(at.header, at.data + at.packed);
  }
  // Sorts indices instead of the ranges, so that each range still leads to its entry's name. Equal
  // ranges go by index, which makes the reported pair the same every time.
  std::vector<size_t> order(ranges.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return ranges[a] != ranges[b] ? ranges[a] < ranges[b] : a < b; });
  for (size_t k = 1; k < order.size(); ++k) {
    // After the sort, comparing neighbours is enough: if a range reaches into a later one, it also
    // reaches into the next. [0,100) and [100,150) may touch; [0,100) and [60,150) overlap.
    if (ranges[order[k]].first < ranges[order[k - 1]].second) {
      error->reason = eRefusal::kOverlap;
      error->entry = entries_[order[k]].rawName;
      error->other = entries_[order[k - 1]].rawName;
      error->text = "overlapping entries: " + error->other + " and " + error->entry + " share data";
      return false;
    }
  }
  return true;
}

// EINVAL for a closed archive, an index out of range or a folder. The CRC is known only at the
// end, so the sink may already have had all the data when EIO comes back: keep what it wrote only
// on 0.
int CUpdateArchive::Extract(size_t index, const std::function<int(const uint8_t*, size_t)>& sink) {
  if (!zip_ || index >= entries_.size() || entries_[index].isFolder) return EINVAL;
  return ReadEntry(index, sink, nullptr);
}

// Inflated here rather than by minizip: its reader stops quietly at the declared size, and a piece at a
// time leaves room for a cancel.
int CUpdateArchive::ReadEntry(size_t index, const std::function<int(const uint8_t*, size_t)>& sink,
                              const std::function<bool()>& isCancelled, eRefusal* why) {
  eRefusal damage = eRefusal::kDamaged;
  const stLocation& at = locations_[index];
  const uint8_t* in = memory_->bytes.data() + at.data;
  uint64_t inLeft = at.packed;
  const uint64_t size = entries_[index].size;
  const size_t kPiece = 65536;
  std::vector<uint8_t> out(kPiece);
  CRawInflater inflater;
  uint64_t total = 0;
  uint32_t crc = 0;
  // Stays true for a stored entry, which takes a new piece each turn. For a deflated one it is
  // false while the inflater can still give output from the input it has.
  bool needInput = true;
  int err = at.deflated && !inflater.Ready() ? ENOMEM : 0;
  while (!err) {
    if (isCancelled && isCancelled()) {
      err = ECANCELED;
      break;
    }
    const uint8_t* piece = in;
    size_t got = 0;
    if (needInput) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(inLeft, kPiece));
      // A deflated stream must announce its own end, so running out of input first is damage. For
      // a stored entry this is the normal way out, and the size check after the loop judges it.
      if (n == 0 && at.deflated) err = EIO;  // the stream is cut short
      if (n == 0) break;
      if (at.deflated) inflater.SetInput(in, n);
      got = n;
      in += n;
      inLeft -= n;
    }
    bool ended = false;
    if (at.deflated) {
      // One byte of room past the declared size shows an entry that would inflate further.
      size_t room = static_cast<size_t>(std::min<uint64_t>(out.size(), size - total + 1));
      // With 10 bytes declared and all 10 delivered, `room` is 1: a good stream ends without
      // filling it, while one more byte makes `total` 11 and is refused as kSize.
      CRawInflater::eStep step = inflater.Step(out.data(), room, &got);
      if (step == CRawInflater::kDamaged) {
        err = EIO;
        break;
      }
      ended = step == CRawInflater::kEnd;
      needInput = step == CRawInflater::kNeedInput;
      piece = out.data();
    }
    total += got;
    // Before the sink is called, so it never gets more than the declared size.
    if (total > size) {
      damage = eRefusal::kSize;
      err = EIO;
      break;
    }
    // A step may use up input without giving any output; the sink is not called for nothing.
    if (got) {
      crc = Crc32Continue(crc, piece, got);
      err = sink(piece, got);
    }
    if (ended) break;
  }
  // Both checks are skipped when the loop ended with an error, so the sink's errno or ECANCELED
  // reaches the caller unchanged. The size goes first: short data would fail the CRC too, and
  // kSize is the more exact reason.
  if (!err && total != size) {
    damage = eRefusal::kSize;
    err = EIO;
  } else if (!err && crc != at.crc) {
    damage = eRefusal::kCrc;
    err = EIO;
  }
  if (err == EIO && why) *why = damage;
  return err;
}

}  // namespace Updater
