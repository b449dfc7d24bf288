/*
 * Checks how crash reports are named, where they are written and what a process killed by a fault
 * leaves behind. The naming and folder tests call the functions directly with fixed moments or
 * texts. The two fault tests fork, because the crash has to kill a whole process: the child sets
 * the report folder, installs the handlers and faults, and the parent reaps it before it reads the
 * folder. Configure applies to the whole process, so each test that writes a report calls it
 * first.
 */
#include "platform/os/CrashReport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/core/TempDir.h"
#include "tests/platform/os/CrashReportTestUtil.h"

// Out of line and with external linkage, so the trace can name it; not instrumented, so the sanitizers let
// the fault happen instead of reporting the null store first.
namespace crash_test {
// The pointer itself is volatile, so the compiler must load it and cannot assume it is null;
// otherwise it could drop the store or turn it into a trap with a signal other than SIGSEGV.
__attribute__((noinline, no_sanitize("undefined", "address"))) void CrashOnPurpose() {
  volatile int* volatile target = nullptr;
  *target = 42;
}
}  // namespace crash_test

namespace {

namespace fs = std::filesystem;



TEST(CrashReport, FileNamesFollowTheMomentAndTheSerial) {
  struct Case {
    CrashReport::Moment moment;
    unsigned serial;
    const char* name;
  };
  const Case cases[] = {
      {{2014, 3, 5, 7, 8, 9, 10}, 0, "2014_03_05 07_08_09_010.crash"},
      {{2026, 12, 31, 23, 59, 59, 999}, 0, "2026_12_31 23_59_59_999.crash"},
      {{2014, 3, 5, 7, 8, 9, 10}, 2, "2014_03_05 07_08_09_010-2.crash"},
  };
  for (const Case& c : cases) EXPECT_EQ(CrashReport::FileName(c.moment, c.serial), c.name);
}

TEST(CrashReport, NowIsTheLocalTime) {
  CTempDir dir;
  CrashReport::Configure(dir.Path().string(), "");
  const time_t before = time(nullptr);
  const CrashReport::Moment m = CrashReport::Now();
  struct tm local;
  ASSERT_TRUE(localtime_r(&before, &local));
  EXPECT_EQ(m.year, local.tm_year + 1900);
  EXPECT_EQ(m.month, local.tm_mon + 1);
  EXPECT_EQ(m.day, local.tm_mday);
  EXPECT_EQ(m.hour, local.tm_hour);
  EXPECT_GE(m.millisecond, 0);
  EXPECT_LT(m.millisecond, 1000);
}

TEST(CrashReport, ReportsOfOneMillisecondNeverReplaceEachOther) {
  CTempDir dir;
  CrashReport::Configure(dir.Path().string(), "");
  const CrashReport::Moment m{2014, 3, 5, 7, 8, 9, 10};
  char first[1200], second[1200];
  ASSERT_TRUE(CrashReport::WriteAt(m, "first crash", first, sizeof first));
  // The same moment gives the same name, which the first report already holds, so the second gets
  // serial 1 and the suffix -1.
  ASSERT_TRUE(CrashReport::WriteAt(m, "second crash", second, sizeof second));
  EXPECT_EQ(fs::path(first).filename(), "2014_03_05 07_08_09_010.crash");
  EXPECT_EQ(fs::path(second).filename(), "2014_03_05 07_08_09_010-1.crash");
  EXPECT_NE(ReadText(first).find("first crash"), std::string::npos);
  EXPECT_NE(ReadText(second).find("second crash"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(stat(first, &st), 0);
  // The mask drops the file-type bits; 0600 lets only the owner read and write the report.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CrashReport, FallsBackToTheSecondFolderAndFailsWithoutOne) {
  CTempDir dir;
  const std::string missing = dir.Path().string() + "/no-such-folder";
  const std::string second = dir.Path().string() + "/save";
  ASSERT_TRUE(fs::create_directory(second));
  // A file where the folder should be: no report can be created under it.
  const std::string notAFolder = dir.Path().string() + "/file";
  std::ofstream(notAFolder) << "x";

  CrashReport::Configure(missing, second);
  char path[1200];
  ASSERT_TRUE(CrashReport::Write("fallback", path, sizeof path));
  EXPECT_EQ(fs::path(path).parent_path(), second);

  CrashReport::Configure(notAFolder, "");
  EXPECT_FALSE(CrashReport::Write("nowhere", path, sizeof path));
  CrashReport::Configure("", "");
  EXPECT_FALSE(CrashReport::Write("nowhere", path, sizeof path));
}

TEST(CrashReport, ASegfaultingChildLeavesAReadableReportAndStillDiesOfTheSignal) {
  CTempDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CrashReport::Configure(dir.Path().string(), "");
    // The child leaves through _exit, which runs no destructors and does not flush output buffers
    // copied by fork. Codes 3 and 4 tell a failed installation from a survived crash, and both
    // fail the WIFSIGNALED check below.
    if (!CrashReport::InstallSignalHandlers()) _exit(3);
    crash_test::CrashOnPurpose();
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  const std::vector<fs::path> files = Files(dir.Path().string());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0].filename().string(), kReportName)) << files[0];
  const std::string text = ReadText(files[0]);
  EXPECT_NE(text.find("Signal 11 SIGSEGV (invalid memory access) at address 0x0"), std::string::npos) << text;
  EXPECT_NE(text.find("at address 0x0"), std::string::npos);
  const size_t stack = text.find("\nStack:\n");
  const size_t maps = text.find("\nMemory map:\n");
  // Both headings must be found before the cut, since substr throws when its start is npos.
  // Searching only between them makes the function's name count only as part of the trace.
  ASSERT_NE(stack, std::string::npos);
  ASSERT_NE(maps, std::string::npos);
  EXPECT_NE(text.substr(stack, maps - stack).find("CrashOnPurpose"), std::string::npos) << text.substr(0, maps);
  EXPECT_NE(text.find("[stack]", maps), std::string::npos);
  struct stat st{};
  ASSERT_EQ(stat(files[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Recursing until the stack runs out: the handler must still run, on its own stack.
volatile int g_overflowLimit = -1;  // never reached; keeps the compiler from proving the recursion endless
// Each call holds at least the 1024 bytes of pad, so a stack of 8 MiB is used up within 8192
// calls. Reading pad after the inner call keeps the frame in use, so the recursion cannot become a
// plain loop.
__attribute__((noinline)) int Overflow(int depth) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(depth);
  if (depth == g_overflowLimit) return pad[0];
  return Overflow(depth + 1) + pad[0];
}

TEST(CrashReport, AStackOverflowIsReportedFromTheAlternateStack) {
  CTempDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CrashReport::Configure(dir.Path().string(), "");
    CrashReport::InstallSignalHandlers();
    _exit(Overflow(0));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::vector<fs::path> files = Files(dir.Path().string());
  // A handler started on the exhausted stack could not run: the child would still die of SIGSEGV
  // but leave no file. The one report is therefore what proves the alternate stack.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(ReadText(files[0]).find("SIGSEGV"), std::string::npos);
}

}  // namespace
