#pragma once
// Runs scripts/netlab.sh and the forwarder from the tests, through the shell.
#include <string>

#include "tests/tools/ShellRun.h"

namespace NetImpair {
namespace test {

using LabShell::Shell;
using LabShell::stShellRun;

// The command line of netlab.sh for the lab `prefix`, with the forwarder of this build or another.
inline std::string LabCommand(const std::string& prefix, const std::string& arguments,
                              const std::string& forwarder = KV_NETIMPAIR) {
  return "env KV_NETLAB_PREFIX=" + prefix + " NETIMPAIR=" + forwarder + " " KV_SOURCE_DIR "/scripts/netlab.sh " +
         arguments;
}

}  // namespace test
}  // namespace NetImpair
