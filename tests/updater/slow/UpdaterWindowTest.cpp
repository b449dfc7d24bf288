// The updater's window (SDL's dummy video driver): a run that needs no update closes the window by itself
// after its 3 s; a failed run keeps it open until it is closed (SIGTERM reaches the window as a close).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/TestHttpServer.h"
#include "tests/updater/UpdaterTestUtil.h"

using namespace updater_test;

namespace {

pid_t StartWindowed(const fs::path& folder) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::string updater = std::string(KV_BINARY_DIR) + "/KovelinUpdater";
    execl(updater.c_str(), updater.c_str(), "--program-dir", folder.c_str(), "--no-restart",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The exit code, or -1 when the process is still running after `ms`.
int WaitFor(pid_t pid, int ms) {
  for (int i = 0; i < ms / 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

}  // namespace

TEST(UpdaterWindow, ClosesItselfAfterSuccessAndWaitsAfterAFailure) {
  const fs::path dir = MakeScratch("window");
  const fs::path folder = dir / "program";
  TestHttpServer server("", "", dir.string());
  ASSERT_GT(server.port(), 0);
  WriteText(dir / "list", "5");
  WriteText(folder / "Version.dat", "5");
  WriteText(folder / "UpdateURL.dat", server.url("/files/list") + "\n" + server.url("/files/") + "\n");

  pid_t ok = StartWindowed(folder);
  const int okCode = WaitFor(ok, 15000);
  EXPECT_EQ(okCode, 0) << "no update needed: closed by itself";
  if (okCode == -1) {
    kill(ok, SIGKILL);
    waitpid(ok, nullptr, 0);
  }

  fs::remove(folder / "UpdateURL.dat");
  pid_t failed = StartWindowed(folder);
  EXPECT_EQ(WaitFor(failed, 4000), -1) << "a failed run waits for the user";
  kill(failed, SIGTERM);
  const int code = WaitFor(failed, 15000);
  EXPECT_EQ(code, 1);
  if (code == -1) {  // still running (and so not yet reaped): end it
    kill(failed, SIGKILL);
    waitpid(failed, nullptr, 0);
  }
  fs::remove_all(dir);
}
