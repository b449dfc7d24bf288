/*
 * Checks how the data folder is chosen from two strings handed in as arguments, without touching
 * the environment, and how a chain of folders is created on disk, with 0 or an errno value as the
 * result.
 */
#include "platform/os/XdgPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

// An absolute first value wins, less its trailing slash; otherwise the home folder gets
// "/.local/share" appended. With neither, the result is empty.
TEST(XdgPaths, DataHomeFollowsTheBaseDirectoryRules) {
  struct {
    const char* xdg;
    const char* home;
    const char* expected;
  } const cases[] = {
      {"/data", "/home/u", "/data"},
      {"/data/", "/home/u", "/data"},
      {"relative", "/home/u", "/home/u/.local/share"},  // relative values are invalid
      {"", "/home/u/", "/home/u/.local/share"},
      {nullptr, "/home/u", "/home/u/.local/share"},
      {nullptr, nullptr, ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XdgPaths::DataHomeFrom(c.xdg, c.home), c.expected)
        << (c.xdg ? c.xdg : "(null)") << " " << (c.home ? c.home : "(null)");
  }
}

TEST(XdgPaths, MakeDirectoriesCreatesEveryParent) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kv-xdg-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string root = pattern;
  EXPECT_EQ(XdgPaths::MakeDirectories(root + "/a/b/c/"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(root + "/a/b/c"));
  EXPECT_EQ(XdgPaths::MakeDirectories(root + "/a/b/c"), 0);  // already there
  // The created parent is open to its owner alone, mode 0700.
  EXPECT_EQ(std::filesystem::status(root + "/a").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  std::ofstream(root + "/file") << "x";
  // A regular file blocks the path both as a parent and as the target itself. A bare mkdir would
  // report EEXIST for the second.
  EXPECT_EQ(XdgPaths::MakeDirectories(root + "/file/sub"), ENOTDIR);
  EXPECT_EQ(XdgPaths::MakeDirectories(root + "/file"), ENOTDIR);
  std::filesystem::remove_all(root);
}
