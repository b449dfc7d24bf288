#pragma once
// One run of the update procedure: the local version, the server's list, every newer package downloaded
// and checked in memory, then applied over the program folder as one journalled unit with Version.dat.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/TextEncoding.h"
#include "platform/os/UpdateJournal.h"
#include "platform/os/VersionText.h"
#include "updater/UpdateArchive.h"

namespace Updater {

// The updater's known failures; the same shape and kind numbers as the game's exception.
class Exception {
 public:
  enum eKind : int32_t {
    kLockFile = 0,        // "update.lock" cannot be taken
    kMakeFolder = 1,      // a folder for an entry cannot be made
    kWriteFile = 2,       // a file cannot be written or replaced (also: not enough free space)
    kCancelled = 3,
    kBadArchive = 4,      // a package is not a readable, sound archive
    kDownload = 5,        // a download failed (message: the URL)
    kVersionFile = 6,     // Version.dat unreadable or not a version
    kUpdateUrl = 7,       // UpdateURL.dat unreadable
    kBadData = 8,         // the list's contents cannot be read (message: the list's address; reason: the line)
    kWriteVersion = 9,    // Version.dat cannot be written
    kBadJournal = 10,     // update.journal damaged: moved aside, nothing undone (message: line and names)
    kInsecureUrl = 11,    // an address that is neither https nor plain http to this machine (message: the URL)
    kRefusedArchive = 12,  // a package that is a readable archive but may not be applied (message: its name)
  };
  Exception(std::u16string message, int32_t code, std::vector<std::string> reason = {})
      : message(std::move(message)), code(code), reason(std::move(reason)) {}
  // A file that was not written (kLockFile, kMakeFolder, kWriteFile, kWriteVersion): its path and the system's
  // reason in its own words ("No space left on device").
  static Exception NotWritten(const std::string& path, int32_t code, const std::string& cause) {
    Exception e(TextEncoding::Utf8ToUtf16(path), code);
    e.cause = cause;
    return e;
  }
  std::u16string message;
  int32_t code;
  std::vector<std::string> reason;  // Shift-JIS lines logged after the kind's own: why a package was refused
  std::string cause;                // the reason (ASCII English): the system's when a file was not written,
                                    // the transfer's when a download failed
};

// The log lines (Shift-JIS) that say why an archive was refused, with the entry to blame.
std::vector<std::string> RefusalLines(const stOpenError& error);

// The log lines (Shift-JIS) of a failure of `kind`; none for an unknown kind. A file not written adds the
// system's reason after its path ("理由: No space left on device"); a failed download its address and the
// transfer's reason after its own lines.
std::vector<std::string> FailureLines(const Exception& e);
// The one English line a failure with a cause prints on standard error (without the program's name); empty
// for any other failure.
std::string FailureStderrLine(const Exception& e);

enum eOutcome { OUTCOME_FAILED, OUTCOME_NONE_NEEDED, OUTCOME_UPDATED };

// What the run needs of its window (or of the headless stand-in). Called on the worker's thread.
class IRunHost {
 public:
  virtual ~IRunHost() = default;
  virtual void AddLog(const std::string& sjisLine) = 0;
  virtual bool IsCancelRequested() = 0;
  // From here on a cancel can no longer be honoured.
  virtual void DisableCancel() = 0;
  // Download progress of the current file (total 0 while unknown).
  virtual void Progress(uint64_t /*received*/, uint64_t /*total*/) {}
};

struct stRunOptions {
  std::string folder;      // the program folder
  std::string caFile;      // certificates to trust instead of the system's (tests)
  long timeoutMs = 2000;   // connect and idle time-outs of each request
  // Test seam: forwarded to the journal (fault injection at each step of each file).
  std::function<void(int fileIndex, int step)> onStep;
};

struct stPackage {
  VersionText::Number version = 0;
  std::string name;  // from the list line, as given
  CUpdateArchive archive;
};

class CUpdateRun {
 public:
  CUpdateRun(IRunHost& host, stRunOptions options);
  eOutcome Run();

  VersionText::Number LocalVersion() const { return local_; }
  VersionText::Number NewestVersion() const { return newest_; }

  // The list body cut into lines: a byte-order mark dropped; CR LF, LF and a lone CR each end a line; n line
  // breaks give n + 1 lines.
  static std::vector<std::string> SplitLines(const std::string& body);
  // The base URL followed by the name, every byte outside [A-Za-z0-9-._~/] percent-encoded.
  static std::string MakePackageUrl(const std::string& base, const std::string& name);

  // The readers of outside text, apart from their files and downloads so that they can be fuzzed.
  // Version.dat: an empty first line is version 0; false for anything but a version number.
  static bool ParseLocalVersion(const std::string& text, VersionText::Number* version);
  // UpdateURL.dat: the list's URL, then the packages' base URL; false unless both lines are there and not empty.
  static bool ParseUrlFile(const std::string& text, std::string* listUrl, std::string* baseUrl);
  // The version list: the newest version, then "<version> <name>" lines (line ends as SplitLines reads them;
  // a final line break ends the last line). The packages newer than `local`, oldest first. Throws Exception
  // (kBadData, without the list's address) naming the first line at fault in its reason and cause.
  static VersionText::Number ParseList(const std::string& body, VersionText::Number local,
                                       std::vector<stPackage>* packages);

 private:
  // The failure of line `index` (from 0) of the version list, which is not `expected`.
  static Exception BadListLine(size_t index, const std::string& line, const std::string& expected);
  void CancelTest();
  std::vector<stPackage> CheckUpdate(bool* needed);
  VersionText::Number ReadLocalVersion(const std::string& path);
  VersionText::Number ReadVersionList(std::vector<stPackage>* packages);
  // Refuses (kInsecureUrl) an address that could let anyone on the way replace what is downloaded.
  void CheckAddress(const std::string& url);
  std::string Download(const std::string& url, size_t maxBytes);
  void DownloadPackages(std::vector<stPackage>* packages);
  // Whether the folder's disk holds `unpacked` new bytes and the margin (true when that cannot be told).
  bool HasRoomFor(uint64_t unpacked) const;
  // The failure of an update that does not fit: `entryPath` (in the program folder) is the first of its files
  // that the free space does not hold, in the order they would be written.
  Exception NoRoom(const std::string& entryPath) const;
  void CheckFreeSpace(const std::vector<stPackage>& packages);
  void ApplyPackage(stPackage& package, UpdateJournal::CTransaction& journal);

  IRunHost& host_;
  stRunOptions options_;
  VersionText::Number local_ = 0;
  VersionText::Number newest_ = 0;
  std::string baseUrl_;
};

}  // namespace Updater
