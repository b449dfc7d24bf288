// Copies of the game, each a process in a network namespace of its own, play one stage together through a
// forwarder that loses, duplicates and reorders 10 % of their packets (scripts/netlab.sh): they run the same
// frames with the same state hashes; a copy nudged off the others is caught in the very frame it differs, with
// the first differing actor named; a killed copy is closed by the others, who play on; a copy joins a running
// game and another leaves it; a joiner's damaged packets leave the host playing. Needs root: skipped with the
// reason when the lab cannot be made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/src/scenes/GameRun.h"
#include "tests/tools/netimpair/NetLabShell.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using NetImpair::test::LabCommand;
using NetImpair::test::Shell;
using NetImpair::test::stShellRun;

const std::string kKovelin = std::string(KV_BINARY_DIR) + "/kovelin";
const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";
constexpr char kHostAddress[] = "10.77.0.1";  // namespace 0
constexpr int kPort = 47000;
constexpr char kImpaired[] = "--loss 10 --duplicate 10 --reorder 10";

using gamerun::HashLines;

struct stCopy {
  std::string name;
  pid_t pid = -1;
  int status = -1;  // exit code once ended
};

class NetPlayLab : public ::testing::Test {
 protected:
  void SetUp() override {
    // One lab name per build folder and test: a run cut short is taken down by the next run of the same test.
    uint32_t hash = 2166136261u;
    for (char c : std::string(KV_BINARY_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
      hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    char name[16];
    std::snprintf(name, sizeof name, "kvgp%08x", hash);
    prefix_ = name;
    Shell(LabCommand(prefix_, "down"));
    dir_ = gamerun::MakeFolder("kv-netplay");
    ASSERT_FALSE(dir_.empty());
  }

  void TearDown() override {
    for (stCopy& c : copies_) {
      if (c.pid > 0) {
        ::kill(c.pid, SIGKILL);
        ::waitpid(c.pid, nullptr, 0);
      }
    }
    Shell(LabCommand(prefix_, "down"));
    if (HasFailure()) {
      for (const stCopy& c : copies_) std::cerr << "--- " << c.name << ":\n" << Tail(Output(c.name)) << "\n";
      std::cerr << "run folder kept: " << dir_ << "\n";
    } else {
      gamerun::RemoveFolder(dir_);
    }
  }

  // `n` namespaces through the forwarder, or the test is skipped.
  void Up(int n, const std::string& options) {
    const stShellRun run = Shell(LabCommand(prefix_, "up " + std::to_string(n) + " --seed 11 " + options));
    if (run.status == 77) GTEST_SKIP() << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
  }

  // Starts a copy named `name` in namespace `ns` with a save folder of its own (a global record, so no first
  // boot) and its state hash file; `role` is --host or --join with their values.
  stCopy& Start(const std::string& name, int ns, const std::vector<std::string>& role) {
    const fs::path save = dir_ / name;
    gamerun::PrepareSaveFolder(save);
    std::vector<std::string> args = {"env",
                                     "KV_NETLAB_PREFIX=" + prefix_,
                                     "NETIMPAIR=" KV_NETIMPAIR,
                                     "bash",
                                     KV_SOURCE_DIR "/scripts/netlab.sh",
                                     "exec",
                                     std::to_string(ns),
                                     kKovelin,
                                     "--headless",
                                     "--skip-draws",
                                     "--skip-talks",
                                     "--bot",
                                     "--program-dir",
                                     kSample,
                                     "--save-dir",
                                     (save / "save").string(),
                                     "--net-name",
                                     name,
                                     "--state-hash",
                                     HashFile(name)};
    args.insert(args.end(), role.begin(), role.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string out = (dir_ / (name + ".out")).string();
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    stCopy copy;
    copy.name = name;
    const int error = posix_spawnp(&copy.pid, "env", &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    EXPECT_EQ(error, 0) << name;
    copies_.push_back(copy);
    return copies_.back();
  }

  std::string HashFile(const std::string& name) const { return (dir_ / (name + ".hash")).string(); }
  std::string Output(const std::string& name) const { return gamerun::ReadText(dir_ / (name + ".out")); }
  static std::string Tail(const std::string& text) {
    return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
  }

  // Lock-step frame -> hash, as the copy wrote them.
  HashLines Hashes(const std::string& name) const { return gamerun::ReadHashLines(HashFile(name)); }

  // The last lock-step frame the copy has hashed (0 before its first): read from the file's end, cheap to ask
  // often.
  uint32_t LastFrame(const std::string& name) const {
    std::ifstream in(HashFile(name), std::ios::binary | std::ios::ate);
    if (!in) return 0;
    const std::streamoff size = in.tellg();
    in.seekg(std::max<std::streamoff>(0, size - 64));
    std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = tail.rfind('\n');
    if (end == std::string::npos) return 0;
    const size_t begin = tail.rfind('\n', end - 1);
    return static_cast<uint32_t>(
        std::strtoul(tail.c_str() + (begin == std::string::npos ? 0 : begin + 1), nullptr, 10));
  }

  // Reaps the copy if it has ended; true when it did just now.
  static bool Reaped(stCopy& c) {
    if (c.pid <= 0) return false;
    int status = 0;
    if (::waitpid(c.pid, &status, WNOHANG) != c.pid) return false;
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    c.pid = -1;
    return true;
  }

  // Waits until `done` holds, however long a busy machine takes: every copy runs a bounded number of frames,
  // so what is awaited comes or a copy ends first, which fails (naming `what`). ctest's time-out is the bound.
  ::testing::AssertionResult WaitFor(const std::string& what, const std::function<bool()>& done) {
    while (!done()) {
      for (stCopy& c : copies_) {
        if (Reaped(c)) {
          return ::testing::AssertionFailure() << what << ": " << c.name << " ended first (exit " << c.status << ")";
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return ::testing::AssertionSuccess();
  }

  // Waits for every copy still running to end by itself.
  void WaitAll() {
    for (stCopy& c : copies_) Wait(c);
  }

  static void Wait(stCopy& c) {
    if (c.pid <= 0) return;
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    c.pid = -1;
  }

  // Ends a copy as closing its window does (it leaves the game the orderly way) and waits for its end.
  static void Close(stCopy& c) {
    ::kill(c.pid, SIGTERM);
    Wait(c);
  }

  void Kill(stCopy& c) {
    ::kill(c.pid, SIGKILL);
    ::waitpid(c.pid, nullptr, 0);
    c.pid = -1;
    c.status = 128 + SIGKILL;
  }

  std::vector<std::string> Join() const { return {"--join", std::string(kHostAddress) + ":" + std::to_string(kPort)}; }
  std::vector<std::string> Host(int players, int frames) const {
    return {"--host",    std::to_string(kPort),   "--stage",  "1-1",
            "--players", std::to_string(players), "--frames", std::to_string(frames)};
  }

  std::string prefix_;
  fs::path dir_;
  std::vector<stCopy> copies_;
};

// Every frame both copies played has the same hash; the number of such frames.
::testing::AssertionResult Alike(const HashLines& a, const HashLines& b, size_t* common) {
  *common = 0;
  for (const auto& [frame, hash] : a) {
    auto it = b.find(frame);
    if (it == b.end()) continue;
    if (it->second != hash)
      return ::testing::AssertionFailure() << "frame " << frame << ": " << hash << " / " << it->second;
    ++*common;
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> WithFrames(std::vector<std::string> role, int frames) {
  role.push_back("--frames");
  role.push_back(std::to_string(frames));
  return role;
}

// Runs that end on an event (a desync, a signal) stop by themselves after this many frames all the same.
constexpr int kLongRun = 60000;

TEST_F(NetPlayLab, FourCopiesPlayTwentyThousandFramesWithTheSameState) {
  Up(4, kImpaired);
  if (IsSkipped()) return;
  constexpr uint32_t kShared = 20000;
  Start("host", 0, Host(4, kLongRun));
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "guest" + std::to_string(i);
    Start(name, i, WithFrames(Join(), kLongRun));
    // Each guest is in before the next knocks: the host takes them one at a time anyway.
    ASSERT_TRUE(WaitFor(name + " enters play", [&] { return LastFrame(name) != 0; }));
  }
  // From the last one's entry on all four play; they are closed once each has played kShared frames more.
  const uint32_t allIn = LastFrame("guest3");
  ASSERT_TRUE(WaitFor("every copy plays " + std::to_string(kShared) + " frames together", [&] {
    for (const stCopy& c : copies_) {
      if (LastFrame(c.name) < allIn + kShared) return false;
    }
    return true;
  }));
  for (int i = 3; i >= 0; --i) Close(copies_[i]);
  const HashLines host = Hashes("host");
  std::map<uint32_t, int> playedBy;
  for (const auto& c : copies_) {
    EXPECT_EQ(c.status, 0) << c.name;
    const HashLines lines = Hashes(c.name);
    size_t common = 0;
    EXPECT_TRUE(Alike(host, lines, &common)) << c.name;
    for (const auto& kv : lines) ++playedBy[kv.first];
  }
  size_t allFour = 0;
  for (const auto& kv : playedBy) allFour += kv.second == 4 ? 1 : 0;
  EXPECT_GE(allFour, kShared) << "frames played by all four copies";
}

// The last copy to join is nudged a while after its entry, when every copy is in play however long the
// joins took; it names the frame it chose in its log.
TEST_F(NetPlayLab, ACopyNudgedOffIsCaughtInTheFrameItDiffersWithTheActorNamed) {
  Up(3, kImpaired);
  if (IsSkipped()) return;
  Start("host", 0, Host(3, kLongRun));
  Start("guest1", 1, WithFrames(Join(), kLongRun));
  ASSERT_TRUE(WaitFor("guest1 enters play", [&] { return LastFrame("guest1") != 0; }));
  Start("guest2", 2, [&] {
    auto role = WithFrames(Join(), kLongRun);
    role.push_back("--desync-at");
    role.push_back("+300");
    return role;
  }());
  WaitAll();
  const std::string log = gamerun::ReadText(dir_ / "guest2" / "save" / "kovelin-log.html");
  const std::string said = "state is nudged after lock-step frame ";
  const size_t at = log.find(said);
  ASSERT_NE(at, std::string::npos) << "guest2 never chose its nudge";
  const uint32_t nudge = static_cast<uint32_t>(std::strtoul(log.c_str() + at + said.size(), nullptr, 10));
  const std::string want = "desync at frame " + std::to_string(nudge + 1) + " with node ";
  for (const stCopy& c : copies_) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status, 4);
    const std::string out = Output(c.name);
    EXPECT_NE(out.find(want), std::string::npos) << Tail(out);
    EXPECT_NE(out.find("first differing actor (line "), std::string::npos) << Tail(out);
  }
  // The nudged copy's frames agree up to the nudge and differ from the frame after.
  const HashLines host = Hashes("host"), nudged = Hashes("guest2");
  ASSERT_TRUE(nudged.count(nudge) && nudged.count(nudge + 1) && host.count(nudge) && host.count(nudge + 1));
  EXPECT_EQ(nudged.at(nudge), host.at(nudge));
  EXPECT_NE(nudged.at(nudge + 1), host.at(nudge + 1));
}

TEST_F(NetPlayLab, AKilledCopyIsClosedByTheOthersWhoPlayOn) {
  Up(3, kImpaired);
  if (IsSkipped()) return;
  Start("host", 0, Host(3, kLongRun));
  Start("guest1", 1, WithFrames(Join(), kLongRun));
  ASSERT_TRUE(WaitFor("guest1 enters play", [&] { return LastFrame("guest1") != 0; }));
  stCopy& victim = Start("guest2", 2, WithFrames(Join(), kLongRun));
  ASSERT_TRUE(WaitFor("guest2 enters play", [&] { return LastFrame("guest2") != 0; }));
  const uint32_t entered = LastFrame("guest2");
  ASSERT_TRUE(WaitFor("guest2 plays 600 frames", [&] { return LastFrame("guest2") >= entered + 600; }));
  Kill(victim);
  const uint32_t killedAt = LastFrame("host");
  // The two go on together well past the kill (the silent copy's force close takes a few seconds).
  ASSERT_TRUE(WaitFor("the others play on",
                      [&] { return LastFrame("host") >= killedAt + 3000 && LastFrame("guest1") >= killedAt + 3000; }));
  Close(copies_[1]);
  Close(copies_[0]);
  const HashLines host = Hashes("host"), guest = Hashes("guest1");
  size_t common = 0;
  EXPECT_TRUE(Alike(host, guest, &common));
  EXPECT_EQ(copies_[0].status, 0);
  EXPECT_EQ(copies_[1].status, 0);
  size_t after = 0;
  for (const auto& kv : guest) after += kv.first > killedAt && host.count(kv.first) ? 1 : 0;
  EXPECT_GE(after, 2000u);
}

// The joiner's datagrams reach the host with damaged copies from its own address (30 % of them, 1 to 3 bits
// flipped past the 21-byte header; half of the copies cut to the header first, their kind byte damaged). The host
// drops and counts them, names the sender in its log, and the two play on together. When the joiner then stops
// dead, the host waits for its frames; asked to stop then, it ends at once all the same.
TEST_F(NetPlayLab, AJoinersDamagedPacketsLeaveTheHostPlayingAndASignalEndsItWhileItWaits) {
  Up(2, "--corrupt 30 --corrupt-offset 21 --corrupt-cut 50 --corrupt-from 10.77.0.2");
  if (IsSkipped()) return;
  Start("host", 0, Host(2, kLongRun));
  Start("guest", 1, WithFrames(Join(), kLongRun));
  stCopy& host = copies_[0];
  stCopy& guest = copies_[1];
  ASSERT_TRUE(WaitFor("guest enters play", [&] { return LastFrame("guest") != 0; }));
  const uint32_t entered = LastFrame("guest");
  ASSERT_TRUE(WaitFor("both play 1500 frames together",
                      [&] { return LastFrame("host") >= entered + 1500 && LastFrame("guest") >= entered + 1500; }));
  const std::string log = gamerun::ReadText(dir_ / "host" / "save" / "kovelin-log.html");
  EXPECT_NE(log.find("dropped a damaged packet from ::ffff:10.77.0.2/"), std::string::npos);
  EXPECT_EQ(Output("host").find("left the game"), std::string::npos) << Tail(Output("host"));

  ::kill(guest.pid, SIGSTOP);
  // The host stands at a frame that waits for the guest's data (its force close comes after 4 s of silence).
  uint32_t seen = UINT32_MAX;  // polls are 200 ms apart: a frame that stays over one is a wait
  ASSERT_TRUE(WaitFor("the host waits for the guest", [&] {
    const uint32_t now = LastFrame("host");
    const bool still = now == seen;
    seen = now;
    return still;
  }));
  const auto asked = std::chrono::steady_clock::now();
  Close(host);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  EXPECT_EQ(host.status, 0);
  // 2 s at most on a machine that has the time; a loaded one gets room, and before it took 12 s or never ended.
  EXPECT_LT(took, 5.0);
  ::kill(guest.pid, SIGCONT);
  Close(guest);
  EXPECT_EQ(guest.status, 0);
  size_t common = 0;
  EXPECT_TRUE(Alike(Hashes("host"), Hashes("guest"), &common));
  EXPECT_GE(common, 1500u);
}

TEST_F(NetPlayLab, ACopyJoinsARunningGameAndAnotherLeavesIt) {
  Up(3, kImpaired);
  if (IsSkipped()) return;
  Start("host", 0, Host(2, kLongRun));
  Start("guest1", 1, WithFrames(Join(), kLongRun));
  ASSERT_TRUE(WaitFor("guest1 enters play", [&] { return LastFrame("guest1") != 0; }));
  const uint32_t entered = LastFrame("guest1");
  ASSERT_TRUE(WaitFor("guest1 plays 600 frames", [&] { return LastFrame("guest1") >= entered + 600; }));
  // The stage runs: guest2 is let in at the next visit to the map, however many that takes.
  Start("guest2", 2, WithFrames(Join(), kLongRun));
  ASSERT_TRUE(WaitFor("guest2 is let in", [&] { return LastFrame("guest2") != 0; }));
  // guest1 then leaves the game the orderly way, at a frame all agree on; the other two play on.
  Close(copies_[1]);
  const uint32_t leftAt = LastFrame("guest1");
  ASSERT_TRUE(WaitFor("the others play on",
                      [&] { return LastFrame("host") >= leftAt + 1500 && LastFrame("guest2") >= leftAt + 1500; }));
  Close(copies_[2]);
  Close(copies_[0]);
  for (const stCopy& c : copies_) EXPECT_EQ(c.status, 0) << c.name;
  const HashLines host = Hashes("host"), left = Hashes("guest1"), joined = Hashes("guest2");
  size_t withLeaver = 0, withJoiner = 0;
  EXPECT_TRUE(Alike(host, left, &withLeaver));
  EXPECT_TRUE(Alike(host, joined, &withJoiner));
  EXPECT_EQ(withLeaver, left.size()) << "the leaver played frames the host did not";
  EXPECT_EQ(withJoiner, joined.size()) << "the joiner played frames the host did not";
  ASSERT_FALSE(left.empty());
  ASSERT_FALSE(joined.empty());
  // The joiner came in while the leaver still played, and the host and joiner played on after it left.
  EXPECT_LT(joined.begin()->first, left.rbegin()->first);
  size_t after = 0;
  for (const auto& kv : joined) after += kv.first > left.rbegin()->first ? 1 : 0;
  EXPECT_GE(after, 1000u);
}

// The joiner leaves, the host plays on alone for 3,000 frames (longer at the headless pace than a newcomer may
// owe a frame: a newcomer counting its frames from its own start would owe them all), and a newcomer joins. Its
// frame number is set to the host's when it links: it enters, and the two play on with the same state.
TEST_F(NetPlayLab, ANewcomerJoinsLongAfterTheStartAndAfterTheOthersLeft) {
  Up(3, kImpaired);
  if (IsSkipped()) return;
  Start("host", 0, Host(2, kLongRun));
  Start("guest1", 1, WithFrames(Join(), kLongRun));
  ASSERT_TRUE(WaitFor("guest1 enters play", [&] { return LastFrame("guest1") != 0; }));
  const uint32_t entered = LastFrame("guest1");
  ASSERT_TRUE(WaitFor("guest1 plays 300 frames", [&] { return LastFrame("guest1") >= entered + 300; }));
  Close(copies_[1]);
  const uint32_t leftAt = LastFrame("host");
  ASSERT_TRUE(WaitFor("the host plays on alone", [&] { return LastFrame("host") >= leftAt + 3000; }));
  Start("newcomer", 2, WithFrames(Join(), kLongRun));
  ASSERT_TRUE(WaitFor("the newcomer enters play", [&] { return LastFrame("newcomer") != 0; }));
  const uint32_t joined = LastFrame("newcomer");
  ASSERT_TRUE(WaitFor("both play on", [&] {
    return LastFrame("newcomer") >= joined + 600 && LastFrame("host") >= joined + 600;
  }));
  Close(copies_[2]);
  Close(copies_[0]);
  for (const stCopy& c : copies_) EXPECT_EQ(c.status, 0) << c.name;
  size_t common = 0;
  EXPECT_TRUE(Alike(Hashes("host"), Hashes("newcomer"), &common));
  EXPECT_GE(common, 600u);
  EXPECT_EQ(Output("host").find("sent no data"), std::string::npos) << Tail(Output("host"));
}

// Two joiners leave, and two newcomers arrive together: the second asks to join while the first is on its way
// in. The host lets them in one after the other; both enter on every copy, and all play on with the same state.
TEST_F(NetPlayLab, TwoNewcomersArrivingTogetherAfterTwoDeparturesEnterAlike) {
  Up(5, kImpaired);
  if (IsSkipped()) return;
  Start("host", 0, Host(3, kLongRun));
  Start("guest1", 1, WithFrames(Join(), kLongRun));
  Start("guest2", 2, WithFrames(Join(), kLongRun));
  ASSERT_TRUE(WaitFor("both guests enter play", [&] { return LastFrame("guest1") != 0 && LastFrame("guest2") != 0; }));
  const uint32_t entered = std::max(LastFrame("guest1"), LastFrame("guest2"));
  ASSERT_TRUE(WaitFor("they play 300 frames", [&] { return LastFrame("host") >= entered + 300; }));
  Close(copies_[1]);
  Close(copies_[2]);
  const uint32_t leftAt = LastFrame("host");
  ASSERT_TRUE(WaitFor("the host plays on alone", [&] { return LastFrame("host") >= leftAt + 600; }));
  Start("newcomer1", 3, WithFrames(Join(), kLongRun));
  Start("newcomer2", 4, WithFrames(Join(), kLongRun));
  ASSERT_TRUE(WaitFor("both newcomers enter play",
                      [&] { return LastFrame("newcomer1") != 0 && LastFrame("newcomer2") != 0; }));
  const uint32_t joined = std::max(LastFrame("newcomer1"), LastFrame("newcomer2"));
  ASSERT_TRUE(WaitFor("all play on", [&] {
    return LastFrame("host") >= joined + 600 && LastFrame("newcomer1") >= joined + 600 &&
           LastFrame("newcomer2") >= joined + 600;
  }));
  Close(copies_[4]);
  Close(copies_[3]);
  Close(copies_[0]);
  for (const stCopy& c : copies_) EXPECT_EQ(c.status, 0) << c.name;
  const HashLines host = Hashes("host");
  for (const char* name : {"newcomer1", "newcomer2"}) {
    size_t common = 0;
    EXPECT_TRUE(Alike(host, Hashes(name), &common)) << name;
    EXPECT_GE(common, 600u) << name;
  }
}

// The datagrams of one copy that carry frame data reach the other after a copy of them with one bit of the
// frame number flipped (netimpair --corrupt-frame: the damaged copy first, from the same address), once or at
// a share. Every damaged copy fails its hash and is dropped: both copies play on to the end with the same state.
class NetPlayLabDamagedFrames : public NetPlayLab {
 protected:
  void Run(const std::string& from, const std::string& share, const std::string& limit) {
    Up(2, "--corrupt-frame " + share + " --corrupt-frame-limit " + limit + " --corrupt-from " + from);
    if (IsSkipped()) return;
    Start("host", 0, Host(2, kLongRun));
    Start("guest", 1, WithFrames(Join(), kLongRun));
    const auto log = [&](const std::string& name) {
      return gamerun::ReadText(dir_ / name / "save" / "kovelin-log.html");
    };
    const auto ended = [&](const std::string& name) {
      const std::string text = log(name);
      return text.find("the game closed; back to the title") != std::string::npos ||
             text.find("desync at frame") != std::string::npos;
    };
    constexpr uint32_t kPlay = 1500;
    constexpr double kStandStillSeconds = 30;
    std::map<std::string, std::pair<uint32_t, std::chrono::steady_clock::time_point>> seen;
    uint32_t target = 0;
    for (bool done = false; !done; std::this_thread::sleep_for(std::chrono::milliseconds(200))) {
      if (target == 0 && LastFrame("guest") != 0) target = LastFrame("guest") + kPlay;
      done = true;
      for (stCopy& c : copies_) {
        Reaped(c);
        const uint32_t frame = LastFrame(c.name);
        const auto now = std::chrono::steady_clock::now();
        auto& s = seen[c.name];
        if (s.second == std::chrono::steady_clock::time_point() || frame != s.first) s = {frame, now};
        const bool over = c.pid <= 0 || ended(c.name) || (target != 0 && frame >= target);
        if (!over && std::chrono::duration<double>(now - s.second).count() > kStandStillSeconds) {
          FAIL() << c.name << " froze at lock-step frame " << frame;
        }
        done = done && over;
      }
    }
    // Read before the copies are closed: their own close ends the network game too.
    const std::string hostLog = log("host"), guestLog = log("guest");
    const bool someEnded = ended("host") || ended("guest");
    for (stCopy& c : copies_) {
      if (c.pid > 0) Close(c);
    }
    const auto network = [](const std::string& text) {
      std::string lines;
      for (size_t at = text.find("network: "); at != std::string::npos; at = text.find("network: ", at + 1)) {
        lines += text.substr(at, text.find('<', at) - at) + "\n";
      }
      return lines;
    };
    EXPECT_FALSE(someEnded) << "a copy left the game:\n"
                                                  << network(hostLog) << "--\n" << network(guestLog);
    for (const stCopy& c : copies_) EXPECT_EQ(c.status, 0) << c.name;
    size_t common = 0;
    EXPECT_TRUE(Alike(Hashes("host"), Hashes("guest"), &common));
    EXPECT_GE(common, kPlay);
    const std::string& receiver = from == "10.77.0.1" ? guestLog : hostLog;
    EXPECT_NE(receiver.find("dropped a damaged packet"), std::string::npos) << "no damaged copy reached the other";
  }
};

TEST_F(NetPlayLabDamagedFrames, TheJoinersFrameNumberDamagedOnce) { Run("10.77.0.2", "100", "1"); }
TEST_F(NetPlayLabDamagedFrames, TheHostsFrameNumberDamagedOnce) { Run("10.77.0.1", "100", "1"); }
TEST_F(NetPlayLabDamagedFrames, TheJoinersFrameNumbersDamagedAtTenPercent) { Run("10.77.0.2", "10", "0"); }
TEST_F(NetPlayLabDamagedFrames, TheHostsFrameNumbersDamagedAtTenPercent) { Run("10.77.0.1", "10", "0"); }

}  // namespace
