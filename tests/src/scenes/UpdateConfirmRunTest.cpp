// The update offer end to end: the real kovelin on the sample data, with a program folder of its own that
// names a loopback server with a newer version and holds a stand-in updater that records how it was started.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu/GpuPng.h"
#include "src/shell/SaveData.h"
#include "tests/GoldenImage.h"
#include "tests/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;

const std::string kKovelin = std::string(KV_BINARY_DIR) + "/kovelin";
const fs::path kSample = fs::path(KV_GENERATED_DIR) / "sample";
const fs::path kHere = fs::path(KV_SOURCE_DIR) / "tests" / "src" / "scenes";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class UpdateConfirmRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(server_.port(), 0);
    std::string pattern = (fs::temp_directory_path() / "kv-update-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    program_ = dir_ / "program";
    fs::create_directories(program_);
    fs::create_directories(dir_ / "save");
    for (const char* name : {"data", "data.bin", "data2", "data2.bin"}) {
      fs::create_symlink(kSample / name, program_ / name);
    }
    std::ofstream(program_ / "Version.dat") << "3\r\n";
    std::ofstream(program_ / "UpdateURL.dat") << server_.url("/text/340d0a") << "\r\n";  // "4\r\n"
    // A global save (without one the first-boot scene comes first) with update checks on, as by default.
    DestroySaveData();
    SetSaveFolder((dir_ / "save").string());
    ResetSaveData(GetSaveData());
    ASSERT_EQ(GetSaveData().global.updateCheck, 1);
    ASSERT_EQ(WriteGlobalSave(GetSaveData()), 0);
    SetSaveFolder("");
    DestroySaveData();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // 400 frames of the offer's input; `extra` adds options. The exit status.
  int Run(const std::string& extra) {
    const std::string command = "'" + kKovelin + "' --headless --program-dir '" + program_.string() +
                                "' --save-dir '" + (dir_ / "save").string() + "' --frames 400 --input '" +
                                (kHere / "update_confirm_input.txt").string() + "' " + extra + " >'" +
                                (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << ReadText(dir_ / "err");
    return WEXITSTATUS(status);
  }

  TestHttpServer server_;
  fs::path dir_, program_;
};

TEST_F(UpdateConfirmRun, ANewerVersionIsOfferedAndYesStartsTheUpdater) {
  const fs::path started = dir_ / "started";
  std::ofstream(program_ / "KovelinUpdater") << "#!/bin/sh\necho \"$@\" > '" << started.string() << ".tmp'\nmv '"
                                             << started.string() << ".tmp' '" << started.string() << "'\n";
  fs::permissions(program_ / "KovelinUpdater", fs::perms::owner_all);

  const fs::path shot = dir_ / "offer.png";
  EXPECT_EQ(Run("--screenshot 150:'" + shot.string() + "' --state-dump 150:'" + (dir_ / "dump.txt").string() +
                "' --state-hash '" + (dir_ / "hash.txt").string() + "'"),
            0)
      << ReadText(dir_ / "err");

  // The stand-in runs on its own; give it a moment.
  for (int i = 0; i < 100 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string args = ReadText(started);
  ASSERT_EQ(args.compare(0, 5, "-pid "), 0) << args << ReadText(dir_ / "err");
  EXPECT_GT(std::atoi(args.c_str() + 5), 1) << args;

  // The run ended with the updater's start, long before its 400 frames: the dump of frame 150 exists, and
  // the picture shows the offer.
  EXPECT_NE(ReadText(dir_ / "dump.txt").find("scene 2\n"), std::string::npos) << ReadText(dir_ / "dump.txt");
  const std::string hashes = ReadText(dir_ / "hash.txt");
  const long frames = std::count(hashes.begin(), hashes.end(), '\n');
  EXPECT_GT(frames, 200);
  EXPECT_LT(frames, 300);
  golden::CompareWithGolden(shot, kHere / "golden" / "update_offer.png");
}

// Without an updater in the program folder, yes leads to the failure report, which must be readable on the
// white frame the scene draws on: dark text, found where the report stands.
TEST_F(UpdateConfirmRun, AnUpdaterThatCannotStartIsReportedLegibly) {
  const fs::path shot = dir_ / "report.png";
  EXPECT_EQ(Run("--screenshot 380:'" + shot.string() + "'"), 0) << ReadText(dir_ / "err");
  EXPECT_NE(ReadText(dir_ / "err").find("update: cannot start"), std::string::npos) << ReadText(dir_ / "err");

  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  std::string error;
  ASSERT_TRUE(GpuPng::Read(shot.string(), &pixels, &width, &height, &error)) << error;
  ASSERT_EQ(width, 1024);
  size_t dark = 0;
  for (int y = 260; y < 320; ++y) {
    for (int x = 200; x < 900; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x];
      const uint32_t luma = ((p >> 16 & 0xFF) * 3 + (p >> 8 & 0xFF) * 6 + (p & 0xFF)) / 10;
      if (luma < 96) ++dark;
    }
  }
  EXPECT_GT(dark, 500u) << "the report's line is not there to be read";
  golden::CompareWithGolden(shot, kHere / "golden" / "update_report.png");
}

}  // namespace
