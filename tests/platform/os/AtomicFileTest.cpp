#include "platform/os/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/os/MemoryFileOps.h"

namespace {

using AtomicFile::COPY_BACKUP;
using AtomicFile::COPY_MAIN;
using AtomicFile::COPY_NEW;

const std::string kPath = "/save/record.dat";
const std::vector<AtomicFile::eCopy> kNewFirst = {COPY_NEW, COPY_MAIN, COPY_BACKUP};

// A record of version v that tells a torn copy from a whole one: 64 bytes of v, then 0xA5.
std::vector<uint8_t> Record(uint8_t version) {
  std::vector<uint8_t> bytes(64, version);
  bytes.back() = 0xA5;
  return bytes;
}

int RateRecord(AtomicFile::eCopy, const std::vector<uint8_t>& b) {
  if (b.size() != 64 || b.back() != 0xA5 || b[0] == 0) return 0;
  for (size_t i = 1; i + 1 < b.size(); ++i) {
    if (b[i] != b[0]) return 0;
  }
  return 1;
}

// The version the reader gets back (0: nothing readable). Reading also restores F.
int ReadVersion(IFileOps& ops) {
  const AtomicFile::stNewestCopy copy = AtomicFile::ReadNewest(ops, kPath, kNewFirst, 64, RateRecord);
  if (!copy.found) return 0;
  AtomicFile::RestoreMain(ops, kPath, copy);
  return copy.bytes[0];
}

std::map<std::string, std::vector<uint8_t>> Snapshot(const CMemoryFileOps& fs) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const std::string& name : fs.Names()) fs.Get(name, &files[name]);
  return files;
}

// Each copy present in turn cannot be read: the read fails with the error, chooses nothing, and the
// restore that follows it changes nothing on disk.
void ExpectReadErrorsChangeNothing(CMemoryFileOps& fs, int err) {
  for (const auto copy : kNewFirst) {
    const std::string name = AtomicFile::CopyPath(kPath, copy);
    if (!fs.Exists(name)) continue;
    SCOPED_TRACE("unreadable " + name);
    const auto before = Snapshot(fs);
    fs.FailReads(name, err);
    const AtomicFile::stNewestCopy read = AtomicFile::ReadNewest(fs, kPath, kNewFirst, 64, RateRecord);
    EXPECT_FALSE(read.found);
    EXPECT_EQ(read.error, err);
    EXPECT_EQ(AtomicFile::RestoreMain(fs, kPath, read), 0);
    EXPECT_TRUE(Snapshot(fs) == before);
    fs.FailReads(name, 0);
  }
}

int Write(IFileOps& ops, uint8_t version) {
  const std::vector<uint8_t> bytes = Record(version);
  return AtomicFile::Replace(ops, kPath, bytes.data(), bytes.size());
}

// Operations one Replace takes on a folder that already holds F.
int OperationsOfWrite() {
  CMemoryFileOps fs;
  fs.Put(kPath, Record(1));
  Write(fs, 2);
  return fs.OperationCount();
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-atomic-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (PosixFileOps().ReadFile(path, 1 << 20, &bytes) != 0) return "<absent>";
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(AtomicFile, ReplaceOnDiskKeepsTheBackupAndLeavesNoNewFile) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.path() + "/f.txt";
  IFileOps& ops = PosixFileOps();
  const std::string one = "one", two = "two!";
  ASSERT_EQ(AtomicFile::Replace(ops, path, reinterpret_cast<const uint8_t*>(one.data()), one.size()), 0);
  EXPECT_EQ(ReadText(path), "one");
  EXPECT_FALSE(ops.Exists(path + ".bak"));
  ASSERT_EQ(AtomicFile::Replace(ops, path, reinterpret_cast<const uint8_t*>(two.data()), two.size()), 0);
  EXPECT_EQ(ReadText(path), "two!");
  EXPECT_EQ(ReadText(path + ".bak"), "one");
  EXPECT_FALSE(ops.Exists(path + ".new"));
}

// Files with secrets: owner-only from the first byte, also when an older copy was readable by others.
TEST(AtomicFile, PrivateFilesAreTheOwnersAlone) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.path() + "/secret.ini";
  const auto mode = [](const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  const std::string text = "pass";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const mode_t umask = ::umask(0);  // the most permissive process: the mode still comes out 0600
  ASSERT_EQ(PrivatePosixFileOps().WriteFile(path, bytes, text.size()), 0);
  EXPECT_EQ(mode(path), 0600);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_EQ(PrivatePosixFileOps().WriteFile(path, bytes, text.size()), 0);
  EXPECT_EQ(mode(path), 0600);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(PrivatePosixFileOps().Narrow(path), 0);
  EXPECT_EQ(mode(path), 0600);
  EXPECT_EQ(PrivatePosixFileOps().Narrow(path + ".absent"), ENOENT);
  ASSERT_EQ(AtomicFile::Replace(PrivatePosixFileOps(), path, bytes, text.size()), 0);
  EXPECT_EQ(mode(path), 0600);
  ASSERT_EQ(AtomicFile::Replace(PosixFileOps(), dir.path() + "/plain.txt", bytes, text.size()), 0);
  EXPECT_EQ(mode(dir.path() + "/plain.txt"), 0644);
  ::umask(umask);
  EXPECT_EQ(ReadText(path), "pass");
}

TEST(AtomicFile, PosixReadHonoursTheLimitAndRejectsFolders) {
  TempDir dir;
  const std::string path = dir.path() + "/f.bin";
  const std::string text = "0123456789";
  ASSERT_EQ(PosixFileOps().WriteFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(PosixFileOps().ReadFile(path, 4, &bytes), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123");
  EXPECT_EQ(PosixFileOps().ReadFile(dir.path(), 4, &bytes), EISDIR);
  EXPECT_EQ(PosixFileOps().ReadFile(dir.path() + "/none", 4, &bytes), ENOENT);
}

TEST(AtomicFile, CopyPathsAndFolders) {
  EXPECT_EQ(AtomicFile::CopyPath("a/b.dat", COPY_NEW), "a/b.dat.new");
  EXPECT_EQ(AtomicFile::CopyPath("a/b.dat", COPY_MAIN), "a/b.dat");
  EXPECT_EQ(AtomicFile::CopyPath("a/b.dat", COPY_BACKUP), "a/b.dat.bak");
  EXPECT_EQ(AtomicFile::FolderOf("a/b/c.dat"), "a/b");
  EXPECT_EQ(AtomicFile::FolderOf("/c.dat"), "/");
  EXPECT_EQ(AtomicFile::FolderOf("c.dat"), ".");
}

// A failing step never costs the previous version, and the error comes back.
TEST(AtomicFile, AFailureAtAnyStepKeepsThePreviousVersion) {
  const int steps = OperationsOfWrite();
  ASSERT_GE(steps, 6);
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("failing step " + std::to_string(step));
    CMemoryFileOps fs;
    fs.Put(kPath, Record(1));
    fs.FailAt(step, EIO);
    const int result = Write(fs, 2);
    const int version = ReadVersion(fs);
    if (result == 0) {
      // Only a failed hard link is survivable: F is moved to F.bak instead.
      EXPECT_EQ(version, 2);
    } else {
      EXPECT_EQ(result, EIO);
      EXPECT_TRUE(version == 1 || version == 2) << version;
    }
  }
}

TEST(AtomicFile, WithoutHardLinksTheOldFileIsMovedToTheBackup) {
  CMemoryFileOps fs;
  fs.Put(kPath, Record(1));
  // WriteFile, SyncFile, Exists, Remove(.bak), Link: the link is operation 4.
  fs.FailAt(4, EPERM);
  EXPECT_EQ(Write(fs, 2), 0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(fs.Get(kPath + ".bak", &bytes));
  EXPECT_EQ(bytes, Record(1));
  ASSERT_TRUE(fs.Get(kPath, &bytes));
  EXPECT_EQ(bytes, Record(2));
}

TEST(AtomicFile, AFailedWriteOfTheNewCopyRemovesIt) {
  CMemoryFileOps fs;
  fs.Put(kPath, Record(1));
  fs.FailAt(1, ENOSPC);  // the flush of F.new
  EXPECT_EQ(Write(fs, 2), ENOSPC);
  EXPECT_FALSE(fs.Exists(kPath + ".new"));
  EXPECT_EQ(ReadVersion(fs), 1);
}

// A power cut at any step of a write, with any unflushed data and any prefix of the unflushed
// name changes lost, leaves the old or the new version readable; a finished write leaves the new.
TEST(AtomicFile, ACrashAtAnyStepLosesNothingButTheWriteInProgress) {
  const int steps = OperationsOfWrite();
  for (int hadFile = 0; hadFile < 2; ++hadFile) {
    for (int step = 0; step <= steps; ++step) {
      for (int lost = 0; lost < CMemoryFileOps::LOST_DATA_COUNT; ++lost) {
        for (int kept = 0;; ++kept) {
          CMemoryFileOps fs;
          if (hadFile) {
            fs.Put(kPath, Record(1));
            fs.Put(kPath + ".bak", Record(7));  // an older backup: it must never come back
          }
          fs.CrashAt(step);
          const int result = Write(fs, 2);
          const int pending = fs.PendingNameChanges();
          fs.Restart(static_cast<CMemoryFileOps::eLostData>(lost), kept);
          SCOPED_TRACE("file " + std::to_string(hadFile) + " step " + std::to_string(step) + " lost " +
                       std::to_string(lost) + " kept " + std::to_string(kept));
          ExpectReadErrorsChangeNothing(fs, lost % 2 ? EIO : EACCES);
          const int version = ReadVersion(fs);
          if (result == 0) {
            EXPECT_EQ(version, 2);
          } else if (hadFile) {
            EXPECT_TRUE(version == 1 || version == 2) << version;
          } else {
            EXPECT_TRUE(version == 0 || version == 2) << version;
          }
          if (kept >= pending) break;
        }
      }
    }
  }
}

// After a crash the reader took F.new; the next write must not destroy that copy before its own
// data is safe, even if it crashes too.
TEST(AtomicFile, ASecondCrashNeverGoesBackBehindTheFirstRecovery) {
  const int steps = OperationsOfWrite();
  for (int first = 0; first <= steps; ++first) {
    for (int second = 0; second <= steps; ++second) {
      for (int lost = 0; lost < CMemoryFileOps::LOST_DATA_COUNT; ++lost) {
        for (int kept : {0, -1}) {
          CMemoryFileOps fs;
          fs.Put(kPath, Record(1));
          fs.CrashAt(first);
          Write(fs, 2);
          fs.Restart(static_cast<CMemoryFileOps::eLostData>(lost), kept);
          ExpectReadErrorsChangeNothing(fs, EIO);
          const int recovered = ReadVersion(fs);  // restores F from the chosen copy
          ASSERT_TRUE(recovered == 1 || recovered == 2);
          fs.CrashAt(fs.OperationCount() + second);
          const int result = Write(fs, 3);
          fs.Restart(static_cast<CMemoryFileOps::eLostData>(lost), kept);
          const int version = ReadVersion(fs);
          SCOPED_TRACE("first " + std::to_string(first) + " second " + std::to_string(second) + " lost " +
                       std::to_string(lost) + " kept " + std::to_string(kept));
          if (result == 0) {
            EXPECT_EQ(version, 3);
          } else {
            EXPECT_TRUE(version == recovered || version == 3) << version << " after " << recovered;
          }
        }
      }
    }
  }
}

TEST(AtomicFile, ReadNewestPrefersTheBestRatingThenTheOrder) {
  CMemoryFileOps fs;
  fs.Put(kPath + ".new", {1, 2});
  fs.Put(kPath, {3});
  fs.Put(kPath + ".bak", {4, 4, 4});
  const auto bySize = [](AtomicFile::eCopy, const std::vector<uint8_t>& b) { return static_cast<int>(b.size()); };
  AtomicFile::stNewestCopy copy = AtomicFile::ReadNewest(fs, kPath, kNewFirst, 100, bySize);
  ASSERT_TRUE(copy.found);
  EXPECT_EQ(copy.copy, COPY_BACKUP);
  EXPECT_EQ(copy.ratings[COPY_NEW], 2);
  EXPECT_EQ(copy.ratings[COPY_MAIN], 1);
  const auto same = [](AtomicFile::eCopy, const std::vector<uint8_t>&) { return 1; };
  copy = AtomicFile::ReadNewest(fs, kPath, {COPY_MAIN, COPY_NEW, COPY_BACKUP}, 100, same);
  EXPECT_EQ(copy.copy, COPY_MAIN);
  const auto none = [](AtomicFile::eCopy, const std::vector<uint8_t>&) { return 0; };
  EXPECT_FALSE(AtomicFile::ReadNewest(fs, kPath, kNewFirst, 100, none).found);
}

TEST(AtomicFile, RestoringFromTheBackupKeepsTheBackup) {
  CMemoryFileOps fs;
  fs.Put(kPath, std::vector<uint8_t>(64, 0));  // zero-filled by a crash
  fs.Put(kPath + ".bak", Record(5));
  EXPECT_EQ(ReadVersion(fs), 5);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(fs.Get(kPath, &bytes));
  EXPECT_EQ(bytes, Record(5));
  ASSERT_TRUE(fs.Get(kPath + ".bak", &bytes));
  EXPECT_EQ(bytes, Record(5));
  EXPECT_FALSE(fs.Exists(kPath + ".new"));
}

TEST(AtomicFile, FinishingAnInterruptedReplaceKeepsTheOldFileAsBackup) {
  CMemoryFileOps fs;
  fs.Put(kPath + ".new", Record(3));
  fs.Put(kPath, Record(2));
  fs.Put(kPath + ".bak", Record(1));
  EXPECT_EQ(ReadVersion(fs), 3);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(fs.Get(kPath, &bytes));
  EXPECT_EQ(bytes, Record(3));
  ASSERT_TRUE(fs.Get(kPath + ".bak", &bytes));
  EXPECT_EQ(bytes, Record(2));
  EXPECT_FALSE(fs.Exists(kPath + ".new"));
}

// A read error is no damage: the backup is not taken in place of an unreadable F, nor written over
// it; only a copy read whole and rejected is replaced.
TEST(AtomicFile, OnlyACopyReadWholeAndRejectedIsReplaced) {
  const struct {
    const char* name;
    int err;  // reading F fails with this; 0: F reads as zeros (a crash's damage)
  } cases[] = {{"F unreadable", EACCES}, {"F gives EIO", EIO}, {"F zero-filled", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMemoryFileOps fs;
    fs.Put(kPath, c.err ? Record(6) : std::vector<uint8_t>(64, 0));
    fs.Put(kPath + ".bak", Record(5));
    if (c.err) fs.FailReads(kPath, c.err);
    const AtomicFile::stNewestCopy read = AtomicFile::ReadNewest(fs, kPath, kNewFirst, 64, RateRecord);
    EXPECT_EQ(read.error, c.err);
    EXPECT_EQ(AtomicFile::RestoreMain(fs, kPath, read), 0);
    fs.FailReads(kPath, 0);
    std::vector<uint8_t> file;
    ASSERT_TRUE(fs.Get(kPath, &file));
    EXPECT_EQ(file, c.err ? Record(6) : Record(5));
    EXPECT_EQ(ReadVersion(fs), c.err ? 6 : 5);
  }
}

// A backup that outranks a whole F (its rating is higher) is read, but F is not mended over: the
// next write keeps F as the backup, and the chosen record lives on in the new F.
TEST(AtomicFile, AnOutrankedWholeFileIsKeptUntilTheNextWrite) {
  CMemoryFileOps fs;
  fs.Put(kPath, Record(1));
  fs.Put(kPath + ".bak", Record(2));
  const auto newerWins = [](AtomicFile::eCopy, const std::vector<uint8_t>& b) { return b.empty() ? 0 : b[0]; };
  const AtomicFile::stNewestCopy read = AtomicFile::ReadNewest(fs, kPath, kNewFirst, 64, newerWins);
  ASSERT_TRUE(read.found);
  EXPECT_EQ(read.copy, COPY_BACKUP);
  EXPECT_EQ(AtomicFile::RestoreMain(fs, kPath, read), 0);
  std::vector<uint8_t> file;
  ASSERT_TRUE(fs.Get(kPath, &file));
  EXPECT_EQ(file, Record(1));
  ASSERT_EQ(Write(fs, 3), 0);
  ASSERT_TRUE(fs.Get(kPath + ".bak", &file));
  EXPECT_EQ(file, Record(1));
}

TEST(AtomicFile, PosixReadErrorsAreNotAbsence) {
  TempDir dir;
  std::vector<uint8_t> bytes;
  EXPECT_EQ(PosixFileOps().ReadFile(dir.path() + "/none", 4, &bytes), ENOENT);
  // A folder where the file should be: its bytes cannot be known, so it is an error, not absence.
  const AtomicFile::stNewestCopy read =
      AtomicFile::ReadNewest(PosixFileOps(), dir.path(), kNewFirst, 64, RateRecord);
  EXPECT_FALSE(read.found);
  EXPECT_EQ(read.error, EISDIR);
}

// Each file moved aside gets the first free "<base>.damaged-<n>": a taken name is skipped, never replaced,
// with hard links or without them (then by a rename onto the free name), and a refused move leaves the
// file where it was.
TEST(AtomicFile, MoveAsideTakesTheFirstFreeNameAndNeverReplacesOne) {
  struct stCase {
    const char* name;
    int linkError;  // what the link answers (0: links work)
    int expected;   // the move's result
  } const cases[] = {
      {"hard links", 0, 0},
      {"no hard links on the file system", EPERM, 0},
      {"links not supported", EOPNOTSUPP, 0},
      {"a read-only folder", EROFS, EROFS},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMemoryFileOps fs;
    fs.Put(kPath + ".damaged-2", Record(9));  // someone's file: skipped
    std::vector<std::string> kept;
    for (uint8_t version = 1; version <= 3; ++version) {
      fs.Put(kPath, Record(version));
      if (c.linkError != 0) {
        // Exists for each name up to the first free one, then the link.
        const int before = fs.OperationCount();
        const int skipped = kept.empty() ? 0 : static_cast<int>(kept.size()) + 1;  // taken names before it
        fs.FailAt(before + skipped + 1, c.linkError);
      }
      std::string keptAs = "unchanged";
      EXPECT_EQ(AtomicFile::MoveAside(fs, kPath, kPath, &keptAs), c.expected);
      std::vector<uint8_t> bytes;
      if (c.expected != 0) {
        EXPECT_EQ(keptAs, "unchanged");
        ASSERT_TRUE(fs.Get(kPath, &bytes));
        EXPECT_EQ(bytes, Record(version));
        continue;
      }
      EXPECT_FALSE(fs.Exists(kPath));
      kept.push_back(keptAs);
      ASSERT_TRUE(fs.Get(keptAs, &bytes));
      EXPECT_EQ(bytes, Record(version));
    }
    if (c.expected != 0) continue;
    const std::vector<std::string> names = {kPath + ".damaged-1", kPath + ".damaged-3", kPath + ".damaged-4"};
    EXPECT_EQ(kept, names);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(fs.Get(kPath + ".damaged-2", &bytes));
    EXPECT_EQ(bytes, Record(9));
    for (size_t i = 0; i < kept.size(); ++i) {
      ASSERT_TRUE(fs.Get(kept[i], &bytes));
      EXPECT_EQ(bytes, Record(static_cast<uint8_t>(i + 1)));
    }
  }
}
