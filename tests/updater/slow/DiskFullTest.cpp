// A full disk, on a small tmpfs of its own (mounting needs root: skipped otherwise): too little room is found
// before anything changes, and a disk that fills up during the apply is rolled back to the old files.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "tests/TestHttpServer.h"
#include "tests/updater/UpdaterTestUtil.h"
#include "updater/UpdateRun.h"

using namespace updater_test;

namespace {

class CHost : public Updater::IRunHost {
 public:
  void AddLog(const std::string& line) override { log += line + "\n"; }
  bool IsCancelRequested() override { return false; }
  void DisableCancel() override {}
  std::string log;
};

// Writes zeros into `path` until the disk is full.
void Fill(const fs::path& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  std::vector<char> block(4096, 0);
  while (fwrite(block.data(), 1, block.size(), f) == block.size() && fflush(f) == 0) {
  }
  fclose(f);
}

class DiskFullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratch("diskfull");
    mount_ = dir_ / "disk";
    fs::create_directories(mount_);
    if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=4m") != 0) {
      skip_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    folder_ = mount_ / "program";
    fs::create_directories(folder_);
    WriteText(folder_ / "Version.dat", "1");
    WriteText(folder_ / "one", "old one");
    WriteText(folder_ / "two", "old two");
    server_ = dir_ / "server";
    ASSERT_TRUE(MakeZip(server_ / "pkg" / "huge.zip", {"huge#5000000"}));
    ASSERT_TRUE(MakeZip(server_ / "pkg" / "three.zip", {"one#700000", "two#700000", "three#700000"}));
  }
  void TearDown() override {
    if (mounted_) umount2(mount_.c_str(), MNT_DETACH);
    fs::remove_all(dir_);
  }
  fs::path dir_, mount_, folder_, server_;
  bool mounted_ = false;
  std::string skip_;
};

}  // namespace

TEST_F(DiskFullTest, TooLittleRoomOrAFullDiskLeavesTheOldFiles) {
  if (!mounted_) GTEST_SKIP() << skip_;
  TestHttpServer server("", "", server_.string());
  ASSERT_GT(server.port(), 0);
  struct Case {
    const char* what;
    const char* list;
    bool fillAfterFirstFile;
    const char* file;  // the file named as not written: the first that does not fit, or the one that failed
  } cases[] = {
      {"more than the free space", "2\n2 huge.zip", false, "huge"},
      {"the disk fills up after the first file", "2\n2 three.zip", true, "two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(server_ / "list", c.list);
    WriteText(folder_ / "UpdateURL.dat", server.url("/files/list") + "\n" + server.url("/files/pkg/") + "\n");
    auto before = Snapshot(folder_);
    CHost host;
    Updater::stRunOptions o;
    o.folder = folder_.string();
    if (c.fillAfterFirstFile) {
      o.onStep = [&](int file, int step) {
        if (file == 0 && step == 3) Fill(mount_ / "filler");
      };
    }
    Updater::CUpdateRun run(host, o);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.Run(), Updater::OUTCOME_FAILED) << host.log;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(host.log.find("ファイルの更新に失敗しました。"), std::string::npos) << host.log;
    // Only the second case got as far as changing files (and so had to put them back).
    EXPECT_EQ(host.log.find("データを変更前に戻しています。") != std::string::npos, c.fillAfterFirstFile) << host.log;
    // The window names the file and the system's reason; standard error says it once, in English.
    const std::string file = (folder_ / c.file).string();
    EXPECT_NE(host.log.find("パス: " + file + "\n理由: " + std::strerror(ENOSPC) + "\n"), std::string::npos)
        << host.log;
    EXPECT_EQ(said, "KovelinUpdater: " + file + " was not written: " + std::strerror(ENOSPC) +
                        "; the update failed and the program folder keeps its old files\n");
    fs::remove(mount_ / "filler");
    EXPECT_EQ(Snapshot(folder_), before) << host.log;
  }
}
