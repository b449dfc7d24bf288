// The README's way to watch the updater work: scripts/update_demo.sh serves two sample updates from a local
// server; the first is applied, the second fails half-way and is rolled back, and a version list elsewhere over
// plain http is refused.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/ShellRun.h"
#include "tests/updater/UpdaterTestUtil.h"

using namespace updater_test;

TEST(UpdateDemo, TheReadmesSampleUpdateIsAppliedTheBrokenOneRolledBackAndAPlainAddressRefused) {
  const fs::path dir = MakeScratch("demo");
  const LabShell::stShellRun run = LabShell::Shell("env KV_UPDATER=" KV_BINARY_DIR "/KovelinUpdater KV_PROGRAM_DIR=" KV_GENERATED_DIR
                                                   "/sample bash " KV_SOURCE_DIR "/scripts/update_demo.sh " +
                                                   ShellQuote(dir.string()));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(u8"アップデートに成功しました。"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(u8"データを変更前に戻しています。"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Rolled back: the folder keeps version 2"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(u8"安全でないアドレスのため、接続しませんでした。"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("URL: http://updates.example.invalid/files/list.txt"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Refused: only https"), std::string::npos) << run.output;
  EXPECT_EQ(ReadText(dir / "program" / "notes" / "readme.txt"), "version 2\n");
}
