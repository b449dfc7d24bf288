#pragma once
// The engine's file system: sixteen search slots, each a folder of loose files and a PACK archive.
// A name is looked up slot by slot (the loose file, then the archive), then as a plain name under
// the program folder; the first hit wins. Whole files are loaded (LZSS data expanded on the way) or
// opened as records and read in pieces (stored bytes, never expanded).
//
// The VeskFile facade forwards to one instance; tests make their own. Every operation on the slot
// table takes the instance's lock. Records are used by one thread at a time and take no lock.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "engine/file/CLooseIndex.h"
#include "engine/file/CPackArchive.h"
#include "platform/os/ByteBuffer.h"
#include "platform/os/CCriticalSection.h"

namespace VeskFile {

constexpr int kSlotCount = 16;
constexpr size_t kMaxPath = 260;

// An open file: loose, or an entry inside an archive (then the archive is opened again, a handle of
// its own per record). Positions are counted in the opened file.
struct stFileData {
  int handle = -1;
  bool packed = false;
  uint32_t dataStart = 0;  // 0 for a loose file, the entry's offset inside an archive
  uint32_t dataSize = 0;
  uint64_t position = 0;
  // Linux keeps no settable creation time; access and modification times are put back at close.
  timespec accessTime{};
  timespec writeTime{};
  bool timesKnown = false;
  char path[kMaxPath] = {};  // the normalised name of a loose file, the archive path of a packed one
};

struct stFileLocation {
  std::string diskPath;
  uint64_t offset = 0;
  uint64_t size = 0;
  bool packed = false;
};

class CFileSystem {
 public:
  CFileSystem() = default;
  ~CFileSystem();
  CFileSystem(const CFileSystem&) = delete;
  CFileSystem& operator=(const CFileSystem&) = delete;

  // Leaves every slot unbound. The program folder is the base of every relative path: the current
  // folder unless one is given.
  bool Initialize();
  bool Initialize(const std::string& programFolder);
  void Finalize();
  // Changes the base of every relative path; bound slots are bound again under it.
  void SetProgramFolder(const std::string& folder);
  std::string GetProgramFolder() const;

  // Binds a slot (0 to 15) to a folder of loose files and an archive, both relative to the program
  // folder (either separator, any case). Closes the slot's previous archive. The folder is listed
  // now; files added to it later are seen after the next binding or RefreshIndex.
  void SetPackFile(int slot, const char* folder, const char* archivePath);
  // Lists the bound folders (and forgets the listings of the program folder) again.
  void RefreshIndex();

  // The whole file, LZSS data expanded. False when the name is nowhere, or when the file that the
  // search finds cannot be read completely or holds broken LZSS data (logged).
  bool FileLoad(const char* name, std::vector<uint8_t>* data);
  // The same without zero-filling the buffer first.
  bool FileLoad(const char* name, ByteBuffer* data);
  // The path under which the search finds the name: the slot's folder and the name for a loose file
  // of a slot, the name unchanged for an archive entry or a plain name.
  bool GetFilePath(const char* name, std::string* path);
  // An open record, or nullptr when the name is nowhere. `readOnly` false asks for write access.
  stFileData* FileOpen(const char* name, bool readOnly);
  // Where the search finds the name's bytes on disk, for readers that stream from a path: a loose
  // file whole, or an archive entry's stored range (LZSS data is not expanded).
  bool Locate(const char* name, stFileLocation* out);

  // Record operations (no lock: a record belongs to one thread at a time).
  // Reads at most `count` bytes, never past the end of the data; returns the bytes delivered.
  static uint32_t FileRead(stFileData* file, uint32_t count, void* buffer);
  // Mode 0 counts from the current position, 1 from the data's start, 2 from its end (other modes
  // keep the position). A target outside the data is refused and the position stays.
  static bool FileSeek(stFileData* file, int64_t offset, int mode);
  static uint32_t FileGetSize(const stFileData* file);
  // Puts back the file times read at open, closes and frees the record; nullptr is ignored.
  static void FileClose(stFileData* file);

 private:
  struct stPackSlot {
    std::string folder;       // "" or ending in '\'
    std::string archivePath;  // as bound, '/' turned into '\'
    bool folderFound = false;
    CLooseIndex loose;
    CPackArchive archive;
  };
  struct stHit {
    int slot = -1;                         // kSlotCount for the last plain-name step
    const std::string* disk = nullptr;     // a loose file
    const stPackEntry* entry = nullptr;    // an archive entry
    const CPackArchive* archive = nullptr;
  };
  template <class TVisit>
  bool Search(const char* name, TVisit&& visit);
  void IndexSlotFolder(stPackSlot& slot);
  void OpenSlotArchive(stPackSlot& slot);
  enum class eLoad { kLoaded, kFailed, kNotOpened };
  template <class TBytes>
  bool LoadBytes(const char* name, TBytes* data);
  template <class TBytes>
  eLoad LoadLooseFile(const char* name, const std::string& disk, TBytes* data);
  template <class TBytes>
  eLoad LoadPackFile(const char* name, const CPackArchive& archive, const stPackEntry& entry, TBytes* data);
  stFileData* OpenLooseFile(const char* name, const std::string& disk, bool readOnly);
  stFileData* OpenPackFile(const char* name, int slot, const stPackEntry& entry, bool readOnly);
  // Expands LZSS data in place of the stored bytes; other data stays as it is. False (logged) for
  // broken LZSS data.
  template <class TBytes>
  static bool Decode(const char* name, TBytes* data);

  mutable CCriticalSection lock_;
  std::array<stPackSlot, kSlotCount> slots_;
  std::string programFolder_;
  CFolderCache plainNames_;
};

}  // namespace VeskFile
