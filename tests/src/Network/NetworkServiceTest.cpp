/*
 * Tests of CNetworkService: the NAT check from start to finish, the parsing of the check service's
 * replies, the lobby reset and the UDP echo server. The fixture resets the single service
 * instance, puts a fake router and a fake STUN test in it, and points its URLs at small HTTP
 * servers run as child processes on the loopback. A test sets up the fakes and the settings first,
 * then calls RunCheck, which steps the service until state 5, and then reads the results from
 * Setting(). Restart brings the same instance back to state 0 for another check.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/Network/CNet/CNetGlue.h"
#include "src/Network/CNetworkService.h"
#include "tests/TestChildServer.h"

namespace {

using namespace Network;
namespace fs = std::filesystem;

// Fixed replies by path (the query ignored): "PATH=HEX" arguments; any other path is a 404.
const char* const kCannedServer = "import sys\nsys.path.insert(0, '" KV_SOURCE_DIR "/tools/netlab')\n" R"(
import http.server
from standin import NumericHTTPServer
replies = {}
args = sys.argv[1:]
for a in args:
    if "=" in a:
        k, v = a.split("=", 1)
        replies[k] = bytes.fromhex(v)
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a):
        pass
    def do_GET(self):
        body = replies.get(self.path.split("?", 1)[0])
        self.send_response(404 if body is None else 200)
        self.send_header("Content-Length", str(len(body or b"")))
        self.end_headers()
        self.wfile.write(body or b"")
s = NumericHTTPServer(("127.0.0.1", 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()
)";

// Lets a reply hold any bytes, such as line ends or a byte order mark, and still pass as a plain
// command argument: "0" becomes "30". The loop variable is unsigned because a negative char would
// widen to eight digits and b has room for two and the terminator.
std::string Hex(const std::string& text) {
  std::string out;
  char b[3];
  for (unsigned char c : text) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// A router that answers busy for its first `busyPorts` additions, or fails, or is not there.
struct FakeGateway {
  // Held by the factory and by both mapper calls. The tests read the fields without it, so they do
  // that only after RunCheck or Restart has returned.
  std::mutex lock;
  bool absent = false;
  bool failing = false;
  int busyPorts = 0;
  int searches = 0;
  struct Add {
    uint16_t external;
    uint16_t internal;
    std::string client;
    std::u16string description;
  };
  std::vector<Add> adds;
  std::vector<uint16_t> removes;
};

// Shares the gateway rather than owning it: the mapper itself belongs to the service, and the
// record of calls has to outlive it.
class FakeMapper : public IPortMapper {
 public:
  explicit FakeMapper(std::shared_ptr<FakeGateway> g) : g_(std::move(g)) {}
  eAdd AddUdpMapping(uint16_t external, uint16_t internal, const std::string& client,
                     const std::u16string& description) override {
    std::lock_guard<std::mutex> l(g_->lock);
    // Recorded before the outcome is decided, so refused attempts count in adds too.
    g_->adds.push_back({external, internal, client, description});
    if (g_->failing) return eAdd::Failed;
    // The new entry is already counted. With busyPorts 2 the sizes 1 and 2 give Busy, and the
    // third attempt, 3 <= 2 being false, gives Ok.
    return static_cast<int>(g_->adds.size()) <= g_->busyPorts ? eAdd::Busy : eAdd::Ok;
  }
  bool RemoveUdpMapping(uint16_t external) override {
    std::lock_guard<std::mutex> l(g_->lock);
    // A failing removal is recorded as well; only the returned value differs.
    g_->removes.push_back(external);
    return !g_->failing;
  }

 private:
  std::shared_ptr<FakeGateway> g_;
};

// What the fake STUN test answers and what it was asked. The default result tells no NAT type, so
// a test that does not set one sees only what the HTTP checks found.
struct FakeStun {
  int result = kStunBlocked;
  uint32_t mappedAddr = 0xCB007107;  // 203.0.113.7
  uint16_t mappedPort = 40000;
  bool hairpin = true;
  int calls = 0;
  uint16_t localPort = 0;
};

// Asks the system for a port by binding to port 0, then closes the socket so that the service can
// bind the port itself.
uint16_t FreeUdpPort() {
  const int fd = socket(AF_INET6, SOCK_DGRAM, 0);
  const int off = 0;
  // With IPV6_V6ONLY off the socket covers IPv4 too, so the port found is free for both families.
  setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_any;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  // Leave room for the mapped ports above it.
  const uint16_t port = ntohs(a.sin6_port);
  // The mapping tests look as far as nine ports above this one, and the sum must stay within 16
  // bits. 65400 would come back as 64400, while 65000 is returned as it is.
  return port > 65000 ? static_cast<uint16_t>(port - 1000) : port;
}

// inet_pton takes only four full decimal parts, so an empty text or a short form such as
// "203.0.113" is false.
bool IsDotted(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

class NetworkServiceTest : public testing::Test {
 protected:
  // The two check servers are started once and shared by all tests of the suite. Port 0 lets the
  // system choose, and port() tells which one it was. One listens on the IPv4 loopback and one on
  // the IPv6 loopback, so each sees a caller of its own family.
  static void SetUpTestSuite() {
    check4_ =
        new TestChildServer({KV_SOURCE_DIR "/tools/netlab/check_server.py", "--bind", "127.0.0.1", "--port", "0"});
    check6_ = new TestChildServer({KV_SOURCE_DIR "/tools/netlab/check_server.py", "--bind", "::1", "--port", "0"});
  }
  static void TearDownTestSuite() {
    delete check4_;
    delete check6_;
  }

  // Some tests call TearDown and SetUp again inside a loop to get a new service for each case.
  // svc_ changes then, so a reference taken from Setting() before that must not be used
  // afterwards.
  void SetUp() override {
    ASSERT_NE(check4_->port(), 0);
    ASSERT_NE(check6_->port(), 0);
    CNetworkService::ResetInstance();
    svc_ = &CNetworkService::GetInstance();
    // The lambda copies the shared pointer as it is now. A test that wants a new gateway or STUN
    // fake has to replace gateway_ or stun_ before it calls SetUp, or the service keeps using the
    // old one.
    svc_->portMapperFactory = [g = gateway_]() -> std::unique_ptr<IPortMapper> {
      std::lock_guard<std::mutex> l(g->lock);
      // Counted before the absent test, so a search that finds no router is still a search.
      ++g->searches;
      if (g->absent) return nullptr;
      return std::make_unique<FakeMapper>(g);
    };
    svc_->stunTest = [s = stun_](stStunAddress* address, const stStunAddress&, bool* preservePort, bool* hairpin,
                                 uint16_t localPort) {
      ++s->calls;
      s->localPort = localPort;
      *hairpin = false;
      // These two results return before any address is written. The firewall result goes on and
      // does fill one in, which lets a test show that the service ignores it.
      if (s->result == kStunBlocked || s->result == kStunLocalError) return s->result;
      address->addr = s->mappedAddr;
      address->port = s->mappedPort;
      *preservePort = false;
      *hairpin = s->hairpin;
      return s->result;
    };
    SetPort(FreeUdpPort());
    svc_->Setting().upnpDescription = u"Kovelin！";
    svc_->hosts.stunServer = "127.0.0.1:3478";
  }
  void TearDown() override { CNetworkService::ResetInstance(); }

  // Gives all four fields the same value, so that a later difference, such as mappedPort at port +
  // 2, can only come from the check.
  void SetPort(uint16_t port) {
    stNetworkSetting& s = svc_->Setting();
    s.port = port;
    s.mappedPort = port;
    s.nodeInfo.localPort = port;
    s.nodeInfo.globalIpv6Port = port;
  }
  // Only the base address is given; the service adds the script name itself. The IPv6 literal
  // needs its brackets, or its colons would be read as the start of the port.
  void UseRealChecks(bool ipv6) {
    svc_->hosts.checkUrlV4 = "http://127.0.0.1:" + std::to_string(check4_->port());
    svc_->hosts.checkUrlV6 = ipv6 ? "http://[::1]:" + std::to_string(check6_->port()) : "";
  }

  // Starts the check and steps it once every 2 ms until it is done; the states seen, in order.
  std::vector<int32_t> RunCheck() {
    std::vector<int32_t> states;
    svc_->StartNatCheck();
    // The state right after the start is noted before the first step, so state 1 is seen even if
    // the first step leaves it.
    states.push_back(svc_->Setting().natCheckState);
    // A check that hangs ends the loop after 30 seconds, and the states returned then lack the
    // final 5.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      const bool done = svc_->UpdateNatCheck();
      // Only changes are noted: a state that lasts for hundreds of steps appears once.
      if (states.back() != svc_->Setting().natCheckState) states.push_back(svc_->Setting().natCheckState);
      // Holds at every step: UpdateNatCheck returns true exactly when the state is 5.
      EXPECT_EQ(done, svc_->Setting().natCheckState == 5);
      if (done) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return states;
  }
  // The entry screen's way back to a new check.
  void Restart() {
    svc_->RestartNatCheck();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The mapping is removed in the background, so the close is polled until it reports that
    // nothing is pending. Starting the next check sooner could meet a close that is still under
    // way.
    while (!svc_->PollUPnPClose() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  static TestChildServer* check4_;
  static TestChildServer* check6_;
  std::shared_ptr<FakeGateway> gateway_ = std::make_shared<FakeGateway>();
  std::shared_ptr<FakeStun> stun_ = std::make_shared<FakeStun>();
  CNetworkService* svc_ = nullptr;
};

TestChildServer* NetworkServiceTest::check4_ = nullptr;
TestChildServer* NetworkServiceTest::check6_ = nullptr;

TEST_F(NetworkServiceTest, TheWholeCheckMapsPastBusyPortsAndTakesThePortThatAnswers) {
  stNetworkSetting& s = svc_->Setting();
  const uint16_t port = s.port;
  // The option is set before the start, because the check reads it to decide whether to look for a
  // router.
  s.upnpOption = 1;
  gateway_->busyPorts = 2;
  // Symmetric is chosen on purpose: the port check later turns it into full cone, which shows that
  // the better finding replaces the STUN result.
  stun_->result = kStunSymmetricNat;
  UseRealChecks(true);
  svc_->productCode = 0x100000123ull;

  EXPECT_EQ(RunCheck(), (std::vector<int32_t>{1, 2, 3, 4, 5}));

  // Busy for two ports: the third is mapped, for the local address and the description given.
  ASSERT_EQ(gateway_->adds.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gateway_->adds[i].external, port + i);
    // Only the external port climbs from one attempt to the next; the internal one stays the port
    // the game listens on.
    EXPECT_EQ(gateway_->adds[i].internal, port);
    EXPECT_EQ(gateway_->adds[i].client, s.nodeInfo.localIpv4);
    EXPECT_EQ(gateway_->adds[i].description, u"Kovelin！");
  }
  EXPECT_TRUE(IsDotted(s.nodeInfo.localIpv4)) << s.nodeInfo.localIpv4;
  EXPECT_EQ(s.upnpActive, 1);
  EXPECT_EQ(s.mappedPort, port + 2u);
  // STUN ran on the game's port and said symmetric; the mapped port is not reachable here, the port itself
  // is: the port check wins.
  EXPECT_EQ(stun_->localPort, port);
  EXPECT_EQ(s.nodeInfo.globalIpv4, "203.0.113.7");
  // The mapping exists only in the fake, so a probe to port + 2 gets no echo, while one to the
  // port itself does.
  EXPECT_EQ(svc_->Ipv4PortChecker().Result(), port);
  EXPECT_EQ(s.nodeInfo.natType, kNatFullCone);
  EXPECT_EQ(s.nodeInfo.globalIpv4Port, port);
  EXPECT_EQ(s.nodeInfo.hairpin, 1);
  EXPECT_EQ(s.ipv4PortOpen, 1);
  // The check server reports the address it was called from, here the IPv6 loopback.
  EXPECT_EQ(s.nodeInfo.globalIpv6, "::1");
  EXPECT_EQ(s.ipv6PortOpen, 1);
  EXPECT_EQ(s.nodeInfo.globalIpv6Port, port);
  // The echo server is needed only while the port checks run, and has stopped by the time the
  // check is done.
  EXPECT_FALSE(svc_->EchoServer().Running());
  EXPECT_TRUE(IsValidUuidText(s.nodeInfo.uuid));
  // The product code was set on the service before the start, and the check hands it on to the
  // lobby.
  EXPECT_EQ(svc_->Lobby().productCode, 0x100000123ull);

  // Done stays done; a new check first removes the mapping and clears what depended on it.
  EXPECT_TRUE(svc_->UpdateNatCheck());
  Restart();
  // One removal, for the third port: the two busy attempts never made a mapping.
  EXPECT_EQ(gateway_->removes, (std::vector<uint16_t>{static_cast<uint16_t>(port + 2)}));
  EXPECT_EQ(s.natCheckState, 0);
  EXPECT_EQ(s.closePending, 0);
  EXPECT_EQ(s.upnpActive, 0);
  EXPECT_EQ(s.upnpOption, 0);
  EXPECT_EQ(s.ipv4PortOpen, 0);
  EXPECT_EQ(s.ipv6PortOpen, 0);
  EXPECT_EQ(svc_->productCode, 0u);
  // Nothing is left to remove at exit.
  svc_->CloseUPnPAtExit();
  // The count stays at 1 because Restart has already cleared upnpActive.
  EXPECT_EQ(gateway_->removes.size(), 1u);
}

TEST_F(NetworkServiceTest, UpnpOffStillFindsTheLocalAddressAndNoIpv6SkipsItsPortCheck) {
  stNetworkSetting& s = svc_->Setting();
  s.upnpOption = 0;
  stun_->result = kStunConeNat;
  // The IPv6 check service is down; its port check would answer if it were asked.
  TestChildServer canned({"-c", kCannedServer, "/v6/udp_open_check.php=" + Hex("4321")});
  // This server knows only the IPv6 port check path. The request for the IPv6 address gets a 404,
  // so no address text is found.
  ASSERT_NE(canned.port(), 0);
  svc_->hosts.checkUrlV4 = "http://127.0.0.1:" + std::to_string(check4_->port());
  svc_->hosts.checkUrlV6 = "http://127.0.0.1:" + std::to_string(canned.port()) + "/v6";

  RunCheck();
  EXPECT_TRUE(IsDotted(s.nodeInfo.localIpv4)) << s.nodeInfo.localIpv4;
  // With the option off the factory is never called, yet the local address above was still found:
  // it does not depend on the router.
  EXPECT_EQ(gateway_->searches, 0);
  EXPECT_EQ(s.upnpActive, 0);
  EXPECT_EQ(s.mappedPort, s.port);
  EXPECT_EQ(s.nodeInfo.globalIpv6, "");
  // 0 rather than the 4321 on offer shows that the port check was not asked at all.
  EXPECT_EQ(svc_->Ipv6PortChecker().Result(), 0);
  EXPECT_EQ(s.ipv6PortOpen, 0);
  EXPECT_EQ(s.nodeInfo.globalIpv6Port, s.port);
  EXPECT_EQ(s.ipv4PortOpen, 1);
  EXPECT_EQ(s.nodeInfo.natType, kNatFullCone);
  // Without a mapping nothing is removed before the next check.
  Restart();
  EXPECT_TRUE(gateway_->removes.empty());
}

// Mapping is tried on at most ten ports, starting at the port itself, and goes on only while the
// answer is busy. Nine busy answers leave the tenth attempt, so port 50000 maps to 50009; ten
// leave nothing. Any other error ends it after one attempt.
TEST_F(NetworkServiceTest, ARouterThatCannotMapLeavesThePortAsItIs) {
  struct Case {
    const char* name;
    bool absent;
    bool failing;
    int busy;
    uint32_t mappedOffset;  // above the port; 0 with no mapping
    size_t adds;
  };
  const Case cases[] = {
      {"no router", true, false, 0, 0, 0},
      {"an error other than busy", false, true, 0, 0, 1},
      {"busy ten times", false, false, 10, 0, 10},
      {"busy nine times", false, false, 9, 9, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaced before SetUp, since the service's factory captures the pointer there.
    gateway_ = std::make_shared<FakeGateway>();
    TearDown();
    SetUp();
    gateway_->absent = c.absent;
    gateway_->failing = c.failing;
    gateway_->busyPorts = c.busy;
    stNetworkSetting& s = svc_->Setting();
    s.upnpOption = 1;
    RunCheck();
    EXPECT_EQ(gateway_->searches, 1);
    EXPECT_EQ(gateway_->adds.size(), c.adds);
    EXPECT_EQ(s.upnpActive, c.mappedOffset != 0 ? 1 : 0);
    // With no mapping the offset is 0, so mappedPort must still equal the port and not the last
    // one tried.
    EXPECT_EQ(s.mappedPort, s.port + c.mappedOffset);
  }
}

// Five results name a NAT type and also bring the address, the port and the hairpin flag. The
// other four, an unknown code among them, must leave all of these fields untouched.
TEST_F(NetworkServiceTest, StunResultsSetTheNatTypeOnlyWhenTheyTellOne) {
  struct Case {
    int result;
    int32_t natType;  // 0: nothing written
  };
  const Case cases[] = {{kStunOpen, kNatNone},
                        {kStunConeNat, kNatFullCone},
                        {kStunRestrictedNat, kNatRestricted},
                        {kStunPortRestrictedNat, kNatPortRestricted},
                        {kStunSymmetricNat, kNatSymmetric},
                        {kStunLocalError, 0},
                        {kStunBlocked, 0},
                        {kStunFirewall, 0},
                        {99, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    stun_ = std::make_shared<FakeStun>();
    TearDown();
    SetUp();
    stun_->result = c.result;
    // No check service: the STUN job alone decides.
    RunCheck();
    const stNodeInfo& info = svc_->Setting().nodeInfo;
    EXPECT_EQ(stun_->calls, 1);
    EXPECT_EQ(info.natType, c.natType);
    // Running() remains true after the check is done when a type was found, so here it tells
    // whether the job took a result, not whether it is still working.
    EXPECT_EQ(svc_->Stun().Running(), c.natType != 0);
    EXPECT_EQ(info.globalIpv4, c.natType != 0 ? "203.0.113.7" : "");
    // 40000 is the fake's mapped port and not the local one, so the value must have come from
    // STUN.
    EXPECT_EQ(info.globalIpv4Port, c.natType != 0 ? 40000 : 0);
    EXPECT_EQ(info.hairpin, c.natType != 0 ? 1 : 0);
  }
}

// Three checks on one service instance, which is why info stays valid across Restart. The canned
// port reply is "0", a closed port, so the port check cannot change the NAT type and only STUN
// can.
TEST_F(NetworkServiceTest, AFirewallResultKeepsThePreviousNatTypeOrNoneOnTheFirstCheck) {
  TestChildServer canned(
      {"-c", kCannedServer, "/v4/checker.php=" + Hex("198.51.100.1"), "/v4/udp_open_check.php=" + Hex("0")});
  ASSERT_NE(canned.port(), 0);
  svc_->hosts.checkUrlV4 = "http://127.0.0.1:" + std::to_string(canned.port()) + "/v4";
  stNodeInfo& info = svc_->Setting().nodeInfo;

  stun_->result = kStunFirewall;
  RunCheck();
  // The address comes from the check service here, as the firewall result brings none of its own.
  EXPECT_EQ(info.globalIpv4, "198.51.100.1");
  EXPECT_EQ(info.natType, kNatUnknown);
  EXPECT_EQ(svc_->Setting().ipv4PortOpen, 0);

  Restart();
  stun_->result = kStunPortRestrictedNat;
  RunCheck();
  EXPECT_EQ(info.natType, kNatPortRestricted);

  Restart();
  stun_->result = kStunFirewall;
  RunCheck();
  // Restart does not clear the NAT type, so the value of the second check is still there after a
  // third one that learns nothing new.
  EXPECT_EQ(info.natType, kNatPortRestricted);
  EXPECT_EQ(info.globalIpv4, "198.51.100.1");
}

// In the first three rows the port reply 1000 is fine but both addresses are bad, and the port
// results must still be 0: without an address the port reply does not count. The last row has good
// addresses, with line ends to be trimmed, and ports outside 1 to 65535.
TEST_F(NetworkServiceTest, BadCheckRepliesLeaveTextsEmptyAndResultsZero) {
  struct Case {
    const char* name;
    std::string v4Address, v6Address, v4Port, v6Port;
    std::string wantV4, wantV6;
  };
  const Case cases[] = {
      {"addresses of the wrong family", "::1", "203.0.113.9", "1000", "1000", "", ""},
      {"garbage", "<html>hello</html>", "not:an:address:at:all:::x", "1000", "1000", "", ""},
      {"an address with more behind it", "198.51.100.1 x", "2001:db8::1%eth0", "1000", "1000", "", ""},
      {"ports out of range", "198.51.100.1\r\n", "2001:db8::1\n", "70000", "-1000", "198.51.100.1", "2001:db8::1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    TestChildServer canned({"-c", kCannedServer, "/v4/checker.php=" + Hex(c.v4Address),
                            "/v6/checker.php=" + Hex(c.v6Address), "/v4/udp_open_check.php=" + Hex(c.v4Port),
                            "/v6/udp_open_check.php=" + Hex(c.v6Port)});
    ASSERT_NE(canned.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(canned.port());
    svc_->hosts.checkUrlV4 = base + "/v4";
    svc_->hosts.checkUrlV6 = base + "/v6";
    RunCheck();
    const stNetworkSetting& s = svc_->Setting();
    EXPECT_EQ(s.nodeInfo.globalIpv4, c.wantV4);
    EXPECT_EQ(s.nodeInfo.globalIpv6, c.wantV6);
    EXPECT_EQ(svc_->Ipv4PortChecker().Result(), 0);
    EXPECT_EQ(svc_->Ipv6PortChecker().Result(), 0);
    EXPECT_EQ(s.ipv4PortOpen, 0);
    EXPECT_EQ(s.ipv6PortOpen, 0);
    // The STUN fake is left at its default, which tells no type, so any other value here would
    // have come from a bad reply.
    EXPECT_EQ(s.nodeInfo.natType, kNatUnknown);
    EXPECT_EQ(s.nodeInfo.globalIpv4Port, 0);
  }
}

// A finished check that found no way in tells why, for the player; one that found a way tells nothing.
TEST_F(NetworkServiceTest, AFailedCheckTellsWhatFailed) {
  // The failure is chosen from what the check left in the settings. An open port or a STUN type
  // alone is enough for kNone, so the second row, with an address but neither of these, is the one
  // that gives kPortClosed.
  struct Case {
    const char* name;
    bool checkAnswers;  // the check service at all
    std::string portReply;
    int stun;
    eNatFailure want;
  };
  const Case cases[] = {
      {"no check service, no STUN reply", false, "", kStunBlocked, eNatFailure::kNoCheckReply},
      {"the address known, the port closed", true, "0", kStunFirewall, eNatFailure::kPortClosed},
      {"the port open", true, "1000", kStunFirewall, eNatFailure::kNone},
      {"STUN alone tells the way", false, "", kStunConeNat, eNatFailure::kNone},
  };
  // One server plays two services by path: both report the same address, but /closed finds the
  // port shut and /v4 finds it open.
  TestChildServer canned({"-c", kCannedServer, "/v4/checker.php=" + Hex("198.51.100.1"),
                          "/closed/checker.php=" + Hex("198.51.100.1"), "/closed/udp_open_check.php=" + Hex("0"),
                          "/v4/udp_open_check.php=" + Hex("1000")});
  ASSERT_NE(canned.port(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::string base = "http://127.0.0.1:" + std::to_string(canned.port());
    // Port 1 on the loopback: refused at once, as a service that is not running.
    svc_->hosts.checkUrlV4 = !c.checkAnswers ? "http://127.0.0.1:1" : base + (c.portReply == "0" ? "/closed" : "/v4");
    stun_->result = c.stun;
    RunCheck();
    EXPECT_EQ(NatCheckFailure(svc_->Setting()), c.want);
  }
  // Without a route to the internet the local address is unknown: that comes first.
  stNetworkSetting s;
  // Filled in by hand with no check run: the function looks only at the settings it is given, and
  // state 5 marks a finished check.
  s.natCheckState = 5;
  s.nodeInfo.globalIpv4 = "198.51.100.1";
  EXPECT_EQ(NatCheckFailure(s), eNatFailure::kNoRoute);
  s.nodeInfo.localIpv4 = "10.0.0.2";
  // The local address is the only change since the last call, so the missing route had been hiding
  // the closed port.
  EXPECT_EQ(NatCheckFailure(s), eNatFailure::kPortClosed);
  s.natCheckState = 4;  // still checking
  EXPECT_EQ(NatCheckFailure(s), eNatFailure::kNone);
}

TEST(NetCheckReplyTest, AddressesAndPortsAreTakenOnlyWhenWellFormed) {
  const auto bytes = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  struct AddressCase {
    std::string body;
    bool ipv6;
    std::string want;
  };
  // White space and a byte order mark around the address are dropped and the text ends at a zero
  // byte, but anything else after the address spoils it. The length 16 counts the 11 characters,
  // the zero byte and "junk"; without it the string would stop at the zero. For IPv6 a scope such
  // as %lo and an IPv4 address in IPv6 form are refused too.
  const AddressCase addresses[] = {
      {"203.0.113.5", false, "203.0.113.5"},
      {"\xEF\xBB\xBF 203.0.113.5\r\n", false, "203.0.113.5"},
      {"203.0.113.5\nsecond line", false, ""},
      {"203.0.113", false, ""},
      {"203.0.113.256", false, ""},
      {"2001:db8::1", false, ""},
      {"", false, ""},
      {std::string("203.0.113.5\0junk", 16), false, "203.0.113.5"},
      {"2001:db8::1", true, "2001:db8::1"},
      {"fe80::1%lo", true, ""},
      {"::ffff:203.0.113.5", true, ""},
      {"203.0.113.5", true, ""},
      {"2001:db8:::1", true, ""},
      {"localhost", true, ""},
  };
  for (const AddressCase& c : addresses) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(CheckerReplyAddress(bytes(c.body), c.ipv6), c.want);
  }
  struct PortCase {
    std::string body;
    int32_t want;
  };
  // The number is read from the leading digits, so "12345xyz" gives 12345. Outside 1 to 65535, or
  // with no digits, the result is 0, and a number too long for any integer type must not wrap
  // round into the range.
  const PortCase ports[] = {
      {"10000", 10000}, {"1", 1}, {"65535", 65535}, {"65536", 0},        {"70000", 0},    {"0", 0},
      {"-5", 0},        {"", 0},  {"abc", 0},       {"12345xyz", 12345}, {" 80\r\n", 80}, {"99999999999999999999", 0}};
  for (const PortCase& c : ports) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(PortCheckReplyPort(bytes(c.body)), c.want);
  }
}

TEST_F(NetworkServiceTest, ASecondStartWhileCheckingDoesNothingAndAValidUuidIsKept) {
  stNetworkSetting& s = svc_->Setting();
  s.upnpOption = 1;
  s.nodeInfo.uuid = "not a uuid";
  svc_->StartNatCheck();
  // A copy, because the text in the settings is overwritten below.
  const std::string uuid = s.nodeInfo.uuid;
  EXPECT_EQ(s.natCheckState, 1);
  ASSERT_EQ(uuid.size(), 36u);
  EXPECT_EQ(uuid[14], '4');  // version 4
  for (char ch : uuid) EXPECT_TRUE(ch == '-' || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << uuid;
  // Used as a probe: the first start replaced an invalid text, so a second start that did any work
  // would fill this one in again.
  s.nodeInfo.uuid = "";
  svc_->StartNatCheck();
  EXPECT_EQ(s.nodeInfo.uuid, "");
  EXPECT_EQ(s.natCheckState, 1);
  RunCheck();  // also a start while running: ignored
  // Three starts were asked for, but one search and one STUN call show that a single check ran.
  EXPECT_EQ(gateway_->searches, 1);
  EXPECT_EQ(stun_->calls, 1);

  Restart();
  // This is a version 1 UUID, with '1' at index 14. It is kept because only the form is checked;
  // version 4 matters only for those the service makes.
  const std::string valid = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
  s.nodeInfo.uuid = valid;
  RunCheck();
  EXPECT_EQ(s.nodeInfo.uuid, valid);
}

// The flags are set by hand as if a check had found everything, but RestartNatCheck was not
// called. PollUPnPClose then returns true at once and clears none of them, not even with a mapping
// marked active.
TEST_F(NetworkServiceTest, PollWithoutAPendingCloseChangesNothing) {
  stNetworkSetting& s = svc_->Setting();
  s.upnpOption = 1;
  s.ipv4PortOpen = 1;
  s.ipv6PortOpen = 1;
  s.upnpActive = 1;
  svc_->productCode = 77;
  EXPECT_TRUE(svc_->PollUPnPClose());
  EXPECT_EQ(s.upnpOption, 1);
  EXPECT_EQ(s.ipv4PortOpen, 1);
  EXPECT_EQ(s.ipv6PortOpen, 1);
  EXPECT_EQ(s.upnpActive, 1);
  EXPECT_EQ(svc_->productCode, 77u);
  EXPECT_TRUE(gateway_->removes.empty());
}

TEST_F(NetworkServiceTest, ResetLobbyClearsTheRoomButKeepsTheHostsView) {
  stRoomInfo& room = svc_->Setting().room;
  // The values are given by position, so they depend on the order of the fields in stRoomInfo.
  // None is zero or empty, so a field that the reset clears can be told from one that it keeps.
  room = stRoomInfo{5, 1, u"name", 3, 1, u"comment", 4, u"host", 2, u"pass", 99};
  svc_->Lobby().refreshKey.store(1234);
  svc_->RoomNode().node.password = u"typed";
  // The URL and the product code are set on the service only; after the reset the lobby must hold
  // both.
  svc_->hosts.lobbyUrl = "https://lobby.test";
  svc_->productCode = 0x100000005ull;
  svc_->ResetLobby();
  EXPECT_EQ(room.id, 0);
  EXPECT_EQ(room.type, 0);
  EXPECT_EQ(room.name, u"");
  EXPECT_EQ(room.playerCount, 0);
  EXPECT_EQ(room.difficulty, 0);
  EXPECT_EQ(room.comment, u"");
  EXPECT_EQ(room.password, u"");
  EXPECT_EQ(room.roomKey, 0u);
  EXPECT_EQ(room.natType, 4);
  EXPECT_EQ(room.userName, u"host");
  EXPECT_EQ(room.joinable, 2);
  EXPECT_EQ(svc_->Lobby().refreshKey.load(), 0u);
  EXPECT_EQ(svc_->RoomRegister().RoomId(), CLobbyHost::CRoomRegister::kNoRegistration);
  EXPECT_TRUE(svc_->RoomList().Rooms().empty());
  EXPECT_EQ(svc_->RoomNode().node.password, u"");
  EXPECT_EQ(svc_->Lobby().baseUrl, "https://lobby.test");
  EXPECT_EQ(svc_->Lobby().productCode, 0x100000005ull);
  // The lobby points at the settings' own node and room instead of holding copies, so the reset
  // has to clear the room in place.
  EXPECT_EQ(svc_->Lobby().nodeInfo, &svc_->Setting().nodeInfo);
  EXPECT_EQ(svc_->Lobby().room, &room);
}

// A datagram socket of the test, on the loopback, with a receive time-out.
class Peer {
 public:
  Peer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    // 300000 microseconds: an expected silence costs a test 0.3 seconds, and a reply slower than
    // that counts as none.
    timeval t{0, 300000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  }
  ~Peer() { close(fd_); }
  // The bytes echoed back, or nullopt-like "-" when none came.
  std::string Echo(uint16_t port, const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char buffer[2048];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    // Only a failed receive, such as a time-out, gives "-"; an empty datagram would give an empty
    // text.
    return n < 0 ? "-" : std::string(buffer, static_cast<size_t>(n));
  }

 private:
  int fd_;
};

TEST(UdpEchoServerTest, EchoesShortDatagramsUntilStopped) {
  // A service of the test's own, not the shared instance, so nothing has to be reset afterwards.
  CNetworkService service;
  const uint16_t port = FreeUdpPort();
  service.Setting().port = port;
  CUDPEchoServer& echo = service.EchoServer();
  ASSERT_TRUE(echo.Start());
  EXPECT_TRUE(echo.Running());
  Peer peer;
  EXPECT_EQ(peer.Echo(port, "probe"), "probe");
  // 100 bytes is the longest datagram that is echoed; the 101 below is the first length to be
  // dropped.
  EXPECT_EQ(peer.Echo(port, std::string(100, 'x')), std::string(100, 'x'));
  // Too long: dropped, and the echo goes on.
  EXPECT_EQ(peer.Echo(port, std::string(101, 'y')), "-");
  EXPECT_EQ(peer.Echo(port, "again"), "again");
  // A second start rebinds (dual stack now that there is an IPv6 text) and keeps answering IPv4 peers.
  service.Setting().nodeInfo.globalIpv6 = "2001:db8::1";
  // The first socket is still open here, so Start has to let go of it before it can bind the same
  // port again.
  ASSERT_TRUE(echo.Start());
  EXPECT_EQ(peer.Echo(port, "dual"), "dual");
  echo.Stop();
  EXPECT_FALSE(echo.Running());
  EXPECT_EQ(peer.Echo(port, "gone"), "-");
  echo.Stop();  // twice is harmless
}

// The system picks the port, and fd stays open until after both expectations, so the port is
// surely taken when Start tries to bind it.
TEST(UdpEchoServerTest, APortInUseCannotBeServed) {
  CNetworkService service;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  service.Setting().port = ntohs(a.sin_port);
  EXPECT_FALSE(service.EchoServer().Start());
  EXPECT_FALSE(service.EchoServer().Running());
  close(fd);
}

TEST(NetworkServiceFunctionsTest, LocalAddressIsDottedAndUuidsAreChecked) {
  const std::string local = GetLocalIPv4Address();
  EXPECT_TRUE(IsDotted(local)) << local;

  CNetworkService::ResetInstance();
  std::string& uuid = CNetworkService::GetInstance().Setting().nodeInfo.uuid;
  EXPECT_TRUE(SetNetworkUUID("1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
  EXPECT_EQ(uuid, "1b4e28ba-2fa1-11d2-883f-0016d3cca427");
  // A refused text must leave the earlier UUID in place. The third one has the right length and
  // dashes and fails only because of its last letter, which is no hex digit.
  for (const char* bad : {"", "1b4e28ba", "1b4e28ba-2fa1-11d2-883f-0016d3cca42z", "not a uuid at all"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(SetNetworkUUID(bad));
    EXPECT_EQ(uuid, "1b4e28ba-2fa1-11d2-883f-0016d3cca427");
  }
  // The instance is shared by the whole process, so the UUID set here must not reach a later test.
  CNetworkService::ResetInstance();
}

}  // namespace
