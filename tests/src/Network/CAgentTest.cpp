// One agent without a network: the sequence rule, the length limits, the reliable message layer (ids,
// cumulative acknowledgements, replies), the system-message guards and the clock arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CNet.h"

namespace Network {
namespace {

// Builds raw datagrams byte by byte and hands them to a CAgent, then reads back what the agent
// made of them. Header lays down the common head, Messages and Chunk extend it, and Receive
// delivers the result with a time the test picks. Two traces tell the outcome: lastReceiveMs takes
// that time when a packet is accepted, and seen collects the system messages that reach the
// handler. Packet sequence numbers and message ids must keep rising within one agent, so a packet
// added mid-test shifts those after it. Stream tests call the stream methods directly, and the
// last two tests need no agent.
std::vector<uint8_t> Header(uint8_t kind, uint16_t seq, size_t length, uint8_t dest = 0, uint8_t src = 3) {
  std::vector<uint8_t> p(length, 0);
  // Length must be at least 7, since byte 6 is written without a check. The shortest packet built
  // here has 20 bytes, one less than a bare 21-byte head.
  p[0] = kind;
  // Two-byte fields go low byte first: sequence 0x0102 is stored as 02 01. All builders here
  // follow the same order.
  p[1] = static_cast<uint8_t>(seq);
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[5] = dest;
  p[6] = src;
  return p;
}

// A message packet carrying the given messages {id, replyTo, payload}.
struct Msg {
  uint16_t id;
  uint16_t replyTo;
  std::string payload;
};
// The count sits in byte 21 and the first message starts at byte 22: id in 22-23, replyTo in
// 24-25, length and flag in 26-27, payload from 28. The damage cases further down flip bytes 22,
// 26 and 27 by these offsets, so a change of layout must be carried over to them.
std::vector<uint8_t> Messages(uint16_t seq, uint16_t ack, const std::vector<Msg>& msgs) {
  auto p = Header(kPacketMessage, seq, 22);
  p[3] = static_cast<uint8_t>(ack);
  p[4] = static_cast<uint8_t>(ack >> 8);
  p[21] = static_cast<uint8_t>(msgs.size());
  for (const Msg& m : msgs) {
    // The top bit marks a reliable message and the lower 15 bits hold the length: a payload of 1
    // byte gives 0x8001, written as 01 80. A payload of 0x8000 bytes or more would run into the
    // flag.
    const uint16_t lf = static_cast<uint16_t>(m.payload.size() | 0x8000);
    for (uint16_t v : {m.id, m.replyTo, lf}) {
      p.push_back(static_cast<uint8_t>(v));
      p.push_back(static_cast<uint8_t>(v >> 8));
    }
    p.insert(p.end(), m.payload.begin(), m.payload.end());
  }
  return p;
}

// A chunk's head takes 25 bytes, which leaves 512 - 25 = 487 for data in a 512-byte packet. Bytes
// 3 and 4, the acknowledgement in a message packet, carry the stream id here.
std::vector<uint8_t> Chunk(uint16_t stream, uint16_t index, uint16_t length, uint8_t fill) {
  auto p = Header(kPacketStream, 0, 25 + length);
  p[3] = static_cast<uint8_t>(stream);
  p[4] = static_cast<uint8_t>(stream >> 8);
  p[21] = static_cast<uint8_t>(index);
  p[22] = static_cast<uint8_t>(index >> 8);
  p[23] = static_cast<uint8_t>(length);
  p[24] = static_cast<uint8_t>(length >> 8);
  std::fill(p.begin() + 25, p.end(), fill);
  return p;
}

class NetAgent : public ::testing::Test {
 protected:
  NetAgent() {
    net.onSyncMessage = [this](CAgent&, const stMessageHeader& h, uint8_t code, const uint8_t*, size_t) {
      // Folds code and message id into one number, so a test can compare order, kind and id at
      // once: code 9 with id 2 becomes 900002. An id has at most five digits and cannot spill into
      // the code.
      seen.push_back(code * 100000 + h.id);
    };
  }
  // The agent keeps a pointer to net, so it must not outlive the fixture; as a local of the test
  // body it is gone first. Id 3 matches the source byte Header writes by default.
  std::shared_ptr<CAgent> MakeAgent(bool initiator = false, uint8_t id = 3) {
    return std::make_shared<CAgent>("::ffff:127.0.0.1/9", &net, initiator, id);
  }
  void Receive(CAgent& a, const std::vector<uint8_t>& p, uint32_t ms) { a.OnReceivePacket(p.data(), p.size(), ms, 0); }
  CNet net;  // never started: sends fail quietly
  std::vector<int> seen;
};

TEST_F(NetAgent, SequenceNumbersMoveForwardAcrossTheWrap) {
  auto a = MakeAgent();
  struct Step {
    uint16_t seq;
    bool accepted;
  };
  // The cases pin down what counts as newer. From 65535 to 0 is one step forward and is taken;
  // from 0 to 32768 is exactly half the number range and is refused, as is 65535, which lies one
  // step back. A refused number leaves the position alone, so 1 is still taken at the end.
  const Step steps[] = {{1, true},      {1, false},     {3, true},  {2, false},     {16000, true},
                        {32000, true},  {48000, true},  {65535, true}, {0, true},   {32768, false},
                        {65535, false}, {1, true}};
  uint32_t ms = 1000;
  for (const Step& s : steps) {
    // Each packet gets a time of its own, so lastReceiveMs can equal ms only if this very packet
    // was accepted, not an earlier one.
    ++ms;
    Receive(*a, Header(kPacketClockProbe, s.seq, 21), ms);
    EXPECT_EQ(a->lastReceiveMs.load() == ms, s.accepted) << s.seq;
  }
}

TEST_F(NetAgent, LengthLimitsAndCloseNotices) {
  auto a = MakeAgent();
  // The packet adds up to 22 + 6 + 485 = 513 bytes, one over the limit.
  Receive(*a, Messages(1, 0, {{1, 0, std::string(513 - 28, 'x')}}), 10);
  EXPECT_NE(a->lastReceiveMs.load(), 10u) << "a message packet above the 512-byte limit";
  Receive(*a, Header(kPacketSizeProbe, 2, 1024), 11);
  EXPECT_EQ(a->lastReceiveMs.load(), 11u) << "a size probe may be 1024 bytes";
  Receive(*a, Header(kPacketSizeProbe, 3, 1025), 12);
  EXPECT_NE(a->lastReceiveMs.load(), 12u);
  Receive(*a, Header(kPacketClose, 0, 22), 13);
  EXPECT_EQ(a->State(), kAgentNew) << "a close notice of 22 bytes whose reason is none";
  Receive(*a, Header(kPacketClose, 0, 23), 13);
  EXPECT_EQ(a->State(), kAgentNew) << "a close notice of 23 bytes";
  // Sequence 0 is behind the 2 already accepted, yet the notice takes effect: close notices stand
  // outside the sequence rule. The clock probe after it carries the newer number 4, so its refusal
  // comes from the closed state and not from its order.
  Receive(*a, Header(kPacketClose, 0, 21), 14);
  EXPECT_EQ(a->State(), kAgentClosed);
  Receive(*a, Header(kPacketClockProbe, 4, 21), 15);
  EXPECT_NE(a->lastReceiveMs.load(), 15u) << "a closed agent takes nothing";
}

TEST_F(NetAgent, PayloadMustFitOnePacket) {
  auto a = MakeAgent();
  // 28 is the 22 bytes before the first message plus the 6 of its own head, so 484 bytes is the
  // largest payload and 485 must throw.
  const std::string fits(512 - 28, 'f');
  EXPECT_EQ(a->SendReliableMessage(fits.data(), static_cast<uint16_t>(fits.size()), 0, nullptr), 1);
  const std::string big(512 - 27, 'b');
  EXPECT_THROW(a->SendReliableMessage(big.data(), static_cast<uint16_t>(big.size()), 0, nullptr), CMessageNotSent);
  EXPECT_EQ(a->SendReliableMessage("x", 1, 0, nullptr), 2) << "a failed send takes no id";
}

TEST_F(NetAgent, AcknowledgementsAreCumulativeAndRunCallbacksInOrder) {
  auto a = MakeAgent();
  std::vector<uint16_t> delivered;
  for (int i = 0; i < 7; ++i) a->SendReliableMessage("m", 1, 0, [&](CAgent&, uint16_t id) { delivered.push_back(id); });
  EXPECT_TRUE(a->OnAck(4));
  EXPECT_EQ(delivered, (std::vector<uint16_t>{1, 2, 3, 4}));
  EXPECT_TRUE(a->IsMessageDelivered(4));
  EXPECT_FALSE(a->IsMessageDelivered(5));
  EXPECT_TRUE(a->OnAck(7));
  EXPECT_EQ(delivered, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7}));
  // Repeating the latest acknowledgement still counts as valid but must not run the callbacks
  // again. The final count of 10, from 7 and then 3 messages, would be higher if it did.
  EXPECT_TRUE(a->OnAck(7));
  // 0 is not a message id, so it confirms nothing. That is also why the ids pass from 65535 to 1
  // in the wrap test.
  EXPECT_FALSE(a->OnAck(0));
  // An older acknowledgement arriving late, or one beyond what was sent, confirms nothing.
  for (int i = 0; i < 3; ++i) a->SendReliableMessage("m", 1, 0, [&](CAgent&, uint16_t id) { delivered.push_back(id); });
  EXPECT_FALSE(a->OnAck(5));
  EXPECT_FALSE(a->OnAck(11));
  EXPECT_FALSE(a->IsMessageDelivered(8));
  EXPECT_TRUE(a->OnAck(10));
  EXPECT_EQ(delivered.size(), 10u);
}

TEST_F(NetAgent, IdsWrapFrom65535ToOne) {
  auto a = MakeAgent();
  // The counter is 32 bits wide because a 16-bit one could never exceed 65535 and the loop would
  // not end.
  for (uint32_t i = 1; i <= 65535; ++i) {
    ASSERT_EQ(a->SendReliableMessage("m", 1, 0, nullptr), i);
    // Confirming each message at once leaves none outstanding, so id 1 is free again when the
    // numbering comes round to it.
    a->OnAck(static_cast<uint16_t>(i));
  }
  bool got = false;
  EXPECT_EQ(a->SendReliableMessage("m", 1, 0, [&](CAgent&, uint16_t id) { got = id == 1; }), 1);
  EXPECT_TRUE(a->OnAck(1));
  EXPECT_TRUE(got);
}

TEST_F(NetAgent, RepliesGoToTheRequestTheyName) {
  auto a = MakeAgent();
  std::vector<uint16_t> answered;
  auto handler = [&](uint16_t request) {
    // The request number is captured by value: it is a parameter of the outer lambda and is gone
    // by the time the reply arrives. The list of answers outlives the handlers and is shared by
    // reference.
    return [&, request](CAgent&, uint16_t, const uint8_t*, uint32_t) { answered.push_back(request); };
  };
  const uint16_t r1 = a->SendRequest(handler(1), "q", 1);
  const uint16_t r2 = a->SendRequest(handler(2), "q", 1);
  const uint16_t r3 = a->SendRequest(handler(3), "q", 1);
  // The second field of each message names the request it answers. The first request gets no
  // reply, and 77 names none that was sent, so neither may show up in the list; the stray must not
  // keep the third message from being handled either.
  const auto p = Messages(1, 0, {{1, r2, "answer"}, {2, 77, "stray"}, {3, r3, "answer"}});
  Receive(*a, p, 5);
  EXPECT_EQ(answered, (std::vector<uint16_t>{2, 3}));
  (void)r1;
}

TEST_F(NetAgent, MessagesAreTakenOnceInOrderAndCutMessagesStopTheWalk) {
  auto a = MakeAgent();
  a->SetState(kAgentConnected);
  // Message n carries frame n: the frames of a link come in order.
  const auto frame = [](uint32_t n) { return MakePlainMessage(kSysFrameData, stFramePacket{n, {}}); };
  Receive(*a, Messages(1, 0, {{1, 0, frame(1)}, {3, 0, frame(3)}}), 1);  // 3 came too early: skipped
  // The packet has a new sequence number, so message 1 is dropped by its id alone. Message 3,
  // skipped before, is taken now that 2 stands ahead of it.
  Receive(*a, Messages(2, 0, {{1, 0, frame(1)}, {2, 0, frame(2)}, {3, 0, frame(3)}}), 2);  // 1 is a repeat
  Receive(*a, Messages(3, 0, {}), 3);  // acknowledgement only
  // A packet whose last message runs past its end was damaged on the way: none of it is taken, and the
  // same messages in a whole packet are.
  auto cut = Messages(4, 0, {{4, 0, frame(4)}, {5, 0, frame(5) + "xxxx"}});
  cut.resize(cut.size() - 2);
  Receive(*a, cut, 4);
  EXPECT_EQ(seen, (std::vector<int>{900001, 900002, 900003}));
  Receive(*a, Messages(5, 0, {{4, 0, frame(4)}, {5, 0, frame(5)}}), 5);
  EXPECT_EQ(seen, (std::vector<int>{900001, 900002, 900003, 900004, 900005}));
}

// Each case: a packet as a peer sends it, or one damaged on the way (bits flipped, cut, its kind changed), and
// whether it decodes whole as the kind its first byte names.
TEST_F(NetAgent, OnlyAPacketThatDecodesWholeAsItsKindIsTakenAndNothingOfADamagedOne) {
  const std::string frame = MakePlainMessage(kSysFrameData, stFramePacket{9, {{1, "in"}}});
  const auto messages = [&](uint16_t seq) { return Messages(seq, 0, {{1, 0, frame}, {2, 0, frame}}); };
  // Takes the packet by value, so each case damages its own copy and returns it.
  const auto with = [](std::vector<uint8_t> p, const std::function<void(std::vector<uint8_t>&)>& change) {
    change(p);
    return p;
  };
  const auto word = [](std::vector<uint8_t> p, uint16_t w) {
    p[3] = static_cast<uint8_t>(w);
    p[4] = static_cast<uint8_t>(w >> 8);
    return p;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> packet;  // sequence numbers from 1 up, so an order check alone would take it
    bool whole;
  } cases[] = {
      {"messages that fill the packet", messages(1), true},
      {"an acknowledgement alone", Messages(2, 0, {}), true},
      {"a message without id or reliable flag", with(Messages(3, 0, {{0, 0, "u"}}), [](auto& p) { p[27] = 0; }), true},
      {"a stream chunk", Chunk(3, 1, 487, 7), true},
      {"a size probe", Header(kPacketSizeProbe, 4, 1024), true},
      {"a size probe's answer", word(Header(kPacketSizeProbe, 5, 1024), 1), true},
      {"a clock probe", Header(kPacketClockProbe, 6, 21), true},
      {"a clock probe's answer", word(Header(kPacketClockProbe, 7, 21), 1), true},
      {"a close notice", Header(kPacketClose, 0, 21, 1, 3), true},
      // Damaged message packets.
      {"a message cut short", with(messages(8), [](auto& p) { p.pop_back(); }), false},
      {"bytes after the last message", with(messages(9), [](auto& p) { p.push_back(0); }), false},
      {"a count above the messages", with(messages(10), [](auto& p) { p[21] = 3; }), false},
      {"a count below the messages", with(messages(11), [](auto& p) { p[21] = 1; }), false},
      {"a message length flipped longer", with(messages(12), [](auto& p) { p[26] ^= 0x40; }), false},
      {"a message length flipped shorter", with(messages(13), [](auto& p) { p[26] ^= 0x01; }), false},
      {"an id without the reliable flag", with(messages(14), [](auto& p) { p[27] ^= 0x80; }), false},
      {"the reliable flag without an id", with(Messages(15, 0, {{1, 0, frame}}), [](auto& p) { p[22] = 0; }), false},
      {"a message packet of its header alone", Header(kPacketMessage, 16, 21), false},
      // A packet's header cut to 21 bytes with its kind byte damaged: the short copies that closed links.
      {"a message header turned close notice",
       with(messages(17),
            [](auto& p) {
              // What is left differs from a close notice that works, the one in the length test,
              // in a single byte: its sequence is 17 and not 0. That byte alone must save the
              // link.
              p.resize(21);
              p[0] = kPacketClose;
            }),
       false},
      {"a message header turned clock probe",
       with(word(messages(18), 9),
            [](auto& p) {
              // The word 9 gives this one away: the intact clock probes above carry 0 or 1 there,
              // and nothing else in the remaining head is out of place.
              p.resize(21);
              p[0] = kPacketClockProbe;
            }),
       false},
      {"a close notice with a time stamp", with(Header(kPacketClose, 0, 21, 1, 3), [](auto& p) { p[9] = 4; }), false},
      {"a close notice with an acknowledgement", word(Header(kPacketClose, 0, 21, 1, 3), 1), false},
      {"a close notice of 22 bytes", Header(kPacketClose, 0, 22, 1, 3), false},
      // Other kinds.
      {"a chunk longer than its packet", with(Chunk(3, 1, 487, 7), [](auto& p) { p.pop_back(); }), false},
      {"a chunk shorter than its packet", with(Chunk(3, 1, 487, 7), [](auto& p) { p.push_back(7); }), false},
      {"a chunk header cut short", Header(kPacketStream, 19, 24), false},
      {"a size probe of 512 bytes", Header(kPacketSizeProbe, 20, 512), false},
      {"a size probe with data", with(Header(kPacketSizeProbe, 21, 1024), [](auto& p) { p[600] = 1; }), false},
      {"a size probe's word damaged", word(Header(kPacketSizeProbe, 22, 1024), 3), false},
      {"a clock probe of 22 bytes", Header(kPacketClockProbe, 23, 22), false},
      {"a clock probe's word damaged", word(Header(kPacketClockProbe, 24, 21), 0x101), false},
      {"kind 0", Header(0, 25, 30), false},
      {"kind 6", Header(6, 26, 21), false},
      {"kind 129", with(messages(27), [](auto& p) { p[0] = 0x81; }), false},
      {"20 bytes", Header(kPacketClockProbe, 28, 20), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsWholePacket(c.packet.data(), c.packet.size()), c.whole);
    if (c.whole) continue;
    // A connected link takes nothing of it: no message, no sequence number, no state, no sign of life.
    auto a = MakeAgent();
    // A fresh agent starts with a limit of 512. With the limit raised, the chunk packet of 513
    // bytes has to be refused for its contents, not for its size.
    a->packetSizeLimit.store(CAgent::kLargePacket);
    a->SetState(kAgentConnected);
    // The list belongs to the fixture and still holds the message the previous case ended with.
    seen.clear();
    Receive(*a, c.packet, 77);
    EXPECT_EQ(a->State(), kAgentConnected);
    EXPECT_EQ(a->packetsAccepted.load(), 0u);
    EXPECT_NE(a->lastReceiveMs.load(), 77u);
    EXPECT_TRUE(seen.empty());
    // Sequence 1 and message id 1 work only if the damaged packet used up neither. Had its
    // sequence, say 8, been recorded, this packet would count as old and be dropped.
    Receive(*a, Messages(1, 0, {{1, 0, frame}}), 78);
    EXPECT_EQ(seen, std::vector<int>{900001}) << "the link goes on from where it was";
  }
}

TEST_F(NetAgent, SystemMessageGuards) {
  // A packet size other than 512 or 1024 is refused; a valid one moves the answering side on.
  auto a = MakeAgent(false);
  a->SetState(kAgentSizeProbe);
  const std::string odd = MakeCompressedMessage(kSysPacketSize, stU32Record{4000});
  Receive(*a, Messages(1, 0, {{1, 0, odd}}), 1);
  EXPECT_EQ(a->State(), kAgentSizeProbe);
  EXPECT_EQ(a->packetSizeLimit.load(), 512);
  const std::string good = MakeCompressedMessage(kSysPacketSize, stU32Record{1024});
  // The id is 2 because the refused size still used up id 1; a refused system message is consumed,
  // not left to be sent again.
  Receive(*a, Messages(2, 0, {{2, 0, good}}), 2);
  EXPECT_EQ(a->State(), kAgentClockProbe);
  EXPECT_EQ(a->packetSizeLimit.load(), 1024);
  // The peer's round-trip time is clamped.
  const std::string rtt = MakeCompressedMessage(kSysClockResult, stU32Record{900000});
  Receive(*a, Messages(3, 0, {{3, 0, rtt}}), 3);
  EXPECT_EQ(a->State(), kAgentConnected);
  EXPECT_EQ(a->reportedRoundTrip, CAgent::kMaxReportedRoundTrip);
  // Host-only codes from node 3 reach no handler.
  const std::string lag = MakePlainMessage(kSysLagReport, stLagReport{1, 2});
  // The lag report is dropped but its id 4 counts as taken, or the frame data with id 5 would be
  // skipped as too early.
  Receive(*a, Messages(4, 0, {{4, 0, lag}, {5, 0, MakePlainMessage(kSysFrameData, stFramePacket{})}}), 4);
  EXPECT_EQ(seen, (std::vector<int>{900005}));
  // Messages still writes 3 as the source byte, yet the report gets through: the right to send
  // host-only codes follows the id the agent was created with, not what the packet claims.
  auto host = MakeAgent(false, 1);
  Receive(*host, Messages(1, 0, {{1, 0, lag}}), 1);
  EXPECT_EQ(seen.back(), 2000001);
  // Frame data goes on to the lock-step whatever its entries hold, a client's control entry among them: the
  // datagram was checked whole on its way in, and what the lock-step cannot use it drops itself.
  const auto frameData = [](uint32_t f, std::vector<stFrameData> e) {
    return MakePlainMessage(kSysFrameData, stFramePacket{f, std::move(e)});
  };
  const uint64_t damaged = net.DamagedPackets();
  Receive(*a, Messages(5, 0, {{6, 0, frameData(1, {{1, "in"}, {-5, EncodePlain(stStartData{3, 9})}})}}), 5);
  EXPECT_EQ(seen.back(), 900006);
  Receive(*host, Messages(2, 0, {{2, 0, frameData(6, {{1, "in"}, {-5, ""}})}}), 2);
  EXPECT_EQ(seen.back(), 900002);
  EXPECT_EQ(net.DamagedPackets(), damaged);
}

TEST_F(NetAgent, AStalledHandshakeEnds) {
  auto a = MakeAgent(true);
  a->SetState(kAgentClockSent);
  // Starting at 1, the loop runs one tick fewer than the limit; the next tick is the one that must
  // close the agent.
  for (int i = 1; i < CAgent::kHandshakeTicks; ++i) a->Tick();
  EXPECT_EQ(a->State(), kAgentClockSent);
  a->Tick();
  EXPECT_EQ(a->State(), kAgentClosed);
}

// Announces a stream as if its message had just arrived, without the packet layer. The last
// argument is the index of the final chunk, so 5 means six chunks.
void Start(CAgent& a, uint16_t id, uint32_t size, uint16_t last) {
  const std::string body = EncodeCompressed(stStreamStart{id, size, last});
  a.OnStreamMessage(kSysStreamStart, reinterpret_cast<const uint8_t*>(body.data()), body.size());
}

TEST_F(NetAgent, ReceivedStreamsAreOneBlockOfTheFixedSizeAtMostTwoAtATime) {
  auto a = MakeAgent();
  Start(*a, 1, 5000, 10);                    // wrong size
  Start(*a, 2, CAgent::kStreamSize, 9);      // chunk table that does not fit the block
  Start(*a, 3, CAgent::kStreamSize, 5);      // 512-byte link: chunks of 487, the last one 174 bytes
  Start(*a, 4, CAgent::kStreamSize, 5);
  Start(*a, 5, CAgent::kStreamSize, 5);      // a third open stream
  std::shared_ptr<std::vector<uint8_t>> data;
  uint32_t size = 0;
  // Stream 4 is left out because it was accepted and holds the second place, which is why 5 is
  // refused. Chunks for a stream that was never opened must be dropped without completing
  // anything.
  for (uint16_t id : {1, 2, 5}) {
    for (uint16_t i = 0; i <= 5; ++i) a->OnStreamChunk(Chunk(id, i, i == 5 ? 174 : 487, 1).data(), 25u + (i == 5 ? 174 : 487), 1);
    EXPECT_FALSE(a->TakeCompletedStream(id, &data, &size)) << id;
  }
  for (uint16_t i = 0; i < 5; ++i) {
    const auto c = Chunk(3, i, 487, static_cast<uint8_t>(i + 1));
    a->OnStreamChunk(c.data(), c.size(), 1);
  }
  // Chunk 5 must carry 174 bytes, the rest of 5 * 487 + 174 = 2609, so 487 is refused. The next
  // two are an index past the last chunk and a repeat of chunk 0 with other contents.
  const auto wrongLength = Chunk(3, 5, 487, 9);
  a->OnStreamChunk(wrongLength.data(), wrongLength.size(), 1);
  const auto beyond = Chunk(3, 6, 1, 9);
  a->OnStreamChunk(beyond.data(), beyond.size(), 1);
  const auto repeat = Chunk(3, 0, 487, 0xEE);
  a->OnStreamChunk(repeat.data(), repeat.size(), 1);
  EXPECT_FALSE(a->TakeCompletedStream(3, &data, &size)) << "the last chunk is still missing";
  const auto last = Chunk(3, 5, 174, 6);
  a->OnStreamChunk(last.data(), last.size() - 1, 1);  // cut short
  EXPECT_FALSE(a->TakeCompletedStream(3, &data, &size));
  a->OnStreamChunk(last.data(), last.size(), 1);
  ASSERT_TRUE(a->TakeCompletedStream(3, &data, &size));
  ASSERT_EQ(size, CAgent::kStreamSize);
  // Chunk i was filled with i + 1, so byte 486 must be 1, byte 487 must be 2 and byte 2608 must be
  // 6. A 1 at the start also shows that the repeat filled with 0xEE did not overwrite chunk 0.
  for (size_t i = 0; i < size; ++i) ASSERT_EQ((*data)[i], i / 487 + 1) << i;
  EXPECT_FALSE(a->TakeCompletedStream(3, &data, &size)) << "handed over once";
}

TEST_F(NetAgent, SentStreamsResendReportedChunksAndWaitInQueueOrder) {
  auto a = MakeAgent();
  auto block = std::make_shared<std::vector<uint8_t>>(CAgent::kStreamSize, 7);
  EXPECT_EQ(a->QueueStream(std::make_shared<std::vector<uint8_t>>(100)), 0) << "only whole blocks";
  const uint16_t first = a->QueueStream(block);
  const uint16_t second = a->QueueStream(block);
  ASSERT_TRUE(a->AnnounceStream(first));
  ASSERT_TRUE(a->AnnounceStream(second));
  EXPECT_FALSE(a->SendStreamChunk()) << "nothing before the announcement is acknowledged";
  // The two announcements are reliable messages 1 and 2, so this confirms both. What holds the
  // second stream back from here on is its place in the queue.
  a->OnAck(2);
  int sent = 0;
  while (a->SendStreamChunk()) ++sent;
  EXPECT_EQ(sent, 6) << "chunks 0 to 5; the second stream waits for the first to complete";
  // Index 99 lies beyond the last chunk and must be ignored, which leaves two chunks to resend.
  const std::string missing = EncodeCompressed(stStreamMissing{first, {2, 5, 99}});
  a->OnStreamMessage(kSysStreamMissing, reinterpret_cast<const uint8_t*>(missing.data()), missing.size());
  sent = 0;
  while (a->SendStreamChunk()) ++sent;
  EXPECT_EQ(sent, 2);
  // The peer's report of completion, not the sending of the last chunk, is what lets the second
  // stream begin.
  const std::string done = EncodeCompressed(stStreamComplete{first});
  a->OnStreamMessage(kSysStreamComplete, reinterpret_cast<const uint8_t*>(done.data()), done.size());
  sent = 0;
  while (a->SendStreamChunk()) ++sent;
  EXPECT_EQ(sent, 6);
}

// The mean offset is cut towards zero, and the fraction keeps the sign of the remainder: two
// samples of -3 + 0.5 average -2.5 and give -2 and -0.5, not -3 and 0.5. Round-trip times are cut
// as well, so 10 and 11 give 10.
TEST(NetClock, AveragesKeepTheSignOfTheWholeFrames) {
  struct Case {
    std::vector<stClockSample> samples;
    uint32_t rtt;
    int64_t whole;
    double fraction;
  };
  const Case cases[] = {
      {{{10, 5, 0.25}, {20, 5, 0.25}}, 15, 5, 0.25},
      {{{10, 5, -0.25}, {11, 5, -0.25}}, 10, 4, 0.75},
      {{{0, -3, 0.5}, {0, -3, 0.5}}, 0, -2, -0.5},
      {{{0, 0, -0.4}}, 0, 0, -0.4},
      {{{0, 2, 0.0}, {0, 4, 0.0}}, 0, 3, 0.0},
  };
  for (const Case& c : cases) {
    uint32_t rtt;
    int64_t whole;
    double fraction;
    AverageClockSamples(c.samples, &rtt, &whole, &fraction);
    EXPECT_EQ(rtt, c.rtt);
    EXPECT_EQ(whole, c.whole);
    EXPECT_NEAR(fraction, c.fraction, 1e-9);
  }
}

TEST(NetTargets, PathsBetweenTwoNodes) {
  // The ports differ by address kind, 100 for IPv4, 600 for IPv6 and 50 for the local one, so the
  // port in a result shows which address was chosen.
  auto info = [](int nat, const char* v4, const char* v6, uint8_t hairpin) {
    stNodeInfo n;
    n.natType = nat;
    n.globalIpv4 = v4;
    n.globalIpv4Port = 100;
    n.globalIpv6 = v6;
    n.globalIpv6Port = 600;
    n.localIpv4 = "192.168.0.9";
    n.localPort = 50;
    n.hairpin = hairpin;
    return n;
  };
  struct Case {
    const char* what;
    stNodeInfo existing, newcomer;
    const char* host;
    uint16_t port;
    bool reachable, rendezvous, local;
  };
  // In each case with an address, the expected host belongs to the existing node, as the newcomer
  // is the one that connects. Reachable and rendezvous are independent: against a symmetric
  // newcomer, a restricted node has both, a port-restricted one has the rendezvous alone.
  const Case cases[] = {
      {"both IPv6", info(5, "1.1.1.1", "2001:db8::1", 0), info(5, "2.2.2.2", "2001:db8::2", 0), "2001:db8::1", 600,
       true, false, false},
      {"same NAT, no hairpin", info(3, "1.1.1.1", "", 0), info(3, "1.1.1.1", "", 1), "192.168.0.9", 50, true, false,
       true},
      {"same NAT, hairpin", info(3, "1.1.1.1", "", 1), info(3, "1.1.1.1", "", 1), "1.1.1.1", 100, true, false, false},
      {"symmetric to port-restricted", info(4, "1.1.1.1", "", 0), info(5, "2.2.2.2", "", 0), "1.1.1.1", 100, false,
       true, false},
      {"symmetric to restricted", info(3, "1.1.1.1", "", 0), info(5, "2.2.2.2", "", 0), "1.1.1.1", 100, true, true,
       false},
      {"no address", info(1, "", "", 0), info(1, "2.2.2.2", "", 0), "", 0, false, false, false},
  };
  for (const Case& c : cases) {
    const stConnectionTarget t = CAgentList::MakeTarget(4, c.existing, c.newcomer);
    EXPECT_EQ(t.host, c.host) << c.what;
    EXPECT_EQ(t.port, c.port) << c.what;
    EXPECT_EQ(t.reachable, c.reachable) << c.what;
    EXPECT_EQ(t.viaRendezvous, c.rendezvous) << c.what;
    EXPECT_EQ(t.localAddress, c.local) << c.what;
  }
}

}  // namespace
}  // namespace Network
