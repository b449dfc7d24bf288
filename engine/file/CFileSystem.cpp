/*
 * Turns a game file name into bytes or an open record, taken either from a loose file on disk or
 * from an entry in a pack archive. Each lookup goes through Search, which walks the numbered slots
 * and hands every candidate to a visitor that accepts it or lets the walk go on. FileLoad expands
 * LZSS data, while FileOpen and FileRead give the bytes as stored. The slots, the name indexes and
 * the program folder are shared under lock_; an open record has its own handle and is used without
 * that lock.
 */
#include "engine/file/CFileSystem.h"

#include <cstring>
#include <memory>

#include "engine/core/VeskLog.h"
#include "engine/file/Lzss.h"
#include "engine/text/VeskString.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsProcess.h"

namespace VeskFile {
namespace {

// '/' turned into '\', double-byte characters untouched.
std::string SlashesToBackslashes(const char* text) { return VeskString::ReplaceChar(text ? text : "", '\\', '/'); }

// Falls back to "." so that the result is not empty; SetPackFile takes an empty program folder to
// mean that none has been set.
std::string CurrentFolder() {
  const std::string folder = OsProcess::CurrentDirectory();
  return folder.empty() ? std::string(".") : folder;
}

// Text of kMaxPath bytes or more is cut to its first kMaxPath - 1, which leaves room for the
// terminator that memcpy does not write.
void CopyText(char (&dst)[kMaxPath], const std::string& src) {
  const size_t n = src.size() < kMaxPath - 1 ? src.size() : kMaxPath - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

}  // namespace

// Expands LZSS data in place and leaves data without the magic as it is, which counts as success.
// On failure the packed bytes stay in *data and the reason is logged.
template <class TBytes>
bool CFileSystem::Decode(const char* name, TBytes* data) {
  const int64_t expanded = GetDecodeSize(data->data(), data->size());
  // A negative size has two meanings: no LZSS data at all, which is fine, or the magic followed by
  // too few bytes for a header, which is an error.
  if (expanded < 0) {
    if (!HasLzssMagic(data->data(), data->size())) return true;
    VeskLog::WriteError("LZSS data of [ %s ] ends inside its header (%zu bytes)", name, data->size());
    return false;
  }
  // Checked before the buffer is allocated, so a few bytes with a huge stated size cannot demand
  // that much memory. A stated size of 0 is refused as well.
  if (expanded == 0 || uint64_t(expanded) > LzssMaxExpandedSize(data->size() - kLzssHeaderSize)) {
    VeskLog::WriteError("LZSS data of [ %s ] states an impossible size (%lld bytes from %zu)", name,
                        static_cast<long long>(expanded), data->size());
    return false;
  }
  // The decoder reads the packed bytes while it writes, so the output needs its own buffer; the
  // swap then hands it over without a copy.
  TBytes out(static_cast<size_t>(expanded));
  if (!DecodeLZSS(data->data(), data->size(), out.data(), out.size())) {
    VeskLog::WriteError("LZSS data of [ %s ] ends before its stated size", name);
    return false;
  }
  data->swap(out);
  return true;
}

CFileSystem::~CFileSystem() { Finalize(); }

bool CFileSystem::Initialize() { return Initialize(std::string()); }

bool CFileSystem::Initialize(const std::string& programFolder) {
  CScopedLock lock(lock_);
  // Finalize takes lock_ again on the same thread, so the lock must be re-entrant. It also resets
  // plainNames_ with the old folder, which is why the index is reset again below.
  Finalize();
  programFolder_ = programFolder.empty() ? CurrentFolder() : programFolder;
  plainNames_.Reset(programFolder_);
  return true;
}

// Unbinds every slot but keeps programFolder_. Records from FileOpen hold their own handle and are
// not closed here.
void CFileSystem::Finalize() {
  CScopedLock lock(lock_);
  for (stPackSlot& s : slots_) {
    s.archive.Close();
    s.loose.Clear();
    s.folder.clear();
    s.archivePath.clear();
    s.folderFound = false;
  }
  plainNames_.Reset(programFolder_);
}

void CFileSystem::SetProgramFolder(const std::string& folder) {
  CScopedLock lock(lock_);
  programFolder_ = folder.empty() ? CurrentFolder() : folder;
  plainNames_.Reset(programFolder_);
  // Slots keep their folder and archive path as they were given, so both can be resolved again
  // against the new program folder.
  for (stPackSlot& s : slots_) {
    IndexSlotFolder(s);
    OpenSlotArchive(s);
  }
}

std::string CFileSystem::GetProgramFolder() const {
  CScopedLock lock(lock_);
  return programFolder_;
}

// A folder that is named but not found leaves folderFound false; Search then skips the slot's
// loose files but still tries its archive.
void CFileSystem::IndexSlotFolder(stPackSlot& slot) {
  slot.loose.Clear();
  slot.folderFound = false;
  if (slot.folder.empty()) return;  // loose files of this slot are plain names
  std::string disk;
  if (ResolveDiskPath(programFolder_, slot.folder, true, &disk)) {
    slot.loose.Build(disk);
    slot.folderFound = true;
  }
}

void CFileSystem::OpenSlotArchive(stPackSlot& slot) {
  slot.archive.Close();
  std::string disk;
  if (slot.archivePath.empty() || !ResolveDiskPath(programFolder_, slot.archivePath, false, &disk))
    return;  // a folder-only slot
  std::string why;
  const CPackArchive::eOpen r = slot.archive.Open(disk, &why);
  // Only these two results are logged. After any other failure to open, the slot simply has no
  // archive for Search to ask.
  if (r == CPackArchive::eOpen::kNotPack || r == CPackArchive::eOpen::kBroken)
    VeskLog::WriteError("VeskFile::SetPackFile : [ %s ] is refused: %s", slot.archivePath.c_str(), why.c_str());
}

// Replaces both halves of a slot at once. A null or empty folder makes its loose files plain
// names, and a null or empty archivePath leaves it without an archive.
void CFileSystem::SetPackFile(int slotNumber, const char* folder, const char* archivePath) {
  CScopedLock lock(lock_);
  if (slotNumber < 0 || slotNumber >= kSlotCount) {
    VeskLog::WriteError("VeskFile::SetPackFile : slot %d does not exist (0 to %d)", slotNumber, kSlotCount - 1);
    return;
  }
  // Lets a slot be bound before Initialize has run, since the paths below are resolved against the
  // program folder.
  if (programFolder_.empty()) {
    programFolder_ = CurrentFolder();
    plainNames_.Reset(programFolder_);
  }
  stPackSlot& slot = slots_[slotNumber];
  slot.folder = SlashesToBackslashes(folder);
  // GetFilePath joins folder and name directly, so the separator must already be there: "data/bgm"
  // is kept as "data\bgm\".
  if (!slot.folder.empty() && slot.folder.back() != '\\') slot.folder.push_back('\\');
  slot.archivePath = SlashesToBackslashes(archivePath);
  IndexSlotFolder(slot);
  OpenSlotArchive(slot);
  plainNames_.Reset(programFolder_);  // binding is when the data's folders are listed again
}

// Lists the folders again so that files added or removed since then are noticed. Archives stay
// open as they were bound.
void CFileSystem::RefreshIndex() {
  CScopedLock lock(lock_);
  for (stPackSlot& s : slots_) IndexSlotFolder(s);
  plainNames_.Reset(programFolder_);
}

// Calls visit(hit) for every place the name could be, in search order, until it returns true.
template <class TVisit>
bool CFileSystem::Search(const char* name, TVisit&& visit) {
  if (!name || !*name) return false;
  // One normalized spelling serves both lookups: the loose index takes the text, the archives take
  // its CRC32 as the key.
  const std::string normalized = VeskString::NormalizePath(name);
  const uint32_t key = GetCRC32(normalized.data(), normalized.size());
  bool plainTried = false;
  // A lower slot wins, and within a slot the loose file comes before the archive. With two slots
  // that have folders and archives the order is loose 0, archive 0, loose 1, archive 1, then the
  // plain name.
  for (int i = 0; i < kSlotCount; ++i) {
    const stPackSlot& slot = slots_[i];
    const std::string* disk = nullptr;
    if (!slot.folder.empty()) {
      if (slot.folderFound) disk = slot.loose.FindNormalized(normalized);
    } else if (!plainTried) {
      // A slot without folder looks for the plain name; a second such slot would find nothing new.
      disk = plainNames_.FindNormalized(normalized);
      // Set only on a miss. After a hit that the visitor turned down, the plain name can be
      // offered again later.
      plainTried = disk == nullptr;
    }
    if (disk && visit(stHit{i, disk, nullptr, nullptr})) return true;
    if (slot.archive.IsOpen()) {
      if (const stPackEntry* e = slot.archive.FindKey(key))
        if (visit(stHit{i, nullptr, e, &slot.archive})) return true;
    }
  }
  if (plainTried) return false;
  const std::string* disk = plainNames_.FindNormalized(normalized);
  // The slot value kSlotCount means that no slot was involved, so a visitor must not use it as an
  // index into slots_.
  return disk && visit(stHit{kSlotCount, disk, nullptr, nullptr});
}

// Accepts the first hit without touching the disk. A loose file in the slot folder "data\" gives
// "data\" plus the name as passed; an archive entry or plain name gives the name alone. A null
// path just asks whether the name is known.
bool CFileSystem::GetFilePath(const char* name, std::string* path) {
  CScopedLock lock(lock_);
  return Search(name, [&](const stHit& hit) {
    if (path) *path = (hit.disk && hit.slot < kSlotCount) ? slots_[hit.slot].folder + name : std::string(name);
    return true;
  });
}

// Tells where the stored bytes lie, so for LZSS data the size is the packed one. *out is written
// only when a hit is accepted.
bool CFileSystem::Locate(const char* name, stFileLocation* out) {
  CScopedLock lock(lock_);
  return Search(name, [&](const stHit& hit) {
    if (hit.entry) {
      out->diskPath = slots_[hit.slot].archive.GetDiskPath();
      out->offset = hit.entry->offset;
      out->size = hit.entry->size;
      out->packed = true;
      return true;
    }
    OsFile::stInfo info;
    if (!OsFile::Examine(*hit.disk, &info) || info.kind != OsFile::eKind::kFile) return false;  // gone since listed
    out->diskPath = *hit.disk;
    out->offset = 0;
    out->size = info.size;
    out->packed = false;
    return true;
  });
}

// Does not return kNotOpened, so an entry that cannot be read or decoded ends the search in
// LoadBytes instead of falling through to a later slot.
template <class TBytes>
CFileSystem::eLoad CFileSystem::LoadPackFile(const char* name, const CPackArchive& archive, const stPackEntry& entry,
                                              TBytes* data) {
  data->resize(entry.size);
  if (!archive.ReadData(entry, data->data())) {
    VeskLog::WriteError("VeskFile::FileLoad : [ %s ] cannot be read from its archive", name);
    return eLoad::kFailed;
  }
  return Decode(name, data) ? eLoad::kLoaded : eLoad::kFailed;
}

template <class TBytes>
CFileSystem::eLoad CFileSystem::LoadLooseFile(const char* name, const std::string& disk, TBytes* data) {
  // A loose file that vanished since its folder was listed is no hit: the search goes on.
  const int fd = OsFile::Open(disk, true);
  if (fd < 0) return eLoad::kNotOpened;
  OsFile::stInfo info;
  // Examines the open descriptor rather than the path, so the size belongs to the very file that
  // is read.
  bool ok = OsFile::ExamineOpen(fd, &info) && info.kind == OsFile::eKind::kFile && info.size <= UINT32_MAX;
  if (ok) {
    data->resize(static_cast<size_t>(info.size));
    ok = OsFile::ReadFullyAt(fd, data->data(), data->size(), 0);
  }
  // Closed before ok is tested, so the success and failure paths both give the descriptor back.
  OsFile::Close(fd);
  if (!ok) {
    VeskLog::WriteError("VeskFile::FileLoad : [ %s ] cannot be read completely", name);
    return eLoad::kFailed;
  }
  return Decode(name, data) ? eLoad::kLoaded : eLoad::kFailed;
}

bool CFileSystem::FileLoad(const char* name, std::vector<uint8_t>* data) { return LoadBytes(name, data); }
bool CFileSystem::FileLoad(const char* name, ByteBuffer* data) { return LoadBytes(name, data); }

// Loads into a local buffer and swaps at the end, so the caller's data changes only on success.
// With null data the file is still read and decoded, and only the result is reported.
template <class TBytes>
bool CFileSystem::LoadBytes(const char* name, TBytes* data) {
  CScopedLock lock(lock_);
  eLoad result = eLoad::kNotOpened;
  TBytes bytes;
  Search(name, [&](const stHit& hit) {
    result = hit.entry ? LoadPackFile(name, *hit.archive, *hit.entry, &bytes) : LoadLooseFile(name, *hit.disk, &bytes);
    return result != eLoad::kNotOpened;  // a file found but unreadable ends the search too
  });
  // Search's own return value cannot decide this, as it is also true for a file that was found but
  // failed to load.
  if (result != eLoad::kLoaded) return false;
  if (data) data->swap(bytes);
  return true;
}

namespace {

// Opens a file for a record and notes its times; nullptr when it is not a regular file.
std::unique_ptr<stFileData> OpenRecordFile(const std::string& disk, bool readOnly, OsFile::stInfo* info) {
  const int fd = OsFile::Open(disk, readOnly);
  if (fd < 0) return nullptr;
  if (!OsFile::ExamineOpen(fd, info) || info->kind != OsFile::eKind::kFile) {
    OsFile::Close(fd);
    return nullptr;
  }
  // Destroying the record does not close its handle, so a caller that rejects the record has to
  // close the handle first.
  auto file = std::make_unique<stFileData>();
  file->handle = fd;
  file->accessTime = info->accessTime;
  file->writeTime = info->writeTime;
  file->timesKnown = true;
  return file;
}

}  // namespace

stFileData* CFileSystem::OpenLooseFile(const char* name, const std::string& disk, bool readOnly) {
  OsFile::stInfo info;
  std::unique_ptr<stFileData> file = OpenRecordFile(disk, readOnly, &info);
  if (!file) return nullptr;
  // dataSize holds 32 bits, so a larger file could not be described.
  if (info.size > UINT32_MAX) {
    VeskLog::WriteError("VeskFile::FileOpen : [ %s ] is larger than 4 GiB", name);
    OsFile::Close(file->handle);
    return nullptr;
  }
  file->dataSize = static_cast<uint32_t>(info.size);
  CopyText(file->path, VeskString::NormalizePath(name));
  return file.release();
}

stFileData* CFileSystem::OpenPackFile(const char* name, int slot, const stPackEntry& entry, bool readOnly) {
  OsFile::stInfo info;
  std::unique_ptr<stFileData> file = OpenRecordFile(slots_[slot].archive.GetDiskPath(), readOnly, &info);
  if (!file) return nullptr;
  // The archive may have changed since it was bound: its entry must still lie inside it.
  if (uint64_t(entry.offset) + entry.size > info.size) {
    VeskLog::WriteError("VeskFile::FileOpen : [ %s ] lies beyond the end of its archive", name);
    OsFile::Close(file->handle);
    return nullptr;
  }
  file->packed = true;
  file->dataStart = entry.offset;
  file->dataSize = entry.size;
  // Positions count from the start of the archive file, not of the entry: an entry at 1000 with
  // 200 bytes starts at 1000 and ends at 1200.
  file->position = entry.offset;
  CopyText(file->path, slots_[slot].archivePath);
  return file.release();
}

// The caller owns the returned record and must give it to FileClose. Null means that nothing
// usable was found.
stFileData* CFileSystem::FileOpen(const char* name, bool readOnly) {
  CScopedLock lock(lock_);
  stFileData* file = nullptr;
  Search(name, [&](const stHit& hit) {
    file = hit.entry ? OpenPackFile(name, hit.slot, *hit.entry, readOnly) : OpenLooseFile(name, *hit.disk, readOnly);
    // Only a loose file that cannot be opened (gone, or no write access) lets the search go on.
    return file != nullptr || hit.entry != nullptr;
  });
  return file;
}

uint32_t CFileSystem::FileRead(stFileData* file, uint32_t count, void* buffer) {
  if (!file || file->handle < 0 || !buffer) return 0;
  const uint64_t end = uint64_t(file->dataStart) + file->dataSize;
  if (file->position >= end) return 0;
  // Trims the request to the entry so that a read cannot run into its neighbour. With the end at
  // 1200 and the position at 1150, a count of 100 becomes 50.
  if (uint64_t(count) > end - file->position) count = static_cast<uint32_t>(end - file->position);
  uint8_t* p = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  // ReadAt may deliver less than asked, so it is repeated. An error or early end stops the loop,
  // and the bytes read so far are still counted.
  while (done < count) {
    const int64_t n = OsFile::ReadAt(file->handle, p + done, count - done, file->position);
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
    file->position += static_cast<uint64_t>(n);
  }
  return done;
}

bool CFileSystem::FileSeek(stFileData* file, int64_t offset, int mode) {
  if (!file || file->handle < 0) return false;
  const int64_t start = file->dataStart;
  const int64_t end = start + file->dataSize;
  // Mode 0 counts from the current position, 1 from the start and 2 from the end, which differs
  // from the numbering of C's SEEK constants. With any other mode the offset is ignored and the
  // position stays.
  int64_t base = static_cast<int64_t>(file->position);
  if (mode == 1) base = start;
  if (mode == 2) base = end;
  int64_t target = base;
  if ((mode == 0 || mode == 1 || mode == 2) && __builtin_add_overflow(base, offset, &target)) return false;
  // The end itself is allowed, and a read there returns 0. For data from 1000 to 1200, mode 2 with
  // -50 goes to 1150, while -201 is refused and the position stays.
  if (target < start || target > end) return false;
  file->position = static_cast<uint64_t>(target);
  return true;
}

// The size as stored, so for LZSS data not the expanded one.
uint32_t CFileSystem::FileGetSize(const stFileData* file) { return file ? file->dataSize : 0; }

void CFileSystem::FileClose(stFileData* file) {
  if (!file) return;
  if (file->handle >= 0) {
    // Puts back the access and write times noted at opening, so using the file does not change
    // them. It needs the handle and therefore comes before Close.
    if (file->timesKnown) OsFile::SetTimes(file->handle, file->accessTime, file->writeTime);
    OsFile::Close(file->handle);
  }
  delete file;
}

}  // namespace VeskFile
