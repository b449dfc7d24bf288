/*
 * Checks how files are found by name across numbered slots, each pairing a loose folder with an
 * archive, and how their data is read. The first tests bind the sample data through Bind and
 * compare every result with the loose file on disk, while the fixtures below build a temporary
 * program folder, so that a test can set up its own conflicts. The order of calls matters:
 * Initialize drops earlier bindings, SetPackFile then fills slots, and the files of a bound folder
 * are known as of that moment until RefreshIndex. FileLoad gives whole, expanded data, whereas a
 * record from FileOpen streams the stored bytes, and several tests rest on that difference.
 */
#include "engine/file/CFileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "engine/file/VeskFile.h"
#include "tests/engine/file/FileTestUtil.h"

using kvtest::Bytes;
using VeskFile::CFileSystem;
using VeskFile::stFileData;

namespace {

// The three ways the sample data can be bound: loose folders only, archives only (the folders named
// do not exist), and the game's binding (both).
enum class eForm { kLoose, kPacked, kGame };
// The last name also covers any value not tested for, so a new form needs its own branch here or
// failure traces will call it "game".
const char* FormName(eForm f) { return f == eForm::kLoose ? "loose" : f == eForm::kPacked ? "packed" : "game"; }

// The data2 pair goes in slot 0 because lower slots are searched first, which is what lets it
// override data. A failed ASSERT_TRUE leaves only this helper; the calling test carries on with
// nothing bound.
void Bind(CFileSystem& fs, eForm form) {
  ASSERT_TRUE(fs.Initialize(kvtest::Sample()));
  switch (form) {
    // An empty archive name leaves the slot with its folder alone.
    case eForm::kLoose:
      fs.SetPackFile(0, "data2", "");
      fs.SetPackFile(1, "data", "");
      break;
    case eForm::kPacked:
      fs.SetPackFile(0, "no-such-folder-2", "data2.bin");
      fs.SetPackFile(1, "no-such-folder", "data.bin");
      break;
    case eForm::kGame:
      fs.SetPackFile(0, "data2", "data2.bin");
      fs.SetPackFile(1, "data", "data.bin");
      break;
  }
}

// A failed load is reported but does not stop the caller, whose own comparison then runs on
// whatever data holds.
Bytes Load(CFileSystem& fs, const char* name) {
  Bytes data;
  EXPECT_TRUE(fs.FileLoad(name, &data)) << name;
  return data;
}

// Reads from the current position, so a record must be at its start to give everything. It asks
// for 16 bytes more than the size: a record that ran past its end would return extra bytes and
// fail the caller's comparison. A 13-byte file is asked for 29 bytes and must give 13.
Bytes ReadRecord(stFileData* f) {
  Bytes data(CFileSystem::FileGetSize(f) + 16);
  data.resize(CFileSystem::FileRead(f, static_cast<uint32_t>(data.size()), data.data()));
  return data;
}

}  // namespace

// The search order over the sample data in both forms: case and separator variants, overrides of
// data by data2, names only one folder holds, plain names under the program folder, and misses.
TEST(FileSystemSearch, SampleDataInEveryForm) {
  struct stRow {
    const char* name;
    const char* source;       // the loose file (under sample/) whose bytes must arrive; nullptr: not found
    const char* looseFolder;  // the slot folder GetFilePath reports for a loose hit; "" for a plain name
  } rows[] = {
      {"stage/stagelist.bin", "data/stage/stagelist.bin", "data\\"},
      {"STAGE\\STAGELIST.BIN", "data/stage/stagelist.bin", "data\\"},
      {"Stage/StageList.Bin", "data/stage/stagelist.bin", "data\\"},
      {"stage\\stagelist.bin", "data/stage/stagelist.bin", "data\\"},
      {"SE/jump.wav", "data/se/jump.wav", "data\\"},
      {"se\\JUMP.WAV", "data/se/jump.wav", "data\\"},
      {"file/override.txt", "data2/file/override.txt", "data2\\"},
      {"file/only_data.txt", "data/file/only_data.txt", "data\\"},
      {"FILE/ONLY_DATA2.TXT", "data2/file/only_data2.txt", "data2\\"},
      {"img/file/probe.tga", "data/img/file/probe.tga", "data\\"},  // LZSS-packed in data.bin
      {"img/lag/sample.lag", "data/img/lag/sample.lag", "data\\"},
      {"data2/file/override.txt", "data2/file/override.txt", ""},  // plain name, found last
      {"DATA/File/Only_Data.txt", "data/file/only_data.txt", ""},
      {"file/missing.txt", nullptr, nullptr},
      {"file", nullptr, nullptr},  // a folder is never a file
      {"data2", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (eForm form : {eForm::kLoose, eForm::kPacked, eForm::kGame}) {
    CFileSystem fs;
    Bind(fs, form);
    for (const stRow& row : rows) {
      SCOPED_TRACE(std::string(FormName(form)) + ": " + row.name);
      Bytes data;
      std::string path;
      // Opened before the branch so that FileOpen is checked for misses too, where it must give
      // null. Every record opened here is closed on its way out of the loop body.
      stFileData* f = fs.FileOpen(row.name, true);
      if (!row.source) {
        EXPECT_FALSE(fs.FileLoad(row.name, &data));
        EXPECT_FALSE(fs.GetFilePath(row.name, &path));
        EXPECT_EQ(f, nullptr);
        CFileSystem::FileClose(f);
        continue;
      }
      // The loose file is the reference in all three forms, so archive entries must expand to
      // exactly the same bytes.
      const Bytes expected = kvtest::ReadBytes(kvtest::Sample() + "/" + row.source);
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(Load(fs, row.name), expected);
      ASSERT_TRUE(fs.GetFilePath(row.name, &path));
      const bool plain = *row.looseFolder == '\0';
      // A plain name is resolved under the program folder itself, so it is a loose hit even when
      // both slot folders are missing.
      const bool loose = form != eForm::kPacked || plain;
      // A loose hit in a slot folder reports that folder, a backslash and the name just as the
      // caller spelled it; archive hits and plain names report the name alone. "SE/jump.wav" gives
      // "data\SE/jump.wav" when loose and "SE/jump.wav" when packed.
      EXPECT_EQ(path, loose && !plain ? std::string(row.looseFolder) + row.name : std::string(row.name));
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->packed, !loose);
      // A record streams the stored bytes; only LZSS-packed archive entries differ from the file.
      const Bytes stored = ReadRecord(f);
      // The size is tested first because begin() + 4 is not valid on shorter data.
      if (f->packed && stored.size() >= 4 && std::string(stored.begin(), stored.begin() + 4) == "LZSS") {
        EXPECT_NE(stored, expected);
      } else {
        EXPECT_EQ(stored, expected);
      }
      CFileSystem::FileClose(f);
    }
  }
}

// The same entry seen both ways: FileLoad expands it to the loose file's bytes, while the record
// gives the compressed ones.
TEST(FileSystemSearch, PackedFileArrivesExpandedWholeAndStoredAsRecord) {
  CFileSystem fs;
  Bind(fs, eForm::kPacked);
  const Bytes loose = kvtest::ReadBytes(kvtest::Sample() + "/data/img/file/probe.tga");
  EXPECT_EQ(Load(fs, "img/file/probe.tga"), loose);
  stFileData* f = fs.FileOpen("img/file/probe.tga", true);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->packed);
  // The record names the archive it reads from, not the entry.
  EXPECT_STREQ(f->path, "data.bin");
  const Bytes stored = ReadRecord(f);
  ASSERT_GE(stored.size(), 8u);
  EXPECT_EQ(std::string(stored.begin(), stored.begin() + 4), "LZSS");
  EXPECT_LT(stored.size(), loose.size());
  // The size of a packed record is the stored size, so it cannot be used to size a buffer for
  // expanded data.
  EXPECT_EQ(CFileSystem::FileGetSize(f), stored.size());
  CFileSystem::FileClose(f);
}

// A program folder of our own for the orders the sample cannot show.
class FileSystemOrder : public ::testing::Test {
 protected:
  // At needs dir_, so nothing may build a path before this has run; a derived fixture has to call
  // it first.
  void SetUp() override {
    dir_ = std::make_unique<kvtest::TempDir>();
    ASSERT_FALSE(dir_->Path().empty());
  }
  std::string At(const std::string& rel) const { return *dir_ / rel; }
  void CopySample(const std::string& rel, const std::string& to) {
    kvtest::WriteBytes(At(to), kvtest::ReadBytes(kvtest::Sample() + "/" + rel));
  }
  std::string LoadText(const char* name) {
    Bytes data;
    if (!fs_.FileLoad(name, &data)) return "<none>";
    return std::string(data.begin(), data.end());
  }
  std::string PathOf(const char* name) {
    std::string path;
    return fs_.GetFilePath(name, &path) ? path : "<none>";
  }
  // Members are destroyed in reverse order, so fs_ goes while the folder object still exists.
  std::unique_ptr<kvtest::TempDir> dir_;
  CFileSystem fs_;
};

// Each name is placed in two or three sources with different text, so the text that arrives tells
// which source won.
TEST_F(FileSystemOrder, LooseData2HidesData2BinWhichHidesLooseData) {
  CopySample("data2.bin", "data2.bin");
  kvtest::WriteText(At("data/file/only_data2.txt"), "loose in data");
  kvtest::WriteText(At("data/file/override.txt"), "loose in data");
  kvtest::WriteText(At("data2/file/override.txt"), "loose in data2");
  fs_.Initialize(dir_->Path());
  fs_.SetPackFile(0, "data2", "data2.bin");
  // data.bin was not copied here, so slot 1 works with its folder alone.
  fs_.SetPackFile(1, "data", "data.bin");
  EXPECT_EQ(LoadText("file/override.txt"), "loose in data2");  // loose data2 over data2.bin
  EXPECT_EQ(PathOf("file/override.txt"), "data2\\file/override.txt");
  EXPECT_EQ(LoadText("file/only_data2.txt"), "only in data2\n");  // data2.bin over loose data
  // No folder in front, although a loose data/file/only_data2.txt exists: the hit came from the
  // archive.
  EXPECT_EQ(PathOf("file/only_data2.txt"), "file/only_data2.txt");
}

// Slot 1 is left unbound between two bound ones. The search does not skip it but looks there for
// the name directly under the program folder, before it goes on to slot 2.
TEST_F(FileSystemOrder, UnboundSlotFindsThePlainNameAtItsTurn) {
  kvtest::WriteBytes(At("small.bin"), kvtest::ReadBytes(kvtest::Fixture("pack/small.bin")));
  kvtest::WriteText(At("a.txt"), "plain");
  kvtest::WriteText(At("d2/a.txt"), "slot 2 folder");
  kvtest::WriteText(At("d2/b.txt"), "slot 2 folder");
  kvtest::WriteText(At("d0/c.txt"), "slot 0 folder");
  fs_.Initialize(dir_->Path());
  fs_.SetPackFile(0, "d0", "");
  fs_.SetPackFile(2, "d2", "small.bin");
  EXPECT_EQ(LoadText("a.txt"), "plain");  // slot 1 (unbound) before slot 2's folder and archive
  EXPECT_EQ(PathOf("a.txt"), "a.txt");
  // There is no plain b.txt, so slot 1 misses; within slot 2 the folder is asked before the
  // archive.
  EXPECT_EQ(LoadText("b.txt"), "slot 2 folder");
  EXPECT_EQ(PathOf("b.txt"), "d2\\b.txt");
  EXPECT_EQ(LoadText("c.txt"), "slot 0 folder");
  EXPECT_EQ(PathOf("c.txt"), "d0\\c.txt");
  // Nothing bound at all: only plain names.
  fs_.Initialize(dir_->Path());
  // The second Initialize has dropped both slots, so b.txt, which lies only in the d2 folder and
  // the archive, is out of reach.
  EXPECT_EQ(LoadText("a.txt"), "plain");
  EXPECT_EQ(LoadText("b.txt"), "<none>");
}

TEST_F(FileSystemOrder, FoldersMatchWhateverTheirCaseAndSeparators) {
  kvtest::WriteText(At("Data/Sub Dir/Mixed.TXT"), "found");
  // The folder on disk is "Data". Other letter case, a trailing separator of either kind and a
  // leading "./" must all lead to it.
  for (const char* folder : {"data", "DATA", "data/", "Data\\", "./data"}) {
    SCOPED_TRACE(folder);
    fs_.Initialize(dir_->Path());
    fs_.SetPackFile(0, folder, "");
    EXPECT_EQ(LoadText("sub dir/mixed.txt"), "found");
    EXPECT_EQ(LoadText("SUB DIR\\MIXED.TXT"), "found");
  }
}

TEST_F(FileSystemOrder, AFolderNeverHidesAFile) {
  // A directory with the wanted file's name sits in the slot that is searched first; the search
  // must pass over it and go on to slot 1.
  std::filesystem::create_directories(At("d0/x.txt"));
  kvtest::WriteText(At("d1/x.txt"), "file in d1");
  fs_.Initialize(dir_->Path());
  fs_.SetPackFile(0, "d0", "");
  fs_.SetPackFile(1, "d1", "");
  EXPECT_EQ(LoadText("x.txt"), "file in d1");
}

TEST_F(FileSystemOrder, BrokenArchiveLeavesTheSlotFolderOnly) {
  kvtest::WriteBytes(At("bad.bin"), kvtest::ReadBytes(kvtest::Fixture("pack/bad_unsorted.bin")));
  kvtest::WriteText(At("d0/a.txt"), "loose");
  fs_.Initialize(dir_->Path());
  // The archive is refused, but the binding of its slot stands, so loose files remain available.
  fs_.SetPackFile(0, "d0", "bad.bin");
  EXPECT_EQ(LoadText("a.txt"), "loose");
  EXPECT_EQ(LoadText("b.txt"), "<none>");
}

TEST_F(FileSystemOrder, RebindingClosesThePreviousArchive) {
  kvtest::WriteBytes(At("small.bin"), kvtest::ReadBytes(kvtest::Fixture("pack/small.bin")));
  fs_.Initialize(dir_->Path());
  fs_.SetPackFile(3, "", "small.bin");
  EXPECT_EQ(LoadText("a.txt"), "content of a.txt\n");
  // Two empty names empty the slot. The temporary folder has no loose a.txt, so a hit now could
  // only come from the old archive.
  fs_.SetPackFile(3, "", "");
  EXPECT_EQ(LoadText("a.txt"), "<none>");
  // Slots outside 0 to 15 are refused and change nothing.
  fs_.SetPackFile(16, "", "small.bin");
  fs_.SetPackFile(-1, "", "small.bin");
  // If 16 or -1 had been turned into some valid slot, its archive would answer here.
  EXPECT_EQ(LoadText("a.txt"), "<none>");
}

TEST_F(FileSystemOrder, LooseLzssFilesExpandAndBrokenOnesFail) {
  kvtest::WriteBytes(At("d/good.bin"), kvtest::ReadBytes(kvtest::Fixture("lzss/overlap.lzss")));
  kvtest::WriteBytes(At("d/cut.bin"), kvtest::ReadBytes(kvtest::Fixture("lzss/bad_truncated.lzss")));
  kvtest::WriteBytes(At("d/zero.bin"), kvtest::ReadBytes(kvtest::Fixture("lzss/bad_size_zero.lzss")));
  kvtest::WriteBytes(At("d/absurd.bin"), kvtest::ReadBytes(kvtest::Fixture("lzss/bad_size_absurd.lzss")));
  kvtest::WriteText(At("d/empty.bin"), "");
  fs_.Initialize(dir_->Path());
  fs_.SetPackFile(0, "d", "");
  EXPECT_EQ(LoadText("good.bin"), std::string(10, 'A'));
  EXPECT_EQ(LoadText("cut.bin"), "<none>");
  EXPECT_EQ(LoadText("zero.bin"), "<none>");
  EXPECT_EQ(LoadText("absurd.bin"), "<none>");
  // An empty file is a successful load of no bytes, not a miss.
  EXPECT_EQ(LoadText("empty.bin"), "");
}

// Data that begins with the LZSS magic but ends inside the 8-byte header is damaged, loose or
// packed; three bytes of the magic are plain data.
TEST_F(FileSystemOrder, LzssMagicCutInsideTheHeaderFails) {
  kvtest::WriteBytes(At("d/four.bin"), kvtest::ReadBytes(kvtest::Fixture("lzss/short_header4.lzss")));
  kvtest::WriteBytes(At("d/six.bin"), kvtest::ReadBytes(kvtest::Fixture("lzss/short_header6.lzss")));
  kvtest::WriteText(At("d/lzs.bin"), "LZS");
  kvtest::WriteBytes(At("short.bin"), kvtest::ReadBytes(kvtest::Fixture("pack/short_lzss.bin")));
  // Folder and archive hold the same three names, so one set of expectations serves both passes.
  // Each pass binds only one of the two, which keeps the other from answering in its place.
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "loose");
    fs_.Initialize(dir_->Path());
    if (packed) {
      fs_.SetPackFile(0, "", "short.bin");
    } else {
      fs_.SetPackFile(0, "d", "");
    }
    EXPECT_EQ(LoadText("four.bin"), "<none>");
    EXPECT_EQ(LoadText("six.bin"), "<none>");
    EXPECT_EQ(LoadText("lzs.bin"), "LZS");
  }
}

TEST_F(FileSystemOrder, ArchiveThatShrinksAfterBindingIsAnErrorNotGarbage) {
  kvtest::WriteBytes(At("small.bin"), kvtest::ReadBytes(kvtest::Fixture("pack/small.bin")));
  fs_.Initialize(dir_->Path());
  fs_.SetPackFile(0, "", "small.bin");
  // The archive is cut to 8 + 240 = 248 bytes after it has been bound, so the entry is known but
  // its data is gone. Both the load and the open must notice this.
  std::filesystem::resize_file(At("small.bin"), 8 + 80 * 3);
  EXPECT_EQ(LoadText("a.txt"), "<none>");
  EXPECT_EQ(fs_.FileOpen("a.txt", true), nullptr);
}

TEST_F(FileSystemOrder, FilesAddedAfterBindingAreSeenAfterRefresh) {
  fs_.Initialize(dir_->Path());
  fs_.SetPackFile(0, "d", "");
  // Even the folder d did not exist when it was bound. The file stays unseen until the refresh,
  // which needs no new SetPackFile.
  kvtest::WriteText(At("d/late.txt"), "late");
  EXPECT_EQ(LoadText("late.txt"), "<none>");
  fs_.RefreshIndex();
  EXPECT_EQ(LoadText("late.txt"), "late");
}

// One slot offers a loose file and an archive side by side, so a test can run the same steps on
// both kinds of record just by changing the name.
class FileRecord : public FileSystemOrder {
 protected:
  void SetUp() override {
    // Must come first because it creates the folder the lines below write to.
    FileSystemOrder::SetUp();
    kvtest::WriteText(At("d/thirteen.txt"), "0123456789abc");
    kvtest::WriteBytes(At("small.bin"), kvtest::ReadBytes(kvtest::Fixture("pack/small.bin")));
    fs_.Initialize(dir_->Path());
    fs_.SetPackFile(0, "d", "small.bin");
  }
};

TEST_F(FileRecord, ReadsAreCutAtTheEndOfTheData) {
  for (const char* name : {"thirteen.txt", "b.txt"}) {
    SCOPED_TRACE(name);
    stFileData* f = fs_.FileOpen(name, true);
    ASSERT_NE(f, nullptr);
    const uint32_t size = CFileSystem::FileGetSize(f);
    char buf[64] = {};
    EXPECT_EQ(CFileSystem::FileRead(f, 4, buf), 4u);
    // Asking for too much gives what is left: 13 - 4 = 9 bytes for thirteen.txt and 17 - 4 = 13
    // for b.txt. After that a read gives 0.
    EXPECT_EQ(CFileSystem::FileRead(f, 1000, buf), size - 4);
    EXPECT_EQ(CFileSystem::FileRead(f, 1000, buf), 0u);
    CFileSystem::FileClose(f);
  }
  stFileData* b = fs_.FileOpen("b.txt", true);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ReadRecord(b), kvtest::ToBytes("content of b.txt\n"));  // never a neighbour's bytes
  CFileSystem::FileClose(b);
}

// The third argument picks the origin: 0 the current position, 1 the start, 2 the end. A target
// outside the data is refused and the position stays; the end itself is allowed.
TEST_F(FileRecord, SeekModesAndLimits) {
  for (const char* name : {"thirteen.txt", "c.txt"}) {
    SCOPED_TRACE(name);
    stFileData* f = fs_.FileOpen(name, true);
    ASSERT_NE(f, nullptr);
    // Held as a signed 64-bit value because it is negated below; negating the unsigned 32-bit size
    // would give a large positive offset.
    const int64_t size = CFileSystem::FileGetSize(f);
    char c = 0;
    EXPECT_TRUE(CFileSystem::FileSeek(f, 0, 2));  // the end
    EXPECT_EQ(CFileSystem::FileRead(f, 1, &c), 0u);
    EXPECT_FALSE(CFileSystem::FileSeek(f, -1, 1));  // before the start: refused, position kept
    EXPECT_FALSE(CFileSystem::FileSeek(f, 1, 2));   // past the end
    // Added to the current position, this would overflow, so it has to be refused without wrapping
    // round to a valid place.
    EXPECT_FALSE(CFileSystem::FileSeek(f, INT64_MAX, 0));
    EXPECT_FALSE(CFileSystem::FileSeek(f, INT64_MIN, 0));
    // Still nothing to read: the four refused seeks left the position at the end.
    EXPECT_EQ(CFileSystem::FileRead(f, 1, &c), 0u);
    EXPECT_TRUE(CFileSystem::FileSeek(f, 2, 1));
    // 2 from the start and 1 further is position 3, so the next byte read must be whole[3], which
    // is '3' in thirteen.txt.
    EXPECT_TRUE(CFileSystem::FileSeek(f, 1, 0));  // from the current position
    EXPECT_EQ(CFileSystem::FileRead(f, 1, &c), 1u);
    Bytes whole;
    // ReadRecord begins at the current position, so it needs the rewind to give the whole data.
    CFileSystem::FileSeek(f, 0, 1);
    whole = ReadRecord(f);
    EXPECT_EQ(c, static_cast<char>(whole[3]));
    EXPECT_TRUE(CFileSystem::FileSeek(f, -size, 2));
    // An unknown mode reports success without moving, so the read below still gets the first byte.
    EXPECT_TRUE(CFileSystem::FileSeek(f, 0, 9));  // other modes keep the position
    EXPECT_EQ(CFileSystem::FileRead(f, 1, &c), 1u);
    EXPECT_EQ(c, static_cast<char>(whole[0]));
    CFileSystem::FileClose(f);
  }
}

// FileOpen gives null for a miss, so a caller may pass its result on unchecked: reads and sizes
// are 0, and seeks fail.
TEST_F(FileRecord, NoRecordIsHarmless) {
  char c;
  EXPECT_EQ(CFileSystem::FileRead(nullptr, 1, &c), 0u);
  EXPECT_FALSE(CFileSystem::FileSeek(nullptr, 0, 1));
  EXPECT_EQ(CFileSystem::FileGetSize(nullptr), 0u);
  CFileSystem::FileClose(nullptr);
}

TEST_F(FileRecord, CloseRestoresTheFileTimes) {
  const timespec old[2] = {{1000000000, 123456789}, {1100000000, 987654321}};  // access, modification
  for (const char* target : {"d/thirteen.txt", "small.bin"}) {
    SCOPED_TRACE(target);
    // Set once per target, not once per open. The second pass therefore starts from the times the
    // first close left behind.
    ASSERT_EQ(utimensat(AT_FDCWD, At(target).c_str(), old, 0), 0);
    for (bool readOnly : {true, false}) {
      // For the packed case an entry is opened, but the times to be kept are those of the archive
      // file that holds it.
      stFileData* f = fs_.FileOpen(std::string(target) == "small.bin" ? "a.txt" : "thirteen.txt", readOnly);
      ASSERT_NE(f, nullptr);
      ReadRecord(f);
      CFileSystem::FileClose(f);
      struct stat st;
      ASSERT_EQ(stat(At(target).c_str(), &st), 0);
      // Access time is compared to the second only, modification time to the nanosecond.
      EXPECT_EQ(st.st_atim.tv_sec, old[0].tv_sec);
      EXPECT_EQ(st.st_mtim.tv_sec, old[1].tv_sec);
      EXPECT_EQ(st.st_mtim.tv_nsec, old[1].tv_nsec);
    }
  }
}

TEST(FileSystemConcurrency, ParallelLoadsSeeConsistentData) {
  CFileSystem fs;
  Bind(fs, eForm::kGame);
  const Bytes probe = kvtest::ReadBytes(kvtest::Sample() + "/data/img/file/probe.tga");
  const Bytes jump = kvtest::ReadBytes(kvtest::Sample() + "/data/se/jump.wav");
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop goes on changing it. Everything else is shared by reference,
    // which holds only because the threads are joined before these locals go out of scope.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        Bytes data;
        // Threads with even and odd t start on different files and swap on every round, so both
        // files are loaded at the same time throughout.
        const bool even = (i + t) % 2 == 0;
        // Workers only count their failures in the atomic; the one check is made after the join.
        if (!fs.FileLoad(even ? "img/file/probe.tga" : "SE/jump.wav", &data) || data != (even ? probe : jump)) ++bad;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

// The facade over its shared instance, as the game uses it.
TEST(VeskFileFacade, GameBindingAndBufferForms) {
  ASSERT_TRUE(VeskFile::Initialize(kvtest::Sample().c_str()));
  VeskFile::SetPackFile(0, "data2", "data2.bin");
  VeskFile::SetPackFile(1, "data", "data.bin");
  void* data = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(VeskFile::FileLoad("stage/stagelist.bin", &data, &size));
  const Bytes expected = kvtest::ReadBytes(kvtest::Sample() + "/data/stage/stagelist.bin");
  ASSERT_EQ(size, expected.size());
  EXPECT_EQ(std::memcmp(data, expected.data(), size), 0);
  // The loaded buffer belongs to the caller and is released with free, not delete.
  std::free(data);
  char path[VeskFile::kMaxPath];
  ASSERT_TRUE(VeskFile::GetFilePath(path, "SE/jump.wav"));
  EXPECT_STREQ(path, "data\\SE/jump.wav");
  const std::string longName = std::string(300, 'x') + ".txt";
  EXPECT_FALSE(VeskFile::GetFilePath(path, longName.c_str()));
  EXPECT_FALSE(VeskFile::FileLoad("no/such/file", &data, &size));
  VeskFile::stFileData* f = VeskFile::FileOpen("stage/stagelist.bin", true);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(VeskFile::FileGetSize(f), expected.size());
  VeskFile::FileClose(f);
  // The instance is shared by the whole process, so the slots bound here are dropped before
  // another test can see them.
  VeskFile::Finalize();
  EXPECT_FALSE(VeskFile::FileLoad("file/override.txt", &data, &size));  // no slot bound any more
}

// In Shift-JIS the second byte of ソ is 0x5C, the same value as a backslash. Names must be walked
// character by character, or this one would be split in the middle and never match its file on
// disk.
TEST_F(FileSystemOrder, DoubleByteNamesOnDisk) {
  // Names on disk are UTF-8; the data names them in Shift-JIS (this file's narrow literals).
  kvtest::WriteText(At(u8"d/データ/ソース.txt"), "sjis");
  fs_.Initialize(dir_->Path());
  fs_.SetPackFile(0, "d", "");
  EXPECT_EQ(LoadText("データ/ソース.txt"), "sjis");
  EXPECT_EQ(LoadText("データ\\ソース.TXT"), "sjis");
  // A real separator after ソ makes a different path, which does not exist.
  EXPECT_EQ(LoadText("データ/ソ/ース.txt"), "<none>");
}

// The slot remembers the names it was bound with, and a new program folder resolves them again.
// That goes for the archive too, although it was missing when first bound.
TEST_F(FileSystemOrder, ChangingTheProgramFolderBindsTheSlotsAgain) {
  kvtest::TempDir other;
  kvtest::WriteText(At("data/x.txt"), "first");
  // Spelled differently from the bound folder and the requested name, so matching without regard
  // to case must also hold after the change.
  kvtest::WriteText(other / "Data/X.TXT", "second");
  kvtest::WriteBytes(other / "small.bin", kvtest::ReadBytes(kvtest::Fixture("pack/small.bin")));
  fs_.Initialize(dir_->Path());
  fs_.SetPackFile(0, "data", "small.bin");  // no archive in the first folder
  EXPECT_EQ(LoadText("x.txt"), "first");
  EXPECT_EQ(LoadText("a.txt"), "<none>");
  fs_.SetProgramFolder(other.Path());
  EXPECT_EQ(fs_.GetProgramFolder(), other.Path());
  EXPECT_EQ(LoadText("x.txt"), "second");
  EXPECT_EQ(LoadText("a.txt"), "content of a.txt\n");
}
