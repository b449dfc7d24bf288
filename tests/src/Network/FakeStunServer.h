#pragma once
// A classic STUN server on loopback for the NAT-type test: four sockets (127.0.0.1 and 127.0.0.2, each at two
// ports) and a stranger (127.0.0.3), answering Binding Requests from the socket the CHANGE-REQUEST flags ask
// for. Written from the wire format alone, so that it does not share a fault with the client it tests.
// Switches bend single answers the way faulty servers and forged replies would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "src/Network/Stun.h"

namespace Network {
namespace test {

class CFakeStunServer {
 public:
  // The sockets, by index: an answer goes out from one of them.
  enum eFrom : int { kPrimary = 0, kAltPort = 1, kAltIp = 2, kAltBoth = 3, kStranger = 4, kAsked = -1 };

  struct stOptions {
    bool silent = false;            // answers nothing
    bool answerChangeIp = true;     // test 2
    bool answerChangePort = true;   // test 3
    bool changedAddress = true;     // CHANGED-ADDRESS in the answers
    bool zeroMapped = false;        // MAPPED-ADDRESS 0.0.0.0:0
    int mappedPortOffset = 0;       // added to the port seen
    int test10PortOffset = 0;       // added to the mapped port in the answers to test 10: a symmetric NAT
    std::map<uint8_t, eFrom> from;  // per test: the socket that answers instead of the one asked for
    std::set<uint8_t> badLength;    // per test: the header's body length disagrees with the datagram
    // A second answer to test 1, this long after the first, with another mapped port (0: none).
    int secondAnswerAfterMs = 0;
  };

  explicit CFakeStunServer(stOptions options) : options_(std::move(options)) {
    for (int attempt = 0; attempt < 20 && !ok_; ++attempt) ok_ = Bind();
    if (ok_) thread_ = std::thread([this] { Serve(); });
  }
  ~CFakeStunServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int s : sockets_)
      if (s >= 0) close(s);
  }
  CFakeStunServer(const CFakeStunServer&) = delete;
  CFakeStunServer& operator=(const CFakeStunServer&) = delete;

  bool Ok() const { return ok_; }
  stStunAddress Address() const { return {ports_[0], kIp[0]}; }
  // How many requests of a test arrived.
  int Requests(uint8_t test) {
    std::lock_guard<std::mutex> l(lock_);
    return requests_[test];
  }

 private:
  static constexpr uint32_t kIp[3] = {0x7F000001, 0x7F000002, 0x7F000003};

  static int Open(uint32_t ip, uint16_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    if (s >= 0) close(s);
    return -1;
  }
  static uint16_t PortOf(int s) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    return getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0 ? ntohs(a.sin_port) : 0;
  }

  // Two ports free on both addresses.
  bool Bind() {
    for (int& s : sockets_) {
      if (s >= 0) close(s);
      s = -1;
    }
    sockets_[kPrimary] = Open(kIp[0], 0);
    sockets_[kAltPort] = Open(kIp[0], 0);
    if (sockets_[kPrimary] < 0 || sockets_[kAltPort] < 0) return false;
    ports_[0] = PortOf(sockets_[kPrimary]);
    ports_[1] = PortOf(sockets_[kAltPort]);
    sockets_[kAltIp] = Open(kIp[1], ports_[0]);
    sockets_[kAltBoth] = Open(kIp[1], ports_[1]);
    sockets_[kStranger] = Open(kIp[2], ports_[0]);
    for (int s : sockets_)
      if (s < 0) return false;
    return true;
  }

  static void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  }
  static void PutAddress(std::vector<uint8_t>& b, uint16_t type, uint32_t ip, uint16_t port) {
    Put16(b, type);
    Put16(b, 8);
    b.push_back(0);
    b.push_back(1);
    Put16(b, port);
    Put16(b, static_cast<uint16_t>(ip >> 16));
    Put16(b, static_cast<uint16_t>(ip));
  }

  struct stPending {
    std::chrono::steady_clock::time_point at;
    int socket;
    std::vector<uint8_t> bytes;
    sockaddr_in to;
  };

  void Serve() {
    while (!stop_) {
      pollfd p[5];
      for (int i = 0; i < 5; ++i) p[i] = pollfd{sockets_[i], POLLIN, 0};
      poll(p, 5, 5);
      const auto now = std::chrono::steady_clock::now();
      for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->at > now) {
          ++it;
          continue;
        }
        sendto(it->socket, it->bytes.data(), it->bytes.size(), 0, reinterpret_cast<sockaddr*>(&it->to), sizeof it->to);
        it = pending_.erase(it);
      }
      for (int i = 0; i < 4; ++i)
        if (p[i].revents & POLLIN) Answer(i);
    }
  }

  void Answer(int at) {
    uint8_t in[2048];
    sockaddr_in peer{};
    socklen_t n = sizeof peer;
    const ssize_t size = recvfrom(sockets_[at], in, sizeof in, 0, reinterpret_cast<sockaddr*>(&peer), &n);
    if (size < 20 || (in[0] << 8 | in[1]) != 0x0001) return;
    const uint8_t test = in[4];
    {
      std::lock_guard<std::mutex> l(lock_);
      ++requests_[test];
    }
    uint32_t flags = 0;
    for (ssize_t i = 20; i + 4 <= size;) {
      const int type = in[i] << 8 | in[i + 1];
      const int length = in[i + 2] << 8 | in[i + 3];
      if (type == 0x0003 && length == 4 && i + 8 <= size) flags = in[i + 7];
      i += 4 + length;
    }
    if (options_.silent || ((flags & 4) && !options_.answerChangeIp) || ((flags & 2) && !options_.answerChangePort))
      return;
    int from = at ^ ((flags & 4) ? 2 : 0) ^ ((flags & 2) ? 1 : 0);
    const auto over = options_.from.find(test);
    if (over != options_.from.end() && over->second != kAsked) from = over->second;

    const uint16_t seenPort = static_cast<uint16_t>(ntohs(peer.sin_port) + options_.mappedPortOffset +
                                                    (test == 10 ? options_.test10PortOffset : 0));
    const uint32_t seenIp = ntohl(peer.sin_addr.s_addr);
    const auto reply = [&](uint16_t mappedPort) {
      std::vector<uint8_t> b;
      Put16(b, 0x0101);
      Put16(b, 0);
      b.insert(b.end(), in + 4, in + 20);
      if (options_.zeroMapped)
        PutAddress(b, 0x0001, 0, 0);
      else
        PutAddress(b, 0x0001, seenIp, mappedPort);
      PutAddress(b, 0x0004, from == kStranger ? kIp[2] : kIp[from / 2], ports_[from % 2]);
      if (options_.changedAddress) PutAddress(b, 0x0005, kIp[1], ports_[1]);
      const size_t body = b.size() - 20 + (options_.badLength.count(test) ? 4 : 0);
      b[2] = static_cast<uint8_t>(body >> 8);
      b[3] = static_cast<uint8_t>(body);
      return b;
    };
    const std::vector<uint8_t> b = reply(seenPort);
    sendto(sockets_[from], b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    if (test == 1 && options_.secondAnswerAfterMs > 0 && !secondSent_) {
      secondSent_ = true;
      pending_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.secondAnswerAfterMs),
                          sockets_[from], reply(static_cast<uint16_t>(seenPort + 100)), peer});
    }
  }

  stOptions options_;
  int sockets_[5] = {-1, -1, -1, -1, -1};
  uint16_t ports_[2] = {0, 0};
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::map<uint8_t, int> requests_;
  std::vector<stPending> pending_;  // the server thread's own
  bool secondSent_ = false;
};

}  // namespace test
}  // namespace Network
