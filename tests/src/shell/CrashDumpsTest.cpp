#include "src/shell/CrashDumps.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/engine/core/TempDir.h"
#include "tests/platform/os/CrashReportTestUtil.h"

namespace crash_test {
// The frame loop's stand-in: named and out of line so the trace can show it.
__attribute__((noinline)) void RunFrames() { throw std::runtime_error("stage file is broken"); }
}  // namespace crash_test

namespace {

namespace fs = std::filesystem;


// Runs `body` in a child process with the handlers installed; returns its wait status.
template <class Body>
int RunChild(const std::string& programFolder, const std::string& saveFolder, Body body) {
  const pid_t child = fork();
  if (child == 0) {
    if (!InstallCrashHandlers(programFolder, saveFolder)) _exit(3);
    // Nothing in the child may catch what escapes the body (the test framework would).
    [&]() noexcept { body(); }();
    _exit(0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return status;
}

struct Folders {
  CTempDir root;
  std::string program = root.Path().string() + "/program";
  std::string save = root.Path().string() + "/save";
  Folders() {
    fs::create_directory(program);
    fs::create_directory(save);
  }
};

TEST(CrashDumps, AnExceptionCaughtAtTheEntryLeavesAReportAndTheProgramGoesOn) {
  Folders f;
  const int status = RunChild(f.program, f.save, [&] {
    std::string path;
    try {
      crash_test::RunFrames();
    } catch (...) {
      path = WriteMiniDump(kCrashKindFrameLoop);
    }
    _exit(path.empty() ? 5 : 7);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);

  const std::vector<fs::path> files = Files(f.program);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0].filename().string(), kReportName)) << files[0];
  const std::string text = ReadText(files[0]);
  EXPECT_NE(text.find("Exception of type std::runtime_error: stage file is broken\nKind 2\n"), std::string::npos)
      << text;
  const size_t stack = text.find("\nStack:\n");
  const size_t maps = text.find("\nMemory map:\n");
  ASSERT_NE(stack, std::string::npos);
  ASSERT_NE(maps, std::string::npos);
  // The trace is the catch site's: the entry that wrote the report is named in it.
  EXPECT_NE(text.substr(stack, maps - stack).find("WriteMiniDump"), std::string::npos) << text.substr(0, maps);
  EXPECT_TRUE(Files(f.save).empty());
}

TEST(CrashDumps, AnEscapingExceptionIsReportedOnceAndAborts) {
  Folders f;
  const int status = RunChild(f.program, f.save, [] { crash_test::RunFrames(); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const std::vector<fs::path> files = Files(f.program);
  ASSERT_EQ(files.size(), 1u);
  const std::string text = ReadText(files[0]);
  EXPECT_NE(text.find("Unhandled Exception of type std::runtime_error: stage file is broken"), std::string::npos)
      << text;
}

// Not instrumented: the sanitizers would report the null store instead of letting the fault happen.
__attribute__((noinline, no_sanitize("undefined", "address"))) void StoreThroughNull() {
  volatile int* volatile target = nullptr;
  *target = 1;
}

TEST(CrashDumps, ASegfaultGoesToTheSaveFolderWhenTheProgramFolderTakesNoFile) {
  Folders f;
  // A file in place of the program folder: nothing can be created under it, not even by root.
  fs::remove(f.program);
  std::ofstream(f.program) << "x";
  const int status = RunChild(f.program, f.save, StoreThroughNull);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::vector<fs::path> files = Files(f.save);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0].filename().string(), kReportName));
  EXPECT_NE(ReadText(files[0]).find("SIGSEGV"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(stat(files[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CrashDumps, OutsideACatchBlockTheReportSaysSo) {
  Folders f;
  const int status = RunChild(f.program, f.save, [] { _exit(WriteMiniDump(kCrashKindNetwork).empty() ? 5 : 7); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  const std::vector<fs::path> files = Files(f.program);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(ReadText(files[0]).find("No exception was active\nKind 3\n"), std::string::npos);
}

}  // namespace
