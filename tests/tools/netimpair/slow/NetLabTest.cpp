// Labs of two namespaces made by scripts/netlab.sh, with numbered UDP datagrams sent from the first to the
// second. Needs root, iproute2 and /dev/net/tun: skipped with the script's reason where a lab cannot be made.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/netimpair/NetLabShell.h"

namespace NetImpair {
namespace {

using test::Shell;
using test::stShellRun;

constexpr int kDatagrams = 5000;
const std::string kHelper = KV_PYTHON " " KV_SOURCE_DIR "/tests/tools/netimpair/slow/udp_numbered.py";

struct stTally {
  int lost = 0;
  int duplicates = 0;
  int outOfOrder = 0;  // first arrivals behind a higher number
};

stTally Tally(const std::vector<int>& arrivals) {
  stTally t;
  std::set<int> seen;
  int highest = -1;
  for (int n : arrivals) {
    if (!seen.insert(n).second) {
      ++t.duplicates;
      continue;
    }
    if (n < highest) ++t.outOfOrder;
    highest = std::max(highest, n);
  }
  t.lost = kDatagrams - static_cast<int>(seen.size());
  return t;
}

// A process that has ended (a zombie nobody reaped yet counts as ended; one still exiting does not).
bool Ended(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0) return line.find('Z') != std::string::npos;
  }
  return true;
}

class NetLab : public ::testing::Test {
 protected:
  void SetUp() override {
    // One name per build folder and test: runs of two builds side by side never meet, and a run cut short
    // leaves nothing that the next run of the same test does not take down first.
    uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : std::string(KV_BINARY_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
      hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    char name[16];
    std::snprintf(name, sizeof name, "kvnl%08x", hash);
    prefix_ = name;
    Shell(Lab("down"));
  }
  void TearDown() override { Shell(Lab("down")); }

  std::string Lab(const std::string& arguments) const { return test::LabCommand(prefix_, arguments, forwarder_); }

  // Brings two namespaces up, or skips; remembers the forwarder's pid.
  void Up(const std::string& options) {
    const stShellRun run = Shell(Lab("up 2 " + options));
    if (run.status == 77) GTEST_SKIP() << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    const size_t at = run.output.find("netimpair pid ");
    ASSERT_NE(at, std::string::npos) << run.output;
    pid_ = std::stoi(run.output.substr(at + 14));
  }

  // The numbers that reached namespace 1, in the order they came.
  std::vector<int> Exchange() {
    std::vector<int> arrivals;
    FILE* receiver = popen(Lab("exec 1 " + kHelper + " recv 10.77.0.2 7777").c_str(), "r");
    EXPECT_NE(receiver, nullptr);
    if (receiver == nullptr) return arrivals;
    char line[16];
    if (std::fgets(line, sizeof line, receiver) != nullptr && std::string(line) == "ready\n") {
      const stShellRun send = Shell(Lab("exec 0 " + kHelper + " send 10.77.0.2 7777 " + std::to_string(kDatagrams)));
      EXPECT_EQ(send.status, 0) << send.output;
      int n;
      while (std::fscanf(receiver, "%d", &n) == 1) arrivals.push_back(n);
    } else {
      ADD_FAILURE() << "the receiver did not start";
    }
    EXPECT_EQ(pclose(receiver), 0);
    return arrivals;
  }

  // Takes the lab down and checks that nothing of it is left.
  void DownAndExpectNothingLeft() {
    const stShellRun down = Shell(Lab("down"));
    EXPECT_EQ(down.status, 0) << down.output;
    for (const char* index : {"0", "1"}) {
      const std::string name = prefix_ + index;
      EXPECT_NE(access(("/run/netns/" + name).c_str(), F_OK), 0) << "namespace " << name << " is left";
      EXPECT_NE(Shell("ip link show " + name).status, 0) << "device " << name << " is left";
    }
    EXPECT_TRUE(Ended(pid_)) << "the forwarder (pid " << pid_ << ") still runs";
    EXPECT_NE(access(("/run/netlab." + prefix_).c_str(), F_OK), 0) << "the lab's state is left";
    last_down_ = down.output;
  }

  std::string prefix_;
  std::string forwarder_ = KV_NETIMPAIR;
  int pid_ = 0;
  std::string last_down_;
};

TEST_F(NetLab, ImpairedLinkLosesDuplicatesAndReordersAboutAsAsked) {
  Up("--loss 10 --duplicate 10 --reorder 10 --seed 7");
  if (IsSkipped() || HasFatalFailure()) return;
  const stTally t = Tally(Exchange());
  // Seeded, so one outcome; the bounds are generous so that a sound forwarder with another seed passes too.
  // Of 5000: 500 lost, 10 % of the 4500 left duplicated, 4500 x 0.1 / 1.1 held (the packet that frees a hold
  // is never held itself).
  EXPECT_NEAR(t.lost, 500, 150);
  EXPECT_NEAR(t.duplicates, 450, 150);
  EXPECT_NEAR(t.outOfOrder, 410, 150);
  DownAndExpectNothingLeft();
  EXPECT_NE(last_down_.find("netimpair: received 5000 "), std::string::npos) << last_down_;
}

TEST_F(NetLab, UnimpairedLinkDeliversEveryDatagramOnceInOrder) {
  Up("");
  if (IsSkipped() || HasFatalFailure()) return;
  std::vector<int> expected(kDatagrams);
  for (int i = 0; i < kDatagrams; ++i) expected[i] = i;
  EXPECT_EQ(Exchange(), expected);
  DownAndExpectNothingLeft();
}

TEST_F(NetLab, DownClearsALabWhoseForwarderWasKilled) {
  Up("--loss 50");
  if (IsSkipped() || HasFatalFailure()) return;
  const stShellRun again = Shell(Lab("up 2"));
  EXPECT_EQ(again.status, 1) << "a second lab under the same name\n" << again.output;
  // Taken down at once: the killed forwarder may still be exiting, which down waits for.
  ASSERT_EQ(kill(pid_, SIGKILL), 0);
  DownAndExpectNothingLeft();
  EXPECT_EQ(Shell(Lab("down")).status, 0) << "down twice";
}

// A forwarder that removes its pid file at once on SIGTERM but takes a while to end: down waits for the process.
TEST_F(NetLab, DownWaitsForAForwarderThatEndsAfterItsPidFileIsGone) {
  forwarder_ = KV_SOURCE_DIR "/tests/tools/netimpair/slow/lingering_forwarder.sh";
  Up("");
  if (IsSkipped() || HasFatalFailure()) return;
  DownAndExpectNothingLeft();
}

}  // namespace
}  // namespace NetImpair
