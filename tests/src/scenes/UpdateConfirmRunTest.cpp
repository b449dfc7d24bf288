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

#include "tests/GoldenImage.h"
#include "shell/SaveData.h"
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

}  // namespace

TEST(UpdateConfirmRun, ANewerVersionIsOfferedAndYesStartsTheUpdater) {
  TestHttpServer server;
  ASSERT_GT(server.port(), 0);
  std::string pattern = (fs::temp_directory_path() / "kv-update-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const fs::path program = dir / "program";
  fs::create_directories(program);
  fs::create_directories(dir / "save");
  for (const char* name : {"data", "data.bin", "data2", "data2.bin"}) fs::create_symlink(kSample / name, program / name);
  std::ofstream(program / "Version.dat") << "3\r\n";
  std::ofstream(program / "UpdateURL.dat") << server.url("/text/340d0a") << "\r\n";  // "4\r\n"
  const fs::path started = dir / "started";
  std::ofstream(program / "KovelinUpdater") << "#!/bin/sh\necho \"$@\" > '" << started.string() << ".tmp'\nmv '"
                                            << started.string() << ".tmp' '" << started.string() << "'\n";
  fs::permissions(program / "KovelinUpdater", fs::perms::owner_all);

  // A global save (without one the first-boot scene comes first) with update checks on, as by default.
  const fs::path shot = dir / "offer.png";
  const std::string command = "'" + kKovelin + "' --headless --program-dir '" + program.string() + "' --save-dir '" +
                              (dir / "save").string() + "' --frames 400 --input '" +
                              (kHere / "update_confirm_input.txt").string() + "' --screenshot 150:'" +
                              shot.string() + "' --state-dump 150:'" + (dir / "dump.txt").string() + "' --state-hash '" +
                              (dir / "hash.txt").string() + "' >'" +
                              (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  DestroySaveData();
  SetSaveFolder((dir / "save").string());
  ResetSaveData(GetSaveData());
  ASSERT_EQ(GetSaveData().global.updateCheck, 1);
  ASSERT_EQ(WriteGlobalSave(GetSaveData()), 0);
  SetSaveFolder("");
  DestroySaveData();
  const int status = std::system(command.c_str());
  const std::string err = ReadText(dir / "err");
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;

  // The stand-in runs on its own; give it a moment.
  for (int i = 0; i < 100 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string args = ReadText(started);
  ASSERT_EQ(args.compare(0, 5, "-pid "), 0) << args << err;
  EXPECT_GT(std::atoi(args.c_str() + 5), 1) << args;

  // The run ended with the updater's start, long before its 400 frames: the dump of frame 150 exists, and
  // the picture shows the offer.
  EXPECT_NE(ReadText(dir / "dump.txt").find("scene 2\n"), std::string::npos) << ReadText(dir / "dump.txt");
  const std::string hashes = ReadText(dir / "hash.txt");
  const long frames = std::count(hashes.begin(), hashes.end(), '\n');
  EXPECT_GT(frames, 200);
  EXPECT_LT(frames, 300);
  golden::CompareWithGolden(shot, kHere / "golden" / "update_offer.png");

  std::error_code ec;
  fs::remove_all(dir, ec);
}
