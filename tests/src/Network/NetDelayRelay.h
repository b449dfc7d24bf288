#pragma once
// A UDP relay on loopback between one copy and the host that holds every datagram a fixed time each way: a slow
// link (a satellite, a crowded mobile network) whose round trip is twice that time. It can also hold everything
// it is given until told to let it go, in order (a copy whose link stalls, or which cannot run for a while).
// One thread a direction; the destructor takes them down.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/UdpSocket.h"

namespace Network {
namespace test {

class DelayRelay {
 public:
  DelayRelay(uint16_t hostPort, uint32_t oneWayMs) : oneWayMs_(oneWayMs) {
    front_.Open(0, false);
    back_.Open(0, false);
    NetSocket::ParseNumericAddress("127.0.0.1", hostPort, false, &host_);
    toHost_ = std::thread([this] { Pass(true); });
    toCopy_ = std::thread([this] { Pass(false); });
  }
  ~DelayRelay() {
    run_.store(false);
    front_.Wake();
    back_.Wake();
    toHost_.join();
    toCopy_.join();
  }
  uint16_t FrontPort() const { return front_.LocalPort(); }
  uint16_t BackPort() const { return back_.LocalPort(); }
  // Datagrams toward the host (toHost) or the copy are held from now on, or let go (in order, each no sooner than
  // its own time on the link).
  void Hold(bool toHost, bool hold) {
    (toHost ? holdToHost_ : holdToCopy_).store(hold);
    front_.Wake();
    back_.Wake();
  }
  uint64_t Passed(bool toHost) const { return (toHost ? passedToHost_ : passedToCopy_).load(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct stHeld {
    Clock::time_point due;
    std::vector<uint8_t> datagram;
  };

  void Pass(bool toHost) {
    NetSocket::CUdpSocket& in = toHost ? front_ : back_;
    NetSocket::CUdpSocket& out = toHost ? back_ : front_;
    const std::atomic<bool>& hold = toHost ? holdToHost_ : holdToCopy_;
    std::deque<stHeld> queue;
    uint8_t buffer[2048];
    while (run_.load()) {
      const auto now = Clock::now();
      while (!queue.empty() && queue.front().due <= now && !hold.load()) {
        NetSocket::stUdpAddress to;
        {
          std::lock_guard<std::mutex> l(lock_);
          to = toHost ? host_ : copy_;
        }
        out.SendTo(queue.front().datagram.data(), queue.front().datagram.size(), to);
        (toHost ? passedToHost_ : passedToCopy_).fetch_add(1);
        queue.pop_front();
      }
      int waitMs = 50;
      if (!queue.empty() && !hold.load()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(queue.front().due - now).count();
        waitMs = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left + 1, 50)));
      }
      if (in.Wait(waitMs) != NetSocket::CUdpSocket::eWait::Readable) continue;
      NetSocket::stUdpAddress from;
      const ssize_t n = in.Receive(buffer, sizeof buffer, &from);
      if (n <= 0 || static_cast<size_t>(n) > sizeof buffer) continue;
      if (toHost) {
        std::lock_guard<std::mutex> l(lock_);
        copy_ = from;
      }
      queue.push_back({Clock::now() + std::chrono::milliseconds(oneWayMs_), std::vector<uint8_t>(buffer, buffer + n)});
    }
  }

  const uint32_t oneWayMs_;
  NetSocket::CUdpSocket front_, back_;
  NetSocket::stUdpAddress host_;
  std::mutex lock_;
  NetSocket::stUdpAddress copy_;  // the copy's address, from its last datagram
  std::atomic<bool> holdToHost_{false}, holdToCopy_{false};
  std::atomic<uint64_t> passedToHost_{0}, passedToCopy_{0};
  std::atomic<bool> run_{true};
  std::thread toHost_, toCopy_;
};

}  // namespace test
}  // namespace Network
