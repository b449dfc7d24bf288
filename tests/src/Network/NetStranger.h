#pragma once
// Strangers to a host on loopback, each at an address of its own (127.0.0.N): a bare socket, and a joiner whose
// handshake stalls once it has the link's keys.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/ByteOrder.h"
#include "platform/os/KeyExchange.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CNet.h"
#include "tests/src/Network/NetLoopback.h"
#include "tests/src/Network/NetSealed.h"

namespace Network {
namespace test {

// A message packet of one message: reliable with id `id`, or unreliable when `id` is 0.
inline std::vector<uint8_t> OneMessage(uint16_t seq, uint8_t dest, uint8_t src, const std::string& payload,
                                       uint16_t id) {
  std::vector<uint8_t> p(stPacketHeader::kSize + 1 + stMessageHeader::kSize + payload.size(), 0);
  p[0] = kPacketMessage;
  StoreLe16(p.data() + 1, seq);
  p[5] = dest;
  p[6] = src;
  p[stPacketHeader::kSize] = 1;
  uint8_t* m = p.data() + stPacketHeader::kSize + 1;
  StoreLe16(m, id);
  StoreLe16(m + 4, static_cast<uint16_t>(payload.size() | (id != 0 ? stMessageHeader::kReliable : 0)));
  std::memcpy(m + stMessageHeader::kSize, payload.data(), payload.size());
  return p;
}

// The public half of a key pair grown from `fill`, as a join request carries it.
inline std::string PublicKeyOf(uint8_t fill) {
  uint8_t seed[32];
  std::fill(seed, seed + 32, fill);
  stKxKeyPair pair;
  MakeKxKeyPair(seed, &pair);
  return KxKeyBytes(pair.publicKey);
}

// A UDP socket bound to 127.0.0.`last` (an address of its own), sending to the host on 127.0.0.1.
class Stranger {
 public:
  Stranger(uint8_t last, uint16_t hostPort) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000000u | last);
    address_ = "127.0.0." + std::to_string(last);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    host_.sin_family = AF_INET;
    host_.sin_addr.s_addr = htonl(0x7F000001);
    host_.sin_port = htons(hostPort);
  }
  ~Stranger() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  std::string Address() const { return address_; }
  uint16_t Port() const {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    return fd_ >= 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0 ? ntohs(a.sin_port) : 0;
  }
  void Send(const std::vector<uint8_t>& d) {
    ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&host_), sizeof host_);
  }
  // The next datagram, or an empty one when none is there.
  std::vector<uint8_t> Receive() {
    uint8_t buffer[1500];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>();
  }

 private:
  int fd_ = -1;
  std::string address_;
  sockaddr_in host_{};
};

// A stranger that joins from 127.0.0.`last` as far as the key exchange (its cookie, the host's answer, the
// link's keys) and then keeps its link alive with empty message packets under those keys, but never takes its
// join a step further: a stalled handshake. Its own thread until it is destroyed.
class StalledJoiner {
 public:
  // `again`: once the host gave its slot back (it went quiet), the stranger starts another join that stalls.
  StalledJoiner(uint8_t last, uint16_t hostPort, bool again = false, uint64_t product = kProduct)
      : socket_(last, hostPort), again_(again), product_(product), echo_(0xEC40'0000ull + last) {
    uint8_t seed[32];
    std::fill(seed, seed + 32, static_cast<uint8_t>(0xA0 + last));
    MakeKxKeyPair(seed, &keys_);
    thread_ = std::thread([this] { Run(); });
  }
  ~StalledJoiner() {
    run_.store(false);
    thread_.join();
  }
  // The host's answer came and the link has its keys.
  bool Linked() const { return linked_.load(); }
  uint64_t Cookie() const { return cookie_.load(); }
  uint16_t Port() const { return socket_.Port(); }
  std::string PublicKey() const { return KxKeyBytes(keys_.publicKey); }
  // Once linked this long, it sends the first step of its handshake (its packet size) and then stalls again.
  void SendSizeStepAfter(std::chrono::milliseconds wait) { stepAfterMs_.store(wait.count()); }
  // Its goodbye before the answer, with the cookie given (its own, or another), from its own address.
  void SayGoodbye(uint64_t cookie) { socket_.Send(Goodbye(cookie, PublicKey())); }
  static std::vector<uint8_t> Goodbye(uint64_t cookie, const std::string& publicKey) {
    return test::Sealed(OneMessage(1, 1, 0, MakePlainMessage(kSysJoinGoodbye, stJoinGoodbye{cookie, publicKey}), 0));
  }

 private:
  void Run() {
    stJoinRequest request;
    request.productCode = product_;
    request.version = CNet::kNetworkFormat;
    request.token = 1;
    request.publicKey = KxKeyBytes(keys_.publicKey);
    request.echo = echo_;
    stLinkKeys link;
    uint8_t ownId = 0;
    uint16_t seq = 1;
    auto heard = std::chrono::steady_clock::now(), linkedAt = heard;
    bool stepSent = false;
    for (uint64_t hop = 1; run_.load(); ++hop, ++seq) {
      if (again_ && linked_.load() && std::chrono::steady_clock::now() - heard > std::chrono::milliseconds(600)) {
        linked_.store(false);
        request.cookie = 0;
      }
      const int64_t stepAfter = stepAfterMs_.load();
      if (!linked_.load()) {
        socket_.Send(test::Sealed(OneMessage(seq, 1, 0, MakeCompressedMessage(kSysJoinRequest, request), 1)));
      } else if (!stepSent && stepAfter >= 0 &&
                 std::chrono::steady_clock::now() - linkedAt >= std::chrono::milliseconds(stepAfter)) {
        // Message 2, after the join request: the host's agent takes it in order.
        stepSent = true;
        socket_.Send(test::Sealed(
            OneMessage(seq, 1, ownId, MakeCompressedMessage(kSysPacketSize, stU32Record{CAgent::kLargePacket}), 2),
            link.send, hop));
      } else {
        socket_.Send(test::Sealed(KeepAlive(seq, ownId), link.send, hop));
      }
      for (std::vector<uint8_t> d; !(d = socket_.Receive()).empty();) {
        heard = std::chrono::steady_clock::now();
        if (linked_.load() || d.size() < stPacketHeader::kSize + 1 + stMessageHeader::kSize + 2 + CNet::kTrailerSize) {
          continue;
        }
        const uint8_t* m = d.data() + stPacketHeader::kSize + 1;
        const size_t size = LoadLe16(m + 4) & 0x7FFF;
        const uint8_t* body = m + stMessageHeader::kSize;
        if (size < 2 || stPacketHeader::kSize + 1 + stMessageHeader::kSize + size > d.size()) continue;
        try {
          if (body[0] == kSysJoinCookie) {
            const stJoinCookie cookie = DecodePlain<stJoinCookie>(body + 1, size - 1);
            if (cookie.echo != echo_) continue;  // the host carries back what the request brought
            request.cookie = cookie.cookie;
            cookie_.store(request.cookie);
          }
          if (body[0] != kSysJoinAnswer) continue;
          const stJoinAnswer answer = DecodeCompressed<stJoinAnswer>(body + 1, size - 1);
          stKxPublicKey host;
          if (!ReadKxKey(answer.publicKey, &host) || !DeriveLinkKeys(keys_, host, true, answer.linkId, &link)) continue;
          ownId = d[5];
          hop = 0;  // the link's own numbers start here
          linkedAt = std::chrono::steady_clock::now();
          linked_.store(true);
        } catch (...) {
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  static std::vector<uint8_t> KeepAlive(uint16_t seq, uint8_t ownId) {
    std::vector<uint8_t> p(stPacketHeader::kSize + 1, 0);
    p[0] = kPacketMessage;
    StoreLe16(p.data() + 1, seq);
    p[5] = 1;
    p[6] = ownId;
    return p;
  }

  Stranger socket_;
  const bool again_;
  const uint64_t product_;
  const uint64_t echo_;  // the secret of its joins
  stKxKeyPair keys_;
  std::atomic<uint64_t> cookie_{0};
  std::atomic<bool> run_{true};
  std::atomic<bool> linked_{false};
  std::atomic<int64_t> stepAfterMs_{-1};
  std::thread thread_;
};

}  // namespace test
}  // namespace Network
