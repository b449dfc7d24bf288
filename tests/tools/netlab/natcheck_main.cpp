// kv_natcheck: the game's NAT check, alone, for the NAT lab.
//
//   kv_natcheck --save-dir DIR [--port N] [--upnp]
//
// Reads the service hosts (and the port, unless --port) from DIR's NetSetting.ini as the game does, runs the
// check one step every 16 ms as the entry screen would, and prints its results as key=value lines (also the
// type STUN alone gave, stun_nat_type). A mapping it made is removed at the end, as the game does at exit
// (upnp_removed=1/0).
// Exit 0 when the check ended; 1 when it did not within 30 s; 2 for bad arguments.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "src/Network/CNetworkService.h"
#include "src/Network/NetSetting.h"
#include "src/shell/SaveData.h"

namespace {

constexpr auto kStep = std::chrono::milliseconds(16);
constexpr auto kTimeLimit = std::chrono::seconds(30);
constexpr char kUuid[] = "6b0d64c4-6f5e-4d2b-9a44-1f3c2e7a9b10";

int Usage(const char* problem) {
  std::fprintf(stderr, "kv_natcheck: %s\nusage: kv_natcheck --save-dir DIR [--port N] [--upnp]\n", problem);
  return 2;
}

bool ParsePort(const char* text, uint16_t* port) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

void Print(const char* key, const std::string& value) { std::printf("%s=%s\n", key, value.c_str()); }
void Print(const char* key, long value) { std::printf("%s=%ld\n", key, value); }

}  // namespace

int main(int argc, char** argv) {
  std::string saveDir;
  uint16_t port = 0;
  bool upnp = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--save-dir" && i + 1 < argc) {
      saveDir = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      if (!ParsePort(argv[++i], &port)) return Usage("--port takes a number from 1 to 65535");
    } else if (arg == "--upnp") {
      upnp = true;
    } else {
      return Usage(("unknown or incomplete option '" + arg + "'").c_str());
    }
  }
  if (saveDir.empty()) return Usage("--save-dir is needed");
  SetSaveFolder(saveDir);
  if (port == 0) port = ReadNetSettingPort();

  Network::CNetworkService& service = Network::CNetworkService::GetInstance();
  service.hosts = Network::ReadNetServiceHosts();
  Network::stNetworkSetting& s = service.Setting();
  s.port = port;
  s.mappedPort = port;
  s.nodeInfo.localPort = port;
  s.nodeInfo.globalIpv6Port = port;
  s.upnpOption = upnp ? 1 : 0;
  s.upnpDescription = u"Kovelin！";
  if (!Network::SetNetworkUUID(kUuid)) return Usage("the UUID was refused");

  service.StartNatCheck();
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  bool done = false;
  // The type as the STUN test left it, before a passing port check makes it 2: read right after the step into
  // state 4, since a step advances one state at most.
  long stunNatType = -1;
  while (!(done = service.UpdateNatCheck()) && std::chrono::steady_clock::now() < deadline) {
    if (stunNatType < 0 && s.natCheckState >= 4) stunNatType = s.nodeInfo.natType;
    std::this_thread::sleep_for(kStep);
  }
  if (!done) {
    Print("timeout", s.natCheckState);
    std::fflush(stdout);
    // The jobs still running are waited for by the service's destructor; do not wait for a hung one.
    std::_Exit(1);
  }

  const Network::stNodeInfo& info = s.nodeInfo;
  Print("nat_type", info.natType);
  Print("stun_nat_type", stunNatType);
  Print("global_ipv4", info.globalIpv4);
  Print("global_ipv4_port", info.globalIpv4Port);
  Print("global_ipv6", info.globalIpv6);
  Print("global_ipv6_port", info.globalIpv6Port);
  Print("local_ipv4", info.localIpv4);
  Print("local_port", info.localPort);
  Print("hairpin", info.hairpin);
  Print("upnp_active", s.upnpActive);
  Print("mapped_port", static_cast<long>(s.mappedPort));
  Print("ipv4_port_open", s.ipv4PortOpen);
  Print("ipv6_port_open", s.ipv6PortOpen);
  if (s.upnpActive != 0) {
    service.CloseUPnPAtExit();
    Print("upnp_removed", s.upnpActive == 0 ? 1 : 0);
  }
  std::fflush(stdout);
  Network::CNetworkService::ResetInstance();
  return 0;
}
