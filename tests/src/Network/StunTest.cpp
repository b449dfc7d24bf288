/*
 * Runs the STUN client on loopback, mostly against a scripted server, and checks both its verdicts
 * and the bytes it sends and accepts. The NAT tests go through RunAgainst, which starts one whole
 * run and gathers result, out values and request counts into an stRun. The socket, encoder,
 * decoder and address-setting tests call those functions directly, with Bytes, Message and
 * Attribute building datagrams by hand, including ones whose length fields lie. Out values start
 * from odd markers such as 7 or {1, 1}, so a value left alone can be told from one that was
 * written.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "src/Network/Stun.h"
#include "tests/src/Network/FakeStunServer.h"

namespace Network {
namespace {

using test::CFakeStunServer;

// Shorter periods than the game's keep the suite quick; loopback answers within a millisecond when the machine
// is idle, but twenty runs at once on two busy processors can hold a reply for tens of milliseconds, and a reply
// must still land in the period it was asked in.
const stStunRunOptions kQuick{200, 7, 1, nullptr};

// What one run returned, what it wrote, and how often the server saw tests 1, 2 and 10. The
// starting values are markers: hairpin starts true so that a run that clears it is noticed, and
// the port of 7 lies outside the range the runs take their own ports from.
struct stRun {
  int result = 0;
  stStunAddress mapped{7, 7};
  bool preservePort = false;
  bool hairpin = true;
  int requests1 = 0, requests2 = 0, requests10 = 0;
};

// The address is both input and output: it goes in as the local interface and comes back as the
// mapped address. Since only addr is zeroed, a run that writes nothing leaves {7, 0}, which is
// what the blocked cases compare with.
stRun RunAgainst(CFakeStunServer& server, const stStunRunOptions& options = kQuick) {
  stRun r;
  stStunAddress address = r.mapped;
  address.addr = 0;  // any local interface
  // The local port of 0 leaves the choice of port to the run; the classification rows then expect
  // one from 16384 to 32767.
  r.result = RunStunNatTest(&address, server.Address(), &r.preservePort, &r.hairpin, 0, options);
  r.mapped = address;
  // The last batch goes out as the run ends; the server's thread may still be reading it.
  std::this_thread::sleep_for(std::chrono::milliseconds(kQuick.periodMs));
  r.requests1 = server.Requests(kStunTestMapping);
  r.requests2 = server.Requests(kStunTestChangeIp);
  r.requests10 = server.Requests(kStunTestChangedMapping);
  return r;
}

// What loopback shows of the classification: the filtering of answers by test, by source and by content, and
// (with the mapped address taken for a NAT's) the NAT classes.
TEST(Stun, ClassifiesByTheAnswersThatCount) {
  using O = CFakeStunServer::stOptions;
  // Lets a row state only what differs from a fully answering server: it takes default options,
  // applies the change and returns the copy, so each row stays a single expression.
  const auto with = [](auto change) {
    O o;
    change(o);
    return o;
  };
  struct {
    const char* name;
    O options;
    int result;
    bool hairpin;
    bool nat = false;
  } rows[] = {
      {"every test answered", O(), kStunOpen, true},
      {"test 2 unanswered: a firewall", with([](O& o) { o.answerChangeIp = false; }), kStunFirewall, true},
      {"test 3 unanswered changes nothing without NAT", with([](O& o) { o.answerChangePort = false; }), kStunOpen,
       true},
      {"every answer from a stranger", with([](O& o) {
         // The array from is indexed by test number, so the tests 1, 2, 3 and 10 are redirected
         // one by one. Even test 1's answer is then discarded, which is why the result is blocked
         // and not firewall.
         for (uint8_t t : {1, 2, 3, 10}) o.from[t] = CFakeStunServer::kStranger;
       }),
       kStunBlocked, false},
      {"test 1 answered from the other port", with([](O& o) { o.from[1] = CFakeStunServer::kAltPort; }), kStunBlocked,
       false},
      {"test 2 answered from the server's own address", with([](O& o) { o.from[2] = CFakeStunServer::kPrimary; }),
       kStunFirewall, true},
      {"test 2 answered from the other address and port", with([](O& o) { o.from[2] = CFakeStunServer::kAltBoth; }),
       kStunOpen, true},
      {"test 2 answered from a stranger", with([](O& o) { o.from[2] = CFakeStunServer::kStranger; }), kStunFirewall,
       true},
      {"no CHANGED-ADDRESS: test 2's answer cannot be placed", with([](O& o) { o.changedAddress = false; }),
       kStunFirewall, true},
      {"mapped address 0 is no answer", with([](O& o) { o.zeroMapped = true; }), kStunBlocked, false},
      {"test 2's body length disagrees: still attributed", with([](O& o) { o.badLength = {2}; }), kStunOpen, true},
      {"test 1's body length disagrees: no mapped address", with([](O& o) { o.badLength = {1}; }), kStunBlocked, false},
      {"a mapped port that is not ours: no hairpin, port not preserved", with([](O& o) { o.mappedPortOffset = 1; }),
       kStunOpen, false},
      // Behind a NAT (the mapped address taken for a NAT's outside one): test 10 says whether the mapping
      // moves, then test 2 decides, then test 3 from the server's address at any port.
      {"NAT, every test answered", O(), kStunConeNat, true, true},
      {"NAT, test 3 only", with([](O& o) { o.answerChangeIp = false; }), kStunRestrictedNat, true, true},
      {"NAT, test 3 answered from the asked port", with([](O& o) {
         // With test 2 silenced the verdict falls to test 3. An answer from the very port that was
         // asked still counts, so the class is the same as in the row before.
         o.answerChangeIp = false;
         o.from[3] = CFakeStunServer::kPrimary;
       }),
       kStunRestrictedNat, true, true},
      {"NAT, test 3 answered from a stranger", with([](O& o) {
         // Test 3 is answered here, but from an address that does not count, so the verdict equals
         // that of the next row, where neither test is answered at all.
         o.answerChangeIp = false;
         o.from[3] = CFakeStunServer::kStranger;
       }),
       kStunPortRestrictedNat, true, true},
      {"NAT, neither test 2 nor 3", with([](O& o) {
         o.answerChangeIp = false;
         o.answerChangePort = false;
       }),
       kStunPortRestrictedNat, true, true},
      {"NAT, another mapping towards the other address", with([](O& o) { o.test10PortOffset = 1; }), kStunSymmetricNat,
       true, true},
      {"NAT, test 10 answered from the server's own address", with([](O& o) {
         // The offset alone gives a symmetric NAT, as in the row before. Here the answer that
         // would show it comes from the wrong address and is dropped, so the moved mapping goes
         // unseen and test 2 decides: cone.
         o.test10PortOffset = 1;
         o.from[10] = CFakeStunServer::kPrimary;
       }),
       kStunConeNat, true, true},
  };
  // The order of the members matters. They are destroyed in reverse, and the destructor of a
  // future from std::async waits for its task, so a run has ended before its server goes away.
  // This also covers an ASSERT that leaves the test while earlier runs are still going.
  struct stCase {
    std::unique_ptr<CFakeStunServer> server;
    std::future<stRun> run;
  };
  std::vector<stCase> cases;
  for (const auto& row : rows) {
    stCase c;
    c.server = std::make_unique<CFakeStunServer>(row.options);
    ASSERT_TRUE(c.server->Ok()) << row.name;
    // The task gets the plain pointer because c is moved into the vector below; the server itself
    // stays where it is on the heap, whereas a reference to c would dangle after this pass of the
    // loop.
    CFakeStunServer* server = c.server.get();
    stStunRunOptions options = kQuick;
    if (row.nat) options.isOwnAddress = [](uint32_t) { return false; };
    // The runs are independent (own ports on both sides), so they share their second.
    c.run = std::async(std::launch::async, [server, options] { return RunAgainst(*server, options); });
    cases.push_back(std::move(c));
  }
  // Each row has pushed exactly one case, so index i names the same row in both arrays. Results
  // are collected only after all the runs have started; calling get in the first loop would run
  // them one after another.
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE(row.name);
    const stRun r = cases[i].run.get();
    EXPECT_EQ(r.result, row.result);
    EXPECT_EQ(r.hairpin, row.hairpin);
    EXPECT_GE(r.requests1, 1);
    if (row.result == kStunBlocked) {
      // Nothing usable came back: the out values stay as they were, and the tests that need test 1's
      // answer were never sent.
      EXPECT_EQ(r.mapped, (stStunAddress{7, 0}));
      EXPECT_FALSE(r.preservePort);
      EXPECT_EQ(r.requests10, 0);
      continue;
    }
    EXPECT_EQ(r.mapped.addr, 0x7F000001u);
    EXPECT_GE(r.mapped.port, 16384);
    // The server adds its offset to the port it reports, so with an offset of 1 the highest local
    // port, 32767, may come back as 32768.
    EXPECT_LE(r.mapped.port, 32767 + row.options.mappedPortOffset);
    EXPECT_EQ(r.preservePort, row.options.mappedPortOffset == 0);
    // Test 10 is sent to the address the server names as its other one. Without CHANGED-ADDRESS
    // there is nowhere to send it, so the count has to stay 0.
    EXPECT_EQ(r.requests10 > 0, row.options.changedAddress);
  }
}

// The game's pace: a server that never answers is asked seven times over about a second.
TEST(Stun, SilentServerIsAskedSevenTimesAtTheGamePace) {
  CFakeStunServer::stOptions o;
  o.silent = true;
  CFakeStunServer server(o);
  ASSERT_TRUE(server.Ok());
  const auto start = std::chrono::steady_clock::now();
  // Default options stand for the game's pace here, in place of kQuick.
  const stRun r = RunAgainst(server, stStunRunOptions());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(r.result, kStunBlocked);
  EXPECT_FALSE(r.hairpin);
  EXPECT_EQ(r.mapped, (stStunAddress{7, 0}));
  EXPECT_EQ(r.requests1, 7);
  // Tests 2 and 3 go out alongside test 1 and do not wait for its answer, unlike test 10, so a
  // silent server gets seven of each. Test 3 is read from the server because stRun does not carry
  // its count.
  EXPECT_EQ(r.requests2, 7);
  EXPECT_EQ(server.Requests(kStunTestChangePort), 7);
  // Seven requests have six gaps between them, hence 6 * 150 = 900 ms as the lower bound. The
  // measured time also contains the 200 ms that RunAgainst waits at its end.
  EXPECT_GE(ms.count(), 6 * 150);
  EXPECT_LT(ms.count(), 3000);
}

// Only the first answer to test 1 counts and gives the other tests their full time; a later one (with
// another mapping) neither moves the mapped address nor starts the time again.
TEST(Stun, SecondAnswerToTestOneIsIgnored) {
  CFakeStunServer::stOptions o;
  // Test 2 has to stay unanswered: its request count is the clock that shows how many cycles were
  // run after test 1's answer.
  o.answerChangeIp = false;
  // Three periods, 600 ms, put the second answer in the middle of the seven cycles, where a
  // restart would show clearly.
  o.secondAnswerAfterMs = 3 * kQuick.periodMs;
  CFakeStunServer server(o);
  ASSERT_TRUE(server.Ok());
  const stRun r = RunAgainst(server);
  EXPECT_EQ(r.result, kStunFirewall);
  EXPECT_TRUE(r.preservePort);
  // Test 2 goes out once before the answer and in each of the seven cycles after it; a second restart would
  // have added three more.
  EXPECT_GE(r.requests2, 8);
  // One request before the answer and seven after it make 8. The bound of 9 leaves room for one
  // more, and still excludes the 11 that a second restart would give.
  EXPECT_LE(r.requests2, 9);
}

// Both ports of the pair must be free; the pair cannot wrap past 65535.
TEST(Stun, LocalPortsThatCannotBeOpened) {
  // Port 0 lets the system choose a free port, and getsockname then tells which one is occupied.
  // The socket must stay open until the loop is done, or the first two ports could be opened after
  // all.
  const int held = OpenStunSocket(0, 0);
  ASSERT_GE(held, 0);
  sockaddr_in a{};
  socklen_t n = sizeof a;
  ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&a), &n), 0);
  const uint16_t port = ntohs(a.sin_port);
  const stStunAddress server{kStunDefaultPort, 0x7F000001};
  // A run takes the given port and the next one. With port the first of the pair is occupied, with
  // port - 1 the second is, and 65535 would need 65536.
  for (uint16_t local : {port, static_cast<uint16_t>(port - 1), uint16_t{65535}}) {
    SCOPED_TRACE(local);
    // A local error leaves the address and preserve as the caller set them but does clear hairpin,
    // so a caller cannot count on all three being untouched.
    stStunAddress address{5, 0};
    bool preserve = true;
    bool hairpin = true;
    EXPECT_EQ(RunStunNatTest(&address, server, &preserve, &hairpin, local, kQuick), kStunLocalError);
    EXPECT_EQ(address, (stStunAddress{5, 0}));
    EXPECT_TRUE(preserve);
    EXPECT_FALSE(hairpin);
  }
  CloseStunSocket(held);
  // The port is random, so the range is sampled 200 times. Its top of 32767 leaves the second port
  // of the pair at 32768 at most, far from the wrap tested above.
  for (int i = 0; i < 200; ++i) {
    const uint16_t p = PickStunPort();
    ASSERT_GE(p, 16384);
    ASSERT_LE(p, 32767);
  }
}

// Binding the address a server saw is how the test tells an own address from a NAT's.
TEST(Stun, SocketsBindOwnAddressesOnly) {
  const int own = OpenStunSocket(0x7F000001, 0);
  EXPECT_GE(own, 0);
  EXPECT_LT(OpenStunSocket(0xC0000201, 0), 0);  // 192.0.2.1, a documentation address
  // A datagram must leave room for the NUL written after it.
  const int peer = OpenStunSocket(0x7F000001, 0);
  ASSERT_GE(peer, 0);
  sockaddr_in a{};
  socklen_t n = sizeof a;
  ASSERT_EQ(getsockname(own, reinterpret_cast<sockaddr*>(&a), &n), 0);
  const uint16_t port = ntohs(a.sin_port);
  // The buffer below has 32 bytes, and only the datagram of 30 is expected to get through. One of
  // 31 is refused although it would fill the buffer exactly with its NUL, and an empty one is
  // refused as well.
  for (size_t length : {size_t{30}, size_t{31}, size_t{32}, size_t{0}}) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> out(length, 0x41);
    // Either outcome of sending an empty datagram is accepted; what matters is that the receiver
    // reports nothing usable afterwards.
    ASSERT_TRUE(SendStunDatagram(peer, out.data(), out.size(), 0x7F000001, port) || length == 0);
    uint8_t in[32];
    // The fill is neither 0 nor the 0x41 that is sent, so a zero in in[30] can only have been
    // written by the receiver.
    std::memset(in, 0xEE, sizeof in);
    // Capacity on the way in, received length on the way out, so it has to be set again for each
    // call.
    size_t size = sizeof in;
    stStunAddress from;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool ok = ReceiveStunDatagram(own, in, &size, &from);
    EXPECT_EQ(ok, length == 30);
    if (!ok) continue;
    EXPECT_EQ(size, 30u);
    EXPECT_EQ(in[30], 0);
    EXPECT_EQ(from.addr, 0x7F000001u);
  }
  size_t size = 32;
  uint8_t in[32];
  stStunAddress from;
  EXPECT_FALSE(ReceiveStunDatagram(own, in, &size, &from));  // nothing waiting: no block
  CloseStunSocket(own);
  CloseStunSocket(peer);
}

// Takes ints so that callers can write shifts and masks without a cast. Each value keeps its low 8
// bits only.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> b;
  for (int v : list) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// A message with a header for `body`.
std::vector<uint8_t> Message(const std::vector<uint8_t>& body, int claimedLength = -1) {
  // A negative claimedLength means the true length; any other value goes into the header as it is
  // while the body stays the same, which is how the decoder is given a length that disagrees.
  const size_t length = claimedLength < 0 ? body.size() : static_cast<size_t>(claimedLength);
  // Type 0x0101, the length with its high byte first, then 16 id bytes beginning with 9: 20 bytes
  // in all. The decoder test looks for that type and that 9.
  std::vector<uint8_t> b =
      Bytes({0x01, 0x01, int(length >> 8), int(length & 0xFF), 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6});
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Type and length take two bytes each, high byte first, and the value follows without padding. An
// address of 8 bytes thus makes an attribute of 12, which the decoder rows contradict with body
// lengths of 16 and 8.
std::vector<uint8_t> Attribute(int type, const std::vector<uint8_t>& value, int claimedLength = -1) {
  const size_t length = claimedLength < 0 ? value.size() : static_cast<size_t>(claimedLength);
  std::vector<uint8_t> b = Bytes({type >> 8, type & 0xFF, int(length >> 8), int(length & 0xFF)});
  b.insert(b.end(), value.begin(), value.end());
  return b;
}

// Requests as they go on the wire: 28 bytes, the test number first in a random transaction id, the flags the
// test asks for.
TEST(Stun, RequestsOfEachTest) {
  const int receiver = OpenStunSocket(0x7F000001, 0);
  const int sender = OpenStunSocket(0, 0);
  ASSERT_GE(receiver, 0);
  ASSERT_GE(sender, 0);
  sockaddr_in a{};
  socklen_t n = sizeof a;
  ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&a), &n), 0);
  const stStunAddress to{ntohs(a.sin_port), 0x7F000001};
  // The flag 4 asks for an answer from another address and 2 for one from another port. Number 7
  // shows that a test without flags of its own still sends the attribute, with zero.
  const struct {
    int test;
    uint8_t flags;
  } rows[] = {{1, 0}, {2, 4}, {3, 2}, {4, 4}, {5, 0}, {10, 0}, {11, 0}, {7, 0}};
  std::vector<std::vector<uint8_t>> ids;
  const stStunString none;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.test);
    ASSERT_TRUE(SendStunTest(to, row.test, sender, none, none, 0));
    uint8_t in[64];
    size_t size = sizeof in;
    stStunAddress from;
    // The socket does not block, so it is polled for about 100 ms. If nothing arrives, size is
    // back at 64 and the check for 28 fails, so stale bytes are not examined.
    for (int i = 0; i < 100 && !ReceiveStunDatagram(receiver, in, &size, &from); ++i) {
      size = sizeof in;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(size, 28u);
    EXPECT_EQ(std::vector<uint8_t>(in, in + 4), Bytes({0, 1, 0, 8}));
    EXPECT_EQ(in[4], row.test);
    EXPECT_EQ(std::vector<uint8_t>(in + 20, in + 28), Bytes({0, 3, 0, 4, 0, 0, 0, row.flags}));
    // The first id byte is left out because it holds the test number and differs between rows
    // anyway; comparing it would hide equal random parts.
    ids.emplace_back(in + 5, in + 20);
  }
  // Fifteen random bytes each: no two alike.
  for (size_t i = 0; i < ids.size(); ++i)
    for (size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]);

  // A user name adds USERNAME, a password the placeholder integrity; both on the encoder's word.
  stStunString user;
  std::memcpy(user.value, "abcd", 4);
  user.length = 4;
  stStunMessage m;
  ASSERT_TRUE(BuildStunRequest(&m, user, true, true, 0));
  EXPECT_EQ(m.changeRequest, 6u);
  stStunString password = user;
  uint8_t out[128];
  const size_t size = EncodeStunMessage(m, out, sizeof out, password);
  // The header of 20, the change request of 4 + 4, the user name of 4 + 4 and the integrity of 4 +
  // 20 make 60 bytes.
  ASSERT_EQ(size, 20u + 8 + 8 + 24);
  // The integrity starts at 20 + 8 + 8 = 36. The length of 24 must be given, since the literal
  // begins with a zero byte and would otherwise end up empty.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + 36, 24), std::string("\0\x08\0\x14hmac-not-implemented", 24));
  // One byte too few yields 0, not a shortened message, so a caller has to treat 0 as failure.
  EXPECT_EQ(EncodeStunMessage(m, out, size - 1, password), 0u);
  CloseStunSocket(receiver);
  CloseStunSocket(sender);
}

// The values are compared whether or not the flags are set. The name goes into the trace because a
// failure would otherwise point to the same line here for each attribute.
void ExpectSameAddress(bool hasA, const stStunAtrAddress& a, bool hasB, const stStunAtrAddress& b, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(hasA, hasB);
  EXPECT_EQ(a.pad, b.pad);
  EXPECT_EQ(a.family, b.family);
  EXPECT_EQ(a.ipv4, b.ipv4);
}

// Compares by the stored length, because these strings are filled without a terminating NUL.
void ExpectSameString(bool hasA, const stStunString& a, bool hasB, const stStunString& b, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(hasA, hasB);
  EXPECT_EQ(std::string(a.value, a.length), std::string(b.value, b.length));
}

// Leaves out msgLength: the encoder works the length out from the attributes, and the test fills
// in none, so the round trip checks it separately against the encoded size.
void ExpectSame(const stStunMessage& a, const stStunMessage& b) {
  EXPECT_EQ(a.msgType, b.msgType);
  EXPECT_EQ(std::memcmp(a.id, b.id, sizeof a.id), 0);
  ExpectSameAddress(a.hasMappedAddress, a.mappedAddress, b.hasMappedAddress, b.mappedAddress, "mapped");
  ExpectSameAddress(a.hasResponseAddress, a.responseAddress, b.hasResponseAddress, b.responseAddress, "response");
  EXPECT_EQ(a.hasChangeRequest, b.hasChangeRequest);
  EXPECT_EQ(a.changeRequest, b.changeRequest);
  ExpectSameAddress(a.hasSourceAddress, a.sourceAddress, b.hasSourceAddress, b.sourceAddress, "source");
  ExpectSameAddress(a.hasChangedAddress, a.changedAddress, b.hasChangedAddress, b.changedAddress, "changed");
  ExpectSameString(a.hasUsername, a.username, b.hasUsername, b.username, "user name");
  ExpectSameString(a.hasPassword, a.password, b.hasPassword, b.password, "password");
  EXPECT_EQ(a.hasErrorCode, b.hasErrorCode);
  EXPECT_EQ(a.errorCode.pad, b.errorCode.pad);
  EXPECT_EQ(a.errorCode.errorClass, b.errorCode.errorClass);
  EXPECT_EQ(a.errorCode.number, b.errorCode.number);
  EXPECT_EQ(std::string(a.errorCode.reason, a.errorCode.sizeReason),
            std::string(b.errorCode.reason, b.errorCode.sizeReason));
  EXPECT_EQ(a.hasUnknownAttributes, b.hasUnknownAttributes);
  EXPECT_EQ(std::vector<uint16_t>(a.unknownAttributes.attrType,
                                  a.unknownAttributes.attrType + a.unknownAttributes.numAttributes),
            std::vector<uint16_t>(b.unknownAttributes.attrType,
                                  b.unknownAttributes.attrType + b.unknownAttributes.numAttributes));
  ExpectSameAddress(a.hasReflectedFrom, a.reflectedFrom, b.hasReflectedFrom, b.reflectedFrom, "reflected");
  ExpectSameAddress(a.hasXorMappedAddress, a.xorMappedAddress, b.hasXorMappedAddress, b.xorMappedAddress, "xor");
  EXPECT_EQ(a.xorOnly, b.xorOnly);
  ExpectSameString(a.hasServerName, a.serverName, b.hasServerName, b.serverName, "server name");
  ExpectSameAddress(a.hasSecondaryAddress, a.secondaryAddress, b.hasSecondaryAddress, b.secondaryAddress, "secondary");
}

// Goes from message to bytes, back to a message and to bytes again. The comparison of messages
// finds fields lost or swapped, and that of the bytes shows that a decoded message can be sent on
// unchanged.
TEST(Stun, EveryAttributeSurvivesARoundTrip) {
  stStunMessage m;
  m.msgType = kStunBindingErrorResponse;
  // Sixteen different bytes, 0xA0 to 0xAF, so a shifted or swapped id would not compare equal.
  for (int i = 0; i < 16; ++i) m.id[i] = static_cast<uint8_t>(0xA0 + i);
  const auto address = [](uint8_t pad, uint16_t port, uint32_t addr) {
    stStunAtrAddress a;
    a.pad = pad;
    a.family = 1;
    a.ipv4 = {port, addr};
    return a;
  };
  // Copies without the NUL. The texts used have 4, 8 and 12 characters, since the decoder refuses
  // a string such as a user name of 6 bytes.
  const auto text = [](const char* s) {
    stStunString t;
    t.length = static_cast<uint16_t>(std::strlen(s));
    std::memcpy(t.value, s, t.length);
    return t;
  };
  m.hasMappedAddress = true;
  m.mappedAddress = address(0, 1, 0x01020304);
  m.hasResponseAddress = true;
  // The nonzero pad shows that this byte is carried and not reset, and the port and address are
  // the largest their fields can hold.
  m.responseAddress = address(9, 65535, 0xFFFFFFFF);
  m.hasChangeRequest = true;
  m.changeRequest = 6;
  m.hasSourceAddress = true;
  m.sourceAddress = address(0, 3478, 0x7F000001);
  m.hasChangedAddress = true;
  m.changedAddress = address(0, 3479, 0x7F000002);
  m.hasUsername = true;
  m.username = text("user");
  m.hasPassword = true;
  m.password = text("secretpw");
  m.hasErrorCode = true;
  m.errorCode.pad = 0;
  m.errorCode.errorClass = 4;
  m.errorCode.number = 20;
  m.errorCode.sizeReason = 256;
  std::memset(m.errorCode.reason, 'r', 256);
  m.hasUnknownAttributes = true;
  m.unknownAttributes.numAttributes = 4;
  for (uint16_t i = 0; i < 4; ++i) m.unknownAttributes.attrType[i] = static_cast<uint16_t>(0x30 + i);
  m.hasReflectedFrom = true;
  m.reflectedFrom = address(0, 7, 7);
  m.hasXorMappedAddress = true;
  m.xorMappedAddress = address(0, 0x2112, 0x5E12A443);
  m.xorOnly = true;
  m.hasServerName = true;
  m.serverName = text("server name.");
  m.hasSecondaryAddress = true;
  m.secondaryAddress = address(0, 8, 8);

  uint8_t wire[1024];
  const size_t size = EncodeStunMessage(m, wire, sizeof wire, stStunString());
  ASSERT_GT(size, 0u);
  stStunMessage back;
  ASSERT_TRUE(DecodeStunMessage(wire, size, &back));
  // The length in the header counts only what follows the 20 header bytes.
  EXPECT_EQ(back.msgLength, size - 20);
  ExpectSame(back, m);
  uint8_t again[1024];
  ASSERT_EQ(EncodeStunMessage(back, again, sizeof again, stStunString()), size);
  EXPECT_EQ(std::memcmp(wire, again, size), 0);

  // An odd list of unknown attributes is padded by repeating its last entry.
  stStunMessage odd;
  odd.hasUnknownAttributes = true;
  odd.unknownAttributes.numAttributes = 3;
  odd.unknownAttributes.attrType[0] = 1;
  odd.unknownAttributes.attrType[1] = 2;
  odd.unknownAttributes.attrType[2] = 3;
  // Header 20, attribute header 4 and four entries of 2 bytes make 32: the three types 1, 2, 3 go
  // out as 1, 2, 3, 3. The receiver cannot tell the filler from a real entry and reports four.
  ASSERT_EQ(EncodeStunMessage(odd, wire, sizeof wire, stStunString()), 32u);
  ASSERT_TRUE(DecodeStunMessage(wire, 32, &back));
  EXPECT_EQ(back.unknownAttributes.numAttributes, 4);
  EXPECT_EQ(back.unknownAttributes.attrType[3], 3);
}

TEST(Stun, DecoderRefusesWhatDoesNotFit) {
  // The pad byte, family 1 for IPv4, port 0x0D96 = 3478 and 127.0.0.1.
  const std::vector<uint8_t> address = Bytes({0, 1, 0x0D, 0x96, 127, 0, 0, 1});
  // Four fixed bytes of the error code and 257 of reason.
  const std::vector<uint8_t> reason261(261, 'x');
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  } rows[] = {
      {"no body", Message({}), true},
      {"short of a header", std::vector<uint8_t>(19, 0), false},
      {"body length larger than the datagram", Message(Attribute(1, address), 16), false},
      {"body length smaller than the datagram", Message(Attribute(1, address), 8), false},
      {"attribute longer than the body", Message(Attribute(1, address, 9)), false},
      {"cut attribute header", Message(Bytes({0, 1, 0})), false},
      {"address of 7 bytes", Message(Attribute(1, Bytes({0, 1, 0, 1, 127, 0, 0}))), false},
      {"IPv6 address", Message(Attribute(5, Bytes({0, 2, 0, 1, 127, 0, 0, 1}))), false},
      {"family 3", Message(Attribute(4, Bytes({0, 3, 0, 1, 127, 0, 0, 1}))), false},
      {"change request of 3 bytes", Message(Attribute(3, Bytes({0, 0, 4}))), false},
      {"user name of 6 bytes", Message(Attribute(6, Bytes({1, 2, 3, 4, 5, 6}))), false},
      {"server name of 256 bytes", Message(Attribute(0x8022, std::vector<uint8_t>(256, 'a'))), false},
      {"server name of 252 bytes", Message(Attribute(0x8022, std::vector<uint8_t>(252, 'a'))), true},
      {"integrity of 19 bytes", Message(Attribute(8, std::vector<uint8_t>(19, 1))), false},
      {"error code of 3 bytes", Message(Attribute(9, Bytes({0, 0, 4}))), false},
      {"error code of 262 bytes", Message(Attribute(9, std::vector<uint8_t>(262, 1))), false},
      {"error code of 261 bytes", Message(Attribute(9, reason261)), true},
      {"unknown attributes of 20 bytes", Message(Attribute(10, std::vector<uint8_t>(20, 1))), false},
      {"unknown attributes of 6 bytes", Message(Attribute(10, std::vector<uint8_t>(6, 1))), false},
      {"an unknown mandatory attribute", Message(Attribute(0x0030, Bytes({1, 2, 3, 4}))), false},
      {"an unknown optional attribute is skipped", Message([&] {
         // The value has 3 bytes and no padding, so the next attribute starts at byte 7 of the
         // body. A decoder that rounded up to 8 would lose its place and refuse the message.
         auto b = Attribute(0x8123, Bytes({1, 2, 3}));
         const auto m = Attribute(1, address);
         b.insert(b.end(), m.begin(), m.end());
         return b;
       }()),
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    stStunMessage m;
    m.xorOnly = true;  // cleared first whatever comes
    EXPECT_EQ(DecodeStunMessage(row.bytes.data(), row.bytes.size(), &m), row.ok);
    // This is what lets a reply with a wrong length still count for test 2 in the classification,
    // where the id is enough, while test 1 also needs the mapped address and so fails.
    if (row.bytes.size() >= 20) {
      // The header is kept even when the rest is refused: the transaction id names the test.
      EXPECT_EQ(m.msgType, 0x0101);
      EXPECT_EQ(m.id[0], 9);
    } else {
      EXPECT_EQ(m.id[0], 0);
    }
    EXPECT_FALSE(m.xorOnly);
  }

  // The largest error reason the length check admits is one byte longer than its field.
  stStunMessage m;
  const std::vector<uint8_t> b = Message(Attribute(9, reason261));
  ASSERT_TRUE(DecodeStunMessage(b.data(), b.size(), &m));
  // Of the 257 bytes of reason, the last is dropped and the size is capped at 256, so reading by
  // sizeReason stays within the field.
  EXPECT_EQ(m.errorCode.sizeReason, 256);
  EXPECT_EQ(std::string(m.errorCode.reason, 256), std::string(256, 'x'));

  // The mapped address decoded before a refused attribute stays.
  std::vector<uint8_t> body = Attribute(1, address);
  const std::vector<uint8_t> bad = Attribute(5, Bytes({0, 2, 0, 1, 127, 0, 0, 1}));
  body.insert(body.end(), bad.begin(), bad.end());
  const std::vector<uint8_t> partly = Message(body);
  // A return of false does not mean that the message is empty: attributes are stored as they are
  // read, and the refusal comes only at the second one. Callers that need a whole message must
  // look at the return value.
  EXPECT_FALSE(DecodeStunMessage(partly.data(), partly.size(), &m));
  EXPECT_TRUE(m.hasMappedAddress);
  EXPECT_EQ(m.mappedAddress.ipv4, (stStunAddress{3478, 0x7F000001}));
}

TEST(Stun, ResolvesTheServerSetting) {
  const std::string unresolvable = std::string(70, 'x') + ".invalid";  // a label too long to be asked for
  // A missing port, or one that is not purely digits, gives 3478. A number must lie from 1024 to
  // 65534, and a colon with nothing after it is refused, as are an empty host and address 0.
  struct {
    std::string text;
    bool ok;
    stStunAddress address;
  } rows[] = {
      {"127.0.0.1", true, {3478, 0x7F000001}},
      {"127.0.0.1:4000", true, {4000, 0x7F000001}},
      {"localhost:3478", true, {3478, 0x7F000001}},
      {"10.1.2.3:1024", true, {1024, 0x0A010203}},
      {"10.1.2.3:65534", true, {65534, 0x0A010203}},
      {"127.0.0.1:4000x", true, {3478, 0x7F000001}},
      {"127.0.0.1:x", true, {3478, 0x7F000001}},
      {"127.0.0.1:80", false, {}},
      {"127.0.0.1:1023", false, {}},
      {"127.0.0.1:65535", false, {}},
      {"127.0.0.1:99999999999999999999", false, {}},
      {"127.0.0.1:", false, {}},
      {":4000", false, {}},
      {"", false, {}},
      {"0.0.0.0", false, {}},
      {unresolvable, false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // The marker {1, 1} must survive a refusal, so a caller keeps its previous address when the
    // setting is bad.
    stStunAddress a{1, 1};
    ASSERT_EQ(ResolveStunServer(row.text, &a), row.ok);
    EXPECT_EQ(a, row.ok ? row.address : (stStunAddress{1, 1}));
  }
}

}  // namespace
}  // namespace Network
