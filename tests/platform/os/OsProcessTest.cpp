#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/os/OsProcess.h"
#include "tests/engine/core/TempDir.h"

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

// Reaps a child and gives its exit code (128 + signal when killed).
int Reap(int pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(OsProcess, SpawnPassesTheArgumentsAsTheyAre) {
  CTempDir dir;
  const std::string out = (dir.Path() / "args").string();
  // Each argument on a line of its own: spaces, quotes and an empty one arrive untouched (no shell between).
  const std::vector<std::string> args = {"-c", "for a in \"$@\"; do echo \"[$a]\"; done > " + out, "sh", "two words",
                                         "", "'q'"};
  const OsProcess::stSpawnResult r = OsProcess::Spawn("/bin/sh", args);
  ASSERT_TRUE(r.ok()) << r.why;
  EXPECT_GT(r.pid, 0);
  EXPECT_TRUE(r.why.empty());
  EXPECT_EQ(Reap(r.pid), 0);
  EXPECT_EQ(ReadFile(out), "[two words]\n[]\n['q']\n");
}

TEST(OsProcess, SpawnFailuresAreErrorsWithTheirReason) {
  CTempDir dir;
  const std::filesystem::path plain = dir.Path() / "plain";
  std::ofstream(plain) << "#!/bin/sh\n";  // not executable
  const struct {
    std::string program;
    int error;
  } cases[] = {
      {(dir.Path() / "missing").string(), ENOENT},
      {plain.string(), EACCES},
      {dir.Path().string(), EACCES},  // a folder
      {"", ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const OsProcess::stSpawnResult r = OsProcess::Spawn(c.program, {"x"});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.pid, -1);
    EXPECT_EQ(r.why, "cannot start " + c.program + ": " + std::strerror(c.error));
  }
}

TEST(OsProcess, WaitForExitTellsEndedTimedOutAndFailed) {
  // A child that has ended but is not reaped counts as ended; once reaped, its id names no process.
  const OsProcess::stSpawnResult child = OsProcess::Spawn("/bin/true", {});
  ASSERT_TRUE(child.ok()) << child.why;
  std::string why;
  EXPECT_EQ(OsProcess::WaitForExit(child.pid, -1, &why), OsProcess::WAIT_ENDED) << why;
  EXPECT_EQ(Reap(child.pid), 0);
  EXPECT_EQ(OsProcess::WaitForExit(child.pid, 0, &why), OsProcess::WAIT_ENDED) << why;

  // This process does not end while it waits for itself.
  EXPECT_EQ(OsProcess::WaitForExit(getpid(), 0), OsProcess::WAIT_TIMED_OUT);
  EXPECT_EQ(OsProcess::WaitForExit(getpid(), 30), OsProcess::WAIT_TIMED_OUT);

  for (int pid : {0, -1}) {
    why.clear();
    EXPECT_EQ(OsProcess::WaitForExit(pid, 0, &why), OsProcess::WAIT_FAILED) << pid;
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
