// The game's own NAT check (kv_natcheck) behind each kind of router of scripts/natlab.sh, all clients of a lab
// at once: each is classed as its NAT lets others in, sees the router's public address as its global one and
// its own as the local one, the hairpin flag follows the router, and a UPnP gateway's mapping is opened (past
// ports the gateway has given to others), passes the port check and is removed again. Needs root, iproute2,
// nftables, stund and miniupnpd: skipped with the script's reason without them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/netlab/NatLabShell.h"

namespace Network {
namespace {

namespace fs = std::filesystem;
using NatLab::test::CLabProcess;
using NatLab::test::CNatLab;
using NatLab::test::stShellRun;

constexpr uint16_t kPort = 12000;
// A check takes a few seconds; the UPnP client searches for its gateway twice (about 2 s each).
constexpr int kCheckTimeoutMs = 40000;

using Results = std::map<std::string, std::string>;

Results ParseResults(const std::string& output) {
  Results results;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) results[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return results;
}

// What the check must find behind one router. The port check (the check service's datagram to the public
// port, answered by the echo) runs after STUN and, when it passes, makes the type 2 whatever STUN said: so a
// client without NAT ends as 2 (STUN's 1 before), and so does a port-restricted one with a UPnP mapping.
struct stClientCase {
  const char* kind;
  bool upnp;
  int busyPorts;    // the gateway's ports from kPort up, mapped to another machine before the check
  int stunNatType;  // after the STUN step
  int natType;      // at the end
  bool portOpen;
  bool hairpin;
};

class NatCheckLab : public ::testing::Test {
 protected:
  void SetUp() override {
    lab_ = std::make_unique<CNatLab>(NatLab::test::PrefixForTest("kvnc"));
    char folder[] = "/tmp/kv-natcheck-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  void TearDown() override {
    lab_.reset();
    if (HasFailure()) {
      std::cerr << "run folder kept: " << dir_ << "\n";
    } else {
      fs::remove_all(dir_);
    }
  }

  // Client I of the lab is clients[I]; every client runs the check at once, then each is compared.
  void CheckAll(const std::vector<stClientCase>& clients, const std::string& labOptions) {
    std::vector<std::string> kinds;
    std::string options = labOptions;
    for (size_t i = 0; i < clients.size(); ++i) {
      kinds.push_back(clients[i].kind);
      if (clients[i].upnp) options += " --upnp " + std::to_string(i);
    }
    const stShellRun up = lab_->Up(kinds, options);
    if (up.status == 77) GTEST_SKIP() << up.output;
    ASSERT_EQ(up.status, 0) << up.output;

    std::vector<std::unique_ptr<CLabProcess>> runs;
    for (size_t i = 0; i < clients.size(); ++i) {
      const std::string client = "c" + std::to_string(i);
      for (int busy = 0; busy < clients[i].busyPorts; ++busy) {
        const std::string port = std::to_string(kPort + busy);
        const stShellRun mapped =
            lab_->Exec(client, "upnpc -a " + OtherMachine(client) + " " + port + " " + port + " UDP");
        ASSERT_NE(mapped.output.find("is redirected to internal " + OtherMachine(client)), std::string::npos)
            << mapped.output;
      }
      const std::string save = (dir_ / client).string();
      ASSERT_EQ(lab_->WriteNetSetting(save, kPort), 0) << client;
      std::vector<std::string> argv = {KV_NATCHECK, "--save-dir", save};
      if (clients[i].upnp) argv.push_back("--upnp");
      runs.push_back(lab_->Start(client, argv, (dir_ / (client + ".out")).string()));
      ASSERT_NE(runs.back(), nullptr) << client;
    }

    for (size_t i = 0; i < clients.size(); ++i) {
      const stClientCase& c = clients[i];
      const std::string client = "c" + std::to_string(i);
      SCOPED_TRACE(client + " " + c.kind + (c.upnp ? " with UPnP" : ""));
      CLabProcess& run = *runs[i];
      ASSERT_EQ(run.Wait(kCheckTimeoutMs), 0) << run.Output();
      Results r = ParseResults(run.Output());
      const std::string port = std::to_string(kPort);
      // The opener tries the port first and the next ones while the gateway answers busy.
      const std::string mappedPort = std::to_string(kPort + (c.upnp ? c.busyPorts : 0));
      EXPECT_EQ(r["stun_nat_type"], std::to_string(c.stunNatType)) << run.Output();
      EXPECT_EQ(r["nat_type"], std::to_string(c.natType)) << run.Output();
      EXPECT_EQ(r["global_ipv4"], lab_->Addr("p" + std::to_string(i))) << run.Output();
      EXPECT_EQ(r["local_ipv4"], lab_->Addr(client)) << run.Output();
      EXPECT_EQ(r["local_port"], port);
      EXPECT_EQ(r["global_ipv6"], "");  // the lab has no IPv6 and no IPv6 check service
      EXPECT_EQ(r["ipv4_port_open"], c.portOpen ? "1" : "0") << run.Output();
      EXPECT_EQ(r["hairpin"], c.hairpin ? "1" : "0") << run.Output();
      EXPECT_EQ(r["upnp_active"], c.upnp ? "1" : "0") << run.Output();
      EXPECT_EQ(r["mapped_port"], mappedPort);
      // The routers keep the inside port while it is free, and the port check reports the mapped one; the
      // symmetric router picks a new port per destination (the one STUN's server saw is reported).
      if (c.kind != std::string("symmetric")) {
        EXPECT_EQ(r["global_ipv4_port"], mappedPort) << run.Output();
      } else {
        EXPECT_GT(std::atoi(r["global_ipv4_port"].c_str()), 0) << run.Output();
      }
      if (c.upnp) {
        EXPECT_EQ(r["upnp_removed"], "1") << run.Output();
        // The gateway answers, keeps the others' mappings and has none to the client any more.
        const stShellRun list = lab_->Exec(client, "upnpc -l");
        EXPECT_NE(list.output.find("ExternalIPAddress = " + lab_->Addr("p" + std::to_string(i))), std::string::npos)
            << list.output;
        EXPECT_EQ(list.output.find("->" + lab_->Addr(client) + ":"), std::string::npos) << list.output;
        for (int busy = 0; busy < c.busyPorts; ++busy) {
          const std::string other = std::to_string(kPort + busy) + "->" + OtherMachine(client) + ":";
          EXPECT_NE(list.output.find(other), std::string::npos) << list.output;
        }
      } else {
        EXPECT_EQ(r.count("upnp_removed"), 0u);
      }
    }
  }

  // Another address of client I's network, whom the gateway maps ports for as well.
  std::string OtherMachine(const std::string& client) const {
    const std::string own = lab_->Addr(client);
    return own.substr(0, own.rfind('.')) + ".9";
  }

  std::unique_ptr<CNatLab> lab_;
  fs::path dir_;
};

TEST_F(NatCheckLab, ClassesEachKindOfRouterWithHairpin) {
  CheckAll(
      {
          {"none", false, 0, 1, 2, true, true},  // its own address: the datagram to itself always comes back
          {"full-cone", false, 0, 2, 2, true, true},
          {"restricted", false, 0, 3, 3, false, true},
          {"port-restricted", false, 0, 4, 4, false, false},
          {"symmetric", false, 0, 5, 5, false, false},
          // STUN's tests from the second port (port + 1) meet no mapping: still port-restricted to STUN.
          {"port-restricted", true, 0, 4, 2, true, false},
      },
      "--hairpin");
}

TEST_F(NatCheckLab, TellsNoHairpinAndMapsPastTakenPorts) {
  CheckAll(
      {
          {"full-cone", false, 0, 2, 2, true, false},
          {"restricted", false, 0, 3, 3, false, false},
          {"port-restricted", true, 2, 4, 2, true, false},
      },
      "");
}

}  // namespace
}  // namespace Network
