/*
 * Finds out how this copy can be reached from outside: it maps a UDP port on the router, asks a
 * web service for the public address and open ports, runs a STUN test and echoes probe datagrams.
 * Each job copies what it needs from the service's settings in Prepare, so that Run can block on
 * the network with its own copies. Results come back through atomics or the shared node
 * information. Failures end as empty text, 0 or an untouched field rather than as an exception.
 * The echo server stands apart from the jobs, with a thread and socket that Start and Stop manage.
 */
#include "src/Network/CNatCheckJobs.h"

#include <cerrno>
#include <cstdio>

#include "platform/net/Socket.h"
#include "platform/net/UpnpPortMapping.h"
#include "src/Network/CNet/CNetText.h"
#include "src/Network/CNetworkService.h"
#include "src/Network/NetRequest.h"
#include "src/shell/CrashDumps.h"

namespace Network {

namespace {

// With internal port 7000 the opener asks for external ports 7000 to 7009 at most.
constexpr int kUpnpTries = 10;
constexpr size_t kInternalClientMax = 50;

class CUpnpPortMapper : public IPortMapper {
 public:
  explicit CUpnpPortMapper(std::unique_ptr<NetUpnp::CUpnpGateway> gateway) : gateway_(std::move(gateway)) {}
  eAdd AddUdpMapping(uint16_t externalPort, uint16_t internalPort, const std::string& internalClient,
                     const std::u16string& description) override {
    switch (gateway_->AddUdpMapping(externalPort, internalPort, internalClient, ConvertToUtf8(description))) {
      case NetUpnp::eMapResult::Ok:
        return eAdd::Ok;
      case NetUpnp::eMapResult::Busy:
        return eAdd::Busy;
      default:
        return eAdd::Failed;
    }
  }
  bool RemoveUdpMapping(uint16_t externalPort) override { return gateway_->RemoveUdpMapping(externalPort); }

 private:
  std::unique_ptr<NetUpnp::CUpnpGateway> gateway_;
};

// A missing factory, a throwing one and a router that was not found all give null, so callers have
// one case to handle.
std::unique_ptr<IPortMapper> FindPortMapper(CNetworkService* service) {
  if (!service->portMapperFactory) return nullptr;
  try {
    return service->portMapperFactory();
  } catch (...) {
    return nullptr;
  }
}

// The check service's reply as one trimmed line; false when there was none.
bool TrimmedReply(const std::vector<uint8_t>& body, std::string* text) {
  if (!ReplyText(body, false, text)) return false;
  const char* blanks = " \t\r\n";
  const size_t first = text->find_first_not_of(blanks);
  // A reply of blanks alone counts as none; without this exit, substr would get npos as its start
  // and throw.
  if (first == std::string::npos) {
    text->clear();
    return false;
  }
  *text = text->substr(first, text->find_last_not_of(blanks) - first + 1);
  return true;
}

bool IsIpv4Text(const std::string& text) {
  NetSocket::stIpv4 address;
  return NetSocket::ParseDotted(text.c_str(), &address);
}

// A plain IPv6 address: no zone, and not an IPv4 address in its mapped form (the IPv4 check's business).
bool IsIpv6Text(const std::string& text) {
  if (text.find(':') == std::string::npos || text.find_first_of("%.") != std::string::npos) return false;
  NetSocket::stUdpAddress address;
  return NetSocket::ParseNumericAddress(text, 0, true, &address);
}

// The NAT types of the STUN results that tell one; 0 for the others.
int32_t NatTypeOfStunResult(int result) {
  // Results that fall to the default make CStun::Run leave the node information as it was.
  switch (result) {
    case kStunOpen:
      return kNatNone;
    case kStunConeNat:
      return kNatFullCone;
    case kStunRestrictedNat:
      return kNatRestricted;
    case kStunPortRestrictedNat:
      return kNatPortRestricted;
    case kStunSymmetricNat:
      return kNatSymmetric;
    default:
      return kNatUnknown;
  }
}

}  // namespace

PortMapperFactory UpnpPortMapperFactory() {
  // The search runs when the returned function is called, not here, so building the factory does
  // not block.
  return []() -> std::unique_ptr<IPortMapper> {
    auto gateway = NetUpnp::CUpnpGateway::Discover();
    if (!gateway) return nullptr;
    return std::make_unique<CUpnpPortMapper>(std::move(gateway));
  };
}

std::string CheckerReplyAddress(const std::vector<uint8_t>& body, bool ipv6) {
  std::string text;
  if (!TrimmedReply(body, &text)) return std::string();
  return (ipv6 ? IsIpv6Text(text) : IsIpv4Text(text)) ? text : std::string();
}

int32_t PortCheckReplyPort(const std::vector<uint8_t>& body) {
  std::string text;
  if (!ReplyText(body, false, &text)) return 0;
  const int64_t port = ReadLeadingNumber(text);
  // The range is checked on the 64-bit value, before narrowing: 4294967297 cast first would become
  // 1 and pass as a port. 0 is free to mean failure because it is no valid port.
  return port >= 1 && port <= 65535 ? static_cast<int32_t>(port) : 0;
}

int32_t RunPortCheck(const std::string& baseUrl, uint16_t port) {
  if (baseUrl.empty()) return 0;
  try {
    return PortCheckReplyPort(RequestJobHttpGet(baseUrl + "/udp_open_check.php?port=" + std::to_string(port)));
  } catch (...) {
    return 0;
  }
}

void CUPnPOpener::Prepare() {
  stNetworkSetting& s = service_->Setting();
  internalPort_ = s.port;
  enabled_ = s.upnpOption;
  description_ = s.upnpDescription;
  s.nodeInfo.localIpv4.clear();
  success_.store(0);
  // Until a mapping succeeds the external port reads as the local one; success_ tells the two
  // cases apart.
  externalPort_.store(s.port);
}

void CUPnPOpener::Run() {
  // Always: this is where the local address comes from, UPnP or not.
  std::string local = GetLocalIPv4Address();
  service_->Setting().nodeInfo.localIpv4 = local;
  if (enabled_ == 0 || local.empty()) return;
  if (local.size() > kInternalClientMax) local.resize(kInternalClientMax);
  const std::unique_ptr<IPortMapper> mapper = FindPortMapper(service_);
  if (!mapper) return;
  // The sum is an int, so it cannot wrap: from port 65530 the loop tries 65530 to 65535 and ends
  // after six tries.
  for (int i = 0; i < kUpnpTries && internalPort_ + i <= 65535; ++i) {
    const auto external = static_cast<uint16_t>(internalPort_ + i);
    const IPortMapper::eAdd added = mapper->AddUdpMapping(external, internalPort_, local, description_);
    if (added == IPortMapper::eAdd::Ok) {
      // The port is stored before the flag, so a thread that sees success 1 also reads the mapped
      // port.
      externalPort_.store(external);
      success_.store(1);
      return;
    }
    // Only a taken port is worth another number; any other failure ends the search at once.
    if (added != IPortMapper::eAdd::Busy) return;
  }
}

void CUPnPCloser::Prepare() {
  externalPort_.store(static_cast<int32_t>(service_->Setting().mappedPort));
  success_.store(0);
}

void CUPnPCloser::Run() {
  const int32_t port = externalPort_.load();
  // Checked before the cast to 16 bits, which would turn 65537 into 1 and remove some other
  // mapping.
  if (port < 1 || port > 65535) return;
  const std::unique_ptr<IPortMapper> mapper = FindPortMapper(service_);
  if (mapper && mapper->RemoveUdpMapping(static_cast<uint16_t>(port))) success_.store(1);
}

// Returns a reference into the shared node information, so Prepare's clear and Run's assignment
// act on the same field, chosen by the address family.
std::string& CAddressChecker::Text() {
  stNodeInfo& info = service_->Setting().nodeInfo;
  return ipv6_ ? info.globalIpv6 : info.globalIpv4;
}

void CAddressChecker::Prepare() {
  baseUrl_ = ipv6_ ? service_->hosts.checkUrlV6 : service_->hosts.checkUrlV4;
  Text().clear();
}

void CAddressChecker::Run() {
  if (baseUrl_.empty()) return;
  std::string text;
  try {
    text = CheckerReplyAddress(RequestJobHttpGet(baseUrl_ + "/checker.php"), ipv6_);
  } catch (...) {
    text.clear();
  }
  // Assigned on failure too, as empty text; a reply of the wrong family is also empty by now.
  Text() = text;
}

StunTestRun DefaultStunTest() {
  return [](stStunAddress* address, const stStunAddress& server, bool* preservePort, bool* hairpin, uint16_t port) {
    return RunStunNatTest(address, server, preservePort, hairpin, port);
  };
}

void CStun::Prepare() {
  server_ = service_->hosts.stunServer;
  localPort_ = service_->Setting().port;
  // A test function set on the service takes the place of the real STUN exchange.
  test_ = service_->stunTest ? service_->stunTest : DefaultStunTest();
  running_.store(0);
}

void CStun::Run() {
  stStunAddress server;
  // An unknown server still runs the test, which then gets no replies.
  if (!ResolveStunServer(server_, &server)) server.port = 65535;
  running_.store(1);
  stStunAddress mapped;
  bool preservePort = false;
  bool hairpin = false;
  const int result = test_(&mapped, server, &preservePort, &hairpin, localPort_);
  const int32_t natType = NatTypeOfStunResult(result);
  if (natType == kNatUnknown) {
    running_.store(0);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (mapped.addr >> 24) & 0xFFu, (mapped.addr >> 16) & 0xFFu,
                (mapped.addr >> 8) & 0xFFu, mapped.addr & 0xFFu);
  // Reached only with a known NAT type, so an unusable test does not overwrite an IPv4 text that
  // is already there.
  stNodeInfo& info = service_->Setting().nodeInfo;
  info.globalIpv4 = text;
  info.natType = natType;
  info.globalIpv4Port = mapped.port;
  info.hairpin = hairpin ? 1 : 0;
}

void CIPv4PortChecker::Prepare() {
  baseUrl_ = service_->hosts.checkUrlV4;
  firstPort_.store(static_cast<uint16_t>(service_->Setting().mappedPort));
  secondPort_.store(service_->Setting().port);
  result_.store(0);
}

void CIPv4PortChecker::Run() {
  const uint16_t first = firstPort_.load();
  const uint16_t second = secondPort_.load();
  int32_t result = RunPortCheck(baseUrl_, first);
  // The mapped port is asked about first and the local port is the fallback. When both are the
  // same number, a second request would only repeat the first.
  if (result == 0 && second != first) result = RunPortCheck(baseUrl_, second);
  result_.store(result);
}

void CIPv6PortChecker::Prepare() {
  baseUrl_ = service_->hosts.checkUrlV6;
  port_ = service_->Setting().port;
  result_.store(0);
}

void CIPv6PortChecker::Run() { result_.store(RunPortCheck(baseUrl_, port_)); }

bool CUDPEchoServer::Start() {
  // A running echo must end first: it holds the socket, and assigning to a thread that is still
  // joinable terminates the program.
  Stop();
  const stNetworkSetting& s = service_->Setting();
  if (!socket_.Open(s.port, !s.nodeInfo.globalIpv6.empty())) return false;
  try {
    thread_ = std::thread(&CUDPEchoServer::Loop, this);
  } catch (...) {
    // Closed here because no thread was started: Stop returns early when there is nothing to join
    // and would leave the port bound.
    socket_.Close();
    return false;
  }
  return true;
}

// The order matters: the wake gets Loop out of its wait, the join makes sure that it has left, and
// only then are the wake reset and the socket closed. Resetting before the join could let the loop
// miss the wake and block the join. Calling this with no echo running does nothing.
void CUDPEchoServer::Stop() {
  if (!thread_.joinable()) return;
  socket_.Wake();
  thread_.join();
  socket_.ResetWake();
  socket_.Close();
}

void CUDPEchoServer::Loop() {
  try {
    uint8_t buffer[kMaxEcho];
    for (;;) {
      const NetSocket::CUdpSocket::eWait wait = socket_.Wait(-1);
      if (wait == NetSocket::CUdpSocket::eWait::Woken || wait == NetSocket::CUdpSocket::eWait::Error) return;
      if (wait != NetSocket::CUdpSocket::eWait::Readable) continue;
      NetSocket::stUdpAddress from;
      const ssize_t n = socket_.Receive(buffer, sizeof buffer, &from);
      if (n < 0) {
        // A refusal reported for an earlier answer, or nothing there after all: keep serving.
        if (errno == ECONNREFUSED || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return;
      }
      // A length above the buffer's 100 bytes marks a datagram that did not fit; sending that many
      // bytes back would read past the buffer.
      if (static_cast<size_t>(n) > sizeof buffer) continue;
      socket_.SendTo(buffer, static_cast<size_t>(n), from);
    }
  } catch (...) {
    // An exception leaving a thread's function would terminate the program, so it ends here with a
    // dump and the echo stops. The thread stays joinable until Stop, so Running still says true.
    WriteMiniDump(kCrashKindNetwork);
  }
}

}  // namespace Network
