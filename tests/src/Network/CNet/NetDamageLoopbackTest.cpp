// Damage on the path, before anything reads a datagram: copies in lock-step on loopback, each joiner reaching
// the host through a relay that sends damaged copies of datagrams ahead of the real ones (one field at a time,
// or a share of every kind together with loss), and forged ones under keys that are not the game's. Every copy
// drops what fails its hash, takes the real datagram after it, and plays on with the same frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/Network/CNet/CNetCodec.h"
#include "tests/src/Network/LockStepLoop.h"
#include "tests/src/Network/NetDamageRelay.h"
#include "tests/src/Network/NetSealed.h"

namespace Network {
namespace {

using test::DamageRelay;
using test::Node;
using test::Player;

bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// One bit flipped in bytes [from, to) of the packet (the datagram without its hash; `to` 0: its end); nothing
// when the packet has no such bytes. `messages`: only a message packet with a message there.
DamageRelay::Damage FlipIn(size_t from, size_t to, bool messages = false) {
  return [=](bool, const std::vector<uint8_t>& d, std::mt19937& random, std::vector<uint8_t>* copy) {
    const size_t packet = d.size() - CNet::kTrailerSize;
    const size_t end = to == 0 ? packet : std::min(to, packet);
    if (d.size() < CNet::kTrailerSize || from >= end) return true;
    if (messages && (d[0] != kPacketMessage || d[21] == 0)) return true;
    *copy = d;
    const size_t at = from + random() % (end - from);
    (*copy)[at] ^= static_cast<uint8_t>(1u << (random() % 8));
    return true;
  };
}

DamageRelay::Damage FlipInHash() {
  return [](bool, const std::vector<uint8_t>& d, std::mt19937& random, std::vector<uint8_t>* copy) {
    *copy = d;
    (*copy)[d.size() - 1 - random() % CNet::kHashSize] ^= static_cast<uint8_t>(1u << (random() % 8));
    return true;
  };
}

DamageRelay::Damage Cut() {
  return [](bool, const std::vector<uint8_t>& d, std::mt19937& random, std::vector<uint8_t>* copy) {
    copy->assign(d.begin(), d.begin() + static_cast<long>(1 + random() % (d.size() - 1)));
    return true;
  };
}

// The packet with a payload bit flipped, sealed anew under `key` with its own hop number: forged by someone
// who does not hold the link's keys (the public key is everybody's).
DamageRelay::Damage ForgedUnder(std::function<stHashKey()> key) {
  return [key](bool, const std::vector<uint8_t>& d, std::mt19937& random, std::vector<uint8_t>* copy) {
    std::vector<uint8_t> packet(d.begin(), d.end() - CNet::kTrailerSize);
    if (packet.size() > 22) packet[22 + random() % (packet.size() - 22)] ^= 0x10;
    *copy = test::Sealed(packet, key(), CNet::WireHop(d.data(), d.size()));
    return true;
  };
}

// The hop number's 16 bits with one flipped (the hash left as it was).
DamageRelay::Damage FlipInHop() {
  return [](bool, const std::vector<uint8_t>& d, std::mt19937& random, std::vector<uint8_t>* copy) {
    *copy = d;
    (*copy)[d.size() - CNet::kTrailerSize + random() % CNet::kHopSize] ^= static_cast<uint8_t>(1u << (random() % 8));
    return true;
  };
}

// A datagram of the same direction from `back` datagrams before, as it came: a replay.
DamageRelay::Damage Replayed(size_t back) {
  auto kept = std::make_shared<std::array<std::deque<std::vector<uint8_t>>, 2>>();
  return [kept, back](bool toHost, const std::vector<uint8_t>& d, std::mt19937&, std::vector<uint8_t>* copy) {
    std::deque<std::vector<uint8_t>>& earlier = (*kept)[toHost ? 1 : 0];
    if (earlier.size() > back) {
      *copy = earlier.front();
      earlier.pop_front();
    }
    earlier.push_back(d);
    return true;
  };
}

// The datagram with its first frame-data message's body replaced by what `change` makes of it (lengths mended),
// its hash left as it was; nothing when it carries no frame-data message. The copy is what the lock-step could
// not use, or could have mistaken for a frame that follows: a frame number moved, entries no copy sends.
DamageRelay::Damage FrameMessage(const std::function<std::string(const std::string&)>& change) {
  return [change](bool, const std::vector<uint8_t>& d, std::mt19937&, std::vector<uint8_t>* copy) {
    const size_t packet = d.size() - CNet::kTrailerSize;
    if (packet < 22 || d[0] != kPacketMessage) return true;
    size_t at = 22;
    for (unsigned i = 0; i < d[21]; ++i) {
      if (packet - at < stMessageHeader::kSize) return true;
      const uint16_t lengthAndFlag = static_cast<uint16_t>(d[at + 4] | d[at + 5] << 8);
      const size_t size = lengthAndFlag & 0x7FFF;
      const size_t payload = at + stMessageHeader::kSize;
      if (packet - payload < size) return true;
      if (size > 1 && d[payload] == kSysFrameData) {
        const std::string body = change(std::string(d.begin() + payload + 1, d.begin() + payload + size));
        copy->assign(d.begin(), d.begin() + payload + 1);
        copy->insert(copy->end(), body.begin(), body.end());
        copy->insert(copy->end(), d.begin() + payload + size, d.end());
        const auto length = static_cast<uint16_t>((1 + body.size()) | (lengthAndFlag & stMessageHeader::kReliable));
        (*copy)[at + 4] = static_cast<uint8_t>(length);
        (*copy)[at + 5] = static_cast<uint8_t>(length >> 8);
        return true;
      }
      at = payload + size;
    }
    return true;
  };
}

DamageRelay::Damage Reframed(const std::function<void(stFramePacket&)>& change) {
  return FrameMessage([change](const std::string& body) {
    stFramePacket p = DecodePlain<stFramePacket>(body.data(), body.size());
    change(p);
    return EncodePlain(p);
  });
}

// Every kind of damage above, each datagram damaged or lost at `percent`.
DamageRelay::Damage Mixed(uint32_t percent, std::vector<DamageRelay::Damage> kinds) {
  return [percent, kinds](bool toHost, const std::vector<uint8_t>& d, std::mt19937& random,
                          std::vector<uint8_t>* copy) {
    if (random() % 100 < percent) return false;
    if (random() % 100 < percent) kinds[random() % kinds.size()](toHost, d, random, copy);
    return true;
  };
}

struct stGame {
  explicit stGame(size_t clients) {
    nodes.push_back(std::make_unique<Node>(true));
    for (size_t i = 0; i < clients; ++i) nodes.push_back(std::make_unique<Node>(false));
    for (auto& n : nodes) all.push_back(n.get());
  }
  Node& Host() { return *nodes[0]; }
  // Each joiner reaches the host through a relay of its own, and the others directly.
  bool JoinAll() {
    for (size_t i = 1; i < nodes.size(); ++i) {
      relays.push_back(std::make_unique<DamageRelay>(Host().net.LocalPort()));
      if (!nodes[i]->net.ConnectToHost("127.0.0.1", relays.back()->FrontPort(), false)) return false;
      if (!test::WaitUntil(all, [&] { return nodes[i]->net.AgentList().joined.load(); })) return false;
    }
    return true;
  }
  void Play() {
    for (Node* n : all) players.push_back(std::make_unique<Player>(*n));
    for (auto& p : players) p->Start();
  }
  bool Advance(int frames) {
    std::vector<int> before;
    for (auto& p : players) before.push_back(p->taken.load());
    return WaitFor([&] {
      for (size_t i = 0; i < players.size(); ++i) {
        if (players[i]->taken.load() < before[i] + frames) return false;
      }
      return true;
    });
  }
  // Every datagram dropped at the entry: damaged, under the public key on a link past it, or a repeat.
  uint64_t Damaged() {
    uint64_t n = 0;
    for (Node* node : all) {
      n += node->net.DamagedPackets() + node->net.StalePublicPackets() + node->net.RepeatedPackets();
    }
    return n;
  }
  void Damage(const DamageRelay::Damage& damage, uint32_t seed) {
    for (auto& r : relays) r->SetDamage(damage, seed++);
  }
  // The relays go first: they send to the copies' ports.
  ~stGame() {
    for (auto& p : players) p->Stop();
    relays.clear();
  }
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<Node*> all;
  std::vector<std::unique_ptr<Player>> players;
  std::vector<std::unique_ptr<DamageRelay>> relays;
};

void ExpectEveryCopyPlaysOn(stGame& g, size_t atLeast) {
  // Still in the game, before the players stop (which stops each transport's frame wait).
  for (Node* n : g.all) EXPECT_FALSE(n->net.stopFlag.load()) << "node " << int(n->net.ownNodeId.load()) << " left";
  for (auto& p : g.players) p->Stop();
  for (size_t i = 1; i < g.players.size(); ++i) {
    EXPECT_TRUE(test::SameFrames(*g.players[0], *g.players[i], atLeast)) << "copy " << i;
  }
  const auto nodes = g.Host().net.FrameSync().NodeList();
  EXPECT_EQ(nodes.size(), g.nodes.size());
  for (auto& p : g.players) {
    for (const auto& e : p->Events()) EXPECT_NE(std::get<2>(e), 5) << "node " << int(std::get<1>(e)) << " left";
  }
}

// A damaged copy ahead of every datagram, both ways, one field at a time. Without the hash, a copy with a
// damaged sequence number, acknowledgement, message id, reply field or code byte was taken and the real one
// then dropped as a repeat (a stalled lock-step, a closed joiner); a damaged payload byte was played.
TEST(NetDamageLoopback, ADamagedCopyOfAnyFieldAheadOfEveryDatagramIsDroppedAndTheRealOneTaken) {
  struct stRow {
    const char* what;
    DamageRelay::Damage damage;
  };
  stGame g(1);
  const std::vector<stRow> rows = {
      {"kind", FlipIn(0, 1)},
      {"sequence number", FlipIn(1, 3)},
      {"acknowledgement or kind word", FlipIn(3, 5)},
      {"destination", FlipIn(5, 6)},
      {"source", FlipIn(6, 7)},
      {"time stamp", FlipIn(7, 11)},
      {"frame, phase and clock base", FlipIn(11, 21)},
      {"message count", FlipIn(21, 22, true)},
      {"a message's id", FlipIn(22, 24, true)},
      {"a message's reply field", FlipIn(24, 26, true)},
      {"a message's length and flag", FlipIn(26, 28, true)},
      {"a message's code byte", FlipIn(28, 29, true)},
      {"payload", FlipIn(29, 0, true)},
      {"a frame number moved behind the last", Reframed([](stFramePacket& p) { p.frame -= 2; })},
      {"a frame number one bit far ahead", Reframed([](stFramePacket& p) { p.frame ^= 0x10000; })},
      {"a frame number one ahead of the next", Reframed([](stFramePacket& p) { p.frame += 1; })},
      {"a frame entry of a kind no copy sends", Reframed([](stFramePacket& p) {
         p.entries.push_back({static_cast<int8_t>(200), "x"});
       })},
      {"a frame entry that removes a node", Reframed([](stFramePacket& p) {
         p.entries.push_back({CFrameSync::kKindRemove, EncodePlain(stByteRecord{2})});
       })},
      {"a frame body that does not decode",
       FrameMessage([](const std::string& b) { return std::string(b.size(), '\xC1'); })},
      {"the hash", FlipInHash()},
      {"the hop number", FlipInHop()},
      {"the one before, replayed", Replayed(1)},
      {"one 50 before, replayed", Replayed(50)},
      {"cut short", Cut()},
      {"forged under the public key", ForgedUnder([] { return CNet::PublicKey(); })},
      {"forged under another key", ForgedUnder([] {
         stHashKey k;
         for (uint8_t i = 0; i < stHashKey::kSize; ++i) k.bytes[i] = static_cast<uint8_t>(i * 37 + 5);
         return k;
       })},
  };
  ASSERT_TRUE(g.Host().started && g.nodes[1]->started);
  ASSERT_TRUE(g.JoinAll());
  g.Play();
  ASSERT_TRUE(g.Advance(60));
  uint32_t seed = 1;
  for (const stRow& row : rows) {
    SCOPED_TRACE(row.what);
    const uint64_t damaged = g.Damaged();
    g.Damage(row.damage, seed++);
    EXPECT_TRUE(g.Advance(40));
    EXPECT_TRUE(WaitFor([&] { return g.Damaged() >= damaged + 20; }))
        << "counted " << g.Damaged() - damaged << " of " << g.relays[0]->Damaged();
  }
  g.Damage(nullptr, 0);
  ASSERT_TRUE(g.Advance(20));
  ExpectEveryCopyPlaysOn(g, 500);
}

// 10 % of the datagrams lost and 10 % followed by a damaged or forged copy of any kind, on every joiner's path
// to the host, with two to four players.
TEST(NetDamageLoopback, TenPercentDamageOfEveryKindWithLossLeavesEveryCopyPlaying) {
  const std::vector<DamageRelay::Damage> kinds = {
      FlipIn(0, 21),
      FlipIn(21, 29, true),
      FlipIn(29, 0, true),
      FlipInHash(),
      FlipInHop(),
      Cut(),
      ForgedUnder([] { return CNet::PublicKey(); }),
      Replayed(3),
  };
  for (size_t clients = 1; clients <= 3; ++clients) {
    SCOPED_TRACE(testing::Message() << clients + 1 << " players");
    stGame g(clients);
    for (Node* n : g.all) ASSERT_TRUE(n->started);
    ASSERT_TRUE(g.JoinAll());
    g.Play();
    ASSERT_TRUE(g.Advance(60));
    const uint64_t damaged = g.Damaged();
    g.Damage(Mixed(10, kinds), static_cast<uint32_t>(clients * 100));
    EXPECT_TRUE(g.Advance(300));
    EXPECT_GT(g.Damaged(), damaged + 20);
    g.Damage(nullptr, 0);
    ASSERT_TRUE(g.Advance(20));
    ExpectEveryCopyPlaysOn(g, 300);
  }
}

}  // namespace
}  // namespace Network
