/*
 * Checks the file calls on real files in a temporary folder: listing, kinds and sizes, reads at an
 * offset, and times. Each test builds the files it needs in its own CTempDir, so it does not rely
 * on what another test left. Paths go in as strings, while an opened file is a descriptor that the
 * test closes itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/OsFile.h"
#include "tests/engine/core/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The unnamed stream is closed at the end of the statement, so the bytes are in the file before
// the caller goes on.
void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(OsFile, ListsAFolderSortedBytewiseWithoutDotEntries) {
  CTempDir dir;
  for (const char* name : {"b", "B", "a", "_", "ab"}) Write(dir.Path() / name, "");
  fs::create_directory(dir.Path() / "A");
  // Bytewise order puts A (0x41) and B (0x42) before _ (0x5F) and a (0x61), where a locale's order
  // could mix the cases.
  EXPECT_EQ(OsFile::ListFolder(dir.Path().string()), (std::vector<std::string>{"A", "B", "_", "a", "ab", "b"}));
  EXPECT_TRUE(OsFile::ListFolder((dir.Path() / "missing").string()).empty());
}

TEST(OsFile, TellsKindsAndSizesWithAndWithoutFollowingLinks) {
  CTempDir dir;
  Write(dir.Path() / "f", "12345");
  fs::create_directory(dir.Path() / "d");
  fs::create_directory_symlink(dir.Path() / "d", dir.Path() / "link");
  struct {
    const char* name;
    OsFile::eKind followed, link;
  } rows[] = {
      {"f", OsFile::eKind::kFile, OsFile::eKind::kFile},
      {"d", OsFile::eKind::kFolder, OsFile::eKind::kFolder},
      {"link", OsFile::eKind::kFolder, OsFile::eKind::kOther},
      {"missing", OsFile::eKind::kMissing, OsFile::eKind::kMissing},
  };
  for (const auto& r : rows) {
    const std::string path = (dir.Path() / r.name).string();
    OsFile::stInfo followed, link;
    const bool exists = r.followed != OsFile::eKind::kMissing;
    EXPECT_EQ(OsFile::Examine(path, &followed), exists) << r.name;
    EXPECT_EQ(OsFile::ExamineLink(path, &link), exists) << r.name;
    // For a missing path the calls return false, yet kind is still compared and must be kMissing.
    EXPECT_EQ(followed.kind, r.followed) << r.name;
    EXPECT_EQ(link.kind, r.link) << r.name;
  }
  OsFile::stInfo info;
  ASSERT_TRUE(OsFile::Examine((dir.Path() / "f").string(), &info));
  EXPECT_EQ(info.size, 5u);
}

TEST(OsFile, ReadsByOffsetAndRefusesShortReads) {
  CTempDir dir;
  Write(dir.Path() / "f", "0123456789");
  EXPECT_EQ(OsFile::Open((dir.Path() / "missing").string(), true), -1);
  const int fd = OsFile::Open((dir.Path() / "f").string(), true);
  ASSERT_GE(fd, 0);
  char buf[4] = {};
  // Offset 6 plus 4 bytes ends exactly at the size of 10, so this is the last full read possible.
  EXPECT_TRUE(OsFile::ReadFullyAt(fd, buf, 4, 6));
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_FALSE(OsFile::ReadFullyAt(fd, buf, 4, 7));  // only three bytes left
  EXPECT_EQ(OsFile::ReadAt(fd, buf, 4, 10), 0);      // at the end
  OsFile::stInfo info;
  ASSERT_TRUE(OsFile::ExamineOpen(fd, &info));
  EXPECT_EQ(info.kind, OsFile::eKind::kFile);
  EXPECT_EQ(info.size, 10u);
  OsFile::Close(fd);
}

TEST(OsFile, PutsBackAFilesTimes) {
  CTempDir dir;
  const std::string path = (dir.Path() / "f").string();
  Write(path, "x");
  const int fd = OsFile::Open(path, false);
  ASSERT_GE(fd, 0);
  // The two times differ in seconds and nanoseconds, so a swap shows: the write time would read
  // back as 1000000 and 5.
  const timespec access{1000000, 5}, write{2000000, 7};
  OsFile::SetTimes(fd, access, write);
  OsFile::Close(fd);
  OsFile::stInfo info;
  ASSERT_TRUE(OsFile::Examine(path, &info));
  EXPECT_EQ(info.writeTime.tv_sec, write.tv_sec);
  EXPECT_EQ(info.writeTime.tv_nsec, write.tv_nsec);
}

}  // namespace
