#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/os/OsProcess.h"

namespace {

TEST(OsProcess, ExecutableFolderIsTheFolderOfThisProgram) {
  const std::string folder = OsProcess::ExecutableFolder();
  EXPECT_EQ(folder, std::string(KV_BINARY_DIR) + "/tests");
  EXPECT_EQ(access((folder + "/test_platform_os").c_str(), X_OK), 0);
}

TEST(OsProcess, CurrentDirectory) {
  const std::string cwd = OsProcess::CurrentDirectory();
  ASSERT_TRUE(OsProcess::SetCurrentDirectory("/"));
  EXPECT_EQ(OsProcess::CurrentDirectory(), "/");
  EXPECT_FALSE(OsProcess::SetCurrentDirectory(""));
  EXPECT_FALSE(OsProcess::SetCurrentDirectory("/no/such/kv/folder"));
  ASSERT_TRUE(OsProcess::SetCurrentDirectory(cwd));
}

TEST(OsProcess, BindsAThreadToOneProcessorOrSaysWhyNot) {
  // On a thread of its own, so the test program keeps every processor.
  auto count = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    return CPU_COUNT(&set);
  };
  bool ok = false;
  std::string why;
  int before = 0;
  int bound = 0;
  int inherited = 0;
  int unbound = 0;
  std::thread([&] {
    before = count();
    ok = OsProcess::BindThreadToFirstProcessor(&why);
    bound = count();
    std::thread([&] {
      inherited = count();
      OsProcess::UnbindThread();
      unbound = count();
    }).join();
  }).join();
  if (ok) {
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(inherited, 1);  // a thread started by a bound thread is bound too
    EXPECT_EQ(unbound, before);
  } else {
    EXPECT_FALSE(why.empty());
  }
}

TEST(OsProcess, RaisingThePriorityIsBestEffort) {
  // In a child, so this program's priority stays as it is.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string why;
    const bool ok = OsProcess::RaisePriority(&why);
    if (ok) _exit(getpriority(PRIO_PROCESS, 0) <= -5 ? 0 : 1);
    _exit(why.empty() ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
