// The kovelin program itself: switches, a headless run, a real window under Xvfb, and the single
// instance across two processes.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gpu/GpuPng.h"
#include "platform/net/UdpSocket.h"
#include "platform/os/CSingleInstance.h"
#include "platform/os/TextEncoding.h"
#include "src/Network/CNet/CNetGlue.h"
#include "src/Network/CNetGameStart.h"
#include "src/stage/CIngameConstant.h"
#include "tests/GoldenImage.h"
#include "tests/src/scenes/GameRun.h"
#include "tests/src/Network/NetStranger.h"
#include "tests/src/scenes/GameRun.h"

extern char** environ;

namespace {

const std::string kKovelin = std::string(KV_BINARY_DIR) + "/kovelin";
const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";
const char* const kSampleParts[] = {"data", "data.bin", "data2", "data2.bin"};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A child process with its output in files; killed and reaped when it goes out of scope.
class CChild {
 public:
  CChild(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const std::string& dir)
      : out_(dir + "/out" + std::to_string(++count_)), err_(dir + "/err" + std::to_string(count_)) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string kv = *e;
      bool overridden = false;
      for (const auto& x : extraEnv) overridden |= kv.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
      if (!overridden) envStore.push_back(kv);
    }
    std::vector<char*> envp;
    for (auto& kv : envStore) envp.push_back(const_cast<char*>(kv.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~CChild() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  // The exit code, or -1 after the time limit (the child is then killed), -2 when killed by a signal.
  int Wait(double seconds) {
    if (pid_ <= 0) return -3;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Running()) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        done_ = true;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return code_;
  }
  // False once the child has ended; Wait then gives its exit code.
  bool Running() {
    if (done_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      done_ = true;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    return !done_;
  }
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  static inline int count_ = 0;
  pid_t pid_ = -1;
  bool done_ = false;
  int code_ = -1;
  std::string out_;
  std::string err_;
};

class KovelinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kv_kovelin_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    mkdir((folder + "/program").c_str(), 0700);
    // The sample data, as the game needs it to reach its title.
    for (const char* part : kSampleParts)
      symlink((kSample + "/" + part).c_str(), (folder + "/program/" + part).c_str());
    mkdir((folder + "/save").c_str(), 0700);
    mkdir((folder + "/run").c_str(), 0700);
    // Each test has its own lock folder: parallel tests do not see each other as second copies.
    env = {"XDG_RUNTIME_DIR=" + folder + "/run"};
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + folder + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::vector<std::string> Args(std::vector<std::string> extra) const {
    std::vector<std::string> a = {kKovelin, "--program-dir", folder + "/program", "--save-dir", folder + "/save"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  // The environment of a copy in a window: SDL on X11, and no leak report under the address sanitizer (the
  // system's X11 and GL drivers keep allocations until the process ends; our own paths are leak-checked by the
  // headless runs).
  std::vector<std::string> WindowEnv(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> xenv = env;
    xenv.insert(xenv.end(), extra.begin(), extra.end());
    xenv.push_back("SDL_VIDEODRIVER=x11");
    const char* asan = getenv("ASAN_OPTIONS");
    xenv.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0");
    return xenv;
  }

  // A copy in a window under a virtual display (by default a second copy on this test's folders), run by a shell
  // script (its arguments follow "$@") that watches for the copy's message box.
  CChild BoxWatch(const std::string& script, std::vector<std::string> game = {},
                  const std::vector<std::string>& extraEnv = {}) const {
    if (game.empty()) game = Args({"--frames", "5"});
    std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1280x720x24", "sh", "-c", script, "sh"};
    args.insert(args.end(), game.begin(), game.end());
    return CChild(args, WindowEnv(extraEnv), folder);
  }

  std::string folder;
  std::vector<std::string> env;
};

TEST_F(KovelinTest, HeadlessRunOf120FramesEndsCleanlyAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  CChild k(Args({"--headless", "--frames", "120"}), env, folder);
  const int code = k.Wait(30);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(code, 0) << k.Err();
  EXPECT_EQ(k.Err(), "");
  // The log is written in the save folder, a whole page.
  const std::string log = ReadFile(folder + "/save/kovelin-log.html");
  EXPECT_EQ(log.rfind("<HTML>", 0), 0u) << log.substr(0, 80);
  EXPECT_NE(log.find("</HTML>\n"), std::string::npos);
  // 120 paced frames are two seconds on the clock; headless, the fake clock never sleeps (BootTest checks
  // the choice of clock), so this is only recorded: a loaded machine may take longer.
  RecordProperty("wall_seconds", std::to_string(seconds));
}

// Frames count from 0 everywhere; which frame a picture shows is checked in-process (the boot tests),
// here that the files of frames 0 and 4 of 5 are written and frame 5 is refused up front.
TEST_F(KovelinTest, ScreenshotsAreWrittenOfTheFramesAsked) {
  const std::string first = folder + "/first.png", last = folder + "/last.png";
  CChild k(Args({"--headless", "--frames", "5", "--screenshot", "0:" + first, "--screenshot=4:" + last}), env, folder);
  ASSERT_EQ(k.Wait(30), 0) << k.Err();
  for (const std::string& path : {first, last}) {
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(GpuPng::Read(path, &argb, &w, &h, &error)) << path << ": " << error;
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 576);
  }
  // A frame past the last is refused before the run starts.
  CChild past(Args({"--headless", "--frames", "5", "--screenshot", "5:" + folder + "/never.png"}), env, folder);
  EXPECT_EQ(past.Wait(30), 2);
  EXPECT_NE(past.Err().find("frame 5 is never reached"), std::string::npos) << past.Err();
  EXPECT_NE(access((folder + "/never.png").c_str(), F_OK), 0);
}

// A screenshot of a frame the run never reaches is no silent gap: said with the last frame run and why the run ended
// first (here the input picks Quit at the title), and the exit code is an output's that could not be written.
TEST_F(KovelinTest, AScreenshotOfAFrameTheRunNeverReachesIsSaidWithWhy) {
  gamerun::PrepareSaveFolder(folder);  // the title comes first
  std::ofstream(folder + "/quit.txt") << "0:\n60: key=200,44    # up, from Local round to Quit, and Z\n";
  const std::string shot = folder + "/shot.png";
  CChild k(Args({"--headless", "--frames", "400", "--input", folder + "/quit.txt", "--screenshot", "250:" + shot}),
           env, folder);
  EXPECT_EQ(k.Wait(30), 3) << k.Err();
  EXPECT_EQ(k.Err(),
            "kovelin: frame 250 was never reached: the run ended after frame 60 when the game quit (Quit at the title, "
            "Alt+F4, or the updater's start); " +
                shot + " was not written\n");
  EXPECT_NE(access(shot.c_str(), F_OK), 0);
}

// A join the host has wait shows why over the screen and says it once on standard error: here it waits behind a
// stalled handshake from its own address, which the host holds for longer than the run lasts.
TEST_F(KovelinTest, AJoinThatWaitsShowsWhyOverTheScreen) {
  Network::test::LogLines log;
  Network::test::Node host(true);
  log.Attach(host.net);
  host.net.productCode = NetGameStart::ProductCode();
  host.net.AgentList().Admission().stepMs.store(3600000);
  host.net.AgentList().Admission().standStillRule.store(false);
  Network::test::StalledJoiner stalled(1, host.net.LocalPort(), false, NetGameStart::ProductCode());
  ASSERT_TRUE(Network::test::WaitUntil({&host}, [&] { return stalled.Linked(); })) << [&] {
    std::string all;
    for (const std::string& line : log.Lines()) all += line + "\n";
    return all;
  }();
  const std::string shot = folder + "/wait.png";
  CChild k(Args({"--headless", "--frames", "300", "--join", "127.0.0.1:" + std::to_string(host.net.LocalPort()),
                 "--screenshot", "299:" + shot}),
           env, folder);
  ASSERT_EQ(k.Wait(60), 0) << k.Err();
  const std::string said =
      "network: the host has this copy's join wait: another join from its network is under way (place 1 in line)";
  const std::string err = k.Err();
  ASSERT_NE(err.find(said), std::string::npos) << err;
  EXPECT_EQ(err.find(said), err.rfind(said)) << "said once";
  golden::CompareWithGolden(shot, std::filesystem::path(KV_SOURCE_DIR) / "tests/src/golden/join_wait.png");
}

// A join whose host never answers says so as a refused one does (standard error, the log, the box's text kept in the
// log where no box shows), naming the address it tried, and a headless run ends at once with a refused join's exit
// code. The port is held by a socket that reads nothing, so no refusal comes back from the system either.
TEST_F(KovelinTest, AJoinThatNoHostAnswersSaysSoAndEndsTheRun) {
  NetSocket::CUdpSocket silent;
  ASSERT_TRUE(silent.Open(0, false));
  const std::string address = "127.0.0.1:" + std::to_string(silent.LocalPort());
  CChild k(Args({"--headless", "--frames", "10000000", "--join", address}), env, folder);
  ASSERT_EQ(k.Wait(120), 1) << k.Err();
  const std::string said =
      "network: the host at " + address + " never answered this copy's join (nothing usable came for 4 s)";
  const std::string err = k.Err();
  EXPECT_NE(err.find("kovelin: " + said + "\n"), std::string::npos) << err;
  EXPECT_EQ(err.find(said), err.rfind(said)) << "said once";
  const std::string log = ReadFile(folder + "/save/kovelin-log.html");
  EXPECT_NE(log.find(said), std::string::npos);
  EXPECT_NE(log.find("ホストに参加できませんでした。"), std::string::npos);
  EXPECT_NE(log.find("ホスト（" + address + "）から応答がありませんでした。"), std::string::npos);
}

// A join says where it goes over the screen from its first frame, while nothing has answered it yet. The port is
// fixed for the picture's sake: nothing on this machine answers on UDP port 9.
TEST_F(KovelinTest, AJoinShowsTheAddressItJoinsAtOnce) {
  const std::string first = folder + "/first.png", shot = folder + "/joining.png";
  CChild k(Args({"--headless", "--frames", "61", "--join", "127.0.0.1:9", "--screenshot", "0:" + first,
                 "--screenshot", "60:" + shot}),
           env, folder);
  ASSERT_EQ(k.Wait(60), 0) << k.Err();
  EXPECT_EQ(k.Err(), "");
  golden::CompareWithGolden(shot, std::filesystem::path(KV_SOURCE_DIR) / "tests/src/golden/join_joining.png");
  // The first frame, still dark under its fade, has the same band already.
  std::vector<uint32_t> firstPixels, shotPixels;
  int w = 0, h = 0;
  ASSERT_TRUE(GpuPng::Read(first, &firstPixels, &w, &h));
  ASSERT_TRUE(GpuPng::Read(shot, &shotPixels, &w, &h));
  size_t same = 0, lit = 0;
  for (int y = 70; y < 100; ++y) {
    for (int x = 40; x < 460; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const bool white = (shotPixels[i] & 0xFFFFFFu) == 0xFFFFFFu;
      lit += white;
      same += white && (firstPixels[i] & 0xFFFFFFu) == 0xFFFFFFu;
    }
  }
  EXPECT_GT(lit, 500u) << "the line's text";
  EXPECT_EQ(same, lit) << "the line's text in the first frame";
}

// A newcomer that is ready waits for the host's stage select, where the host lets newcomers in: the screen says so
// in the wait line's place, the log once. This host never gets there. On a fresh save the line lies over the first
// boot's welcome; past the first boot, over the title, clear of its menu, logo and figures.
TEST_F(KovelinTest, AReadyNewcomerShowsItWaitsForTheHostsStageSelect) {
  const struct {
    const char* name;
    bool firstBootDone;
    const char* golden;
  } cases[] = {{"fresh save", false, "join_ready_wait.png"},
               {"past the first boot", true, "join_ready_wait_title.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = folder + "/" + (c.firstBootDone ? "title" : "fresh");
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/save").c_str(), 0700);
    if (c.firstBootDone) gamerun::PrepareSaveFolder(dir);
    // Declared before the transport: its threads call into these until it stops.
    Network::test::LogLines hostLog;
    struct stHostRun : CIngameConstant {
    } hostRun;
    Network::test::Node host(true);
    hostLog.Attach(host.net);
    host.net.productCode = NetGameStart::ProductCode();
    NetGameStart::ResetForNetworkGame(hostRun);
    Network::SetNodeSlot(hostRun, 1, 0);
    NetGameStart::InstallHostCallbacks(host.net, hostRun);
    const std::string shot = dir + "/ready.png";
    std::vector<std::string> args =
        Args({"--headless", "--frames", "1200", "--join", "127.0.0.1:" + std::to_string(host.net.LocalPort()),
              "--screenshot", "1199:" + shot});
    args[4] = dir + "/save";
    CChild k(args, env, folder);
    // The host's transport steps as a game loop would, until the copy's run ends.
    Network::test::WaitUntil(
        {&host}, [&] { return !k.Running(); }, 120);
    ASSERT_EQ(k.Wait(1), 0) << k.Err();
    const std::string log = ReadFile(dir + "/save/kovelin-log.html");
    const std::string said =
        "network: this copy is ready; it waits for the host's stage select, where it is let into play";
    ASSERT_NE(log.find(said), std::string::npos) << k.Err();
    EXPECT_EQ(log.find(said), log.rfind(said)) << "said once";
    EXPECT_EQ(k.Err(), "");
    golden::CompareWithGolden(shot, std::filesystem::path(KV_SOURCE_DIR) / "tests/src/golden" / c.golden);
  }
}

// Two runs of the same frames hash the same states, a line a frame.
TEST_F(KovelinTest, StateHashesRepeatFromRunToRun) {
  std::string runs[2];
  for (int i = 0; i < 2; ++i) {
    const std::string path = folder + "/hash" + std::to_string(i) + ".txt";
    CChild k(Args({"--headless", "--frames", "30", "--state-hash", path}), env, folder);
    ASSERT_EQ(k.Wait(30), 0) << k.Err();
    std::ifstream in(path);
    runs[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(std::count(runs[0].begin(), runs[0].end(), '\n'), 30);
  EXPECT_NE(runs[0].find("\n29 "), std::string::npos);  // frames count from 0
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(KovelinTest, HelpNamesEverySwitch) {
  CChild k({kKovelin, "--help"}, env, folder);
  EXPECT_EQ(k.Wait(30), 0);
  const std::string out = k.Out();
  for (const char* sw : {"--headless", "--program-dir", "--save-dir", "--frames", "--input", "--screenshot",
                         "--state-hash", "--seed", "-pid", "-update", "--pack-test"}) {
    EXPECT_NE(out.find(sw), std::string::npos) << sw;
  }
  // Where the lock and the log really are.
  EXPECT_EQ(out.find("XDG_RUNTIME_DIR"), std::string::npos) << out;
  EXPECT_NE(out.find("One copy runs per save folder"), std::string::npos) << out;
  EXPECT_NE(out.find("kovelin-log.html"), std::string::npos) << out;
}

TEST_F(KovelinTest, BadSwitchIsRefusedWithItsReason) {
  CChild k(Args({"--headless", "--frames", "ten"}), env, folder);
  EXPECT_EQ(k.Wait(30), 2);
  EXPECT_NE(k.Err().find("--frames: expected a whole number"), std::string::npos) << k.Err();
  EXPECT_NE(k.Err().find("--help"), std::string::npos);
}

TEST_F(KovelinTest, InputScriptIsCheckedBeforeTheStart) {
  std::ofstream(folder + "/good.txt") << "0:\n30: key=57\n";
  CChild good(Args({"--headless", "--frames", "60", "--input", folder + "/good.txt"}), env, folder);
  EXPECT_EQ(good.Wait(30), 0) << good.Err();
  std::ofstream(folder + "/bad.txt") << "0: key=999\n";
  CChild bad(Args({"--headless", "--frames", "60", "--input", folder + "/bad.txt"}), env, folder);
  EXPECT_EQ(bad.Wait(30), 2);
  EXPECT_NE(bad.Err().find("--input: '" + folder + "/bad.txt': line 1: key codes"), std::string::npos) << bad.Err();
  EXPECT_EQ(bad.Err().find(folder + "/bad.txt"), bad.Err().rfind(folder + "/bad.txt")) << "path once";

  // A folder, and a file past the size cap (sparse: never read).
  const std::string big = folder + "/big.txt";
  std::ofstream(big).close();
  ASSERT_EQ(truncate(big.c_str(), off_t{17} << 20), 0);
  const struct {
    std::string path;
    const char* message;
  } rows[] = {{folder, "--input: is a folder, not a file"}, {big, "--input: larger than 16 MiB"}};
  for (const auto& r : rows) {
    CChild k(Args({"--headless", "--frames", "5", "--input", r.path}), env, folder);
    EXPECT_EQ(k.Wait(30), 2) << r.path;
    EXPECT_NE(k.Err().find(r.message), std::string::npos) << k.Err();
  }
}

// Output that cannot be written whole ends the run with a message and exit code 3, never a silent cut.
TEST_F(KovelinTest, OutputThatCannotBeWrittenFailsTheRun) {
  // A file name ending in .png that stands for a full disk.
  const std::string fullPng = folder + "/full.png";
  ASSERT_EQ(symlink("/dev/full", fullPng.c_str()), 0);
  // Passes the checks before the start (its folder is writable), cannot be created when the run opens it.
  const std::string dangling = folder + "/dangling.txt";
  ASSERT_EQ(symlink("/no/such/folder/h.txt", dangling.c_str()), 0);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } rows[] = {
      {{"--state-hash", "/dev/full"}, "kovelin: cannot write the state hash /dev/full: No space left on device"},
      {{"--state-hash", dangling}, "kovelin: cannot create the state hash " + dangling + ": No such file"},
      {{"--screenshot", "2:" + fullPng},
       "kovelin: cannot write the screenshot of frame 2: cannot write " + fullPng + ": No space left on device"},
      {{"--state-dump", "2:/dev/full"}, "kovelin: cannot write the state dump /dev/full: No space left on device"},
      {{"--state-dump", "2:" + dangling}, "kovelin: cannot create the state dump " + dangling + ": No such file"},
  };
  for (const auto& r : rows) {
    std::vector<std::string> args = {"--headless", "--frames", "30"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    CChild k(Args(args), env, folder);
    EXPECT_EQ(k.Wait(30), 3) << r.args[1];
    // Said once on standard error (the log's echo), and on a line of its own in the log.
    const std::string err = k.Err();
    const size_t at = err.find(r.message);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(r.message, at + 1), std::string::npos) << err;
    const std::string log = ReadFile(folder + "/save/kovelin-log.html");
    const std::string told = r.message.substr(std::string("kovelin: ").size());
    const size_t inLog = log.find(told);
    ASSERT_NE(inLog, std::string::npos) << log;
    const size_t lineStart = log.rfind('\n', inLog);
    ASSERT_NE(lineStart, std::string::npos);
    EXPECT_EQ(log.substr(lineStart + 1, inLog - lineStart - 1), "<B><FONT color=\"RED\">") << log.substr(lineStart);
  }
}

// SIGTERM and SIGINT end a headless run as the window's close does: exit 0 and a hash file of whole lines.
TEST_F(KovelinTest, StopSignalsEndARunCleanly) {
  for (int sig : {SIGTERM, SIGINT}) {
    const std::string path = folder + "/hash" + std::to_string(sig) + ".txt";
    CChild k(Args({"--headless", "--state-hash", path}), env, folder);  // runs until stopped
    for (int i = 0; i < 2000; ++i) {
      struct stat st {};
      if (stat(path.c_str(), &st) == 0 && st.st_size > 4096) break;
      ASSERT_TRUE(k.Running()) << k.Err();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(k.Pid(), sig);
    EXPECT_EQ(k.Wait(30), 0) << k.Err();
    EXPECT_EQ(k.Err(), "");
    const std::string text = ReadFile(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the last line is whole";
    std::istringstream lines(text);
    std::string line;
    uint64_t expected = 0;
    while (std::getline(lines, line)) {
      ASSERT_EQ(line, std::to_string(expected) + line.substr(line.find(' '))) << "frames in order";
      ASSERT_EQ(line.size() - line.find(' '), 17u) << line;
      ++expected;
    }
    EXPECT_GT(expected, 100u);
  }
}

// A headless run starts from a fixed seed, which --seed changes; the hash follows the random source.
TEST_F(KovelinTest, SeedDecidesTheStateHash) {
  auto hashes = [&](std::vector<std::string> extra) {
    const std::string path = folder + "/seeded.txt";
    std::vector<std::string> args = {"--headless", "--frames", "3", "--state-hash", path};
    args.insert(args.end(), extra.begin(), extra.end());
    CChild k(Args(args), env, folder);
    EXPECT_EQ(k.Wait(30), 0) << k.Err();
    return ReadFile(path);
  };
  const std::string fixed = hashes({});
  EXPECT_EQ(hashes({"--seed", "20061"}), fixed) << "the default seed";
  EXPECT_NE(hashes({"--seed=1"}), fixed);
  EXPECT_EQ(hashes({"--seed=1"}), hashes({"--seed", "1"}));
}

// Without a display the window cannot open: the game's own text, then what is missing in plain words, on
// standard error and in the log. The windowing library's own complaint of a missing XDG_RUNTIME_DIR is the log's,
// not standard error's.
TEST_F(KovelinTest, NoDisplaySaysSoInPlainWords) {
  const bool wayland = [] {
    void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) dlclose(library);
    return library != nullptr;
  }();
  for (const bool runtimeDir : {true, false}) {
    SCOPED_TRACE(runtimeDir ? "XDG_RUNTIME_DIR set" : "XDG_RUNTIME_DIR unset");
    const std::string saves = folder + (runtimeDir ? "/save-a" : "/save-b");
    std::vector<std::string> args = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};
    if (!runtimeDir) args.insert(args.end(), {"-u", "XDG_RUNTIME_DIR"});
    args.insert(args.end(), {kKovelin, "--program-dir", folder + "/program", "--save-dir", saves, "--frames", "5"});
    CChild k(args, env, folder);
    EXPECT_EQ(k.Wait(30), 1);
    const std::string err = k.Err();
    // One English line on standard error; the system's own text is the box's (the log's when one is open).
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find(u8"ウィンドウ生成に失敗"), std::string::npos) << err;
    EXPECT_NE(err.find("kovelin: no display was found"), std::string::npos) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_NE(err.find("xvfb-run -a scripts/run.sh"), std::string::npos) << err;
    // The boxes that could not be shown are in the save folder's log, and so is their cause.
    const std::string log = ReadFile(saves + "/kovelin-log.html");
    const std::string texts[] = {u8"ERROR: ウィンドウ生成に失敗", u8"ERROR: DirectXの初期化に失敗",
                                 "no display was found (DISPLAY and WAYLAND_DISPLAY are unset",
                                 "the video layer: SDL "};
    for (const std::string& text : texts) {
      EXPECT_NE(log.find(TextEncoding::Utf8ToSjis(text)), std::string::npos) << text;
    }
    if (!runtimeDir && wayland) {
      EXPECT_NE(log.find("wayland: error: XDG_RUNTIME_DIR is invalid or not set"), std::string::npos);
    }
  }
}

// True when the process holds an flock on the file (read from /proc/locks, without touching the lock).
bool HoldsLock(pid_t pid, const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream s(line);
    std::string id, kind, mode, access, devIno;
    long holder = 0;
    s >> id >> kind;
    if (kind == "->") s >> kind;  // a waiter
    s >> mode >> access >> holder >> devIno;
    if (kind != "FLOCK" || holder != pid) continue;
    const size_t colon = devIno.rfind(':');
    if (colon != std::string::npos && std::stoull(devIno.substr(colon + 1)) == st.st_ino) return true;
  }
  return false;
}

// The lock that refuses a second copy protects the saves: it lives in the save folder.
std::string SaveLock(const std::string& saveFolder) {
  return saveFolder + "/" + CSingleInstance::LockFileName("kovelin");
}

// Waits until a copy holds the lock, or has ended without it.
::testing::AssertionResult TakesLock(CChild& copy, const std::string& lock) {
  for (int i = 0; i < 2000 && !HoldsLock(copy.Pid(), lock); ++i) {
    if (!copy.Running()) return ::testing::AssertionFailure() << "ended without the lock: " << copy.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (HoldsLock(copy.Pid(), lock)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the copy never took " << lock;
}

TEST_F(KovelinTest, SecondCopyIsRefusedWhileTheFirstRuns) {
  CChild first(Args({"--headless"}), env, folder);  // runs until stopped
  const std::string lock = SaveLock(folder + "/save");
  ASSERT_TRUE(TakesLock(first, lock));

  CChild second(Args({"--headless", "--frames", "5"}), env, folder);
  EXPECT_EQ(second.Wait(30), 1);
  // The system's text is the box's (without a display, the log's); standard error says it in English with
  // the lock's path.
  EXPECT_EQ(second.Err(), u8"kovelin: another copy is already running on these saves (it holds " + lock +
                              "); close it first, or start this one with its own --save-dir\n");
  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(HoldsLock(first.Pid(), lock));
  // The running copy's log is its own: the refused copy neither rotated nor wrote it.
  struct stat st {};
  EXPECT_NE(stat((folder + "/save/kovelin-log.1.html").c_str(), &st), 0);

  kill(first.Pid(), SIGTERM);
  EXPECT_EQ(first.Wait(30), 0) << "ended as the window's close";
  // Its lock went with it.
  CChild third(Args({"--headless", "--frames", "5"}), env, folder);
  EXPECT_EQ(third.Wait(30), 0) << third.Err();
}

// Runs on other saves (tests, tools, a replay with its own --save-dir) do not refuse each other.
TEST_F(KovelinTest, CopiesWithDifferentSaveFoldersRunSideBySide) {
  CChild first(Args({"--headless"}), env, folder);  // runs until stopped
  for (int i = 0; i < 2000 && !HoldsLock(first.Pid(), SaveLock(folder + "/save")); ++i) {
    ASSERT_TRUE(first.Running()) << first.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(HoldsLock(first.Pid(), SaveLock(folder + "/save")));
  // The other's save folder does not exist yet: it is made.
  CChild other({kKovelin, "--program-dir", folder + "/program", "--save-dir", folder + "/other/saves", "--headless",
                "--frames", "5"},
               env, folder);
  EXPECT_EQ(other.Wait(30), 0) << other.Err();
  EXPECT_EQ(other.Err(), "");
  struct stat st {};
  EXPECT_EQ(stat(SaveLock(folder + "/other/saves").c_str(), &st), 0);
  EXPECT_TRUE(first.Running());
  kill(first.Pid(), SIGTERM);
  EXPECT_EQ(first.Wait(30), 0);  // a stop signal ends the run as a close does
}

TEST_F(KovelinTest, ASaveFolderThatCannotBeMadeEndsTheStart) {
  std::ofstream(folder + "/plain") << "a file, not a folder\n";
  CChild k({kKovelin, "--program-dir", folder + "/program", "--save-dir", folder + "/plain/saves", "--headless",
            "--frames", "5"},
           env, folder);
  EXPECT_EQ(k.Wait(30), 1);
  // One English line; the system's text is the box's.
  EXPECT_EQ(k.Err(), "kovelin: the save folder " + folder +
                         "/plain/saves/ cannot be made (Not a directory); start with --save-dir DIR on a folder you "
                         "can write\n");
}

// A save folder that exists but refuses writes ends the start as one that cannot be made: progress that
// could never be kept is not played for. Read-only by a bind mount of its own (root, as CI runs) or by its
// mode (another user, whom the mode binds).
TEST_F(KovelinTest, ASaveFolderThatCannotBeWrittenEndsTheStart) {
  const std::string saves = folder + "/readonly";
  mkdir(saves.c_str(), 0700);
  std::vector<std::string> game = {kKovelin, "--program-dir", folder + "/program", "--save-dir",
                                   saves,    "--headless",    "--frames",          "5"};
  std::vector<std::string> args;
  if (geteuid() == 0) {
    std::string line = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"";
    args = {"unshare", "-m", "--propagation", "private", "sh", "-c", line, "sh", saves};
    if (CChild probe({"unshare", "-m", "true"}, env, folder); probe.Wait(30) != 0) {
      GTEST_SKIP() << "no mount namespace here";
    }
  } else {
    chmod(saves.c_str(), 0500);
  }
  args.insert(args.end(), game.begin(), game.end());
  CChild k(args, env, folder);
  EXPECT_EQ(k.Wait(60), 1) << k.Err();
  const std::string reason = geteuid() == 0 ? "Read-only file system" : "Permission denied";
  EXPECT_EQ(k.Err(), "kovelin: the save folder " + saves + "/ cannot be written (" + reason +
                         "); start with --save-dir DIR on a folder you can write\n");
  struct stat st {};
  EXPECT_NE(stat(SaveLock(saves).c_str(), &st), 0) << "nothing was written there";
  chmod(saves.c_str(), 0700);
}

// Without the data the title needs the start ends at once, naming the file, the folder and why, instead of a
// blank window and exit 0.
TEST_F(KovelinTest, DataTheTitleNeedsThatCannotBeReadEndsTheStart) {
  const std::string empty = folder + "/empty", wrong = folder + "/wrong", cut = folder + "/cut";
  for (const std::string& d : {empty, wrong, cut}) mkdir(d.c_str(), 0700);
  std::ofstream(wrong + "/README.md") << "not the game's data\n";
  // Packs cut short, and no loose files.
  for (const char* pack : {"data.bin", "data2.bin"}) {
    const std::string bytes = ReadFile(kSample + "/" + pack);
    std::ofstream(cut + "/" + pack, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  const struct {
    std::string program;
    std::vector<std::string> texts;
  } rows[] = {
      {empty, {"font.lfd is not in the program folder '" + empty + "'", "data2/, data2.bin, data/, data.bin"}},
      {wrong, {"font.lfd is not in the program folder '" + wrong + "'"}},
      {cut, {"font.lfd is not in the program folder '" + cut + "'", "data.bin is refused: ", "data2.bin is refused: "}},
  };
  for (const auto& r : rows) {
    CChild k({kKovelin, "--program-dir", r.program, "--save-dir", folder + "/save", "--headless", "--frames", "30"},
             env, folder);
    EXPECT_EQ(k.Wait(30), 1) << r.program << "\n" << k.Err();
    const std::string err = k.Err();
    EXPECT_NE(err.find("kovelin: cannot start: "), std::string::npos) << err;
    for (const std::string& text : r.texts) EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
    // The box's text is the box's: without a display it is not repeated here, but kept in the save folder's log.
    EXPECT_EQ(err.find("ERROR: "), std::string::npos) << err;
    const std::string log = ReadFile(folder + "/save/kovelin-log.html");
    EXPECT_NE(log.find("ERROR: The game's data cannot be read:"), std::string::npos) << r.program;
    EXPECT_NE(log.find(r.texts[0]), std::string::npos) << r.program;
  }
}

// A --stage that the world map does not have ends the start, said once with the map's stages (exit code 2), instead
// of a host that waits for it for ever; no network game is started.
TEST_F(KovelinTest, AStageTheMapDoesNotHaveEndsTheStart) {
  CChild k(Args({"--headless", "--frames", "100000", "--bot", "--host", "47999", "--stage", "10-1", "--players", "1"}),
           env, folder);
  EXPECT_EQ(k.Wait(60), 2) << k.Err();
  const std::string err = k.Err();
  EXPECT_EQ(err.rfind("kovelin: --stage: the world map has no stage 10-1 (its stages: 1-1 to 1-", 0), 0u) << err;
  EXPECT_NE(err.find(", 9-"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A stage the map has but a new save has not opened: the host says so once when the map refuses it, and ends.
TEST_F(KovelinTest, AStageNotOpenOnTheSaveEndsTheHostOnce) {
  CChild k(Args({"--headless", "--frames", "100000", "--bot", "--host", "47998", "--stage", "9-8", "--players", "1"}),
           env, folder);
  EXPECT_EQ(k.Wait(60), 1) << k.Err();
  EXPECT_EQ(k.Err(), "kovelin: network: stage 9-8 is on the map but not open on this save; the host ends\n");
}

// A program folder or pack that this user cannot read is named with the system's reason, and no interrupted update
// is spoken of, since none was. As root the copy runs as another user, whom the modes bind.
TEST_F(KovelinTest, AProgramFolderOrPackThatCannotBeReadIsNamedWithTheReason) {
  const std::string closed = folder + "/closed", packs = folder + "/packs";
  const std::string saves = folder + "/open-save", run = folder + "/open-run";
  mkdir(closed.c_str(), 0700);
  for (const char* part : kSampleParts) symlink((kSample + "/" + part).c_str(), (closed + "/" + part).c_str());
  mkdir(packs.c_str(), 0755);
  std::ofstream(packs + "/data.bin", std::ios::binary) << ReadFile(kSample + "/data.bin");
  chmod((packs + "/data.bin").c_str(), 0);
  for (const std::string& d : {saves, run}) {
    mkdir(d.c_str(), 0700);
    chmod(d.c_str(), 0777);
  }
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    chmod(folder.c_str(), 0755);
  } else {
    chmod(closed.c_str(), 0);
  }
  const struct {
    std::string program;
    std::vector<std::string> texts;
  } rows[] = {
      {closed, {"kovelin: cannot start: the program folder '" + closed + "' cannot be used (Permission denied)"}},
      {packs, {"font.lfd is not in the program folder '" + packs + "'", "; data.bin cannot be read: Permission denied"}},
  };
  for (const auto& r : rows) {
    std::vector<std::string> args = prefix;
    args.insert(args.end(),
                {kKovelin, "--program-dir", r.program, "--save-dir", saves, "--headless", "--frames", "30"});
    CChild k(args, {"XDG_RUNTIME_DIR=" + run}, folder);
    EXPECT_EQ(k.Wait(30), 1) << r.program << "\n" << k.Err();
    const std::string err = k.Err();
    for (const std::string& text : r.texts) EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
    EXPECT_EQ(err.find("interrupted update"), std::string::npos) << err;
  }
  chmod(closed.c_str(), 0700);
}

// A state hash file that fills up mid-line (a file-size limit stands for a full disk) keeps whole lines only,
// and the run ends with exit 3 and the reason.
TEST_F(KovelinTest, AFullStateHashFileKeepsWholeLinesOnly) {
  const std::string path = folder + "/hash.txt";
  constexpr rlim_t kLimit = 1000;  // not a multiple of a line's 21 or 22 bytes
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit limited = before;
  limited.rlim_cur = kLimit;
  // Ignored, the signal leaves the write to fail with EFBIG; the child inherits both.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  CChild k(Args({"--headless", "--frames", "600", "--state-hash", path}), env, folder);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(k.Wait(30), 3) << k.Err();
  EXPECT_NE(k.Err().find("kovelin: cannot write the state hash " + path + ": File too large"), std::string::npos)
      << k.Err();
  const std::string text = ReadFile(path);
  ASSERT_FALSE(text.empty());
  EXPECT_LT(text.size(), kLimit);
  EXPECT_EQ(text.back(), '\n') << "no cut last line";
  std::istringstream lines(text);
  std::string line;
  uint64_t expected = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line, std::to_string(expected) + line.substr(line.find(' '))) << "frames in order";
    EXPECT_EQ(line.size() - line.find(' '), 17u) << line;
    ++expected;
  }
  EXPECT_GT(expected, 40u);
}

bool HaveXvfbRun() { return access("/usr/bin/xvfb-run", X_OK) == 0; }

TEST_F(KovelinTest, OpensARealWindowUnderXvfb) {
  if (!HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  // Pictures through SDL's renderer, paced on the real clock: 120 frames take two seconds.
  std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1280x720x24"};
  for (const auto& a : Args({"--frames", "120"})) args.push_back(a);
  CChild k(args, WindowEnv(), folder);
  const auto start = std::chrono::steady_clock::now();
  const int code = k.Wait(120);  // a message box would block: the time limit catches it
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(code, 0) << k.Err();
  EXPECT_EQ(k.Err().find("ERROR"), std::string::npos) << k.Err();
  EXPECT_GE(seconds, 1.9);  // the real clock paced the frames
}

// Standard error holds our own English lines only: the sound library's noise and the system's texts of a start
// without a sound card are the log's. Where the machine has a card, nothing is said at all.
TEST_F(KovelinTest, StandardErrorUnderXvfbHoldsEnglishLinesOnly) {
  if (!HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1280x720x24"};
  for (const auto& a : Args({"--frames", "5"})) args.push_back(a);
  CChild k(args, WindowEnv({"SDL_AUDIODRIVER=alsa"}), folder);  // the library that speaks on standard error
  ASSERT_EQ(k.Wait(120), 0) << k.Err();
  const std::string err = k.Err();
  std::istringstream lines(err);
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line.rfind("kovelin: ", 0), 0u) << line;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << line;
  }
  if (err.find("no sound card (ALSA: ") != std::string::npos) {
    // ALSA refused the card after saying why: its lines are kept.
    const std::string log = ReadFile(folder + "/save/kovelin-log.html");
    EXPECT_NE(log.find("no sound card"), std::string::npos);
    EXPECT_NE(log.find("ALSA lib "), std::string::npos);
  }
}

// An Xvfb of its own: the server picks a free display and names it once it listens (-displayfd). Killed and reaped
// with the test.
class CVirtualDisplay {
 public:
  explicit CVirtualDisplay(const std::string& errFile) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], kNameFd);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string fd = std::to_string(kNameFd);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x720x24", nullptr};
    if (posix_spawnp(&pid_, argv[0], &fa, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && poll(&wait, 1, 60000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~CVirtualDisplay() { End(SIGKILL); }
  CVirtualDisplay(const CVirtualDisplay&) = delete;
  CVirtualDisplay& operator=(const CVirtualDisplay&) = delete;
  // ":N", empty when the server did not come up.
  const std::string& Name() const { return name_; }
  // Sends `signal` and waits until the server is gone.
  void End(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  static constexpr int kNameFd = 9;
  pid_t pid_ = -1;
  std::string name_;
};

// The display going away under a running window: its server ended alone, or a Ctrl+C that reaches the whole group
// (the game and the server of xvfb-run together). No crash on the way out (the exit-time destructors once called
// into what another's end had freed); a loss found by the game is said in English and ends the run as a failed
// start does. With the signal the game may end its frame loop before it meets the lost display, as a stop ends it.
TEST_F(KovelinTest, TheDisplayGoingAwayEndsTheRunWithoutACrash) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  const struct {
    const char* name;
    bool stopSignal;
  } rows[] = {{"the server ends", false}, {"Ctrl+C reaches the game and the server", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CVirtualDisplay display(folder + "/xvfb.err");
    ASSERT_FALSE(display.Name().empty()) << ReadFile(folder + "/xvfb.err");
    const std::string hashes = folder + "/hash-" + std::to_string(r.stopSignal) + ".txt";
    const std::vector<std::string> xenv = WindowEnv({"DISPLAY=" + display.Name(), "WAYLAND_DISPLAY="});
    CChild k(Args({"--frames", "10000000", "--state-hash", hashes}), xenv, folder);
    // Running: its frames are presented in the window, a hash line each.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (k.Running() && ReadFile(hashes).empty() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(k.Running()) << k.Err();
    ASSERT_FALSE(ReadFile(hashes).empty()) << "no frame in 60 s";
    if (r.stopSignal) kill(k.Pid(), SIGINT);
    display.End(r.stopSignal ? SIGINT : SIGTERM);
    const int code = k.Wait(60);
    const std::string err = k.Err();
    const std::string said =
        "kovelin: the display went away (the connection to the X server of display " + display.Name() + " broke)";
    if (r.stopSignal && code == 0) {
      EXPECT_EQ(err.find(said), std::string::npos) << err;
    } else {
      EXPECT_EQ(code, 1) << "-2: ended by a signal (a crash); -1: still running\n" << err;
      EXPECT_NE(err.find(said + "; the game ends\n"), std::string::npos) << err;
      EXPECT_EQ(err.find(said), err.rfind(said)) << "said once";
      EXPECT_NE(ReadFile(folder + "/save/kovelin-log.html").find("the display went away"), std::string::npos);
    }
    const std::string lines = ReadFile(hashes);
    EXPECT_EQ(lines.back(), '\n') << "whole lines only";
    EXPECT_NE(ReadFile(folder + "/save/kovelin-log.html").find("</HTML>\n"), std::string::npos) << "the log ends whole";
  }
}

// A flat stage 1 with a talk switch a few steps to the right of the start: held right, the player walks into talk 1.
// The stage tools read UTF-8.
constexpr char kTalkStage[] =
    u8"title かいわ\nsubtitle テスト\nnumber 1\nlegend = 3\nlegend # 4\n\nmap 0\nmusic 10\nbackground 0\ngrid\n"
    "........................................\n........................................\n"
    "........................................\n........................................\n"
    "........................................\n........................................\n"
    "........................................\n........................................\n"
    "........................................\n........................................\n"
    "========================================\n########################################\n"
    "end\nplace 300 2 9\nplace 273 8 9 0 0 0 0.0 1\n";

// The display going away in the middle of a stage or of a talk ends the run as it does at the title: said, the log
// closed whole, exit 1, no crash (the exit once ended the scene's task after the singletons it reaches). A screenshot
// the run then never reaches is said with why.
TEST_F(KovelinTest, TheDisplayGoingAwayInAStageOrATalkEndsTheRunWithoutACrash) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  const std::string program = gamerun::ProgramWithStage(folder + "/talk", kTalkStage).string();
  ASSERT_FALSE(HasFailure());
  const struct {
    const char* name;
    const char* walk;   // after the way into stage 1, which play starts near frame 280
    const char* state;  // what the dump of frame 420 holds
  } rows[] = {
      {"in a stage", "", "state=CStateIngameAction"},
      {"in a talk", "300: key=205\n", "state=CStateIngameTalk"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string save = folder + "/save-" + std::string(r.name).substr(5);
    gamerun::WriteSavesBesideStageOne(save, -1);
    const std::string input = save + ".txt", dump = save + "-420.txt", never = save + ".png";
    std::ofstream(input) << gamerun::kIntoStageOne << r.walk;
    CVirtualDisplay display(folder + "/xvfb.err");
    ASSERT_FALSE(display.Name().empty()) << ReadFile(folder + "/xvfb.err");
    const std::vector<std::string> xenv = WindowEnv({"DISPLAY=" + display.Name(), "WAYLAND_DISPLAY="});
    CChild k({kKovelin, "--program-dir", program, "--save-dir", save, "--frames", "10000000", "--input", input,
              "--state-dump", "420:" + dump, "--screenshot", "9999999:" + never},
             xenv, folder);
    // The window's frames run on the real clock: frame 420 comes after about 7 s.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (k.Running() && ReadFile(dump).find(r.state) == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(k.Running()) << k.Err();
    ASSERT_NE(ReadFile(dump).find(r.state), std::string::npos) << ReadFile(dump).substr(0, 2000);
    display.End(SIGTERM);
    EXPECT_EQ(k.Wait(60), 1) << "-2: ended by a signal (a crash); -1: still running\n" << k.Err();
    const std::string err = k.Err();
    const std::string said =
        "kovelin: the display went away (the connection to the X server of display " + display.Name() + " broke)";
    EXPECT_NE(err.find(said + "; the game ends\n"), std::string::npos) << err;
    EXPECT_EQ(err.find(said), err.rfind(said)) << "said once";
    EXPECT_NE(err.find("kovelin: frame 9999999 was never reached: the run ended after frame "), std::string::npos)
        << err;
    EXPECT_NE(err.find(" when the display went away; " + never + " was not written\n"), std::string::npos) << err;
    const std::string log = ReadFile(save + "/kovelin-log.html");
    EXPECT_NE(log.find("the display went away"), std::string::npos);
    EXPECT_NE(log.find("</HTML>\n"), std::string::npos) << "the log ends whole";
  }
}

// A message box shows where the game's window would: under the virtual display of the README's recipe (the
// system box needs X's core fonts, which scripts/setup.sh installs). A second copy on the same saves is
// refused with a box before its window opens; the box's window is seen, then the blocked copy is ended.
TEST_F(KovelinTest, AMessageBoxShowsUnderXvfb) {
  if (!HaveXvfbRun() || access("/usr/bin/xwininfo", X_OK) != 0) GTEST_SKIP() << "xvfb-run or xwininfo is missing";
  CChild first(Args({"--headless"}), env, folder);  // holds the saves until stopped
  const std::string lock = SaveLock(folder + "/save");
  ASSERT_TRUE(TakesLock(first, lock));
  // Waits for a top-level window named as the box's caption, or for the copy to end without one.
  const std::string watch =
      "\"$@\" & pid=$!; "
      "until xwininfo -root -tree | grep -q '\"ERROR\"'; do "
      "  kill -0 $pid 2>/dev/null || { wait $pid; echo \"ended with $? and no box\"; exit 3; }; sleep 0.1; "
      "done; echo 'the box is up'; kill -9 $pid";
  CChild k = BoxWatch(watch);
  EXPECT_EQ(k.Wait(120), 0) << k.Out() << k.Err();
  EXPECT_NE(k.Out().find("the box is up"), std::string::npos) << k.Out() << k.Err();
  kill(first.Pid(), SIGTERM);
  EXPECT_EQ(first.Wait(30), 0);
}

// A windowed --host on a port that cannot be bound shows why in a box, as every start that fails does, and says it in
// English on standard error; closed (here by a stop signal), the run ends as a failed start.
TEST_F(KovelinTest, AWindowedHostOnAPortInUseShowsWhyInABox) {
  if (!HaveXvfbRun() || access("/usr/bin/xwininfo", X_OK) != 0) GTEST_SKIP() << "xvfb-run or xwininfo is missing";
  NetSocket::CUdpSocket taken;
  ASSERT_TRUE(taken.Open(0, false));
  const std::string port = std::to_string(taken.LocalPort());
  const std::string watch =
      "cap=$1; shift; \"$@\" & pid=$!; "
      "until xwininfo -root -tree | grep -q \"\\\"$cap\\\"\"; do "
      "  kill -0 $pid 2>/dev/null || { wait $pid; echo \"ended with $? and no box\"; exit 3; }; sleep 0.1; "
      "done; echo 'the box is up'; kill -TERM $pid; wait $pid; echo \"ended with $?\"";
  std::vector<std::string> args = {u8"ネットワーク対戦"};
  for (const auto& a : Args({"--frames", "600", "--host", port})) args.push_back(a);
  CChild k = BoxWatch(watch, args);
  EXPECT_EQ(k.Wait(120), 0) << k.Out() << k.Err();
  EXPECT_EQ(k.Out(), "the box is up\nended with 1\n") << k.Err();
  EXPECT_NE(k.Err().find("kovelin: the network could not start (no UDP socket on port " + port +
                         ": Address already in use)\n"),
            std::string::npos)
      << k.Err();
}

// A windowed join that the host never answers says so in a box; with --frames the box closes itself once the
// frames left would have run (here about 3 s), and the run then ends with its frames instead of waiting for
// someone to close the box. Nothing on this machine answers on UDP port 9.
TEST_F(KovelinTest, AWindowedJoinThatFailsEndsWithItsFrames) {
  if (!HaveXvfbRun() || access("/usr/bin/xwininfo", X_OK) != 0) GTEST_SKIP() << "xvfb-run or xwininfo is missing";
  const std::string watch =
      "cap=$1; shift; \"$@\" & pid=$!; "
      "until xwininfo -root -tree | grep -q \"\\\"$cap\\\"\"; do "
      "  kill -0 $pid 2>/dev/null || { wait $pid; echo \"ended with $? and no box\"; exit 3; }; sleep 0.1; "
      "done; echo 'the box is up'; wait $pid; echo \"ended with $?\"; "
      "xwininfo -root -tree | grep -q \"\\\"$cap\\\"\" && echo 'the box stayed'; exit 0";
  std::vector<std::string> args = {u8"ネットワーク対戦"};
  for (const auto& a : Args({"--frames", "480", "--join", "127.0.0.1:9"})) args.push_back(a);
  CChild k = BoxWatch(watch, args);
  EXPECT_EQ(k.Wait(120), 0) << k.Out() << k.Err();
  EXPECT_EQ(k.Out(), "the box is up\nended with 0\n") << k.Err();
  EXPECT_NE(k.Err().find("kovelin: network: the host at 127.0.0.1:9 never answered this copy's join"),
            std::string::npos)
      << k.Err();
}

// A stop signal ends a copy whose box is open, box and all, as the refused start it is (exit code 1), instead of
// being held until someone closes the box: whichever box it is, and although a box closed by the signal may be
// followed by another (a failed game start is told twice) or shown again in another way (SDL's zenity, where
// it is installed).
TEST_F(KovelinTest, AStopSignalEndsACopyWhoseBoxIsOpen) {
  if (!HaveXvfbRun() || access("/usr/bin/xwininfo", X_OK) != 0) GTEST_SKIP() << "xvfb-run or xwininfo is missing";
  CChild first(Args({"--headless"}), env, folder);  // holds the saves until stopped
  const std::string lock = SaveLock(folder + "/save");
  ASSERT_TRUE(TakesLock(first, lock));
  const std::string empty = folder + "/empty";
  mkdir(empty.c_str(), 0700);
  std::ofstream(folder + "/plain") << "a file, not a folder\n";
  // A zenity that stays until killed, and notes each start: SDL runs it when its own box has failed.
  const std::string zenityBin = folder + "/zenity-bin";
  mkdir(zenityBin.c_str(), 0700);
  std::ofstream(zenityBin + "/zenity") << "#!/bin/sh\necho $$ >> '" << folder << "/zenity-pids'\nexec sleep 600\n";
  chmod((zenityBin + "/zenity").c_str(), 0700);
  const char* path = getenv("PATH");
  const std::vector<std::string> withZenity = {"PATH=" + zenityBin + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
  const std::vector<std::string> windowed = {"--frames", "5"};
  auto game = [&](const std::string& program, const std::string& saves) {
    std::vector<std::string> a = {kKovelin, "--program-dir", program, "--save-dir", saves};
    a.insert(a.end(), windowed.begin(), windowed.end());
    return a;
  };
  const struct {
    const char* box;
    const char* caption;
    const char* signal;
    std::vector<std::string> game;  // empty: a second copy on the first's saves
    std::vector<std::string> env;
  } rows[] = {
      {"a second copy", "ERROR", "TERM", {}, {}},
      {"a second copy", "ERROR", "INT", {}, {}},
      {"data that cannot be read", "ERROR", "TERM", game(empty, folder + "/save2"), {}},
      {"data that cannot be read", "ERROR", "INT", game(empty, folder + "/save2"), {}},
      {"a save folder that cannot be made", u8"エラー", "TERM", game(folder + "/program", folder + "/plain/saves"), {}},
      {"a save folder that cannot be made", u8"エラー", "INT", game(folder + "/program", folder + "/plain/saves"), {}},
      {"data that cannot be read, zenity at hand", "ERROR", "TERM", game(empty, folder + "/save2"), withZenity},
  };
  // Waits for the box, signals the copy once, then waits for it to end (a copy still there after 20 s is killed
  // and said so) and for its box to go (one still there after 5 s is said so).
  const std::string watch =
      "cap=$1 sig=$2; shift 2; \"$@\" & pid=$!; "
      "until xwininfo -root -tree | grep -q \"\\\"$cap\\\"\"; do "
      "  kill -0 $pid 2>/dev/null || { wait $pid; echo \"ended with $? and no box\"; exit 3; }; sleep 0.1; "
      "done; kill -$sig $pid; n=0; "
      "while kill -0 $pid 2>/dev/null && [ $n -lt 200 ]; do "
      "  case $(ps -o stat= -p $pid) in Z*) break;; esac; sleep 0.1; n=$((n+1)); done; "
      "[ $n -lt 200 ] || { kill -9 $pid; echo 'held by its box'; }; wait $pid; echo \"ended with $?\"; "
      "n=0; while xwininfo -root -tree | grep -q \"\\\"$cap\\\"\"; do "
      "  [ $n -lt 50 ] || { echo 'the box stayed'; break; }; sleep 0.1; n=$((n+1)); done";
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.box) + ", SIG" + r.signal);
    std::vector<std::string> args = {r.caption, r.signal};
    const std::vector<std::string> copy = r.game.empty() ? Args(windowed) : r.game;
    args.insert(args.end(), copy.begin(), copy.end());
    CChild k = BoxWatch(watch, args, r.env);
    EXPECT_EQ(k.Wait(120), 0) << k.Out() << k.Err();
    EXPECT_EQ(k.Out(), "ended with 1\n") << k.Err();
  }
  // No zenity was left showing a box. Whether SDL reached for it at all depends on where in SDL's own box the
  // signal landed (a box process ended under it fails, and SDL then tries zenity): a busy machine may not.
  std::ifstream pids(folder + "/zenity-pids");
  for (pid_t pid = 0; pids >> pid;) {
    EXPECT_FALSE(kill(pid, 0) == 0 && ReadFile("/proc/" + std::to_string(pid) + "/comm") == "sleep\n") << pid;
  }
  kill(first.Pid(), SIGTERM);
  EXPECT_EQ(first.Wait(30), 0);
}

}  // namespace
