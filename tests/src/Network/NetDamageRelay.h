#pragma once
// A UDP relay on loopback between one copy and the host, standing in for the path: the copy connects to the
// relay's front port and the host sees the relay's back port. Each datagram, either way, may be lost, or come
// after a damaged copy of itself (the copy first, as one that overtook it), as a test's damage function says.
// Two threads (one a direction); the destructor takes them down.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/net/UdpSocket.h"

namespace Network {
namespace test {

class DamageRelay {
 public:
  // Called for every datagram (toHost: from the copy to the host); returns false to lose it. What it leaves in
  // `copy` (empty: nothing) leaves before the datagram.
  using Damage = std::function<bool(bool toHost, const std::vector<uint8_t>& datagram, std::mt19937& random,
                                    std::vector<uint8_t>* copy)>;

  explicit DamageRelay(uint16_t hostPort) {
    front_.Open(0, false);
    back_.Open(0, false);
    NetSocket::ParseNumericAddress("127.0.0.1", hostPort, false, &host_);
    toHost_ = std::thread([this] { Pass(true); });
    toCopy_ = std::thread([this] { Pass(false); });
  }
  ~DamageRelay() {
    run_.store(false);
    front_.Wake();
    back_.Wake();
    toHost_.join();
    toCopy_.join();
  }
  uint16_t FrontPort() const { return front_.LocalPort(); }
  uint16_t BackPort() const { return back_.LocalPort(); }
  void SetDamage(Damage damage, uint32_t seed) {
    std::lock_guard<std::mutex> l(lock_);
    damage_ = std::move(damage);
    random_.seed(seed);
  }
  uint64_t Damaged() const { return damaged_.load(); }

 private:
  void Pass(bool toHost) {
    NetSocket::CUdpSocket& in = toHost ? front_ : back_;
    NetSocket::CUdpSocket& out = toHost ? back_ : front_;
    uint8_t buffer[2048];
    NetSocket::stUdpAddress from;
    while (run_.load()) {
      if (in.Wait(-1) != NetSocket::CUdpSocket::eWait::Readable) continue;
      const ssize_t n = in.Receive(buffer, sizeof buffer, &from);
      if (n <= 0 || static_cast<size_t>(n) > sizeof buffer) continue;
      NetSocket::stUdpAddress to;
      {
        std::lock_guard<std::mutex> l(lock_);
        if (toHost) copy_ = from;
        to = toHost ? host_ : copy_;
      }
      const std::vector<uint8_t> datagram(buffer, buffer + n);
      std::vector<uint8_t> damaged;
      bool keep = true;
      {
        std::lock_guard<std::mutex> l(lock_);
        if (damage_) keep = damage_(toHost, datagram, random_, &damaged);
      }
      if (!damaged.empty()) {
        out.SendTo(damaged.data(), damaged.size(), to);
        damaged_.fetch_add(1);
      }
      if (keep) out.SendTo(datagram.data(), datagram.size(), to);
    }
  }

  NetSocket::CUdpSocket front_, back_;
  NetSocket::stUdpAddress host_;
  std::mutex lock_;
  NetSocket::stUdpAddress copy_;  // the copy's address, from its last datagram
  Damage damage_;
  std::mt19937 random_;
  std::atomic<uint64_t> damaged_{0};
  std::atomic<bool> run_{true};
  std::thread toHost_, toCopy_;
};

}  // namespace test
}  // namespace Network
