// Bad arguments stop the forwarder and the lab script before they touch the machine (no root needed).
#include <gtest/gtest.h>

#include "tests/tools/netimpair/NetLabShell.h"

namespace NetImpair {
namespace {

using test::LabCommand;
using test::Shell;

// Runs the forwarder and the lab script as child processes with arguments they must refuse, and
// judges them only by exit status and printed text. The first test walks one table of complete
// command lines through a single loop; the second asks the forwarder for its help and looks for
// the damage options there.
TEST(NetImpairUsage, BadArgumentsExitWithStatus2AndTheUsage) {
  const std::string netimpair = KV_NETIMPAIR;
  // Ends in a space after the script's path, so a row can append its subcommand directly; the bare
  // row runs the script with no arguments.
  const std::string lab = LabCommand("kvnlusage", "");
  // Many rows sit just past a limit: 18446744073709551616 is 2^64, one more than 64 bits hold, and
  // a 16-character device name exceeds Linux's 15.
  const std::string cases[] = {
      netimpair,
      netimpair + " --loss 10",  // no device
      netimpair + " --dev a=10.77.0.1 --loss 101",
      netimpair + " --dev a=10.77.0.1 --loss -1",
      netimpair + " --dev a=10.77.0.1 --duplicate 1x",
      netimpair + " --dev a=10.77.0.1 --reorder",
      netimpair + " --dev a=10.77.0.1 --delay-ms -5",
      netimpair + " --dev a=10.77.0.1 --reorder-hold-ms 60001",
      netimpair + " --dev a=10.77.0.1 --seed 18446744073709551616",
      netimpair + " --dev a",
      netimpair + " --dev =10.77.0.1",
      netimpair + " --dev a=10.77.0.256",
      netimpair + " --dev a=10.77.0.0/33",
      netimpair + " --dev a_name_of_16_chs=10.77.0.1",
      netimpair + " --dev a=10.77.0.1 --dev a=10.77.0.2",
      netimpair + " --dev a=10.77.0.1 --frob 1",
      netimpair + " --dev a=10.77.0.1 --corrupt 101",
      netimpair + " --dev a=10.77.0.1 --corrupt-offset 1501",
      netimpair + " --dev a=10.77.0.1 --corrupt-offset -1",
      netimpair + " --dev a=10.77.0.1 --corrupt-cut x",
      netimpair + " --dev a=10.77.0.1 --corrupt-from 10.77.0.256",
      netimpair + " --dev a=10.77.0.1 --corrupt-from 10.77.0.1/33",
      netimpair + " --dev a=10.77.0.1 --corrupt-frame 101",
      netimpair + " --dev a=10.77.0.1 --corrupt-frame-limit -1",
      lab,
      lab + "frob",
      lab + "up",
      lab + "up 0",
      lab + "up 100",
      lab + "up 99999999999999999999999",
      lab + "exec 0",
      lab + "exec x true",
      lab + "down now",
      LabCommand("'a b'", "down"),
      LabCommand("a_prefix_of_14", "down"),  // no room left for the index in a device name
      LabCommand("0kv", "down"),
  };
  for (const std::string& command : cases) {
    // A command taken as valid would run until stopped: the time limit makes that a failure, not a hang.
    const test::stShellRun run = Shell("timeout 10 " + command);
    // When the limit strikes, timeout exits with 124, so a command that kept running fails here.
    EXPECT_EQ(run.status, 2) << command << "\n" << run.output;
    // Status 2 alone could also come from the shell, for instance on a syntax error.
    EXPECT_NE(run.output.find("usage"), std::string::npos) << command << "\n" << run.output;
  }
}

TEST(NetImpairUsage, HelpNamesEveryKindOfDamage) {
  const test::stShellRun run = Shell(std::string(KV_NETIMPAIR) + " --help");
  EXPECT_EQ(run.status, 0);
  // The placeholder letters matter: a bare "--corrupt" would also be found inside "--corrupt-cut".
  for (const char* option : {"--corrupt P", "--corrupt-cut P", "--corrupt-frame P", "--corrupt-frame-limit N",
                             "--corrupt-from"}) {
    EXPECT_NE(run.output.find(option), std::string::npos) << option << "\n" << run.output;
  }
}

}  // namespace
}  // namespace NetImpair
