// The lobby jobs against the lobby stand-in (tools/netlab/lobby_server.py), and their reply parsers.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/Network/CLobby.h"
#include "tests/src/Network/LobbyStandIn.h"

namespace Network {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Wider than 32 bits, so a product code cut to 32 bits anywhere on its way into a query would fail
// the text comparison in RequestsFollowTheTemplates.
constexpr uint64_t kProduct = 0x123456789ABCull;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The nine lines of one listed room.
std::string RoomLines(const std::string& id, const std::string& name, const std::string& nat, int ipv6) {
  // Line order is id, type, name, player count, difficulty, comment, NAT type, user name, IPv6
  // flag. The separator line between rooms is not included; callers add the extra "\n" themselves,
  // which lets the cases below leave it out or spoil it.
  return id + "\n1\n" + name + "\n2\n1\ncomment\n" + nat + "\nuser\n" + std::to_string(ipv6) + "\n";
}

// IPv6 on both sides gives 0 whatever the NAT types: 5 against 5 is 2 without it and 0 with it.
// IPv6 on one side changes nothing, so 0 against 0 stays 2 and the NAT pair decides.
TEST(RoomJoinability, NatTypesAndIpv6) {
  struct Case {
    int own;
    bool ownV6;
    int host;
    bool hostV6;
    int joinable;
  } const cases[] = {
      {1, false, 5, false, 2}, {3, false, 4, false, 0}, {0, false, 3, false, 2}, {5, false, 2, false, 0},
      {0, true, 0, true, 0},   {0, true, 0, false, 2},  {0, false, 0, true, 2},  {2, false, 0, false, 0},
      {5, false, 5, false, 2}, {5, true, 5, true, 0},   {4, false, 3, false, 0}, {5, false, 3, false, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoomJoinability(c.own, c.ownV6, c.host, c.hostV6), c.joinable)
        << c.own << "/" << c.ownV6 << " -> " << c.host << "/" << c.hostV6;
  }
}

// A malformed list makes the parser return false but keeps the rooms completed before the fault,
// so `ok` and `rooms` are checked separately. A list cut inside its second room still yields one
// room, and one that lacks just the final separator yields both. In the "bad room id" row,
// a.substr(2) drops the "7\n" that "7x\n" replaces.
TEST(LobbyReplies, RoomList) {
  const std::string a = RoomLines("7", "first", "3", 0);
  const std::string b = RoomLines("-8", "second", "1", 1);
  struct Case {
    const char* what;
    std::string body;
    bool ok;
    size_t rooms;
  } const cases[] = {
      {"empty body", "", true, 0},
      {"empty first line", "\n", true, 0},
      {"two rooms", a + "\n" + b + "\n", true, 2},
      {"second room cut after its third line", a + "\n" + "9\n1\nthird\n", false, 1},
      {"no separator after the last room", a + "\n" + b, false, 2},
      {"a non-empty separator ends the list", a + "end\n" + b + "\n", true, 1},
      {"CR LF lines and a byte-order mark", "\xEF\xBB\xBF" + a + "\n" + b + "\n", true, 2},
      {"bad room id", "7x\n" + a.substr(2) + "\n", false, 0},
      {"player count past 8 bits", "7\n1\nn\n300\n1\nc\n3\nu\n0\n\n", false, 0},
      {"no digits in a number", "7\n1\nn\n+\n1\nc\n3\nu\n0\n\n", false, 0},
      {"NAT type past 32 bits", "7\n1\nn\n2\n1\nc\n4294967296\nu\n0\n\n", false, 0},
  };
  for (const Case& c : cases) {
    std::string body = c.body;
    // This row is picked out by the words in its label; rewording the label would quietly turn off
    // the conversion and leave a plain LF test.
    if (std::string(c.what).find("CR LF") != std::string::npos) {
      std::string crlf;
      // Each "\n" grows into "\r\n" while other bytes pass through, so the byte-order mark stays
      // at the very front.
      for (const char ch : body) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      body = crlf;
    }
    std::vector<stRoomInfo> rooms;
    EXPECT_EQ(ParseRoomList(Bytes(body), 1, false, &rooms), c.ok) << c.what;
    EXPECT_EQ(rooms.size(), c.rooms) << c.what;
  }

  std::vector<stRoomInfo> rooms;
  // Longer than kLobbyTextLimit: the parser shortens an overlong name and still accepts the room.
  const std::string longName(1000, 'x');
  // The caller has NAT type 0 with IPv6. The first room has IPv6 too and gets joinable 0; the
  // second has none, so 0 against 5 gives 2.
  ASSERT_TRUE(ParseRoomList(Bytes(RoomLines("-8", u8"ルーム", "5", 1) + "\n" + RoomLines("9", longName, "5", 0) + "\n"),
                            0, true, &rooms));
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_EQ(rooms[0].id, -8);
  EXPECT_EQ(rooms[0].type, 1);
  EXPECT_EQ(rooms[0].name, u"ルーム");
  EXPECT_EQ(rooms[0].playerCount, 2);
  EXPECT_EQ(rooms[0].difficulty, 1);
  EXPECT_EQ(rooms[0].comment, u"comment");
  EXPECT_EQ(rooms[0].natType, 5);
  EXPECT_EQ(rooms[0].userName, u"user");
  EXPECT_EQ(rooms[0].joinable, 0);  // both sides have IPv6
  EXPECT_EQ(rooms[1].joinable, 2);
  EXPECT_EQ(rooms[1].name.size(), kLobbyTextLimit);
  // A list reply has no line for the password or the room key, so both keep their empty values
  // until the player joins.
  EXPECT_TRUE(rooms[1].password.empty());
  EXPECT_EQ(rooms[1].roomKey, 0u);
}

// The reply is a result line, an empty line, a block of lines that is skipped up to the next empty
// line, then host, port and pairing flag. A first line that is no 32-bit number gives -1000;
// 2147483648 is one too many. A bad node part keeps the result but leaves host and port unset: the
// host must be a full numeric address without a scope, the port 1 to 65535. For the flag, "+1"
// counts as 1, while 2 or a missing line means no pairing.
TEST(LobbyReplies, RoomNode) {
  struct Case {
    const char* body;
    int32_t result;
    const char* host;
    uint16_t port;
    bool pairing;
  } const cases[] = {
      {"-4\n", -4, "", 0, false},
      {"77\nx\n\n10.0.0.2\n10000\n1\n", 77, "", 0, false},
      {"77\n\n1.2.3.4\n10.0.0.2\n\n10.0.0.2\n10000\n1\n", 77, "10.0.0.2", 10000, true},
      {"77\r\n\r\n\r\n10.0.0.2\r\n10000\r\n+1\r\n", 77, "10.0.0.2", 10000, true},
      {"0\n\n\n2001:db8::5\n65535\n-0\n", 0, "2001:db8::5", 65535, false},
      {"77\n\n\n10.0.0.2\n10000\n", 77, "10.0.0.2", 10000, false},  // the flag missing: direct
      {"77\n\n\n10.0.0.2\n10000\n2\n", 77, "10.0.0.2", 10000, false},
      {"77\n\n\nhost.example\n10000\n0\n", 77, "", 0, false},
      {"77\n\n\nfe80::1%eth0\n10000\n0\n", 77, "", 0, false},
      {"77\n\n\n127.1\n10000\n0\n", 77, "", 0, false},
      {"77\n\n\n10.0.0.2\n0\n0\n", 77, "", 0, false},
      {"77\n\n\n10.0.0.2\n65536\n0\n", 77, "", 0, false},
      {"77\n\n\n", 77, "", 0, false},
      {"", -1000, "", 0, false},
      {"x\n", -1000, "", 0, false},
      {"\n", -1000, "", 0, false},
      {"2147483648\n\n\n10.0.0.2\n1\n0\n", -1000, "", 0, false},
  };
  for (const Case& c : cases) {
    stRoomNode node;
    // The password is the joiner's own input and not part of the reply, so parsing must leave it
    // alone, whatever the outcome.
    node.password = u"pw";
    EXPECT_EQ(ParseRoomNode(Bytes(c.body), &node), c.result) << c.body;
    EXPECT_EQ(node.host, c.host) << c.body;
    EXPECT_EQ(node.port, c.port) << c.body;
    EXPECT_EQ(node.pairing, c.pairing) << c.body;
    EXPECT_EQ(node.password, u"pw");
  }
}

// One copy's side of the lobby: its node information, room and lobby record.
struct Side {
  stNodeInfo info;
  stRoomInfo room;
  stLobbyRecord lobby;
  Side(const std::string& base, const std::string& uuid, int32_t natType, const std::string& globalIpv4) {
    lobby.baseUrl = base;
    lobby.productCode = kProduct;
    // The record points at this object's own members. A Side therefore has to stay at the address
    // where it was built; a copied or moved one would carry pointers into the old object.
    lobby.nodeInfo = &info;
    lobby.room = &room;
    info.uuid = uuid;
    info.natType = natType;
    info.globalIpv4 = globalIpv4;
    info.userName = u8"ホスト";
    info.playerFlag = 1;
  }
};

// gtest builds a new fixture for each test, so every test gets its own server process with an
// empty log and no rooms left from another test.
class LobbyJobs : public ::testing::Test {
 protected:
  // `ttl` is how long, in seconds, the service keeps a room that is not refreshed. The default of
  // 30 keeps expiry out of the tests that are not about it.
  explicit LobbyJobs(const std::string& ttl = "30") : server_("normal", ttl) {}
  // A fatal failure in SetUp makes gtest skip the test body, so no job runs against a server that
  // did not come up.
  void SetUp() override { ASSERT_GT(server_.port(), 0); }

  // A host with a password room ready to register.
  std::unique_ptr<Side> Host() {
    auto host = std::make_unique<Side>(server_.base(), "host-uuid", 3, "203.0.113.5");
    host->info.localIpv4 = "192.168.1.10";
    host->info.localPort = 10000;
    host->info.globalIpv4Port = 10001;
    host->room.type = 1;
    // The space, "&", "=" and non-ASCII letters would break the query if sent unescaped; the round
    // trip compares this name with the listed one.
    host->room.name = u"ルーム 1&a=b";
    host->room.comment = u"よろしく";
    host->room.difficulty = 1;
    host->room.password = u"pw12";
    return host;
  }
  // Runs one list job to its end and returns a copy of its rooms. It uses EXPECT because gtest's
  // ASSERT macros work only in functions returning void.
  std::vector<stRoomInfo> List(Side& side, bool expectOk = true) {
    CLobbyClient::CRoomListGettter list(&side.lobby);
    EXPECT_TRUE(list.Start());
    EXPECT_TRUE(WaitFinished(list, seconds(15)));
    EXPECT_EQ(list.Succeeded(), expectOk);
    return list.Rooms();
  }

  // Outlives the jobs declared in a test body, since those locals are destroyed before the
  // fixture.
  LobbyStandIn server_;
};

TEST_F(LobbyJobs, RefusedTokenSendsNoRegistration) {
  auto host = Host();
  // The answer has to be in place before Start(), because the job asks for the token from its own
  // thread.
  server_.Script("get_onetime_token.php", "-1\r\n");
  CLobbyHost::CRoomRegister reg(&host->lobby);
  ASSERT_TRUE(reg.Start());
  ASSERT_TRUE(WaitFinished(reg, seconds(15)));
  EXPECT_EQ(reg.RoomId(), CLobbyHost::CRoomRegister::kNoToken);
  EXPECT_FALSE(reg.Refreshing());
  EXPECT_EQ(server_.Count("register_room.php"), 0);
}

TEST_F(LobbyJobs, RegistrationRefreshesUntilStop) {
  auto host = Host();
  // Shows up as client_num "3" in the refresh request checked below.
  host->lobby.clientCount.store(3);
  server_.Script("register_room.php", "12345\r\n");
  CLobbyHost::CRoomRegister reg(&host->lobby);
  // Set before Start(), so the refresh already begins with the short period.
  reg.refreshPeriodMs = 100;
  ASSERT_TRUE(reg.Start());
  ASSERT_TRUE(WaitFinished(reg, seconds(15)));
  EXPECT_EQ(reg.RoomId(), 12345);
  EXPECT_EQ(host->room.id, 12345);
  // The job counts as finished once the registration is answered, although its refreshes go on in
  // the background until Stop().
  EXPECT_TRUE(reg.Refreshing());
  EXPECT_LE(host->lobby.refreshKey.load(), 0x7FFFFFFFu);
  // Waits up to about 3 s for two refreshes, which normally take about 200 ms. The loop itself
  // fails nothing; the log check after it does.
  for (int i = 0; i < 300 && server_.Count("reflash_room.php") < 2; ++i) std::this_thread::sleep_for(milliseconds(10));
  const std::string log = server_.Log();
  EXPECT_NE(log.find("\"id\": \"12345\", \"reflash_key\": \"" + std::to_string(host->lobby.refreshKey.load()) +
                     "\", \"client_num\": \"3\", \"uuid\": \"host-uuid\""),
            std::string::npos)
      << log;

  reg.Stop();
  // Stop() also resets the room id, so a caller that needs it later must save it first or read it
  // from the room record.
  EXPECT_EQ(reg.RoomId(), CLobbyHost::CRoomRegister::kNoRegistration);
  EXPECT_FALSE(reg.Refreshing());
  const int refreshes = server_.Count("reflash_room.php");
  // More than three refresh periods of 100 ms, so a refresh still running would raise the count.
  std::this_thread::sleep_for(milliseconds(350));
  EXPECT_EQ(server_.Count("reflash_room.php"), refreshes);
}

// The query texts as the service receives them (its log masks the password).
TEST_F(LobbyJobs, RequestsFollowTheTemplates) {
  auto host = Host();
  host->room.name = u"r 1&a=b";
  host->room.comment = u"c~é";
  host->info.userName = u8"ホ";
  host->info.globalIpv4Port = 0;  // not known yet: sent empty
  host->info.globalIpv6 = "2001:db8::1";
  host->info.globalIpv6Port = 10002;
  // The query carries just 0 or 1: this 2 is sent as enable_hairpin=1, and the joiner's untouched
  // value as 0.
  host->info.hairpin = 2;
  CLobbyHost::CRoomRegister reg(&host->lobby);
  ASSERT_TRUE(reg.Start());
  ASSERT_TRUE(WaitFinished(reg, seconds(15)));
  ASSERT_GE(reg.RoomId(), 0);
  // Read before Stop(), after which RoomId() no longer gives the registered id.
  const std::string id = std::to_string(reg.RoomId());
  const std::string key = std::to_string(host->lobby.refreshKey.load());
  reg.Stop();

  Side joiner(server_.base(), "joiner-uuid", 4, "198.51.100.7");
  joiner.room.id = host->room.id;
  CLobbyClient::CRoomNodeGettter node(&joiner.lobby);
  node.node.password = u"pw12";
  CLobbyHost::CRoomCloser closer(&host->lobby);
  closer.roomId = host->room.id;
  CLobbyClient::CRoomListGettter list(&joiner.lobby);
  // The jobs run one after another and the order matters: the node is asked for while the room is
  // open, and the list comes after the close, so it must be empty.
  for (CThreadProcess* job : std::initializer_list<CThreadProcess*>{&node, &closer, &list}) {
    ASSERT_TRUE(job->Start());
    ASSERT_TRUE(WaitFinished(*job, seconds(15)));
  }
  const std::string product = std::to_string(kProduct);
  // The closing quote at the end of three texts proves that nothing follows the uuid. The
  // registration text stops at "token=" because the token is issued by the service at run time.
  const std::string expected[] = {
      "type=1&name=r%201%26a%3Db&uuid=host-uuid&user_name=%E3%83%9B&nat_type=3&global_ipv4=203.0.113.5"
      "&global_portv4=&local_ipv4=192.168.1.10&local_portv4=10000&reflash_key=" +
          key + "&global_ipv6=2001%3Adb8%3A%3A1&global_portv6=10002&player_num=1&enable_hairpin=1&room_key=" +
          std::to_string(host->room.roomKey) + "&difficulty=1&password=***&comment=c~%C3%A9&product_code=" + product +
          "&token=",
      "id=" + id + "&nat_type=4&global_ipv4=198.51.100.7&global_ipv6=&enable_hairpin=0&password=***&product_code=" +
          product + "&uuid=joiner-uuid\"",
      "id=" + id + "&reflash_key=" + key + "&uuid=host-uuid\"",
      "nat_type=4&product_code=" + product + "&uuid=joiner-uuid\"",
  };
  const std::string log = server_.Log();
  for (const std::string& query : expected) EXPECT_NE(log.find("\"raw\": \"" + query), std::string::npos) << query;
  EXPECT_TRUE(list.Succeeded());
  EXPECT_TRUE(list.Rooms().empty());  // closed
}

TEST_F(LobbyJobs, RefusedRegistrationStartsNoRefresh) {
  auto host = Host();
  host->room.name.clear();  // the service answers -3
  CLobbyHost::CRoomRegister reg(&host->lobby);
  reg.refreshPeriodMs = 50;
  ASSERT_TRUE(reg.Start());
  ASSERT_TRUE(WaitFinished(reg, seconds(15)));
  EXPECT_EQ(reg.RoomId(), -3);
  EXPECT_FALSE(reg.Refreshing());
  EXPECT_EQ(host->room.id, 0);
}

TEST_F(LobbyJobs, RefusedNodeTouchesNothingElse) {
  Side joiner(server_.base(), "joiner", 1, "198.51.100.7");
  joiner.room.id = 5;
  // A marker value: a refused join must not overwrite the key already stored in the room.
  joiner.room.roomKey = 555;
  // A complete node follows the refusal, so the test fails if the job reads on after a negative
  // result.
  server_.Script("get_room_node.php", "-4\n\n\n10.0.0.2\n10000\n1\n");
  CLobbyClient::CRoomNodeGettter node(&joiner.lobby);
  node.node.password = u"secret";
  ASSERT_TRUE(node.Start());
  ASSERT_TRUE(WaitFinished(node, seconds(15)));
  EXPECT_EQ(node.Result(), CLobbyClient::CRoomNodeGettter::kWrongPassword);
  EXPECT_EQ(joiner.room.roomKey, 555u);
  EXPECT_EQ(node.node.password, u"secret");
  EXPECT_TRUE(node.node.host.empty());
}

class LobbyRoundTrip : public LobbyJobs {
 protected:
  // A lifetime of 1 s lets the tests watch a room expire without a long wait.
  LobbyRoundTrip() : LobbyJobs("1") {}
};

TEST_F(LobbyRoundTrip, RegisterListJoinRefreshClose) {
  auto host = Host();
  CLobbyHost::CRoomRegister reg(&host->lobby);
  // Five refreshes fit into the 1 s lifetime, so a single late one does not lose the room.
  reg.refreshPeriodMs = 200;
  ASSERT_TRUE(reg.Start());
  ASSERT_TRUE(WaitFinished(reg, seconds(15)));
  ASSERT_GE(reg.RoomId(), 0);

  Side joiner(server_.base(), "joiner-uuid", 4, "198.51.100.7");
  std::vector<stRoomInfo> rooms = List(joiner);
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].id, reg.RoomId());
  EXPECT_EQ(rooms[0].type, 1);
  EXPECT_EQ(rooms[0].name, host->room.name);
  EXPECT_EQ(rooms[0].comment, host->room.comment);
  EXPECT_EQ(rooms[0].userName, u"ホスト");
  EXPECT_EQ(rooms[0].natType, 3);
  EXPECT_EQ(rooms[0].difficulty, 1);
  EXPECT_EQ(rooms[0].joinable, 0);
  EXPECT_EQ(server_.Log().find("pw12"), std::string::npos);

  Side other(server_.base(), "other", 1, "198.51.100.8");
  // Same service, different product code: the host's room must not be listed.
  other.lobby.productCode = kProduct + 1;
  EXPECT_TRUE(List(other).empty());

  // Wrong password, then the right one from outside, then from behind the host's own NAT.
  struct Join {
    const char16_t* password;
    const char* globalIpv4;
    int32_t result;  // 1: the host's room key
    const char* host;
    uint16_t port;
    bool pairing;
  } const joins[] = {
      {u"pw13", "198.51.100.7", CLobbyClient::CRoomNodeGettter::kWrongPassword, "", 0, false},
      {u"pw12", "198.51.100.7", 1, "203.0.113.5", 10001, true},
      {u"pw12", "203.0.113.5", 1, "192.168.1.10", 10000, false},
  };
  for (const Join& j : joins) {
    joiner.info.globalIpv4 = j.globalIpv4;
    // Starts each join from the listed room, whose key is 0, so a key from an earlier join cannot
    // hide a failed one.
    joiner.room = rooms[0];
    CLobbyClient::CRoomNodeGettter node(&joiner.lobby);
    node.node.password = j.password;
    ASSERT_TRUE(node.Start());
    ASSERT_TRUE(WaitFinished(node, seconds(15)));
    // A successful join returns the room key as its result. The key is made at registration, so
    // the table holds 1 as a marker and the real value is filled in here.
    const int32_t expected = j.result == 1 ? static_cast<int32_t>(host->room.roomKey) : j.result;
    EXPECT_EQ(node.Result(), expected) << j.globalIpv4;
    EXPECT_EQ(joiner.room.roomKey, j.result == 1 ? host->room.roomKey : 0u);
    EXPECT_EQ(node.node.host, j.host);
    EXPECT_EQ(node.node.port, j.port);
    EXPECT_EQ(node.node.pairing, j.pairing);
  }

  // The refresh keeps the room past the service's 1 s lifetime.
  std::this_thread::sleep_for(milliseconds(1600));
  EXPECT_EQ(List(joiner).size(), 1u);

  // Refreshing ends before the room is closed, so no refresh follows the close request. The id is
  // then taken from host->room, which still holds it.
  reg.Stop();
  CLobbyHost::CRoomCloser closer(&host->lobby);
  closer.roomId = host->room.id;
  ASSERT_TRUE(closer.Start());
  ASSERT_TRUE(WaitFinished(closer, seconds(15)));
  EXPECT_TRUE(List(joiner).empty());
  EXPECT_EQ(server_.Count("close_room.php"), 1);
}

TEST_F(LobbyRoundTrip, UnrefreshedRoomExpires) {
  auto host = Host();
  CLobbyHost::CRoomRegister reg(&host->lobby);
  ASSERT_TRUE(reg.Start());
  ASSERT_TRUE(WaitFinished(reg, seconds(15)));
  ASSERT_GE(reg.RoomId(), 0);
  reg.Stop();
  Side joiner(server_.base(), "joiner-uuid", 1, "198.51.100.7");
  // Stopping the refresh does not close the room: it stays listed until its 1 s runs out, which
  // the 1300 ms sleep below makes sure of.
  EXPECT_EQ(List(joiner).size(), 1u);
  std::this_thread::sleep_for(milliseconds(1300));
  EXPECT_TRUE(List(joiner).empty());
}

// Broken services give each job its failure, within the requests' caps, and never show the password.
TEST(LobbyBadService, EveryJobFailsInBoundedTime) {
  // Each mode gets its own server process, and the trace names the mode in any failure message.
  for (const char* mode : {"garbage", "huge", "status500", "empty", "slow"}) {
    SCOPED_TRACE(mode);
    LobbyStandIn server(mode);
    ASSERT_GT(server.port(), 0);
    Side host(server.base(), "host", 3, "203.0.113.5");
    host.room.name = u"r";
    host.room.password = u"hidden77";
    Side joiner(server.base(), "joiner", 3, "198.51.100.7");
    CLobbyHost::CRoomRegister reg(&host.lobby);
    CLobbyHost::CRoomCloser closer(&host.lobby);
    CLobbyClient::CRoomListGettter list(&joiner.lobby);
    CLobbyClient::CRoomNodeGettter node(&joiner.lobby);
    node.node.password = u"hidden77";

    // Capturing starts before the jobs do, so whatever they write to stderr is searched for the
    // password.
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    // The four jobs run side by side, so the time measured is that of the slowest, not the sum.
    for (CThreadProcess* job : std::initializer_list<CThreadProcess*>{&reg, &closer, &list, &node})
      ASSERT_TRUE(job->Start());
    // The wait allows 25 s, more than the 15 s checked below, so a slow job is reported with its
    // real duration. EXPECT lets the loop go on to the other jobs.
    for (CThreadProcess* job : std::initializer_list<CThreadProcess*>{&reg, &closer, &list, &node})
      EXPECT_TRUE(WaitFinished(*job, seconds(25)));
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_LT(took, seconds(15));
    // Which negative value appears depends on how the mode breaks the exchange, so just the sign
    // is checked.
    EXPECT_LT(reg.RoomId(), 0);
    EXPECT_FALSE(reg.Refreshing());
    // An empty list is a valid answer: no rooms.
    EXPECT_EQ(list.Succeeded(), std::string(mode) == "empty");
    EXPECT_TRUE(list.Rooms().empty());
    EXPECT_EQ(node.Result(), CLobbyClient::CRoomNodeGettter::kNoAnswer);
    EXPECT_TRUE(node.node.host.empty());
    EXPECT_EQ(err.find("hidden77"), std::string::npos);
  }
}

}  // namespace
}  // namespace Network
