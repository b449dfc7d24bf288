// The scripts that start the local stand-ins of the outside services (netservices.sh, and lobby_bots.sh and the
// network screens' test shell above it), each run in a network namespace of the test's own (own_network.sh),
// whose loopback has the services' fixed ports free: they start without looking up a name, and a failure says
// why and leaves no process of theirs behind. Needs root, namespaces and stund (skipped otherwise).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/src/scenes/GameRun.h"
#include "tests/tools/ShellRun.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = KV_SOURCE_DIR;

// The cases make the STUN server fail too (scripts/setup.sh installs it).
bool CanRun() {
  return geteuid() == 0 && access("/usr/sbin/stund", X_OK) == 0 && LabShell::Shell("unshare -m -n true").status == 0;
}

// `command` run by own_network.sh in a namespace of its own, with its files under `dir`.
LabShell::stShellRun InOwnNetwork(const fs::path& dir, const std::string& options, const std::string& command) {
  return LabShell::Shell("env XDG_RUNTIME_DIR='" + dir.string() + "' unshare -m -n bash '" + kSource +
                         "/tests/scripts/slow/own_network.sh' " + options + " " + command);
}

// The lines own_network.sh wrote about processes still in the namespace.
std::string Leftovers(const std::string& output) {
  std::string left;
  size_t at = 0;
  while ((at = output.find("left: ", at)) != std::string::npos) {
    const size_t end = output.find('\n', at);
    left += output.substr(at, end - at) + "\n";
    at = end;
  }
  return left;
}

struct stTakenPort {
  const char* hold;     // own_network.sh --hold's arguments
  const char* service;  // the service that wants the port
};

// Before the others, among them and last: a start that fails stops what it began and names the cause.
TEST(NetServices, AFailedStartSaysWhyAndStopsWhatItStarted) {
  if (!CanRun()) GTEST_SKIP() << "needs root, namespaces and stund";
  const std::vector<stTakenPort> cases = {
      {"tcp 127.0.0.1 10180", "lobby"},
      {"udp 127.0.0.1 3478", "stun"},
      {"udp 127.0.0.1 10101", "rendezvous"},
  };
  for (const stTakenPort& c : cases) {
    SCOPED_TRACE(c.service);
    const fs::path dir = gamerun::MakeFolder("kv-netservices");
    ASSERT_FALSE(dir.empty());
    const LabShell::stShellRun run =
        InOwnNetwork(dir, std::string("--lan --hold ") + c.hold, kSource + "/scripts/netservices.sh start");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("status: 1\n"), std::string::npos) << run.output;
    // The STUN server ends with status 0 whatever went wrong.
    EXPECT_NE(run.output.find(std::string("netservices: ") + c.service + " did not start: it ended with exit status"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("in use"), std::string::npos) << "the service's log\n" << run.output;
    EXPECT_EQ(Leftovers(run.output), "") << run.output;
    gamerun::RemoveFolder(dir);
  }
}

// Where ::1 has no name in /etc/hosts and no name server answers, every look-up waits out the resolver's
// time-outs, longer than the start waits for a service: the services bind without asking for any name.
TEST(NetServices, StartLooksUpNoName) {
  if (!CanRun()) GTEST_SKIP() << "needs root, namespaces and stund";
  const fs::path dir = gamerun::MakeFolder("kv-netservices");
  ASSERT_FALSE(dir.empty());
  const std::string script = kSource + "/scripts/netservices.sh";
  const LabShell::stShellRun run =
      InOwnNetwork(dir, "--lan --unanswered-names '" + dir.string() + "'",
                   "sh -c '\"$0\" start && \"$0\" status; rc=$?; \"$0\" stop; exit $rc' " + script);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("status: 0\n"), std::string::npos) << run.output;
  for (const char* service : {"lobby", "check", "check6", "stun", "rendezvous"}) {
    EXPECT_NE(run.output.find(std::string(service) + ": running"), std::string::npos) << service << "\n"
                                                                                       << run.output;
  }
  EXPECT_EQ(Leftovers(run.output), "") << run.output;
  gamerun::RemoveFolder(dir);
}

struct stFailingRun {
  const char* what;
  const char* options;  // own_network.sh's; network_screens.sh makes its LAN itself
  std::string command;
};

// The scripts that start the services take them down when they fail, whether the start failed or what came
// after it: the services, and the copies of the game.
TEST(ServiceScripts, AFailingRunLeavesNoProcess) {
  if (!CanRun()) GTEST_SKIP() << "needs root, namespaces and stund";
  const std::string program = " KV_PROGRAM_DIR=" KV_GENERATED_DIR "/sample ";
  const std::string bots = "env KOVELIN=" KV_BINARY_DIR "/kovelin" + program + kSource + "/scripts/lobby_bots.sh";
  const std::string falseBots = "env KOVELIN=/bin/false" + program + kSource + "/scripts/lobby_bots.sh";
  const std::string screens = "sh " + kSource + "/tests/src/scenes/slow/network_screens.sh " + kSource;
  const std::vector<stFailingRun> cases = {
      {"lobby_bots.sh, a service's port taken", "--lan --hold udp 127.0.0.1 3478", bots},
      {"lobby_bots.sh, the game failing", "--lan", falseBots},
      {"network_screens.sh, a service's port taken", "--hold udp 127.0.0.1 3478", screens + " /bin/true"},
      {"network_screens.sh, the game failing", "", screens + " /bin/false"},
  };
  for (const stFailingRun& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = gamerun::MakeFolder("kv-servicescripts");
    ASSERT_FALSE(dir.empty());
    const LabShell::stShellRun run = InOwnNetwork(dir, c.options, c.command + " '" + (dir / "run").string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("status: 0\n"), std::string::npos) << "the run did not fail\n" << run.output;
    EXPECT_NE(run.output.find("status: "), std::string::npos) << run.output;
    EXPECT_EQ(Leftovers(run.output), "") << run.output;
    gamerun::RemoveFolder(dir);
  }
}

}  // namespace
