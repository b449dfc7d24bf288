/*
 * Checks how PACK archives are opened, searched and read, from the name key up to the entry's
 * data. A name is normalised and hashed to a 32-bit key, the key is looked up in the directory
 * that Open has read, and ReadData then fetches the bytes from the file itself. Refused archives,
 * a file cut after opening and Shift-JIS names cover the failing and unusual paths.
 */
#include "engine/file/CPackArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/engine/file/FileTestUtil.h"

using VeskFile::CPackArchive;
using Open = CPackArchive::eOpen;

namespace {

std::string ContentOf(const std::string& name) { return "content of " + name + "\n"; }

// Uses EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void;
// after a failed read the caller still gets a buffer of e.size bytes.
kvtest::Bytes ReadEntry(const CPackArchive& a, const VeskFile::stPackEntry& e) {
  kvtest::Bytes data(e.size);
  EXPECT_TRUE(a.ReadData(e, data.data()));
  return data;
}

}  // namespace

TEST(PackKeys, KnownAnswers) {
  EXPECT_EQ(VeskFile::GetCRC32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(VeskFile::GetCRC32("STAGE\\STAGELIST.BIN", 19), 0x5AEB17B4u);
  EXPECT_EQ(VeskFile::GetCRC32("SE\\JUMP.WAV", 11), 0x663FD0BEu);
  // Letter case and the kind of slash do not count: the three spellings give the CRC of the
  // upper-case backslash form checked above.
  for (const char* n : {"stage/stagelist.bin", "STAGE/STAGELIST.BIN", "Stage\\StageList.bin"})
    EXPECT_EQ(VeskFile::GetNameKey(n), 0x5AEB17B4u) << n;
  EXPECT_EQ(VeskFile::GetNameKey("se/jump.wav"), 0x663FD0BEu);
}

// Archives of 0, 1, 3, 5, 6 and 200 entries: every name is found with its data; the first and last
// keys are found; keys below, above and between the entries are not.
TEST(PackArchive, FindsEveryEntryAndNothingElse) {
  struct stCase {
    const char* file;
    size_t count;
  } cases[] = {{"empty.bin", 0}, {"one.bin", 1}, {"small.bin", 3}, {"five.bin", 5}, {"six.bin", 6}, {"many.bin", 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CPackArchive a;
    std::string why;
    ASSERT_EQ(a.Open(kvtest::Fixture(std::string("pack/") + c.file), &why), Open::kOk) << why;
    const auto& entries = a.GetEntries();
    ASSERT_EQ(entries.size(), c.count);
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(a.FindKey(entries[i].key), &entries[i]) << i;
      // Probes the value just above each key. It is skipped when it wraps from 0xFFFFFFFF to 0 or
      // when it is the next entry's key: with keys 5 and 6, the probe 6 is present.
      const uint32_t gap = entries[i].key + 1;
      if (gap != 0 && (i + 1 == entries.size() || gap != entries[i + 1].key)) {
        EXPECT_EQ(a.FindKey(gap), nullptr) << i;
      }
    }
    if (!entries.empty()) {
      if (entries.front().key > 0) {
        EXPECT_EQ(a.FindKey(entries.front().key - 1), nullptr);
      }
      if (entries.back().key < 0xFFFFFFFF) {
        EXPECT_EQ(a.FindKey(entries.back().key + 1), nullptr);
      }
    }
    // Keys ascend, so key 0 can only sit in the first entry.
    EXPECT_EQ(a.FindKey(0), entries.empty() || entries.front().key != 0 ? nullptr : &entries.front());
  }
}

TEST(PackArchive, NamesReachTheirData) {
  CPackArchive a;
  ASSERT_EQ(a.Open(kvtest::Fixture("pack/many.bin"), nullptr), Open::kOk);
  for (int i = 0; i < 200; i += 7) {
    char name[32];
    std::snprintf(name, sizeof name, "N\\%03d.DAT", i);
    const VeskFile::stPackEntry* e = a.FindPackEntry(name);
    ASSERT_NE(e, nullptr) << name;
    char lower[32];
    std::snprintf(lower, sizeof lower, "n/%03d.dat", i);
    // The expected content holds the small-letter, slash form of the name, while the lookup above
    // used capitals and a backslash.
    EXPECT_EQ(ReadEntry(a, *e), kvtest::ToBytes(ContentOf(lower)));
  }
  EXPECT_EQ(a.FindPackEntry("n/200.dat"), nullptr);
}

TEST(PackArchive, BrokenArchivesAreRefused) {
  struct stCase {
    const char* file;
    Open expected;
  } cases[] = {
      {"bad_magic.bin", Open::kNotPack},          {"bad_short_header.bin", Open::kNotPack},
      {"bad_dir_past_end.bin", Open::kBroken},    {"bad_huge_count.bin", Open::kBroken},
      {"bad_entry_past_end.bin", Open::kBroken},  {"bad_entry_too_long.bin", Open::kBroken},
      {"bad_unsorted.bin", Open::kBroken},        {"bad_duplicate.bin", Open::kBroken},
      {"bad_truncated_dir.bin", Open::kBroken},   {"does_not_exist.bin", Open::kMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CPackArchive a;
    std::string why;
    EXPECT_EQ(a.Open(kvtest::Fixture(std::string("pack/") + c.file), &why), c.expected);
    // A refused Open leaves the object closed with a reason in why, and a lookup on it finds
    // nothing.
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(a.FindPackEntry("a.txt"), nullptr);
  }
  // A folder is not an archive.
  CPackArchive a;
  EXPECT_EQ(a.Open(kvtest::Fixture("pack"), nullptr), Open::kMissing);
}

TEST(PackArchive, ShortReadOfDataIsAnError) {
  kvtest::TempDir dir;
  kvtest::Bytes bytes = kvtest::ReadBytes(kvtest::Fixture("pack/small.bin"));
  kvtest::WriteBytes(dir / "a.bin", bytes);
  CPackArchive a;
  ASSERT_EQ(a.Open(dir / "a.bin", nullptr), Open::kOk);
  // Entries are ordered by key, not by place in the file, so the one whose data ends last has to
  // be searched for; cutting one byte off that end makes its read come up short. The ends are
  // summed in 64 bits so that offset + size cannot wrap.
  const VeskFile::stPackEntry* last = &a.GetEntries().back();
  uint64_t end = 0;
  for (const auto& e : a.GetEntries()) end = std::max<uint64_t>(end, uint64_t(e.offset) + e.size);
  for (const auto& e : a.GetEntries())
    if (uint64_t(e.offset) + e.size == end) last = &e;
  // The file shrinks after the directory was read.
  std::filesystem::resize_file(dir / "a.bin", end - 1);
  kvtest::Bytes data(last->size);
  EXPECT_FALSE(a.ReadData(*last, data.data()));
}

TEST(PackArchive, DoubleByteNamesWithBackslashTrailBytes) {
  CPackArchive a;
  ASSERT_EQ(a.Open(kvtest::Fixture("pack/japanese.bin"), nullptr), Open::kOk);
  // Narrow literals are Shift-JIS here: ソ is 83 5C and 表 is 95 5C.
  for (const char* name : {"データ/ソース.txt", "データ\\ソース.TXT", "表/a.txt", "表\\A.TXT"})
    EXPECT_NE(a.FindPackEntry(name), nullptr) << name;
  // Read as a separator, the 5C of ソ would give another key.
  EXPECT_EQ(a.FindPackEntry("データ/ソ/ース.txt"), nullptr);
}
