#pragma once
// The one UDP endpoint of a network game: the socket, the receive, tick and send threads, the host's node-id
// pool and the event list the game reads once a frame. Datagrams are filtered and routed here; the per-node
// protocol plugs in through the handlers below.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Network/CNet/CNamedScopedLock.h"
#include "Network/CNet/CNetCodec.h"
#include "platform/net/UdpSocket.h"

namespace Network {

struct stNetEvent {
  uint8_t nodeId = 0;
  int32_t kind = 0;  // 0 accepted, 1 ready, 2 starts, 3 start complete, 4 enters, 5 left, 6 lost, 7 new delay
};

// One datagram that passed the filter, stamped with both clocks right after the wait that found it.
struct stReceivedDatagram {
  const uint8_t* data = nullptr;
  size_t length = 0;
  const NetSocket::stUdpAddress* source = nullptr;
  const std::string* key = nullptr;  // the source's peer key
  uint32_t receiveMs = 0;
  uint64_t counter = 0;
};

class CNet {
 public:
  static constexpr size_t kReceiveBuffer = 1500;
  static constexpr size_t kMinPacket = 21;
  static constexpr size_t kMaxPacket = 1024;
  static constexpr int kTickPeriodMs = 10;
  static constexpr int kTickTimeoutMs = 20;

  static CNet& GetInstance();
  CNet();
  ~CNet();
  CNet(const CNet&) = delete;
  CNet& operator=(const CNet&) = delete;

  // Opens the socket on the own node information's local port (0: any) and starts the threads; a running
  // transport is closed first. False when no socket could be bound (nothing runs then).
  bool Start();
  // Stops the threads and closes the socket; does nothing while stopped.
  void Close();
  bool IsRunning() const { return socket_.IsOpen(); }
  // The UDP port bound by Start.
  uint16_t LocalPort() const { return socket_.LocalPort(); }

  // Sends one datagram; false when it could not be sent.
  bool SendTo(const void* data, size_t length, const NetSocket::stUdpAddress& to);

  void PostEvent(uint8_t nodeId, int32_t kind);
  std::vector<stNetEvent> TakeEvents();

  // The host's pool of ids 2..255: 0 when every id is in use (the joiner is then refused).
  uint8_t AllocateNodeId();
  void ReleaseNodeId(uint8_t id);

  // The game loop's wake-up after each frame step.
  void WakeTick();

  // Address operations. Host texts are numeric only: a text from a peer never causes a name look-up.
  bool ResolveAddress(const std::string& host, uint16_t port, NetSocket::stUdpAddress* address) const;
  static std::string AddressToText(const NetSocket::stUdpAddress& address) { return NetSocket::AddressKey(address); }
  static std::string EndpointToText(const std::string& host, uint16_t port);
  static std::string ToMappedIPv6(const std::string& text) { return "::ffff:" + text; }

  // Where the filtered traffic goes. Each handler is set before Start and runs on the thread named.
  // Data packets (kind 1 to 5) from any peer but the rendezvous server: receive thread.
  std::function<void(const stReceivedDatagram&)> onDataPacket;
  // A 5-byte datagram that starts with 0 (a pair reply): receive thread, before routing.
  std::function<void(const stReceivedDatagram&)> onPairReply;
  // Any datagram from the rendezvous server's address (rendezvousKey): receive thread.
  std::function<void(const stReceivedDatagram&)> onPairServerMessage;
  // One tick pass (at most every 10 ms): tick thread. Its argument tells a pass started by the time-out.
  std::function<void(bool timedOut)> onTick;
  // The send pump after every tick pass: send thread.
  std::function<void()> onSendPump;
  // The millisecond clock and the high-resolution counter (steady clock by default).
  std::function<uint32_t()> msClock;
  std::function<uint64_t()> counterClock;

  // Set by the entry task before Start.
  bool ipv6Mode = false;
  bool useRendezvous = false;
  bool isHost = false;
  stNodeInfo ownNodeInfo;
  std::string rendezvousKey;
  uint64_t productCode = 0;
  uint32_t versionWord = 0;
  std::u16string userName;

  // Read by the game loop.
  std::atomic<bool> stopFlag{true};
  std::atomic<uint8_t> ownNodeId{0};
  uint32_t connectionToken = 0;

 private:
  void ReceiveThread();
  void TickThread();
  void SendThread();
  void Route(const stReceivedDatagram& datagram);
  void Tick(bool timedOut);
  uint32_t NowMs() const;
  uint64_t NowCounter() const;

  NetSocket::CUdpSocket socket_;
  CNetCS mSocketCS;
  std::thread receive_, tick_, send_;

  std::mutex wakeLock_;
  std::condition_variable wakeCv_;
  bool tickWake_ = false;
  bool sendWake_ = false;
  bool stopWake_ = false;
  uint32_t lastTickMs_ = 0;

  CNetCS mUsedIDListCS;
  uint8_t idCursor_ = 0;
  bool idUsed_[254] = {};

  CNetCS mEventListCS;
  std::vector<stNetEvent> events_;
};

}  // namespace Network
