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

// Why an archive was refused; the updater's log has a line for each.
enum class eRefusal {
  kNone,
  kNotZip,     // not a ZIP archive, or its directory is damaged
  kOutside,    // a name outside the folder: absolute, with a drive, or with a ".." part
  kBadName,    // another name no file may have (empty or "." part, control character, bookkeeping file)
  kLink,       // a symbolic link
  kSpecial,    // neither a plain file nor a folder (also a folder with data, or without its slash)
  kDuplicate,  // two entries of one name (letter case aside), or a file where another entry has a folder
  kEncrypted,
  kMethod,    // a compression method other than stored and deflated
  kOverlap,   // two entries sharing data
  kDamaged,   // a damaged header or compressed stream
  kCrc,       // the data does not match its CRC
  kSize,      // the data is longer or shorter than its declared size
  kTooLarge,  // the declared sizes pass the cap
  kNoRoom,
  kCancelled,
};

struct stOpenError {
  eRefusal reason = eRefusal::kNone;
  std::string entry;  // the entry's name as stored (empty when none is to blame)
  std::string other;  // the second entry of a duplicate or an overlap
  std::string text;   // the whole reason in short English
};

// Checks and normalises an entry name: '\' becomes '/'; refused when empty, absolute, with a drive
// ("C:"), a "." or ".." part, an empty part, a control character, or when it names the updater's own
// bookkeeping files. A trailing '/' marks a folder (then *isFolder and *path is empty). False when refused,
// with kOutside or kBadName in `why` when given.
bool NormaliseEntryName(const std::string& raw, std::string* path, bool* isFolder, eRefusal* why = nullptr);

// The most an archive may unpack to, declared or inflated: far above any real update, far below what would
// fill a disk or keep the updater inflating for minutes.
constexpr uint64_t kMaxUnpackedSize = uint64_t{8} << 30;

enum class eOpenResult { kOpened, kRefused, kTooLarge, kNoRoom, kCancelled };

struct stOpenOptions {
  // Asked between pieces of inflated data; true stops the open (kCancelled).
  std::function<bool()> isCancelled;
  // Asked once with the declared unpacked size, before anything is inflated; false stops the open (kNoRoom).
  std::function<bool(uint64_t declared)> hasRoomFor;
  uint64_t maxUnpacked = kMaxUnpackedSize;
};

class CUpdateArchive {
 public:
  CUpdateArchive() = default;
  ~CUpdateArchive();
  CUpdateArchive(const CUpdateArchive&) = delete;
  CUpdateArchive& operator=(const CUpdateArchive&) = delete;
  CUpdateArchive(CUpdateArchive&& other) noexcept;
  CUpdateArchive& operator=(CUpdateArchive&& other) noexcept;

  // Opens the archive over `bytes` (kept by the archive) and checks every entry: its name, no symbolic
  // links, no two entries of one name, no two entries sharing bytes, the declared total within
  // `maxUnpacked` (and the room asked for), then its whole data inflated against its CRC and declared size.
  // Anything but kOpened leaves the archive closed with `error` (the reason and the entry to blame).
  eOpenResult Open(std::vector<uint8_t> bytes, const stOpenOptions& options, stOpenError* error);
  // The same with the reason's English text only.
  eOpenResult Open(std::vector<uint8_t> bytes, const stOpenOptions& options, std::string* error);
  // The same with the default options: true when opened.
  bool Open(std::vector<uint8_t> bytes, std::string* error);

  const std::vector<stArchiveEntry>& Entries() const { return entries_; }
  uint64_t UnpackedSize() const;

  // Delivers the data of entry `index` to `sink` (0 to go on, else an errno that stops), checking the CRC
  // again at the end. 0, the sink's errno, or EIO for a damaged entry.
  int Extract(size_t index, const std::function<int(const uint8_t* data, size_t size)>& sink);

 private:
  void Close();
  bool LocateData(stOpenError* error);
  // 0, the sink's errno, ECANCELED, or EIO with the reason (kDamaged, kCrc or kSize) in `why` when given.
  int ReadEntry(size_t index, const std::function<int(const uint8_t* data, size_t size)>& sink,
                const std::function<bool()>& isCancelled, eRefusal* why = nullptr);
  struct stLocation {
    uint32_t crc = 0;
    bool deflated = false;  // else stored
    uint64_t packed = 0;    // compressed size
    uint64_t header = 0;    // where the local header starts in the archive's bytes
    uint64_t data = 0;      // where the compressed data starts
  };
  struct stMemoryBlock* memory_ = nullptr;
  void* zip_ = nullptr;
  std::vector<stArchiveEntry> entries_;
  std::vector<stLocation> locations_;
};

}  // namespace Updater
