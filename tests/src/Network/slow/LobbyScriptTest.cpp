// The README's recipe for a lobby game on one machine: scripts/lobby_bots.sh prepares two save folders as a
// person would, starts the local services and runs a lobby host and a joiner whose stand-ins press player 1's
// buttons all the way. Run in a network namespace of its own, whose loopback has the services' fixed ports
// free, with a local address and a default route as a machine on a LAN has (two copies behind one global
// address meet at their local one); needs root (skipped otherwise).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/src/scenes/GameRun.h"
#include "tests/tools/ShellRun.h"

namespace {

TEST(LobbyScript, TheReadmesLobbyGameRunsAsWritten) {
  if (geteuid() != 0 || LabShell::Shell("unshare -n true").status != 0) {
    GTEST_SKIP() << "needs root and network namespaces";
  }
  const std::filesystem::path dir = gamerun::MakeFolder("kv-lobbyscript");
  ASSERT_FALSE(dir.empty());
  const std::string command = "env XDG_RUNTIME_DIR=" + dir.string() + " KOVELIN=" KV_BINARY_DIR
                              "/kovelin KV_PROGRAM_DIR=" KV_GENERATED_DIR
                              "/sample unshare -n sh -c 'ip link set lo up && ip link add kvlan0 type veth peer name kvlan1 && "
                              "ip addr add 10.99.0.1/24 dev kvlan0 && ip link set kvlan0 up && ip link set kvlan1 up && "
                              "ip route add default via 10.99.0.2 && exec \"$0\" \"$1\"' " KV_SOURCE_DIR
                              "/scripts/lobby_bots.sh " +
                              (dir / "run").string();
  const LabShell::stShellRun run = LabShell::Shell(command);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("frames together with the same state, and both came back to the title"),
            std::string::npos)
      << run.output;
  if (!HasFailure()) gamerun::RemoveFolder(dir);
}

}  // namespace
