// Copies of the game, each a process in a network namespace of its own, play one stage together through a
// forwarder that loses, duplicates and reorders 10 % of their packets (scripts/netlab.sh): they run the same
// frames with the same state hashes; a copy nudged off the others is caught in the very frame it differs, with
// the first differing actor named; a killed copy is closed by the others, who play on; a copy joins a running
// game and another leaves it. Needs root: skipped with the reason when the lab cannot be made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../../../tools/netimpair/NetLabShell.h"
#include "../../scenes/GameRun.h"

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

  // Waits (up to `seconds`) until `done` holds; false on time-out.
  static bool WaitFor(int seconds, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  // Waits for every copy still running to end by itself; one that outlasts `seconds` is killed and fails.
  void WaitAll(int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (stCopy& c : copies_) {
      while (c.pid > 0) {
        int status = 0;
        const pid_t done = ::waitpid(c.pid, &status, WNOHANG);
        if (done == c.pid) {
          c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          c.pid = -1;
        } else if (std::chrono::steady_clock::now() > end) {
          ADD_FAILURE() << c.name << " did not end within " << seconds << " s";
          ::kill(c.pid, SIGKILL);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }
    }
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

TEST_F(NetPlayLab, FourCopiesPlayTwentyThousandFramesWithTheSameState) {
  Up(4, kImpaired);
  if (IsSkipped()) return;
  constexpr int kFrames = 23000;
  Start("host", 0, Host(4, kFrames));
  for (int i = 1; i <= 3; ++i) {
    Start("guest" + std::to_string(i), i, WithFrames(Join(), kFrames));
    // Each guest is in before the next knocks: the host takes them one at a time anyway.
    const std::string name = "guest" + std::to_string(i);
    ASSERT_TRUE(WaitFor(120, [&] { return !Hashes(name).empty(); })) << name << " never entered play";
  }
  WaitAll(1200);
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
  EXPECT_GE(allFour, 20000u) << "frames played by all four copies";
}

TEST_F(NetPlayLab, ACopyNudgedOffIsCaughtInTheFrameItDiffersWithTheActorNamed) {
  Up(3, kImpaired);
  if (IsSkipped()) return;
  constexpr int kNudge = 2500;  // lock-step frame after which guest1 moves its player by one pixel
  Start("host", 0, Host(3, 8000));
  Start("guest1", 1, [&] {
    auto role = WithFrames(Join(), 8000);
    role.push_back("--desync-at");
    role.push_back(std::to_string(kNudge));
    return role;
  }());
  ASSERT_TRUE(WaitFor(120, [&] { return !Hashes("guest1").empty(); }));
  Start("guest2", 2, WithFrames(Join(), 8000));
  WaitAll(600);
  const std::string want = "desync at frame " + std::to_string(kNudge + 1) + " with node ";
  for (const stCopy& c : copies_) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status, 4);
    const std::string out = Output(c.name);
    EXPECT_NE(out.find(want), std::string::npos) << Tail(out);
    EXPECT_NE(out.find("first differing actor (line "), std::string::npos) << Tail(out);
  }
  // The nudged copy's frames agree up to the nudge and differ from the frame after.
  const HashLines host = Hashes("host"), nudged = Hashes("guest1");
  ASSERT_TRUE(nudged.count(kNudge) && nudged.count(kNudge + 1));
  EXPECT_EQ(nudged.at(kNudge), host.at(kNudge));
  EXPECT_NE(nudged.at(kNudge + 1), host.at(kNudge + 1));
}

TEST_F(NetPlayLab, AKilledCopyIsClosedByTheOthersWhoPlayOn) {
  Up(3, kImpaired);
  if (IsSkipped()) return;
  Start("host", 0, Host(3, 9000));
  Start("guest1", 1, WithFrames(Join(), 9000));
  ASSERT_TRUE(WaitFor(120, [&] { return !Hashes("guest1").empty(); }));
  stCopy& victim = Start("guest2", 2, WithFrames(Join(), 9000));
  ASSERT_TRUE(WaitFor(180, [&] { return Hashes("guest2").size() >= 600; })) << "guest2 never played 600 frames";
  Kill(victim);
  const uint32_t killedAt = Hashes("host").rbegin()->first;
  WaitAll(600);
  const HashLines host = Hashes("host"), guest = Hashes("guest1");
  size_t common = 0;
  EXPECT_TRUE(Alike(host, guest, &common));
  EXPECT_EQ(copies_[0].status, 0);
  EXPECT_EQ(copies_[1].status, 0);
  // The two went on together well past the kill (the silent copy's force close takes a few seconds).
  size_t after = 0;
  for (const auto& kv : guest) after += kv.first > killedAt && host.count(kv.first) ? 1 : 0;
  EXPECT_GE(after, 2000u);
}

TEST_F(NetPlayLab, ACopyJoinsARunningGameAndAnotherLeavesIt) {
  Up(3, kImpaired);
  if (IsSkipped()) return;
  Start("host", 0, Host(2, 12000));
  // guest1 plays a shorter run: at its end it leaves the game the orderly way, at a frame all agree on.
  Start("guest1", 1, WithFrames(Join(), 7000));
  ASSERT_TRUE(WaitFor(120, [&] { return Hashes("guest1").size() >= 600; })) << "guest1 never played 600 frames";
  // The stage runs: guest2 is let in at the next visit to the map. The copies play unpaced, a stage in a few
  // seconds: a guest2 slow to start on a busy machine misses a visit, so guest1 stays for two more.
  Start("guest2", 2, WithFrames(Join(), 10000));
  WaitAll(600);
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

}  // namespace
