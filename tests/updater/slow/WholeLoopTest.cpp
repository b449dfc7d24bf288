// The whole loop, headless: the game sees a newer version on a loopback server and starts the updater (the
// real one, through a wrapper that adds --headless); the updater waits for the game to end, applies the
// package, records the version and starts the game again with "-pid <updater pid>"; the game, now at the
// newest version, offers no update and plays its frames to the end.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "src/shell/SaveData.h"
#include "tests/TestHttpServer.h"
#include "tests/updater/UpdaterTestUtil.h"

using namespace updater_test;

namespace {

const std::string kKovelin = std::string(KV_BINARY_DIR) + "/kovelin";
const std::string kUpdater = std::string(KV_BINARY_DIR) + "/KovelinUpdater";
const fs::path kSample = fs::path(KV_GENERATED_DIR) / "sample";
const fs::path kInput = fs::path(KV_SOURCE_DIR) / "tests" / "src" / "scenes" / "update_confirm_input.txt";

void WriteScript(const fs::path& path, const std::string& body) {
  WriteText(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all);
}

}  // namespace

TEST(UpdaterWholeLoop, TheGameStartsTheUpdaterWhichAppliesAndStartsTheNewGame) {
  const fs::path dir = MakeScratch("loop");
  const fs::path program = dir / "program";
  const fs::path server = dir / "server";
  const fs::path save = dir / "save";
  fs::create_directories(program);
  fs::create_directories(save);
  for (const char* name : {"data", "data.bin", "data2", "data2.bin"}) fs::create_symlink(kSample / name, program / name);
  ASSERT_TRUE(MakeZip(server / "pkg" / "v4 patch.zip", {"patch/readme.txt=patched", "--infozip"}));
  WriteText(server / "list.txt", "4\r\n4 v4 patch.zip");
  TestHttpServer http("", "", server.string());
  ASSERT_GT(http.port(), 0);
  WriteText(program / "Version.dat", "3\r\n");
  WriteText(program / "UpdateURL.dat", http.url("/files/list.txt") + "\r\n" + http.url("/files/pkg/") + "\r\n");

  const std::string q = ShellQuote(program.string());
  WriteScript(program / "KovelinUpdater", "exec " + ShellQuote(kUpdater) + " --headless --program-dir " + q +
                                              " \"$@\" >" + ShellQuote((dir / "updater.out").string()) + " 2>&1\n");
  // The restarted game: the real one, headless, with what the updater passed.
  WriteScript(program / "kovelin",
              "echo \"$@\" >" + ShellQuote((dir / "restart.args").string()) + "\n" + ShellQuote(kKovelin) +
                  " --headless --program-dir " + q + " --save-dir " + ShellQuote(save.string()) +
                  " --frames 300 --input " + ShellQuote(kInput.string()) + " --state-dump 150:" +
                  ShellQuote((dir / "dump2.txt").string()) + " --state-hash " + ShellQuote((dir / "hash2.txt").string()) +
                  " \"$@\" >" + ShellQuote((dir / "out2").string()) + " 2>&1\necho $? >" +
                  ShellQuote((dir / "done.tmp").string()) + "\nmv " + ShellQuote((dir / "done.tmp").string()) + " " +
                  ShellQuote((dir / "done").string()) + "\n");

  // A global save with update checks on (without one the first-boot scene comes first).
  DestroySaveData();
  SetSaveFolder(save.string());
  ResetSaveData(GetSaveData());
  ASSERT_EQ(GetSaveData().global.updateCheck, 1);
  ASSERT_EQ(WriteGlobalSave(GetSaveData()), 0);
  SetSaveFolder("");
  DestroySaveData();

  const std::string first = ShellQuote(kKovelin) + " --headless --program-dir " + q + " --save-dir " +
                            ShellQuote(save.string()) + " --frames 400 --input " + ShellQuote(kInput.string()) +
                            " --state-dump 150:" + ShellQuote((dir / "dump1.txt").string()) + " >" +
                            ShellQuote((dir / "out1").string()) + " 2>&1";
  ASSERT_EQ(std::system(first.c_str()), 0) << ReadText(dir / "out1");
  EXPECT_NE(ReadText(dir / "dump1.txt").find("scene 2\n"), std::string::npos) << "the offer was shown";

  // Generous: under the sanitizers on a loaded machine the two runs take a minute or more.
  for (int i = 0; i < 3600 && !fs::exists(dir / "done"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string updaterLog = ReadText(dir / "updater.out");
  ASSERT_TRUE(fs::exists(dir / "done")) << updaterLog;
  EXPECT_NE(updaterLog.find(u8"アップデートに成功しました。"), std::string::npos) << updaterLog;
  EXPECT_EQ(ReadText(program / "patch" / "readme.txt"), "patched");
  EXPECT_EQ(ReadText(program / "Version.dat"), "4");

  // The new game: started by the updater with its pid, at version 4 it offers nothing and plays to the end.
  const std::string args = ReadText(dir / "restart.args");
  EXPECT_EQ(args.compare(0, 5, "-pid "), 0) << args;
  EXPECT_EQ(ReadText(dir / "done"), "0\n") << ReadText(dir / "out2");
  EXPECT_EQ(ReadText(dir / "dump2.txt").find("scene 2\n"), std::string::npos) << ReadText(dir / "dump2.txt");
  const std::string hashes = ReadText(dir / "hash2.txt");
  EXPECT_EQ(std::count(hashes.begin(), hashes.end(), '\n'), 300) << "no updater was started this time";
  fs::remove_all(dir);
}
