// The updater's window (SDL's dummy video driver): a run that needs no update closes the window by itself
// after its 3 s; a failed run keeps it open until it is closed (SIGTERM or SIGINT reaches the window as a close). Its
// pictures at the end of an applied and of a rolled-back update, against golden/ next to this folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/GoldenImage.h"
#include "tests/TestHttpServer.h"
#include "tests/updater/UpdaterTestUtil.h"

using namespace updater_test;

namespace {

// `shot`: where the window's last picture goes. `from`: the folder the updater starts in (the program
// folder may then be named relative to it, and the log shows that name).
pid_t StartWindowed(const fs::path& folder, const fs::path& shot = {}, const fs::path& from = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!from.empty() && chdir(from.c_str()) != 0) _exit(126);
    const std::string updater = std::string(KV_BINARY_DIR) + "/KovelinUpdater";
    if (shot.empty()) {
      execl(updater.c_str(), updater.c_str(), "--program-dir", folder.c_str(), "--no-restart",
            static_cast<char*>(nullptr));
    } else {
      execl(updater.c_str(), updater.c_str(), "--program-dir", folder.c_str(), "--no-restart", "--screenshot",
            shot.c_str(), static_cast<char*>(nullptr));
    }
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

// WaitFor, and a process still running after `ms` is killed and reaped so that no test leaves one behind.
int WaitOrKill(pid_t pid, int ms) {
  const int code = WaitFor(pid, ms);
  if (code == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return code;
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
  EXPECT_EQ(WaitOrKill(ok, 15000), 0) << "no update needed: closed by itself";

  fs::remove(folder / "UpdateURL.dat");
  // Either stop signal closes the waiting window at once: the run ends as the failure it is.
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    pid_t failed = StartWindowed(folder);
    EXPECT_EQ(WaitFor(failed, 4000), -1) << "a failed run waits for the user";
    kill(failed, signal);
    EXPECT_EQ(WaitOrKill(failed, 15000), 1);
  }
  fs::remove_all(dir);
}

// The sample update of scripts/update_demo.sh in the window: version 2 is applied (the window closes by itself),
// version 3 cannot replace a file that is a folder here and is rolled back (the window waits with the reason).
TEST(UpdaterWindow, ShowsAnAppliedAndARolledBackUpdateLegibly) {
  const fs::path dir = MakeScratch("window-shots");
  const fs::path folder = dir / "program";
  TestHttpServer server("", "", dir.string());
  ASSERT_GT(server.port(), 0);
  WriteText(folder / "Version.dat", "1\r\n");
  WriteText(folder / "notes" / "readme.txt", "version 1\n");
  WriteText(folder / "notes" / "changes.txt" / "keep", "");
  WriteText(folder / "UpdateURL.dat", server.url("/files/list.txt") + "\r\n" + server.url("/files/pkg/") + "\r\n");
  ASSERT_TRUE(MakeZip(dir / "pkg" / "v2.zip", {"notes/readme.txt=version 2\n", "notes/new.txt=added by version 2\n"}));
  ASSERT_TRUE(MakeZip(dir / "pkg" / "v3.zip",
                      {"notes/readme.txt=version 3\n", "notes/changes.txt=what changed in version 3\n"}));
  const fs::path golden = fs::path(KV_SOURCE_DIR) / "tests" / "updater" / "golden";

  WriteText(dir / "list.txt", "2\r\n2 v2.zip");
  const pid_t applied = StartWindowed("program", dir / "applied.png", dir);
  EXPECT_EQ(WaitOrKill(applied, 60000), 0) << "applied: closed by itself";
  EXPECT_EQ(ReadText(folder / "Version.dat"), "2");
  {
    SCOPED_TRACE("the log of an applied update, the progress bar gone, the button reading \"close\"");
    golden::CompareWithGolden(dir / "applied.png", golden / "updater_applied.png");
  }

  WriteText(dir / "list.txt", "3\r\n2 v2.zip\r\n3 v3.zip");
  const pid_t failed = StartWindowed("program", dir / "rolled_back.png", dir);
  // The picture is written once the run has ended; the window then waits for the user.
  int failedCode = -1;
  for (int i = 0; i < 3000 && failedCode == -1 && !fs::exists(dir / "rolled_back.png"); ++i) {
    failedCode = WaitFor(failed, 20);
  }
  if (failedCode == -1) {
    kill(failed, SIGTERM);
    failedCode = WaitOrKill(failed, 15000);
  }
  EXPECT_EQ(failedCode, 1);
  EXPECT_EQ(ReadText(folder / "Version.dat"), "2");
  {
    SCOPED_TRACE("the log of a failed update: the file, what to check, the roll-back and the failure");
    golden::CompareWithGolden(dir / "rolled_back.png", golden / "updater_rolled_back.png");
  }
  fs::remove_all(dir);
}
