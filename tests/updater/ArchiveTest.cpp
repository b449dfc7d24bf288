// Update archives read from memory: names checked before use, links and damage refused before any file is
// touched, the data of each entry delivered whole.
#include <gtest/gtest.h>

#include "tests/updater/UpdaterTestUtil.h"
#include "updater/UpdateArchive.h"

using namespace updater_test;
using Updater::CUpdateArchive;

// Checks how entry names are normalised, then how CUpdateArchive opens, refuses and extracts
// archives held in memory. A maker writes a zip into a scratch folder, ReadBytes loads it, and
// Open gets the bytes; a test then looks at the result, the reason given and Entries().
// UpdateArchiveFiles builds ordinary zips with MakeZip, and UpdateArchiveCrafted adds ones whose
// records disagree with their data. Several tests pass a counting isCancelled callback that never
// cancels: its count tells whether inflating had begun when Open gave its answer.
TEST(UpdateArchive, EntryNamesAreNormalisedOrRefused) {
  // path and folder count only where accepted is true. Backslashes are separators like slashes, so
  // "data\sub\a.bin" comes out as "data/sub/a.bin" and "data\..\a.bin" is refused like its slash
  // form. The bookkeeping names are refused as whole names: "update.journal" is,
  // "update.journal.txt" is not.
  struct Case {
    const char* raw;
    bool accepted;
    const char* path;
    bool folder;
  } cases[] = {
      {"a.bin", true, "a.bin", false},
      {"data/a.bin", true, "data/a.bin", false},
      {"data\\sub\\a.bin", true, "data/sub/a.bin", false},
      {"data/", true, "", true},
      {"my pack/a b.txt", true, "my pack/a b.txt", false},
      {"x.bak", true, "x.bak", false},
      {"", false, "", false},
      {"/", false, "", false},
      {"/etc/passwd", false, "", false},
      {"\\etc\\passwd", false, "", false},
      {"C:/a.bin", false, "", false},
      {"c:a.bin", false, "", false},
      {"../a.bin", false, "", false},
      {"data/../../a.bin", false, "", false},
      {"data\\..\\a.bin", false, "", false},
      {"./a.bin", false, "", false},
      {"data//a.bin", false, "", false},
      {"a\nb", false, "", false},
      {"a\tb", false, "", false},
      {"a\x7f", false, "", false},
      {"update.journal", false, "", false},
      {"update.backup/b0", false, "", false},
      {"update.lock", false, "", false},
      {"update.journal.txt", true, "update.journal.txt", false},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that "data/" proves something: its expected path is "", which the
    // function has to write itself.
    std::string path = "unchanged";
    bool folder = false;
    bool ok = Updater::NormaliseEntryName(c.raw, &path, &folder);
    EXPECT_EQ(ok, c.accepted) << c.raw;
    if (ok && c.accepted) {
      EXPECT_EQ(path, c.path) << c.raw;
      EXPECT_EQ(folder, c.folder) << c.raw;
    }
  }
}

class UpdateArchiveFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeScratch("zip"); }
  void TearDown() override { fs::remove_all(dir_); }
  // Deletes the previous p.zip first, so the bytes read come from this call's args alone. A false
  // result has two causes, a maker that failed or an archive that was refused.
  bool Open(const std::vector<std::string>& args, CUpdateArchive* archive, std::string* why) {
    fs::path zip = dir_ / "p.zip";
    fs::remove(zip);
    if (!MakeZip(zip, args)) {
      // Tests that expect a refusal would take the false below for one; the recorded failure keeps
      // a broken maker from passing as a refused archive.
      ADD_FAILURE() << "the archive maker failed";
      return false;
    }
    return archive->Open(ReadBytes(zip), why);
  }
  fs::path dir_;
};

TEST_F(UpdateArchiveFiles, BothMakersGiveEntriesInOrderWithTheirDataAndModes) {
  // 0 is the default maker, 1 adds --infozip, and 2 adds --zip64 on top of it.
  for (int maker : {0, 1, 2}) {
    const bool infozip = maker != 0;
    // The maker's notation: a trailing slash is a folder, "=" gives the content, ":755" the mode
    // and "#300000" a length in bytes.
    std::vector<std::string> args = {"data/", "data/a.bin=hello", "run.sh:755=#!/bin/sh", "big#300000"};
    if (infozip) args.push_back("--infozip");
    if (maker == 2) args.push_back("--zip64");
    CUpdateArchive archive;
    std::string why;
    ASSERT_TRUE(Open(args, &archive, &why)) << maker << ": " << why;
    const auto& e = archive.Entries();
    // The indexes 0 to 3 below need four entries, so a wrong count ends the test here.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_TRUE(e[0].isFolder);
    EXPECT_EQ(e[1].path, "data/a.bin");
    EXPECT_EQ(e[2].mode, 0755u) << maker;
    EXPECT_EQ(e[1].mode, 0644u) << maker;
    // 5 bytes of "hello", 9 of "#!/bin/sh" and 300000 of big make 300014; the folder adds nothing.
    EXPECT_EQ(archive.UnpackedSize(), 5u + 9u + 300000u);
    std::string data;
    // Appends instead of assigning, so data handed over in several pieces still adds up. Returning
    // 0 lets the delivery go on.
    auto sink = [&](const uint8_t* d, size_t n) {
      data.append(reinterpret_cast<const char*>(d), n);
      return 0;
    };
    EXPECT_EQ(archive.Extract(1, sink), 0);
    EXPECT_EQ(data, "hello");
    // Without this the next size would be 300005, with "hello" still in front.
    data.clear();
    EXPECT_EQ(archive.Extract(3, sink), 0);
    EXPECT_EQ(data.size(), 300000u);
    EXPECT_NE(archive.Extract(0, sink), 0) << "a folder has no data";
    // A sink's error stops the delivery and comes back.
    EXPECT_EQ(archive.Extract(3, [](const uint8_t*, size_t) { return 28; }), 28);
  }
}

TEST_F(UpdateArchiveFiles, HostileOrDamagedArchivesAreRefusedWhole) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"parent folder", {"a=1", "../evil=x"}},
      {"absolute", {"a=1", "/tmp/evil=x"}},
      {"drive", {"C:\\evil=x"}},
      {"backslash parent", {"..\\evil=x"}},
      {"symlink (zipfile)", {"a=1", "l->/etc/passwd"}},
      {"symlink (Info-ZIP)", {"a=1", "l->/etc/passwd", "--infozip"}},
      {"control character", {"a\x01=x"}},
      {"bad CRC", {"a=some text that deflates", "b=2", "--corrupt"}},
      {"truncated", {"a#5000", "b#5000", "--truncate"}},
      {"journal name", {"update.journal=x"}},
  };
  for (const Case& c : cases) {
    CUpdateArchive archive;
    std::string why;
    EXPECT_FALSE(Open(c.args, &archive, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    // In several rows a good entry "a=1" comes before the bad one, so an Open that kept what it
    // had read so far would be caught here.
    EXPECT_TRUE(archive.Entries().empty()) << c.what;
  }
  CUpdateArchive archive;
  std::string why;
  // No bytes at all, then 100 bytes that are no zip. Both go to the same object, so the second
  // Open also runs on one that has just refused.
  EXPECT_FALSE(archive.Open({}, &why));
  EXPECT_FALSE(archive.Open(std::vector<uint8_t>(100, 'x'), &why));
}

// Archives written record by record by tools/make_crafted_zip.py.
class UpdateArchiveCrafted : public UpdateArchiveFiles {
 protected:
  // kind picks the layout and also names the file, so a second call with the same kind replaces
  // the first one's archive. What n means depends on the kind: an entry count for "shared", a
  // declared size for "declare". After a failed maker the test runs on, already marked as failed.
  std::vector<uint8_t> Make(const char* kind, uint64_t n) {
    fs::path zip = dir_ / (std::string(kind) + ".zip");
    // KV_SOURCE_DIR is joined to its neighbours by the compiler, so it must be a string literal.
    // The path is quoted because the command goes through a shell; kind and n are not, so kind has
    // to stay a plain word.
    std::string cmd = std::string(KV_PYTHON) + " " KV_SOURCE_DIR "/tools/make_crafted_zip.py " +
                      ShellQuote(zip.string()) + " " + kind + " " + std::to_string(n);
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "the crafted archive maker failed: " << kind;
    return ReadBytes(zip);
  }
};

TEST_F(UpdateArchiveCrafted, EntriesSharingDataAreRefused) {
  // The "apart" rows come from the same script and must open, which ties the refusal of the
  // "shared" rows to the sharing and not to the way the script writes records.
  struct Case {
    const char* kind;
    uint64_t entries;
    bool opens;
  } cases[] = {
      {"apart", 3, true},
      {"apart", 1, true},
      {"shared", 2, false},
      {"shared", 3, false},
  };
  for (const Case& c : cases) {
    CUpdateArchive archive;
    std::string why;
    bool opened = archive.Open(Make(c.kind, c.entries), &why);
    EXPECT_EQ(opened, c.opens) << c.kind << " " << c.entries << ": " << why;
    if (opened) {
      EXPECT_EQ(archive.Entries().size(), c.entries);
    } else {
      // A refusal for another reason would also return false, so the text has to name the overlap.
      EXPECT_NE(why.find("overlapping entries"), std::string::npos) << why;
      EXPECT_TRUE(archive.Entries().empty());
    }
  }
}

TEST_F(UpdateArchiveCrafted, AnEntryInflatingPastItsDeclaredSizeIsRefused) {
  CUpdateArchive archive;
  std::string why;
  EXPECT_FALSE(archive.Open(Make("longer", 5000), &why));
  // The reason and the entry are both checked, since a CRC mismatch or an unreadable archive would
  // make Open fail as well.
  EXPECT_NE(why.find("data not of its declared size in longer.bin"), std::string::npos) << why;
}

TEST_F(UpdateArchiveCrafted, Zip64SizesAreReadAndADeclaredSizeAboveTheCapIsRefusedAsTooLarge) {
  {
    CUpdateArchive archive;
    std::string why;
    ASSERT_TRUE(archive.Open(Make("zeros", 3000001), &why)) << why;
    ASSERT_EQ(archive.Entries().size(), 1u);
    EXPECT_EQ(archive.Entries()[0].size, 3000001u);
  }
  // One byte over the cap, then 60000 GiB, then the largest 64-bit value, where a check that added
  // even 1 to the size would wrap to 0 and let it through.
  for (uint64_t declared : {Updater::kMaxUnpackedSize + 1, uint64_t{60000} << 30, ~uint64_t{0}}) {
    CUpdateArchive archive;
    std::string why;
    int asked = 0;
    Updater::stOpenOptions options;
    // The comma expression counts the call and returns false, so the callback observes without
    // cancelling.
    options.isCancelled = [&] { return ++asked, false; };
    EXPECT_EQ(archive.Open(Make("declare", declared), options, &why), Updater::eOpenResult::kTooLarge) << declared;
    EXPECT_NE(why.find("too large"), std::string::npos) << why;
    // A size over the cap is a limit of the updater, so the text must not call the archive
    // damaged.
    EXPECT_EQ(why.find("damaged"), std::string::npos) << why;
    EXPECT_EQ(asked, 0) << "nothing is inflated before the declared sizes pass";
  }
}

TEST_F(UpdateArchiveFiles, DeclaredSizesAreCappedAndTheRoomAskedForBeforeAnythingIsInflated) {
  const std::vector<std::string> args = {"a.bin=hello", "big#300000"};
  // The two files declare 5 + 300000 = 300005 bytes. The cap is inclusive: 300005 opens and 300004
  // is too large.
  struct Case {
    const char* what;
    uint64_t cap;
    bool room;
    Updater::eOpenResult result;
  } cases[] = {
      {"fits", Updater::kMaxUnpackedSize, true, Updater::eOpenResult::kOpened},
      {"exactly the cap", 300005, true, Updater::eOpenResult::kOpened},
      {"a byte over the cap", 300004, true, Updater::eOpenResult::kTooLarge},
      {"no room", Updater::kMaxUnpackedSize, false, Updater::eOpenResult::kNoRoom},
  };
  for (const Case& c : cases) {
    fs::path zip = dir_ / "p.zip";
    fs::remove(zip);
    ASSERT_TRUE(MakeZip(zip, args));
    CUpdateArchive archive;
    std::string why;
    uint64_t askedRoom = 0;
    int inflating = 0;
    Updater::stOpenOptions options;
    options.maxUnpacked = c.cap;
    // Gets the declared total, and its answer decides between opening and kNoRoom. The count is
    // checked inside the callback because only there can the order of asking and inflating be
    // seen.
    options.hasRoomFor = [&](uint64_t declared) {
      askedRoom = declared;
      EXPECT_EQ(inflating, 0) << c.what << ": the room is asked for before inflating";
      return c.room;
    };
    options.isCancelled = [&] { return ++inflating, false; };
    EXPECT_EQ(archive.Open(ReadBytes(zip), options, &why), c.result) << c.what << ": " << why;
    if (c.result == Updater::eOpenResult::kOpened) {
      EXPECT_EQ(askedRoom, 300005u) << c.what;
      // Shows that the probe is called when inflating happens; the zero expected of the refused
      // rows would mean nothing otherwise.
      EXPECT_GT(inflating, 0) << c.what;
    } else {
      EXPECT_EQ(inflating, 0) << c.what;
      EXPECT_TRUE(archive.Entries().empty()) << c.what;
      EXPECT_FALSE(why.empty()) << c.what;
    }
  }
}

TEST_F(UpdateArchiveFiles, ACancelStopsTheInflatingAndLeavesTheArchiveClosed) {
  fs::path zip = dir_ / "p.zip";
  ASSERT_TRUE(MakeZip(zip, {"a.bin=hello", "big#300000", "c#300000"}));
  // Cancels at the first question, the second and the fifth. Open must ask at least five times for
  // this archive, so making the files much smaller could let the last round open.
  for (int cancelAt : {1, 2, 5}) {
    CUpdateArchive archive;
    std::string why;
    int asked = 0;
    Updater::stOpenOptions options;
    // Stays true from the chosen call on: with 2, the first call returns false and the second
    // true.
    options.isCancelled = [&] { return ++asked >= cancelAt; };
    EXPECT_EQ(archive.Open(ReadBytes(zip), options, &why), Updater::eOpenResult::kCancelled) << cancelAt;
    EXPECT_EQ(asked, cancelAt) << "nothing more is asked once cancelled";
    EXPECT_EQ(why, "cancelled");
    EXPECT_TRUE(archive.Entries().empty());
  }
}

// Two entries of one name (letter case aside, as the game finds loose files), or a file where another entry
// needs a folder, are refused before anything is inflated; names that only look alike are not.
TEST_F(UpdateArchiveFiles, EntriesOfOneNameAreRefused) {
  using Updater::eRefusal;
  // entry is the later of the two names and other the earlier, both spelt as in the archive: "d\a"
  // followed by "d/a" reports entry "d/a" and other "d\a". The first row is the counter-case,
  // where x/y and x/z share a folder and "data/" is listed before its file.
  struct Case {
    std::vector<std::string> args;
    eRefusal reason;
    const char* entry;
    const char* other;
  } cases[] = {
      {{"a=1", "b=2", "A.txt=3", "data/", "data/a=4", "x/y=5", "x/z=6"}, eRefusal::kNone, "", ""},
      {{"a=1", "a=2"}, eRefusal::kDuplicate, "a", "a"},
      {{"Data/A.bin=1", "data/a.bin=2"}, eRefusal::kDuplicate, "data/a.bin", "Data/A.bin"},
      {{"d\\a=1", "d/a=2"}, eRefusal::kDuplicate, "d/a", "d\\a"},
      {{"x=1", "x/y=2"}, eRefusal::kDuplicate, "x/y", "x"},
      {{"x/y=1", "X=2"}, eRefusal::kDuplicate, "X", "x/y"},
      {{"d/", "d/"}, eRefusal::kDuplicate, "d/", "d/"},
      {{"d=1", "d/"}, eRefusal::kDuplicate, "d/", "d"},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.args);
    fs::path zip = dir_ / "p.zip";
    fs::remove(zip);
    ASSERT_TRUE(MakeZip(zip, c.args)) << what;
    CUpdateArchive archive;
    Updater::stOpenError error;
    int inflating = 0;
    Updater::stOpenOptions options;
    options.isCancelled = [&] { return ++inflating, false; };
    Updater::eOpenResult result = archive.Open(ReadBytes(zip), options, &error);
    EXPECT_EQ(error.reason, c.reason) << what << ": " << error.text;
    if (c.reason == eRefusal::kNone) {
      EXPECT_EQ(result, Updater::eOpenResult::kOpened) << what;
      // A row that opens has no names to compare, and its entries were inflated, so the checks
      // below do not apply.
      continue;
    }
    EXPECT_EQ(result, Updater::eOpenResult::kRefused) << what;
    EXPECT_EQ(error.entry, c.entry) << what;
    EXPECT_EQ(error.other, c.other) << what;
    EXPECT_EQ(inflating, 0) << what;
    EXPECT_TRUE(archive.Entries().empty()) << what;
  }
}

// Each refusal carries its reason and the entry to blame, for the log.
TEST_F(UpdateArchiveCrafted, RefusalsNameTheirReasonAndEntry) {
  using Updater::eRefusal;
  // entry is the name as the archive spells it, before normalising. It is empty for the reasons
  // that blame no single entry here, kNotZip and kTooLarge.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    eRefusal reason;
    const char* entry;
  };
  // Returns the bytes, so the rows can share the one file m.zip. EXPECT is used because ASSERT
  // returns without a value, which a lambda returning a vector cannot do.
  auto made = [&](std::vector<std::string> args) {
    fs::path zip = dir_ / "m.zip";
    fs::remove(zip);
    EXPECT_TRUE(MakeZip(zip, args));
    return ReadBytes(zip);
  };
  Case cases[] = {
      {"parent folder", made({"a=1", "../evil=x"}), eRefusal::kOutside, "../evil"},
      {"absolute", made({"/tmp/evil=x"}), eRefusal::kOutside, "/tmp/evil"},
      {"drive", made({"C:\\evil=x"}), eRefusal::kOutside, "C:\\evil"},
      {"dot part", made({"./a=x"}), eRefusal::kBadName, "./a"},
      {"control character", made({"a\x01=x"}), eRefusal::kBadName, "a\x01"},
      {"bookkeeping file", made({"update.lock=x"}), eRefusal::kBadName, "update.lock"},
      {"symlink", made({"a=1", "l->/etc/passwd"}), eRefusal::kLink, "l"},
      {"not a zip", std::vector<uint8_t>(100, 'x'), eRefusal::kNotZip, ""},
      {"cut in half", made({"a#5000", "b#5000", "--truncate"}), eRefusal::kNotZip, ""},
      {"CRC", Make("badcrc", 3000), eRefusal::kCrc, "crc.bin"},
      {"inflates longer", Make("longer", 5000), eRefusal::kSize, "longer.bin"},
      {"data shorter", Make("shorter", 3000), eRefusal::kSize, "short.bin"},
      {"shared data", Make("shared", 2), eRefusal::kOverlap, "a1"},
      {"declares too much", Make("declare", Updater::kMaxUnpackedSize + 1), eRefusal::kTooLarge, ""},
      {"Shift-JIS names apart", Make("sjis", 0), eRefusal::kNone, ""},
  };
  // Not const, because the bytes are moved out of the row into Open.
  for (Case& c : cases) {
    CUpdateArchive archive;
    Updater::stOpenError error;
    Updater::eOpenResult result = archive.Open(std::move(c.bytes), Updater::stOpenOptions(), &error);
    EXPECT_EQ(error.reason, c.reason) << c.what << ": " << error.text;
    EXPECT_EQ(error.entry, c.entry) << c.what;
    // Open may succeed only together with kNone, and the next check ties an empty text to the same
    // condition, so result, reason and text cannot disagree.
    EXPECT_EQ(result == Updater::eOpenResult::kOpened, c.reason == eRefusal::kNone) << c.what;
    EXPECT_EQ(error.text.empty(), c.reason == eRefusal::kNone) << c.what;
  }
}
