#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/TestSeed.h"
#include "tools/netimpair/CNetImpairer.h"

namespace NetImpair {
namespace {

constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return (a << 24) | (b << 16) | (c << 8) | d; }
constexpr uint32_t kA = Ip(10, 77, 0, 1);
constexpr uint32_t kB = Ip(10, 77, 0, 2);

// An IPv4 header for `destination`, then `id` as the payload.
std::vector<uint8_t> Packet(uint32_t destination, uint32_t id) {
  std::vector<uint8_t> p(24, 0);
  p[0] = 0x45;
  p[3] = static_cast<uint8_t>(p.size());
  for (int i = 0; i < 4; ++i) {
    p[16 + i] = static_cast<uint8_t>(destination >> (24 - 8 * i));
    p[20 + i] = static_cast<uint8_t>(id >> (24 - 8 * i));
  }
  return p;
}

struct stSent {
  uint64_t timeMs;
  size_t device;
  uint32_t id;
  bool operator==(const stSent& o) const { return timeMs == o.timeMs && device == o.device && id == o.id; }
};
std::ostream& operator<<(std::ostream& os, const stSent& s) {
  return os << "{" << s.timeMs << "ms dev " << s.device << " #" << s.id << "}";
}

class CRecordingSink : public IPacketSink {
 public:
  bool Send(size_t device, const uint8_t* data, size_t length) override {
    EXPECT_EQ(length, 24u);
    sent.push_back(
        {nowMs, device,
         (uint32_t{data[20]} << 24) | (uint32_t{data[21]} << 16) | (uint32_t{data[22]} << 8) | uint32_t{data[23]}});
    return accept;
  }
  uint64_t nowMs = 0;
  bool accept = true;
  std::vector<stSent> sent;
};

void Feed(CNetImpairer& impairer, const std::vector<uint8_t>& packet, uint64_t nowMs) {
  std::memcpy(impairer.ReadBuffer(), packet.data(), packet.size());
  impairer.Receive(packet.size(), nowMs);
}

// Two devices, A (10.77.0.1) and B (10.77.0.2), as the lab makes them.
CNetImpairer TwoDevices(const stImpairConfig& config, size_t slots = 64) {
  CNetImpairer impairer(config, slots);
  impairer.AddDevice(kA, 32);
  impairer.AddDevice(kB, 32);
  return impairer;
}

TEST(NetImpairer, RoutesByTheLongestMatchingPrefix) {
  CNetImpairer impairer(stImpairConfig{}, 8);
  impairer.AddDevice(Ip(10, 0, 0, 0), 8);      // 0
  impairer.AddDevice(kA, 32);                  // 1
  impairer.AddDevice(Ip(10, 77, 0, 0), 24);    // 2
  impairer.AddDevice(Ip(10, 77, 0, 99), 24);   // 3: the same network as 2, added later
  impairer.AddDevice(Ip(192, 168, 1, 0), 32);  // 4
  const struct {
    uint32_t destination;
    int device;  // -1: dropped as unroutable
  } cases[] = {
      {kA, 1},
      {kB, 2},
      {Ip(10, 77, 0, 255), 2},
      {Ip(10, 1, 2, 3), 0},
      {Ip(192, 168, 1, 0), 4},
      {Ip(192, 168, 1, 1), -1},
      {Ip(11, 0, 0, 1), -1},
  };
  CRecordingSink sink;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    sink.sent.clear();
    Feed(impairer, Packet(c.destination, 7), 0);
    impairer.Flush(0, sink);
    if (c.device < 0) {
      EXPECT_TRUE(sink.sent.empty());
    } else {
      ASSERT_EQ(sink.sent.size(), 1u);
      EXPECT_EQ(sink.sent[0].device, static_cast<size_t>(c.device));
    }
  }
  EXPECT_EQ(impairer.Counts().unroutable, 2u);
}

TEST(NetImpairer, MalformedPacketsAreDroppedAndTheirBufferReused) {
  const struct {
    const char* what;
    size_t length;    // bytes handed in
    int offset = -1;  // a byte to change, and its value
    uint8_t value = 0;
  } cases[] = {
      {"shorter than a header", 19},
      {"IPv6", 24, 0, 0x65},
      {"header length below 20", 24, 0, 0x44},
      {"header longer than the packet", 24, 0, 0x47},
      {"total length above what was read (a cut packet)", 24, 3, 25},
      {"total length below what was read", 24, 3, 23},
      {"empty read", 0},
  };
  // One slot: a buffer kept by a dropped packet would block the good one after it.
  CNetImpairer impairer = TwoDevices(stImpairConfig{}, 1);
  CRecordingSink sink;
  uint32_t id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = Packet(kB, 0);
    if (c.offset >= 0) bad[c.offset] = c.value;
    std::memcpy(impairer.ReadBuffer(), bad.data(), bad.size());
    impairer.Receive(c.length, 0);
    Feed(impairer, Packet(kB, ++id), 0);
    sink.sent.clear();
    impairer.Flush(0, sink);
    EXPECT_EQ(sink.sent, (std::vector<stSent>{{0, 1, id}}));
  }
  EXPECT_EQ(impairer.Counts().unroutable, std::size(cases));
  EXPECT_EQ(impairer.Counts().forwarded, std::size(cases));
}

// Packets in at the given times (destination 0: only a flush), a flush after each; what left, and when.
TEST(NetImpairer, SchedulesAsConfigured) {
  struct stIn {
    uint64_t timeMs;
    uint32_t destination;
    uint32_t id;
  };
  const auto config = [](double loss, double dup, double reorder, uint32_t delay) {
    stImpairConfig c;
    c.lossPercent = loss;
    c.duplicatePercent = dup;
    c.reorderPercent = reorder;
    c.delayMs = delay;
    c.reorderHoldMs = 50;
    return c;
  };
  const struct {
    const char* what;
    stImpairConfig config;
    std::vector<stIn> in;
    std::vector<stSent> out;
    uint64_t reordered;
  } cases[] = {
      {"nothing impaired: each at once, in order",
       config(0, 0, 0, 0),
       {{0, kB, 1}, {0, kA, 2}, {3, kB, 3}},
       {{0, 1, 1}, {0, 0, 2}, {3, 1, 3}},
       0},
      {"all lost", config(100, 0, 0, 0), {{0, kB, 1}, {1, kA, 2}}, {}, 0},
      {"all duplicated: twice in a row",
       config(0, 100, 0, 0),
       {{0, kB, 1}, {1, kB, 2}},
       {{0, 1, 1}, {0, 1, 1}, {1, 1, 2}, {1, 1, 2}},
       0},
      // 1 is held for B; 2 is held for A and does not free 1; 3 finds B's hold taken and goes, 1 after it;
      // 2 and 4 have no next packet and leave when their hold ends.
      {"reordered: after the next packet to the same device, else after the hold",
       config(0, 0, 100, 0),
       {{0, kB, 1}, {5, kA, 2}, {10, kB, 3}, {20, kB, 4}, {54, 0, 0}, {55, 0, 0}, {69, 0, 0}, {70, 0, 0}},
       {{10, 1, 3}, {10, 1, 1}, {55, 0, 2}, {70, 1, 4}},
       1},
      {"delayed",
       config(0, 0, 0, 30),
       {{0, kB, 1}, {10, kB, 2}, {29, 0, 0}, {30, 0, 0}, {40, 0, 0}},
       {{30, 1, 1}, {40, 1, 2}},
       0},
      {"held, then delayed", config(0, 0, 100, 30), {{0, kB, 1}, {50, 0, 0}, {79, 0, 0}, {80, 0, 0}}, {{80, 1, 1}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CNetImpairer impairer = TwoDevices(c.config);
    CRecordingSink sink;
    for (const stIn& in : c.in) {
      if (in.destination != 0) Feed(impairer, Packet(in.destination, in.id), in.timeMs);
      sink.nowMs = in.timeMs;
      impairer.Flush(in.timeMs, sink);
    }
    EXPECT_EQ(sink.sent, c.out);
    EXPECT_EQ(impairer.Counts().reordered, c.reordered);
    EXPECT_EQ(impairer.Counts().forwarded, c.out.size());
    EXPECT_EQ(impairer.WaitMs(c.in.back().timeMs), -1) << "nothing may stay behind";
  }
}

TEST(NetImpairer, WaitsUntilTheFirstPacketDueOrHoldEnd) {
  stImpairConfig c;
  c.delayMs = 30;
  c.reorderPercent = 100;
  c.reorderHoldMs = 50;
  CNetImpairer impairer = TwoDevices(c);
  EXPECT_EQ(impairer.WaitMs(0), -1);
  Feed(impairer, Packet(kB, 1), 0);  // held until 50
  EXPECT_EQ(impairer.WaitMs(10), 40);
  Feed(impairer, Packet(kA, 2), 10);  // held for device A until 60
  Feed(impairer, Packet(kA, 3), 15);  // due at 45, 2 after it
  EXPECT_EQ(impairer.WaitMs(20), 25);
  EXPECT_EQ(impairer.WaitMs(99), 0);
}

TEST(NetImpairer, RatesComeNearTheAskedAndASeedReplaysARun) {
  CTestSeed seed;
  constexpr uint32_t kPackets = 20000;
  stImpairConfig c;
  c.lossPercent = c.duplicatePercent = c.reorderPercent = 10;
  const auto run = [&](uint64_t s) {
    c.seed = s;
    CNetImpairer impairer = TwoDevices(c);
    CRecordingSink sink;
    for (uint32_t id = 0; id < kPackets; ++id) {
      Feed(impairer, Packet(kB, id), id);
      impairer.Flush(id, sink);
    }
    impairer.Flush(kPackets + 100, sink);
    const stImpairCounts& n = impairer.Counts();
    EXPECT_EQ(n.received, kPackets);
    EXPECT_EQ(n.forwarded, kPackets - n.dropped + n.duplicated);
    EXPECT_EQ(sink.sent.size(), n.forwarded);
    EXPECT_EQ(n.unroutable + n.overflowed, 0u);
    // Binomial spreads are about 40; the bounds are seven of them, so a sound run never misses.
    EXPECT_NEAR(static_cast<double>(n.dropped), 2000, 300);
    EXPECT_NEAR(static_cast<double>(n.duplicated), 1800, 300);
    // The packet that frees a hold is never held itself: 18,000 x 0.1 / 1.1.
    EXPECT_NEAR(static_cast<double>(n.reordered), 1640, 300);
    return sink.sent;
  };
  const std::vector<stSent> first = run(seed.Value());
  EXPECT_EQ(run(seed.Value()), first);
  EXPECT_NE(run(seed.Value() + 1ull), first);
}

TEST(NetImpairer, PacketsBeyondItsBuffersOrRefusedByADeviceCountAsOverflowed) {
  stImpairConfig c;
  c.delayMs = 10;
  CNetImpairer impairer = TwoDevices(c, 4);
  CRecordingSink sink;
  for (uint32_t id = 1; id <= 6; ++id) Feed(impairer, Packet(kB, id), 0);
  EXPECT_EQ(impairer.Counts().overflowed, 2u);
  sink.nowMs = 10;
  impairer.Flush(10, sink);
  EXPECT_EQ(sink.sent.size(), 4u);
  EXPECT_EQ(sink.sent.back().id, 4u);

  // The buffers are free again; a device that refuses loses the packet but not the buffer.
  sink.accept = false;
  for (uint32_t id = 7; id <= 10; ++id) Feed(impairer, Packet(kB, id), 10);
  impairer.Flush(20, sink);
  EXPECT_EQ(impairer.Counts().overflowed, 6u);
  sink.accept = true;
  Feed(impairer, Packet(kB, 11), 20);
  impairer.Flush(30, sink);
  EXPECT_EQ(sink.sent.back().id, 11u);
  EXPECT_EQ(impairer.Counts().forwarded, 5u);
}

// ---- damage ----

uint32_t Sum16(const std::vector<uint8_t>& b, size_t from, size_t to, uint32_t sum = 0) {
  for (size_t i = from; i < to; i += 2) sum += (uint32_t{b[i]} << 8) | (i + 1 < to ? b[i + 1] : 0u);
  return sum;
}
uint16_t Fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// An IPv4 UDP datagram from `source` to `destination` with both checksums right (protocol 6 makes it TCP-like:
// no UDP datagram). `udpChecksum` false sends none (0), as IPv4 allows.
std::vector<uint8_t> Udp(uint32_t source, uint32_t destination, const std::vector<uint8_t>& payload,
                         bool udpChecksum = true, uint8_t protocol = 17) {
  std::vector<uint8_t> p(28 + payload.size(), 0);
  p[0] = 0x45;
  p[2] = static_cast<uint8_t>(p.size() >> 8);
  p[3] = static_cast<uint8_t>(p.size());
  p[8] = 64;
  p[9] = protocol;
  for (int i = 0; i < 4; ++i) {
    p[12 + i] = static_cast<uint8_t>(source >> (24 - 8 * i));
    p[16 + i] = static_cast<uint8_t>(destination >> (24 - 8 * i));
  }
  const uint16_t ipCheck = Fold(Sum16(p, 0, 20));
  p[10] = static_cast<uint8_t>(ipCheck >> 8);
  p[11] = static_cast<uint8_t>(ipCheck);
  p[20] = 0x1F;  // ports 8000 -> 9000
  p[21] = 0x40;
  p[22] = 0x23;
  p[23] = 0x28;
  p[24] = static_cast<uint8_t>((8 + payload.size()) >> 8);
  p[25] = static_cast<uint8_t>(8 + payload.size());
  std::copy(payload.begin(), payload.end(), p.begin() + 28);
  if (udpChecksum) {
    const uint16_t check = Fold(Sum16(p, 20, p.size(), Sum16(p, 12, 20) + 17 + 8 + payload.size()));
    p[26] = static_cast<uint8_t>((check == 0 ? 0xFFFF : check) >> 8);
    p[27] = static_cast<uint8_t>(check == 0 ? 0xFFFF : check);
  }
  return p;
}

// Both checksums of a datagram that left hold (a UDP checksum of 0 means none).
bool ChecksumsHold(const std::vector<uint8_t>& p) {
  if (Fold(Sum16(p, 0, 20)) != 0) return false;
  if ((size_t{p[2]} << 8 | p[3]) != p.size() || (size_t{p[24]} << 8 | p[25]) != p.size() - 20) return false;
  if (p[26] == 0 && p[27] == 0) return true;
  return Fold(Sum16(p, 20, p.size(), Sum16(p, 12, 20) + 17 + (p.size() - 20))) == 0;
}

class CBytesSink : public IPacketSink {
 public:
  bool Send(size_t, const uint8_t* data, size_t length) override {
    sent.emplace_back(data, data + length);
    return true;
  }
  std::vector<std::vector<uint8_t>> sent;
};

std::vector<uint8_t> Payload(size_t length, uint8_t seed) {
  std::vector<uint8_t> b(length);
  for (size_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>(seed + 37 * i);
  return b;
}

// Each case: one datagram in, with damage on for all; what leaves after the datagram itself.
TEST(NetImpairer, DamagedCopiesFollowTheirDatagramWithFewBitsFlippedPastTheOffsetAndTheChecksumsMended) {
  CTestSeed seed;
  const struct {
    const char* what;
    std::vector<uint8_t> packet;
    uint32_t offset;
    double cutPercent;
    uint32_t from;  // 0: any source
    bool damaged;
    size_t copyPayload;  // the copy's payload length
    bool firstByteOnly;
  } cases[] = {
      {"a payload past the offset", Udp(kA, kB, Payload(60, 1)), 21, 0, 0, true, 60, false},
      {"the offset 0", Udp(kA, kB, Payload(30, 2)), 0, 0, 0, true, 30, false},
      {"a payload no longer than the offset: its first byte", Udp(kA, kB, Payload(21, 3)), 21, 0, 0, true, 21, true},
      {"a one-byte payload", Udp(kA, kB, Payload(1, 4)), 21, 0, 0, true, 1, true},
      {"cut to the offset, then its first byte", Udp(kA, kB, Payload(200, 5)), 21, 100, 0, true, 21, true},
      {"no UDP checksum: none after", Udp(kA, kB, Payload(40, 6), false), 21, 0, 0, true, 40, false},
      {"from the source asked for", Udp(kA, kB, Payload(40, 7)), 21, 0, kA, true, 40, false},
      {"from another source", Udp(kB, kA, Payload(40, 8)), 21, 0, kA, false, 0, false},
      {"an empty payload: nothing to damage", Udp(kA, kB, {}), 21, 0, 0, false, 0, false},
      {"no UDP datagram", Udp(kA, kB, Payload(40, 9), true, 6), 21, 0, 0, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stImpairConfig config;
    config.seed = seed.Value();
    config.corruptPercent = 100;
    config.corruptOffset = c.offset;
    config.corruptCutPercent = c.cutPercent;
    config.corruptSource = c.from;
    config.corruptSourcePrefix = c.from == 0 ? 0 : 32;
    for (int round = 0; round < 20; ++round) {  // the bits drawn differ each time
      CNetImpairer impairer = TwoDevices(config);
      CBytesSink sink;
      std::memcpy(impairer.ReadBuffer(), c.packet.data(), c.packet.size());
      impairer.Receive(c.packet.size(), 0);
      impairer.Flush(0, sink);
      ASSERT_EQ(sink.sent.size(), c.damaged ? 2u : 1u);
      EXPECT_EQ(sink.sent[0], c.packet) << "the datagram itself leaves first, whole";
      EXPECT_EQ(impairer.Counts().damaged, c.damaged ? 1u : 0u);
      EXPECT_EQ(impairer.Counts().forwarded, sink.sent.size());
      if (!c.damaged) continue;
      const std::vector<uint8_t>& copy = sink.sent[1];
      ASSERT_EQ(copy.size(), 28 + c.copyPayload);
      EXPECT_TRUE(ChecksumsHold(copy));
      EXPECT_EQ(copy[26] == 0 && copy[27] == 0, c.packet[26] == 0 && c.packet[27] == 0);
      EXPECT_TRUE(std::equal(copy.begin() + 12, copy.begin() + 24, c.packet.begin() + 12)) << "addresses, ports";
      int flipped = 0;
      for (size_t i = 0; i < c.copyPayload; ++i) {
        const uint8_t diff = copy[28 + i] ^ c.packet[28 + i];
        for (int b = 0; b < 8; ++b) flipped += (diff >> b) & 1;
        if (diff == 0) continue;
        if (c.firstByteOnly) {
          EXPECT_EQ(i, 0u);
        } else {
          EXPECT_GE(i, c.offset);
        }
      }
      EXPECT_GE(flipped, 1);
      EXPECT_LE(flipped, 3);
      EXPECT_EQ(impairer.Counts().cut, c.cutPercent > 0 ? 1u : 0u);
    }
  }
}

// A game message packet: the 21-byte header, the message count, then each message's 6-byte header (id, reply
// id, length with the reliable flag) and payload.
std::vector<uint8_t> MessagePacket(const std::vector<std::vector<uint8_t>>& messages) {
  std::vector<uint8_t> p(21, 0);
  p[0] = 1;
  p.push_back(static_cast<uint8_t>(messages.size()));
  uint8_t id = 1;
  for (const auto& m : messages) {
    const uint16_t length = static_cast<uint16_t>(m.size() | 0x8000);
    const uint8_t header[6] = {id++, 0, 0, 0, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    p.insert(p.end(), header, header + 6);
    p.insert(p.end(), m.begin(), m.end());
  }
  return p;
}

// Code 9 and the msgpack array {frame, [[1, "ab"]], tag} with the frame in the encoding given (without the tag, as
// before packets carried one, when `tagged` is false).
std::vector<uint8_t> FrameMessage(const std::vector<uint8_t>& frame, bool tagged = true) {
  std::vector<uint8_t> m = {9, static_cast<uint8_t>(tagged ? 0x93 : 0x92)};
  m.insert(m.end(), frame.begin(), frame.end());
  const uint8_t entries[] = {0x91, 0x92, 0x01, 0xA2, 'a', 'b'};
  m.insert(m.end(), entries, entries + sizeof entries);
  if (tagged) {
    const uint8_t tag[] = {0xA8, 1, 2, 3, 4, 5, 6, 7, 8};
    m.insert(m.end(), tag, tag + sizeof tag);
  }
  return m;
}

// With frame damage on for all, a datagram that carries a frame-data message leaves after a copy with one bit of
// that message's frame number flipped (of the first such message), whatever the number's encoding; others leave
// undamaged, and the limit caps the copies.
TEST(NetImpairer, AFrameNumberDamagedInOneBitComesBeforeItsDatagram) {
  CTestSeed seed;
  const std::vector<uint8_t> other = {8, 0x01, 0x02};  // another system message
  const struct {
    const char* what;
    std::vector<uint8_t> payload;
    size_t frameAt;    // the frame number's first byte in the payload
    size_t frameBits;  // its bits that may flip: the low ones of its bytes
  } cases[] = {
      {"a fixint", MessagePacket({FrameMessage({0x05})}), 22 + 6 + 2, 7},
      {"a u8", MessagePacket({FrameMessage({0xCC, 0x90})}), 22 + 6 + 3, 8},
      {"a u16", MessagePacket({FrameMessage({0xCD, 0x12, 0x34})}), 22 + 6 + 3, 16},
      {"a u16 in a packet without a tag", MessagePacket({FrameMessage({0xCD, 0x12, 0x34}, false)}), 22 + 6 + 3, 16},
      {"a u32 after another message", MessagePacket({other, FrameMessage({0xCE, 1, 2, 3, 4})}), 22 + 6 + 3 + 6 + 3, 32},
      {"no frame-data message", MessagePacket({other}), 0, 0},
      {"no message packet", Payload(40, 3), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stImpairConfig config;
    config.seed = seed.Value();
    config.corruptFramePercent = 100;
    const std::vector<uint8_t> packet = Udp(kA, kB, c.payload);
    std::vector<bool> flippedBits(c.frameBits, false);
    // Enough draws that a bit of a u32 goes unmet with odds below one in a billion (200 missed one in 16 seeds).
    constexpr int kRounds = 1000;
    for (int round = 0; round < kRounds; ++round) {
      config.seed = seed.Value() + static_cast<uint64_t>(round);
      CNetImpairer impairer = TwoDevices(config);
      CBytesSink sink;
      Feed(impairer, packet, 0);
      impairer.Flush(0, sink);
      ASSERT_EQ(sink.sent.size(), c.frameBits != 0 ? 2u : 1u);
      EXPECT_EQ(sink.sent.back(), packet) << "the datagram itself leaves last, whole";
      EXPECT_EQ(impairer.Counts().frameDamaged, c.frameBits != 0 ? 1u : 0u);
      if (c.frameBits == 0) continue;
      const std::vector<uint8_t>& copy = sink.sent[0];
      ASSERT_EQ(copy.size(), packet.size());
      EXPECT_TRUE(ChecksumsHold(copy));
      int flips = 0;
      for (size_t i = 28; i < copy.size(); ++i) {
        for (int b = 0; b < 8; ++b) {
          if (((copy[i] ^ packet[i]) >> b & 1) == 0) continue;
          ++flips;
          // Bits counted from the number's last one (its least significant).
          const size_t fromLast = (c.frameAt + (c.frameBits + 7) / 8 - 1 - (i - 28)) * 8 + static_cast<size_t>(b);
          ASSERT_LT(fromLast, c.frameBits) << "byte " << i - 28 << " bit " << b;
          flippedBits[fromLast] = true;
        }
      }
      EXPECT_EQ(flips, 1);
    }
    EXPECT_EQ(std::count(flippedBits.begin(), flippedBits.end(), true), static_cast<long>(c.frameBits))
        << "every bit of the number is met in " << kRounds << " draws";
  }
  // At most the limit: one damaged copy, the next datagrams whole.
  stImpairConfig config;
  config.seed = seed.Value();
  config.corruptFramePercent = 100;
  config.corruptFrameLimit = 1;
  CNetImpairer impairer = TwoDevices(config);
  CBytesSink sink;
  const std::vector<uint8_t> packet = Udp(kA, kB, MessagePacket({FrameMessage({0x05})}));
  for (int i = 0; i < 5; ++i) Feed(impairer, packet, 0);
  impairer.Flush(0, sink);
  EXPECT_EQ(sink.sent.size(), 6u);
  EXPECT_EQ(impairer.Counts().frameDamaged, 1u);
}

TEST(NetImpairer, DamageComesAtItsRateAfterWhatIsNotLostAndASeedReplaysIt) {
  CTestSeed seed;
  constexpr uint32_t kPackets = 20000;
  stImpairConfig c;
  c.lossPercent = 10;
  c.corruptPercent = 10;
  c.corruptOffset = 21;
  c.corruptCutPercent = 50;
  const auto run = [&](uint64_t s) {
    c.seed = s;
    CNetImpairer impairer = TwoDevices(c);
    CBytesSink sink;
    const std::vector<uint8_t> packet = Udp(kA, kB, Payload(50, 1));
    for (uint32_t id = 0; id < kPackets; ++id) {
      std::memcpy(impairer.ReadBuffer(), packet.data(), packet.size());
      impairer.Receive(packet.size(), id);
      impairer.Flush(id, sink);
    }
    const stImpairCounts& n = impairer.Counts();
    EXPECT_EQ(n.forwarded, kPackets - n.dropped + n.damaged);
    // Binomial spreads of about 40 and 30: bounds of seven of them. A lost datagram takes its copy with it.
    EXPECT_NEAR(static_cast<double>(n.dropped), 2000, 300);
    EXPECT_NEAR(static_cast<double>(n.damaged), 1800, 300);
    EXPECT_NEAR(static_cast<double>(n.cut), 900, 210);
    return sink.sent;
  };
  const auto first = run(seed.Value());
  EXPECT_EQ(run(seed.Value()), first);
  EXPECT_NE(run(seed.Value() + 1ull), first);
}

}  // namespace
}  // namespace NetImpair
