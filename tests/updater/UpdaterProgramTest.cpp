// The updater program itself, headless: its switches and exit codes, the wait for the game, the restart of
// the game with "-pid <updater pid>" after success only, and a cancel by signal during a download.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/TestHttpServer.h"
#include "tests/tools/ShellRun.h"
#include "tests/updater/UpdaterTestUtil.h"

using namespace updater_test;

namespace {

const std::string kUpdater = std::string(KV_BINARY_DIR) + "/KovelinUpdater";

// Starts the updater with `args`, its standard output and error going to `out` (its errors to `err` if given).
pid_t Start(const std::vector<std::string>& args, const fs::path& out, const fs::path& err = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    FILE* f = fopen(out.c_str(), "w");
    if (f) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    FILE* e = err.empty() ? nullptr : fopen(err.c_str(), "w");
    if (e) dup2(fileno(e), 2);
    std::vector<char*> argv{const_cast<char*>(kUpdater.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kUpdater.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunUpdater(const std::vector<std::string>& args, const fs::path& out, pid_t* pid = nullptr,
               const fs::path& err = {}) {
  pid_t p = Start(args, out, err);
  if (pid) *pid = p;
  return Wait(p);
}

class UpdaterProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratch("updater-program", true);
    folder_ = dir_ / "program";
    server_ = dir_ / "server";
    fs::create_directories(folder_);
    ASSERT_TRUE(MakeZip(server_ / "pkg" / "p.zip", {"new.txt=new"}));
    WriteText(folder_ / "Version.dat", "1\n");
    // A stand-in game that records how it was started.
    WriteText(folder_ / "kovelin", "#!/bin/sh\necho \"$@\" > '" + (dir_ / "started.tmp").string() + "'\nmv '" +
                                       (dir_ / "started.tmp").string() + "' '" + (dir_ / "started").string() + "'\n");
    fs::permissions(folder_ / "kovelin", fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Started() {
    for (int i = 0; i < 100 && !fs::exists(dir_ / "started"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ReadText(dir_ / "started");
  }
  fs::path dir_, folder_, server_;
};

}  // namespace

TEST_F(UpdaterProgramTest, SwitchesAndExitCodes) {
  const fs::path out = dir_ / "out";
  EXPECT_EQ(RunUpdater({"--help"}, out), 0);
  const std::string help = ReadText(out);
  for (const char* line : {"Exit codes:", "  0  updated", "  1  the update failed", "  2  a bad switch", "--headless",
                           "--screenshot FILE.png"})
    EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
  EXPECT_EQ(RunUpdater({"--what"}, out), 2);
  EXPECT_EQ(RunUpdater({"--program-dir"}, out), 2);
  EXPECT_EQ(RunUpdater({"--screenshot"}, out), 2);
  // Without the window there is no picture to write.
  EXPECT_EQ(RunUpdater({"--headless", "--screenshot", (dir_ / "shot.png").string()}, out), 2);
  EXPECT_NE(ReadText(out).find("--screenshot needs the window"), std::string::npos) << ReadText(out);
  // Without UpdateURL.dat the run fails; a trailing -pid, a -pid that is not a number and the id of a process
  // that has ended do not hold it up.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  Wait(gone);
  for (std::vector<std::string> extra : {std::vector<std::string>{"-pid"}, {"-pid", "abc"},
                                         {"-pid", std::to_string(gone)}, {"-pid", "99999999999"}}) {
    std::vector<std::string> args = {"--headless", "--program-dir", folder_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunUpdater(args, out), 1);
    EXPECT_NE(ReadText(out).find(u8"アップデートURLの読み込みに失敗しました。"), std::string::npos) << ReadText(out);
  }
  EXPECT_FALSE(fs::exists(dir_ / "started")) << "a failed run does not start the game";
  // A word that is no switch is said, and the run goes on without it.
  EXPECT_EQ(RunUpdater({"--headless", "-headless", "--program-dir", folder_.string(), "word"}, out), 1);
  for (const char* word : {"-headless", "word"}) {
    EXPECT_NE(ReadText(out).find(std::string("KovelinUpdater: ignoring '") + word +
                                 "', no switch of this program (see KovelinUpdater --help)\n"),
              std::string::npos)
        << ReadText(out);
  }
}

// The demo's update server answers --help, and a word it does not take, at once instead of serving (the time-out
// only ends a server that serves anyway).
TEST(HttpTestServer, HelpAndAnUnknownWordEndItAtOnce) {
  const std::string server = "timeout 60 " KV_PYTHON " " KV_SOURCE_DIR "/tools/http_test_server.py ";
  const LabShell::stShellRun help = LabShell::Shell(server + "--help");
  EXPECT_EQ(help.status, 0) << help.output;
  EXPECT_EQ(help.output.rfind("usage: http_test_server.py [-h] [--root DIR] [--tls CERT KEY]\n", 0), 0u)
      << help.output;
  const LabShell::stShellRun unknown = LabShell::Shell(server + "--port 80");
  EXPECT_EQ(unknown.status, 2) << unknown.output;
  EXPECT_NE(unknown.output.find("error: unrecognized arguments: --port 80"), std::string::npos) << unknown.output;
}

// Without a display and without --headless the window cannot be seen: the run changes nothing and ends with the
// exit code its help promises, saying why in its one line (the windowing library's complaint of a missing
// XDG_RUNTIME_DIR is not printed).
TEST_F(UpdaterProgramTest, NoDisplayWithoutHeadlessExitsThree) {
  TestHttpServer server("", "", server_.string());
  ASSERT_GT(server.port(), 0);
  WriteText(server_ / "list", "2\n2 p.zip");
  WriteText(folder_ / "UpdateURL.dat", server.url("/files/list") + "\n" + server.url("/files/pkg/") + "\n");
  const char* const names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : names) {
    if (const char* value = getenv(name)) saved.emplace_back(name, value);
    unsetenv(name);
  }
  const fs::path out = dir_ / "out";
  const int code = RunUpdater({"--program-dir", folder_.string()}, out);
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  EXPECT_EQ(code, 3) << ReadText(out);
  const std::string said = ReadText(out);
  EXPECT_EQ(said.rfind("KovelinUpdater: no window (no display was found", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("--headless"), std::string::npos);
  EXPECT_EQ(ReadText(folder_ / "Version.dat"), "1\n") << "nothing was changed";
  EXPECT_FALSE(fs::exists(folder_ / "new.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "started"));
}

TEST_F(UpdaterProgramTest, WaitsForTheGameAppliesAndStartsTheGameWithItsOwnPid) {
  TestHttpServer server("", "", server_.string());
  ASSERT_GT(server.port(), 0);
  WriteText(server_ / "list", "2\n2 p.zip");
  WriteText(folder_ / "UpdateURL.dat", server.url("/files/list") + "\n" + server.url("/files/pkg/") + "\n");
  pid_t game = fork();
  if (game == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  const fs::path out = dir_ / "out";
  pid_t updater = Start({"-pid", std::to_string(game), "--headless", "--program-dir", folder_.string()}, out);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadText(out), "") << "nothing happens while the game runs";
  EXPECT_FALSE(fs::exists(folder_ / "new.txt"));
  kill(game, SIGKILL);
  Wait(game);
  EXPECT_EQ(Wait(updater), 0) << ReadText(out);
  const std::string log = ReadText(out);
  EXPECT_EQ(log.compare(0, std::string(u8"アップデートを開始します。\n\n").size(), u8"アップデートを開始します。\n\n"), 0)
      << log;
  EXPECT_NE(log.find(u8"アップデートに成功しました。"), std::string::npos) << log;
  EXPECT_EQ(ReadText(folder_ / "new.txt"), "new");
  EXPECT_EQ(ReadText(folder_ / "Version.dat"), "2");
  EXPECT_EQ(Started(), "-pid " + std::to_string(updater) + "\n");
}

// With nothing listening at the update address the log says why after its own lines, and standard error says
// it in English, as the game's failures do.
TEST_F(UpdaterProgramTest, ADownloadThatFailsSaysWhyOnStandardError) {
  const CRefusingPort refusing;
  ASSERT_GT(refusing.port(), 0);
  WriteText(folder_ / "UpdateURL.dat", refusing.url("/list") + "\n" + refusing.url("/pkg/") + "\n");
  const fs::path out = dir_ / "out";
  const fs::path err = dir_ / "err";
  EXPECT_EQ(RunUpdater({"--headless", "--program-dir", folder_.string()}, out, nullptr, err), 1) << ReadText(err);
  const std::string log = ReadText(out);
  const std::string cause = "no connection: ";
  EXPECT_NE(
      log.find(u8"データのダウンロードに失敗しました。\nインターネットに接続しているかどうかを確認してください。\n"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find(u8"\nURL: " + refusing.url("/list") + u8"\n理由: " + cause), std::string::npos) << log;
  const std::string said = ReadText(err);
  EXPECT_EQ(said.rfind("KovelinUpdater: " + refusing.url("/list") + " could not be downloaded: " + cause, 0), 0u)
      << said;
  EXPECT_NE(said.find("Connection refused"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(ReadText(folder_ / "Version.dat"), "1\n");
  EXPECT_FALSE(fs::exists(dir_ / "started"));
}

TEST_F(UpdaterProgramTest, AGameThatCannotBeStartedAgainIsReported) {
  TestHttpServer server("", "", server_.string());
  ASSERT_GT(server.port(), 0);
  WriteText(server_ / "list", "2\n2 p.zip");
  WriteText(folder_ / "UpdateURL.dat", server.url("/files/list") + "\n" + server.url("/files/pkg/") + "\n");
  fs::permissions(folder_ / "kovelin", fs::perms::owner_read | fs::perms::owner_write);
  const fs::path out = dir_ / "out";
  EXPECT_EQ(RunUpdater({"--headless", "--program-dir", folder_.string()}, out), 4) << ReadText(out);
  EXPECT_EQ(ReadText(folder_ / "Version.dat"), "2") << "the update itself stands";
  EXPECT_NE(ReadText(out).find("the game was not started again: cannot start " + (folder_ / "kovelin").string() +
                               ": Permission denied"),
            std::string::npos)
      << ReadText(out);
}

TEST_F(UpdaterProgramTest, ASignalCancelsADownloadAndTheGameIsNotStarted) {
  ASSERT_TRUE(MakeZip(server_ / "pkg" / "big.zip", {"big#100000"}));
  TestHttpServer server("", "", server_.string());
  ASSERT_GT(server.port(), 0);
  WriteText(server_ / "list", "2\n2 big.zip");
  // A byte every 100 ms: the whole package would take hours.
  WriteText(folder_ / "UpdateURL.dat", server.url("/files/list") + "\n" + server.url("/slowfiles/pkg/") + "\n");
  const fs::path out = dir_ / "out";
  pid_t updater = Start({"--headless", "--program-dir", folder_.string()}, out);
  for (int i = 0; i < 200 && ReadText(out).find(u8"データをダウンロードしています…") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(updater, SIGTERM);
  EXPECT_EQ(Wait(updater), 1);
  const std::string log = ReadText(out);
  EXPECT_NE(log.find(u8"アップデートをキャンセルしています。\n\nアップデートに失敗しました。"), std::string::npos) << log;
  EXPECT_EQ(ReadText(folder_ / "Version.dat"), "1\n");
  EXPECT_FALSE(fs::exists(folder_ / "update.lock"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(dir_ / "started"));
}
