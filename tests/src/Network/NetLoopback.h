#pragma once
// Copies of the transport joined on loopback, driven by their own threads; the test thread plays the game
// loop (frame-step wake-ups) while it waits for a condition.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CNet.h"

namespace Network {
namespace test {

constexpr uint64_t kProduct = 0x4B56'0001ull;

// One copy of the game on 127.0.0.1. `globalAddress` false leaves the global address out of its node
// information, so the host tells the others to reach it through the relay.
struct Node {
  // Data packets from this port never reach the copy (0: all do): one direction of a path that fails one way.
  // Declared before the transport, so it outlives the receive thread that reads it.
  std::atomic<uint16_t> deafTo{0};
  // Sees every data packet in place of the transport's routing, and routes what it will (receive thread).
  // Declared before the transport too.
  using Route = std::function<void(const stReceivedDatagram&)>;
  using Tap = std::function<void(const stReceivedDatagram&, const Route&)>;
  std::mutex tapLock;
  Tap tap;
  void SetTap(Tap t) {
    std::lock_guard<std::mutex> l(tapLock);
    tap = std::move(t);
  }
  // Sees every system message of the lock-step before the frame sync does (receive thread); one it returns true
  // for never reaches the frame sync: a test stands in for a copy that answers otherwise. Declared before the
  // transport too.
  using SyncTap =
      std::function<bool(CAgent& from, const stMessageHeader& h, uint8_t code, const uint8_t* body, size_t n)>;
  SyncTap syncTap;
  void SetSyncTap(SyncTap t) {
    std::lock_guard<std::mutex> l(tapLock);
    syncTap = std::move(t);
  }
  // How many times as fast as real time the transport's millisecond clock runs from now on (1: real time). A
  // test that waits for a time limit raises it after the handshake. Declared before the transport too.
  std::atomic<uint32_t> clockSpeed{1};
  std::mutex clockLock;
  uint64_t clockReal = 0, clockShown = 0;
  uint32_t ClockMs() {
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    const auto real = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
    std::lock_guard<std::mutex> l(clockLock);
    if (clockReal == 0) clockShown = clockReal = real;
    clockShown += (real - clockReal) * clockSpeed.load();
    clockReal = real;
    return static_cast<uint32_t>(clockShown);
  }
  // Written by the receive thread: declared before the transport as well.
  std::mutex lock;
  std::vector<std::pair<uint8_t, std::string>> syncMessages;  // {sender, body} of system message 9
  CNet net;

  explicit Node(bool host, bool globalAddress = true) {
    net.isHost = host;
    net.productCode = kProduct;
    net.userName = host ? u"host" : u"guest";
    // Frame packets are recorded and then go on to the frame sync, as without the recorder.
    net.onSyncMessage = [this, sync = net.onSyncMessage](CAgent& from, const stMessageHeader& h, uint8_t code,
                                                         const uint8_t* body, size_t n) {
      if (code == kSysFrameData) {
        std::lock_guard<std::mutex> l(lock);
        syncMessages.emplace_back(from.nodeId, std::string(reinterpret_cast<const char*>(body), n));
      }
      SyncTap tapNow;
      {
        std::lock_guard<std::mutex> l(tapLock);
        tapNow = syncTap;
      }
      if (tapNow && tapNow(from, h, code, body, n)) return;
      sync(from, h, code, body, n);
    };
    net.onDataPacket = [this, route = net.onDataPacket](const stReceivedDatagram& d) {
      std::string address;
      uint16_t port = 0;
      const uint16_t deaf = deafTo.load();
      if (deaf != 0 && NetSocket::SplitAddress(*d.source, &address, &port) && port == deaf) return;
      Tap tapNow;
      {
        std::lock_guard<std::mutex> l(tapLock);
        tapNow = tap;
      }
      if (tapNow) {
        tapNow(d, route);
      } else {
        route(d);
      }
    };
    net.msClock = [this] { return ClockMs(); };
    started = net.Start();
    net.ownNodeInfo.localIpv4 = "127.0.0.1";
    net.ownNodeInfo.localPort = net.LocalPort();
    if (globalAddress) {
      net.ownNodeInfo.globalIpv4 = "127.0.0.1";
      net.ownNodeInfo.globalIpv4Port = net.LocalPort();
    }
  }
  std::vector<std::pair<uint8_t, std::string>> Sync() {
    std::lock_guard<std::mutex> l(lock);
    return syncMessages;
  }
  int32_t StateOf(uint8_t id) {
    auto a = net.GetAgent(id);
    return a ? a->State() : -1;
  }
  bool started = false;
  // The frame counter runs from the game loop's Update (the clock probes of the handshake read it). Tests
  // whose own game threads run the frames turn this off.
  bool driveFrames = true;
};

// The lines copies write to their logs. Declared before the copies it is attached to: their threads write here
// until they stop.
struct LogLines {
  std::mutex lock;
  std::vector<std::string> lines;
  void Attach(CNet& net) {
    net.logLine = [this](const std::string& line) {
      std::lock_guard<std::mutex> l(lock);
      lines.push_back(line);
    };
    net.warnLine = net.logLine;
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> l(lock);
    return lines;
  }
  bool Has(const std::string& line) {
    const std::vector<std::string> all = Lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
};

// `node` hears, once, a close notice from node `lost` at the address `lostKey`, right after the next data packet
// that reaches it (only one from that address when `fromLostOnly`): its link to `lost` is closed. Undone by
// SetTap(nullptr).
inline void HearCloseNoticeOnce(Node& node, uint8_t lost, const std::string& lostKey, bool fromLostOnly) {
  auto key = std::make_shared<const std::string>(lostKey);
  auto sent = std::make_shared<std::atomic<bool>>(false);
  node.SetTap([key, lost, fromLostOnly, sent](const stReceivedDatagram& d, const Node::Route& route) {
    route(d);
    if ((fromLostOnly && *d.key != *key) || sent->exchange(true)) return;
    std::vector<uint8_t> close(stPacketHeader::kSize, 0);
    close[0] = kPacketClose;
    close[5] = 1;
    close[6] = lost;
    stReceivedDatagram copy = d;
    copy.data = close.data();
    copy.length = close.size();
    copy.key = key.get();
    route(copy);
  });
}

// Wakes the tick threads as a game loop would until the condition holds (true) or `seconds` pass (false).
inline bool WaitUntil(const std::vector<Node*>& nodes, const std::function<bool()>& done, int seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    for (Node* n : nodes) {
      if (n->driveFrames) n->net.FrameSync().Update();
      n->net.WakeTick();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Joins `client` to `host` and waits until the host announced it as ready.
inline bool Join(Node& host, Node& client, const std::vector<Node*>& everyone) {
  if (!client.net.ConnectToHost("127.0.0.1", host.net.LocalPort(), false)) return false;
  return WaitUntil(everyone, [&] { return client.net.AgentList().joined.load(); });
}

}  // namespace test
}  // namespace Network
