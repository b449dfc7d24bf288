/*
 * Exercises a socket layer that is driven by window-style messages: each test builds an event
 * word, passes it to OnSocketMessage and checks the connection list, the flags, the callbacks and
 * the last error. Real loopback sockets and socket pairs carry the data, while the tests deliver
 * the events by hand, so everything runs in one thread in a fixed order. The layer's state is
 * static and is reset around each test. A connection has to be accepted or added first, and it
 * takes data only once it is writable.
 */
#include "engine/core/VeskSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class VeskSocketTest : public testing::Test {
 protected:
  void SetUp() override { VeskSocket::Reset(); }
  void TearDown() override { VeskSocket::Reset(); }
};

TEST_F(VeskSocketTest, ErrorTexts) {
  struct {
    int code;
    const char* text;
  } rows[] = {
      {10000, "エラーは発生していない"},
      {10035, "操作はブロッキングされる"},
      {10052, "ネットワーク接続が破棄された"},
      {10053, "ネットワーク接続が破棄された"},
      {10054, "ネットワーク接続が相手によって破棄された"},
      {10060, "接続要求がタイムアウトした"},
      {10092, "Winsock.dllのバージョンが範囲外である"},
      {11002, "指定されたホストが見つからない、またはサービスの異常"},
      {11004, "要求されたタイプのデータレコードが見つからない"},
      {10110, ""},  // outside the table
      {0, ""},
      {-1, ""},
      {12000, ""},
  };
  for (const auto& row : rows) {
    EXPECT_STREQ(VeskSocket::ErrorTextOf(row.code), row.text) << row.code;
    EXPECT_EQ(VeskSocket::GetErrorText(row.code), row.text) << row.code;
    // GetErrorText also stores its result as the last text. An unknown code stores an empty text
    // instead of leaving the previous one.
    EXPECT_EQ(VeskSocket::GetLastErrorText(), row.text) << row.code;
  }

  // Every code of the table has a text, and nothing else does.
  int count = 0;
  for (int code = -100; code < 20000; ++code) {
    const bool listed = code == 10000 || code == 10004 || code == 10009 || code == 10013 || code == 10014 ||
                        code == 10022 || code == 10024 || (code >= 10035 && code <= 10071) ||
                        (code >= 10091 && code <= 10093) || (code >= 10101 && code <= 10109) || code == 10111 ||
                        code == 10112 || (code >= 11001 && code <= 11004);
    EXPECT_EQ(VeskSocket::ErrorTextOf(code)[0] != '\0', listed) << code;
    count += listed;
  }
  // The listed codes add up to 7 single ones, 37 from 10035 to 10071, 3 from 10091, 9 from 10101,
  // 2 more single ones and 4 from 11001: 62.
  EXPECT_EQ(count, 62);
}

TEST_F(VeskSocketTest, ErrorTextIntoADestination) {
  char big[VeskSocket::kErrorTextSize];
  VeskSocket::GetErrorText(10060, big, sizeof big);
  EXPECT_STREQ(big, "接続要求がタイムアウトした");
  // A small destination gets whole characters only: 5 bytes hold two of them and the terminator.
  char small[6];
  std::memset(small, 'x', sizeof small);
  VeskSocket::GetErrorText(10060, small, 6);
  EXPECT_STREQ(small, "接続");
  VeskSocket::GetErrorText(12345, big, sizeof big);
  EXPECT_STREQ(big, "");
}

TEST_F(VeskSocketTest, StartsAndStopsTheSocketSystemOnceEach) {
  EXPECT_EQ(VeskSocket::GetStartupCount(), 0);
  ASSERT_TRUE(VeskSocket::Initialize());
  EXPECT_EQ(VeskSocket::GetStartupCount(), 1);
  EXPECT_EQ(VeskSocket::GetCleanupCount(), 0);
  VeskSocket::Finalize();
  EXPECT_EQ(VeskSocket::GetStartupCount(), 1);
  EXPECT_EQ(VeskSocket::GetCleanupCount(), 1);
  EXPECT_EQ(VeskSocket::GetConnectionCount(), 0);
}

TEST_F(VeskSocketTest, ResolvesLoopbackNamesAndAddresses) {
  VeskSocket::stHost host;
  ASSERT_TRUE(VeskSocket::Resolve("localhost", &host));
  EXPECT_EQ(host.name, "localhost");
  EXPECT_EQ(host.addressLength, 4);
  EXPECT_EQ(host.addressType, AF_INET);
  ASSERT_FALSE(host.addresses.empty());
  EXPECT_EQ(host.addresses[0], "127.0.0.1");

  VeskSocket::stHost reverse;
  ASSERT_TRUE(VeskSocket::Resolve("127.0.0.1", &reverse));
  // The name found for the address depends on the machine's own configuration, so only its
  // presence is checked.
  EXPECT_FALSE(reverse.name.empty());
  EXPECT_EQ(reverse.addresses, std::vector<std::string>{"127.0.0.1"});
  // The layer keeps the latest result itself, which is why a null destination is accepted below.
  EXPECT_EQ(VeskSocket::GetHost().name, reverse.name);

  EXPECT_TRUE(VeskSocket::Resolve("localhost", nullptr));
}

TEST_F(VeskSocketTest, FailedResolutionGivesTheErrorText) {
  VeskSocket::stHost host;
  host.name = "kept";
  EXPECT_FALSE(VeskSocket::Resolve("", &host));
  EXPECT_EQ(VeskSocket::GetLastError(), 11001);
  EXPECT_EQ(VeskSocket::GetLastErrorText(), "ホストが見つからない");
  // A failed lookup leaves the caller's record as it was.
  EXPECT_EQ(host.name, "kept");
  EXPECT_FALSE(VeskSocket::Resolve(nullptr, &host));
  EXPECT_EQ(VeskSocket::GetLastError(), 10014);
}

TEST_F(VeskSocketTest, MessagesForUnknownSocketsOnlyFillTheErrorText) {
  // The event word carries an error code beside the event. Its text is stored even though socket
  // 77 has no record, and no connection is created.
  VeskSocket::OnSocketMessage(nullptr, 77, VeskSocket::MakeEventWord(VeskSocket::FD_READ, 10054));
  EXPECT_EQ(VeskSocket::GetLastErrorText(), "ネットワーク接続が相手によって破棄された");
  VeskSocket::OnSocketMessage(nullptr, 77, VeskSocket::MakeEventWord(VeskSocket::FD_CLOSE, 10053));
  EXPECT_EQ(VeskSocket::GetLastErrorText(), "ネットワーク接続が破棄された");
  EXPECT_EQ(VeskSocket::GetConnectionCount(), 0);
  // An accept event accepts; without a listening socket that fails.
  VeskSocket::OnSocketMessage(nullptr, 77, VeskSocket::MakeEventWord(VeskSocket::FD_ACCEPT, 0));
  EXPECT_EQ(VeskSocket::GetLastError(), 10009);
  EXPECT_EQ(VeskSocket::GetConnectionCount(), 0);
  EXPECT_FALSE(VeskSocket::Accept());
}

struct stEvents {
  std::vector<std::string> seen;
};
// The callbacks below capture nothing, so they record through this global. It outlives a test and
// has to be cleared before use.
stEvents g_events;

void Note(const char* what, int socket) { g_events.seen.push_back(std::string(what) + ":" + std::to_string(socket)); }

TEST_F(VeskSocketTest, AcceptsReadsWritesAndClosesOnLoopback) {
  g_events = {};
  VeskSocket::stCallbacks callbacks;
  callbacks.readable = [](void*, int s) { Note("read", s); };
  callbacks.writable = [](void*, int s) { Note("write", s); };
  callbacks.accepted = [](void*, int s) { Note("accept", s); };
  callbacks.closed = [](void*, int s) { Note("close", s); };
  VeskSocket::SetCallbacks(callbacks);

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof address;
  // The address was bound with port 0, so the system chose a free port. It is read back here
  // because the client needs it to connect.
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // From here the layer owns the descriptor and closes it in Finalize, so the test must not close
  // it.
  VeskSocket::AdoptListeningSocket(listener);

  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The connection completes in the listen backlog, so this blocking call returns before anything
  // has accepted it.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  VeskSocket::OnSocketMessage(nullptr, listener, VeskSocket::MakeEventWord(VeskSocket::FD_ACCEPT, 0));
  ASSERT_EQ(VeskSocket::GetConnectionCount(), 1);
  ASSERT_EQ(g_events.seen.size(), 1u);
  // "accept:" is 7 characters long, so the rest of the entry is the socket number.
  const int accepted = std::stoi(g_events.seen[0].substr(7));
  VeskSocket::stConnection* c = VeskSocket::FindConnection(accepted);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->dottedAddress, "127.0.0.1");
  EXPECT_FALSE(c->host.name.empty());
  EXPECT_FALSE(c->writable);
  EXPECT_EQ(VeskSocket::Send("x", 1, accepted), 0);  // not writable before the first write event

  VeskSocket::OnSocketMessage(nullptr, accepted, VeskSocket::MakeEventWord(VeskSocket::FD_WRITE, 0));
  EXPECT_TRUE(c->writable);
  EXPECT_EQ(VeskSocket::Send("hello", 5, accepted), 5);
  char buffer[16] = {};
  EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), 5);
  EXPECT_STREQ(buffer, "hello");

  ASSERT_EQ(send(client, "ping", 4, 0), 4);
  VeskSocket::OnSocketMessage(nullptr, accepted, VeskSocket::MakeEventWord(VeskSocket::FD_READ, 0));
  EXPECT_TRUE(c->readable);

  close(client);
  VeskSocket::OnSocketMessage(nullptr, accepted, VeskSocket::MakeEventWord(VeskSocket::FD_CLOSE, 0));
  EXPECT_EQ(VeskSocket::GetConnectionCount(), 0);
  // The close event took the record out of the list, so c must not be used any more. The details
  // are read from the copy kept for the last closed connection.
  EXPECT_EQ(VeskSocket::GetLastClosedConnection().socket, accepted);
  EXPECT_EQ(VeskSocket::GetLastClosedConnection().dottedAddress, "127.0.0.1");
  const std::string s = std::to_string(accepted);
  EXPECT_EQ(g_events.seen, (std::vector<std::string>{"accept:" + s, "write:" + s, "read:" + s, "close:" + s}));

  VeskSocket::Finalize();
  // F_GETFD fails with -1 on a descriptor that is no longer open.
  EXPECT_EQ(fcntl(listener, F_GETFD), -1);  // the layer closed its listening socket
}

// What the socket will not take at once is kept and sent at the next write events, in order.
TEST_F(VeskSocketTest, BytesThatWouldBlockAreSentAtTheNextWriteEvent) {
  // The layer works on pair[0]; the test plays the peer on pair[1].
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  VeskSocket::stConnection record;
  record.socket = pair[0];
  record.pendingSend = {1, 2, 3};  // not copied into the list
  VeskSocket::AddConnection(record);
  VeskSocket::stConnection* c = VeskSocket::FindConnection(pair[0]);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->pendingSend.empty());
  VeskSocket::OnSocketMessage(nullptr, pair[0], VeskSocket::MakeEventWord(VeskSocket::FD_WRITE, 0));

  // 4 MiB is meant to exceed what the socket buffers take at once, so that Send has to stop
  // partway. It must not wait for room, because this same thread reads the other end only later.
  std::vector<uint8_t> data(4 << 20);
  // The shift adds 1 for each 4096 bytes: byte 0 is 0 and byte 4096 is 1, where i * 7 alone would
  // repeat. Neighbouring blocks therefore differ, and a lost or swapped one shows in the
  // comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  const int sent = VeskSocket::Send(data.data(), data.size(), pair[0]);
  ASSERT_GT(sent, 0);
  ASSERT_LT(static_cast<size_t>(sent), data.size());
  EXPECT_FALSE(c->writable);
  // The return value counts only the bytes the socket took; the remainder waits in pendingSend.
  EXPECT_EQ(c->pendingSend.size(), data.size() - static_cast<size_t>(sent));
  EXPECT_EQ(VeskSocket::Send("late", 4, pair[0]), 0);  // refused while not writable, nothing queued

  std::vector<uint8_t> received;
  std::vector<uint8_t> chunk(1 << 16);
  // The round limit turns a stalled transfer into a failed comparison instead of an endless loop.
  for (int rounds = 0; received.size() < data.size() && rounds < 10000; ++rounds) {
    ssize_t n;
    // Empties the peer's side without waiting, which makes room for the write event that follows
    // to send more.
    while ((n = recv(pair[1], chunk.data(), chunk.size(), MSG_DONTWAIT)) > 0)
      received.insert(received.end(), chunk.begin(), chunk.begin() + n);
    VeskSocket::OnSocketMessage(nullptr, pair[0], VeskSocket::MakeEventWord(VeskSocket::FD_WRITE, 0));
  }
  EXPECT_TRUE(received == data);
  EXPECT_TRUE(c->pendingSend.empty());
  close(pair[1]);
}

TEST_F(VeskSocketTest, SendToAClosedPeerFailsWithoutASignal) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  VeskSocket::stConnection record;
  record.socket = pair[0];
  // Set by hand in place of a first write event; otherwise Send would return 0 without trying the
  // socket.
  record.writable = true;
  VeskSocket::AddConnection(record);
  close(pair[1]);
  // Writing to a closed peer raises SIGPIPE by default, which would end the test program. The
  // failure has to come back as -1 instead.
  EXPECT_EQ(VeskSocket::Send("x", 1, pair[0]), -1);
  EXPECT_EQ(VeskSocket::GetLastError(), 10058);
  EXPECT_EQ(VeskSocket::Send("x", 1, 12345), 0);  // no record for the socket
}

TEST_F(VeskSocketTest, RemoveConnectionIgnoresRecordsNotInTheList) {
  VeskSocket::stConnection a, b, outside;
  // These numbers only serve as keys for the lookup, so no real socket has to be opened.
  a.socket = -1;
  b.socket = -2;
  VeskSocket::AddConnection(a);
  VeskSocket::AddConnection(b);
  VeskSocket::RemoveConnection(&outside);
  VeskSocket::RemoveConnection(nullptr);
  EXPECT_EQ(VeskSocket::GetConnectionCount(), 2);
  VeskSocket::RemoveConnection(VeskSocket::FindConnection(-1));
  EXPECT_EQ(VeskSocket::GetConnectionCount(), 1);
  EXPECT_EQ(VeskSocket::FindConnection(-1), nullptr);
  EXPECT_NE(VeskSocket::FindConnection(-2), nullptr);
}

}  // namespace
