#pragma once
// This copy's view of one remote node: the 21-byte packet layer with its sequence numbers, size and clock
// probes; the reliable messages carried in message packets; and the system messages of the handshake.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/UdpSocket.h"
#include "platform/os/KeyExchange.h"
#include "src/Network/CNet/CNetCodec.h"
#include "src/Network/CNet/RateBudget.h"
#include "src/shell/CNamedScopedLock.h"

namespace Network {

class CNet;

enum eAgentState : int32_t {
  kAgentNew = 0,
  kAgentRequested = 1,   // join or peer-connect request sent
  kAgentSizeProbe = 2,   // link accepted, packet-size probing
  kAgentSizeSent = 3,    // packet size sent (initiator)
  kAgentClockProbe = 4,  // clock probing
  kAgentClockSent = 5,   // clock result sent (initiator)
  kAgentConnected = 6,
  kAgentDropping = 7,
  kAgentClosed = 8,
};

enum ePacketKind : uint8_t {
  kPacketMessage = 1,
  kPacketStream = 2,
  kPacketSizeProbe = 3,
  kPacketClockProbe = 4,
  kPacketClose = 5,
};

enum eSystemCode : uint8_t {
  kSysJoinRequest = 0,
  kSysJoinAnswer = 1,
  kSysPeerConnectRequest = 2,
  kSysPeerConnectAnswer = 3,
  kSysPacketSize = 4,
  kSysClockResult = 5,
  kSysWelcome = 6,
  kSysConnectionReport = 7,
  kSysNodeAnnounce = 8,
  kSysFrameData = 9,
  kSysFrameSyncList = 10,
  kSysLeave = 11,
  kSysStreamStart = 12,
  kSysStreamMissing = 13,
  kSysStreamComplete = 14,
  kSysNodeRemoved = 15,
  kSysGoodbye = 16,
  kSysClose = 17,
  kSysForceCloseQuery = 18,
  kSysForceCloseResult = 19,
  kSysLagReport = 20,
  kSysRelayReport = 21,       // client to host: the sender now reaches the node named through the host
  kSysRelayNotice = 22,       // host to client: the node named now reaches this copy through the host
  kSysNodeKey = 23,           // host to client: the public key a newcomer will connect with
  kSysJoinCookie = 24,        // host to joiner, before any link: the cookie its join request must bring back
  kSysJoinWait = 25,          // host to joiner, before any link: its join waits, why, and its place in line
  kSysJoinGoodbye = 26,       // joiner to host, before the answer: it leaves (with its cookie)
  kSysForceCloseAnswer = 27,  // to the host: a part of the answer to its query 18
};

// The key a data datagram's hash is made with. Public: a fixed key that everybody knows, for a joiner's
// link to the host until the joiner has the host's answer (the host refuses a join under it too); it catches
// damage only. Link: the keys the two ends of the link derived from their key exchange, one for each
// direction, which nobody else holds; they catch forgery by anyone else, in the game or outside it, as well.
enum class eLinkKey : uint8_t { kPublic, kLink };

// The 21-byte header of every data packet; multi-byte fields little-endian.
struct stPacketHeader {
  static constexpr size_t kSize = 21;
  uint8_t kind = 0;
  uint16_t sequence = 0;
  uint16_t word = 0;  // acknowledgement id (kind 1); 0 request / 1 answer (kinds 3, 4)
  uint8_t destination = 0;
  uint8_t source = 0;
  uint32_t time = 0;
  uint32_t frame = 0;
  uint16_t phase = 0;
  uint32_t base = 0;

  // False when fewer than 21 bytes are there.
  static bool Read(const uint8_t* packet, size_t length, stPacketHeader* header);
  void Write(uint8_t* packet) const;
};

// Whether a data packet decodes whole as the kind its first byte names: a message packet whose messages fill
// it exactly (an id exactly when the reliable flag is set), a stream chunk as long as its chunk, a size probe of
// 1024 bytes of zeros after its header, a clock probe of 21 bytes, a close notice of 21 bytes with nothing in
// its zero fields, a request or answer word of 0 or 1 in the probes. Damage on the way is caught before, by the
// datagram's hash; anything else was made up: it is dropped whole, never acted on in part.
bool IsWholePacket(const uint8_t* packet, size_t length);

// A close notice that refuses a join: the header, the reason, then the join request's echo (little-endian).
constexpr size_t kJoinRefusalSize = stPacketHeader::kSize + 1 + 8;
// The echo a whole close notice carries back (0: none).
uint64_t RefusalEcho(const uint8_t* packet, size_t length);

// A public key of the key exchange as messages carry it (32 bytes); false for bytes of another length.
bool ReadKxKey(const std::string& bytes, stKxPublicKey* key);
std::string KxKeyBytes(const stKxPublicKey& key);

// The 6-byte header of a message inside a message packet.
struct stMessageHeader {
  static constexpr size_t kSize = 6;
  static constexpr uint16_t kReliable = 0x8000;
  uint16_t id = 0;
  uint16_t replyTo = 0;
  uint16_t lengthAndFlag = 0;
  uint16_t Length() const { return lengthAndFlag & 0x7FFF; }
};

struct stClockSample {
  uint32_t roundTrip = 0;  // ms
  int64_t frameDifference = 0;
  double offset = 0;  // frames
};

// The mean round-trip time and the clock offset of the samples, the fraction carrying the sign of the whole
// frames unless those are 0.
void AverageClockSamples(const std::vector<stClockSample>& samples, uint32_t* roundTrip, int64_t* whole,
                         double* fraction);

// Raised when a message cannot be queued: it does not fit one packet, or every id is in flight.
struct CMessageNotSent : std::exception {
  const char* what() const noexcept override { return ""; }
};

class CAgent : public std::enable_shared_from_this<CAgent> {
 public:
  using DeliveryCallback = std::function<void(CAgent&, uint16_t id)>;
  using ReplyHandler = std::function<void(CAgent&, uint16_t replyId, const uint8_t* payload, uint32_t length)>;

  static constexpr int32_t kSmallPacket = 512;
  static constexpr int32_t kLargePacket = 1024;
  static constexpr int kSizeProbeTicks = 62;
  static constexpr size_t kClockSamples = 10;
  static constexpr size_t kCorrectionSamples = 1200;
  // A link that has not finished its handshake after this many ticks (at least 20 s) is closed.
  static constexpr int kHandshakeTicks = 2000;
  // Longest user name kept, in UTF-8 bytes: the host's welcome carries every node's name in one packet.
  static constexpr size_t kMaxUserName = 48;
  // Longest announced node text.
  static constexpr size_t kMaxNodeText = 128;
  // Highest round-trip time a peer may report, ms: the game sizes its input delay for links up to it.
  static constexpr uint32_t kMaxReportedRoundTrip = 2000;
  // How long a peer on a link of `roundTripMs` may take over a step that needs `trips` round trips: `baseMs` (its
  // work, and the lateness any link has) and the trips, each counted at no more than kMaxReportedRoundTrip. A
  // slow link is waited for as long as it needs; a mute or stalled peer never longer than the slowest honest one.
  static constexpr uint32_t BoundMs(uint32_t baseMs, uint32_t roundTripMs, uint32_t trips) {
    return baseMs + trips * (roundTripMs < kMaxReportedRoundTrip ? roundTripMs : kMaxReportedRoundTrip);
  }

  CAgent(std::string key, CNet* owner, bool initiator, uint8_t nodeId);
  ~CAgent();

  // Link layer: the datagrams this agent's address sends and receives (a relayed node's go on its relay's).
  enum eCheck { kCheckTaken, kCheckDamaged, kCheckStalePublic, kCheckRepeated };
  // Receive thread: whether a datagram from the peer's address holds under this link's receive key, and its
  // hop number is one the link has not taken. A joiner's link to the host before its answer has no keys: it
  // takes a close notice or a message packet under the public key (the host's refusal or its cookie, which
  // move no hop window), or the datagram that carries the answer
  // made for this copy's request, which is sealed under the keys that answer gives (they become the link's).
  // Changes nothing else.
  eCheck CheckDatagram(const uint8_t* datagram, size_t length, uint64_t* hop, bool* publicKey);
  // The link took the datagram of hop `hop` (under its keys): the number is used up.
  void TakeHop(uint64_t hop, bool publicKey);
  // Sends a packet of this copy on this link: the next hop number, sealed under SendKey.
  bool SendDatagram(const uint8_t* packet, size_t length);
  // Seals a packet as the link's next datagram without sending it (the buffer holds length + kTrailerSize
  // bytes); the datagram's length.
  size_t SealNext(uint8_t* packet, size_t length);
  // The keys from the exchange with the holder of `peer` (set once; false when that key derives none).
  bool SetLinkKeys(const stKxPublicKey& peer, bool client, uint64_t linkId);
  bool HasLinkKeys() const { return haveKeys_.load(std::memory_order_acquire); }
  // The key the frame packets of one end of this link are tagged with (`sent`: this copy's; else the peer's),
  // derived from that direction's link key: a client tags its frames under its link with the host, and only the
  // host can check them. False while the link has no keys.
  bool FrameTagKey(bool sent, stHashKey* key) const;
  // The public key and the link id this link's keys were derived with (set before the keys).
  const stKxPublicKey& PeerPublicKey() const { return peerPublicKey_; }
  uint64_t LinkId() const { return linkId_; }

  // Packet layer.
  bool SendPacket(uint8_t* packet, size_t length);
  void OnReceivePacket(const uint8_t* packet, size_t length, uint32_t receiveMs, uint64_t counter);
  // One timer step, its message packet included.
  void Tick();
  // The timer step without its message packet: true when that packet is due. The agent list sends it after
  // releasing its lock, so the receive thread never waits on a send of the tick thread.
  bool TickTimers();
  int32_t State();
  void SetState(int32_t state);
  int32_t TicksInState();

  // Messages.
  uint16_t SendReliableMessage(const void* data, uint16_t length, uint16_t replyTo, DeliveryCallback delivered);
  uint16_t SendRequest(ReplyHandler handler, const void* data, uint16_t length);
  bool IsMessageDelivered(uint16_t id);
  // Reliable messages queued on this link and not acknowledged yet.
  size_t PendingMessages();
  // The packets those fill, each counted as a round trip by the bounds that wait behind them: they leave at once,
  // but one that is lost waits a round trip for its resend.
  uint32_t PendingTrips();
  void SendMessagePacket();
  void OnMessagePacket(const uint8_t* packet, size_t length);
  bool OnAck(uint16_t ackId);
  void ResetMessageLayer();

  // System messages.
  bool SendJoinRequest();
  bool SendPeerConnectRequest();
  bool OnMtuDetermined();
  bool SendClockResult();
  bool SendConnectionReport();
  void OnSystemMessage(uint32_t length, const stMessageHeader& header, const uint8_t* payload);
  // Sends a system message, catching a message that cannot be queued (false then).
  bool SendSystem(const std::string& payload, DeliveryCallback delivered = nullptr);
  // Sends the parts of one message in order; false when one could not be queued (those after it are not).
  bool SendSystemParts(const std::vector<std::string>& parts);
  // What a message packet spends before a reliable message's payload: its header, its message count and the
  // message's header.
  static constexpr size_t kMessageOverhead = stPacketHeader::kSize + 1 + stMessageHeader::kSize;
  // The messages past those a packet's first room holds follow in packets of their own, each sent again once
  // its last copy can have been answered (the link's round trip and kResendSpareMs); at most
  // kMaxFollowingPackets follow one packet.
  static constexpr uint32_t kResendSpareMs = 100;
  static constexpr size_t kMaxFollowingPackets = 8;
  // The longest payload one reliable message of this link carries.
  size_t MessageRoom() const;

  // Streams: one block of kStreamSize bytes cut into chunk packets of the packet size limit - 25 bytes.
  static constexpr uint32_t kStreamSize = 2609;
  // Streams a peer may have open toward this copy at once.
  static constexpr size_t kMaxReceiveStreams = 2;
  // Queues a block (it must be kStreamSize bytes long); the stream id, 0 when refused.
  uint16_t QueueStream(std::shared_ptr<const std::vector<uint8_t>> data);
  // Announces a queued stream; chunks follow once the peer acknowledged it. False when no such stream waits.
  bool AnnounceStream(uint16_t id);
  // Sends reports of missing chunks, then at most one chunk; true when a chunk was sent.
  bool SendStreamChunk();
  void OnStreamChunk(const uint8_t* packet, size_t length, uint32_t receiveMs);
  void OnStreamMessage(uint8_t code, const uint8_t* body, size_t length);
  // True while a stream has chunks to send or to report missing: the send pump's work.
  bool HasStreamWork();
  // Hands over a stream whose every chunk arrived, and forgets it.
  bool TakeCompletedStream(uint16_t id, std::shared_ptr<std::vector<uint8_t>>* data, uint32_t* size);

  // Addresses.
  void SetPeerAddress(const NetSocket::stUdpAddress& address) { peerAddress = address; }
  const NetSocket::stUdpAddress& GetDirectAddress() const { return peerAddress; }

  CNet* owner;
  std::atomic<uint8_t> relayed{0};
  uint8_t relayNodeId = 1;
  std::string addressKey;
  uint8_t nodeId;
  uint8_t initiator;
  std::atomic<uint32_t> lastReceiveMs{0};
  // Packets taken in order (a repeat of an earlier one is not counted).
  std::atomic<uint32_t> packetsAccepted{0};
  // When the link began (host: a joiner's agent; client: a link to another node of the welcome).
  uint32_t createdMs = 0;
  // The key this copy's packets to the peer go under: the link's once it has its keys (the host's link to a
  // joiner from the join request on, a joiner's from the answer on), the public one before.
  eLinkKey SendKey() const;
  // Host, an agent made for a join request.
  bool joining = false;
  // Host, a joiner's link: the milliseconds from the link's start (the host's answer) to the joiner's first size
  // probe, which it sends once it has the answer: a round trip of its link, or more (0: none came yet).
  std::atomic<uint32_t> firstProbeMs{0};
  // Host: why it removes this copy from the game (eRefusal; kRefusedNone: it left, or is not removed).
  std::atomic<uint8_t> removedFor{kRefusedNone};
  // Host, receive thread: whether the host may pass on one more datagram this node sends another node through
  // it (at most kRelayPerSecond a second, as many at once; the game's own traffic on a link is a few hundred).
  static constexpr uint32_t kRelayPerSecond = 1000;
  bool TakeRelayBudget(uint32_t now);
  // Joiner, its link to the host: the cookie of the host's first answer, which the join request brings back.
  std::atomic<uint64_t> joinCookie{0};
  // Joiner, its link to the host: the secret drawn for this join (set before the link is listed), which its
  // requests carry and the host's answers before the key exchange carry back.
  uint64_t joinEcho = 0;
  // Joiner, its link to the host: a refusal came that carries no secret at all, as a host of an older network
  // format makes it. Taken for nothing still (a stranger can send one too); it says only what the silence means.
  std::atomic<bool> refusedWithoutEcho{false};
  // Whether an answer under the public key carries back this join's secret; one that does not was made by
  // somebody who never saw the request: counted, and taken for nothing.
  bool EchoHolds(uint64_t echo) const;
  // Joiner, its link to the host before the answer: the host's cookie came; the request goes again with a new
  // one.
  void OnJoinCookie(const stJoinCookie& cookie, uint32_t receiveMs);
  // Joiner, its link to the host before the answer: the host has the join wait. The host lives: the request
  // goes on (with the notice's cookie), and the handshake's time runs from here.
  void OnJoinWait(const stJoinWait& wait, uint32_t receiveMs);
  std::atomic<int32_t> packetSizeLimit{kSmallPacket};
  uint32_t referenceRoundTrip = 0;
  uint32_t reportedRoundTrip = 0;  // the peer's clock result, clamped
  NetSocket::stUdpAddress peerAddress;
  stNodeInfo peerNodeInfo;
  std::u16string peerUserName;

 private:
  struct CMessageLayer;
  std::shared_ptr<CMessageLayer> Layer();
  void OnMtuProbe(const uint8_t* packet, size_t length);
  void SendMtuProbe();
  void SendClockProbe();
  void OnClockProbe(const uint8_t* packet, uint32_t receiveMs, uint64_t counter);
  void OnClockSample(const stPacketHeader& header, uint32_t receiveMs, uint64_t counter);
  bool MakeClockSample(const stPacketHeader& header, uint32_t receiveMs, uint64_t counter, stClockSample* sample);
  void OnJoinAnswer(const uint8_t* payload, uint32_t length, uint8_t code);
  void OnWelcome(const uint8_t* payload, uint32_t length);
  void HandleRequest(uint16_t requestId, uint8_t code, const uint8_t* body, size_t length);

  std::atomic<bool> reported_{false};  // host: its connection report came
  stRateBudget relayBudget_;           // host, receive thread

  CNetCS mStateCS;
  int32_t state_ = kAgentNew;
  int32_t ticks_ = 0;

  CNetCS mEchoCS;
  uint32_t echoTime_ = 0;
  uint32_t echoReceiveMs_ = 0;

  CNetCS mSendCS;
  std::atomic<uint16_t> lastReceivedSeq_{0};
  std::atomic<uint16_t> sendSeq_{0};

  // Joiner: the datagram, sealed under the keys the join answer in it gives, that carries the answer made for
  // this copy's request: its keys become the link's. False for any other (an answer made for another
  // exchange, a replay, another joiner's).
  bool TakeJoinAnswer(const uint8_t* datagram, size_t length, uint64_t hop);
  bool InstallKeys(const stLinkKeys& keys, const stKxPublicKey& peer, uint64_t linkId);
  // Joiner: a cookie from an answer that carried back this join's secret.
  void TakeJoinCookie(uint64_t cookie, uint32_t receiveMs);

  // The link layer's keys and hop numbers. The keys, the peer's key and the link id are set once, before
  // haveKeys_, and read after it without a lock. The hop window: the highest number taken, and a bit for each
  // of the kHopWindow before it (bit i: highest - 1 - i was taken); the receive thread's, under its own lock,
  // so it never waits for a send.
  static constexpr uint64_t kHopWindow = 64;
  CNetCS mHopCS;
  std::atomic<bool> haveKeys_{false};
  stLinkKeys keys_;
  stLinkKeys frameTagKeys_;
  stKxPublicKey peerPublicKey_;
  uint64_t linkId_ = 0;
  uint64_t sendHop_ = 0;
  CNetCS mHopWindowCS;
  uint64_t receiveHighest_ = 0;
  uint64_t receiveSeen_ = 0;

  std::vector<stClockSample> samples_;
  bool haveBase_ = false;
  uint32_t senderBase_ = 0;
  int32_t samplesToSkip_ = 0;

  struct stSendStream {
    uint16_t id = 0;
    std::shared_ptr<const std::vector<uint8_t>> data;
    uint32_t chunkSize = 0;
    std::vector<bool> pending;  // chunks still to send
  };
  struct stRecvStream {
    uint16_t lastChunk = 0;
    uint32_t chunkSize = 0;
    std::shared_ptr<std::vector<uint8_t>> buffer;
    std::vector<bool> missing;
    uint32_t lastChunkMs = 0;
    uint16_t reportId = 0;
  };
  CNetCS mBeforeSendStreamListCS;
  std::map<uint16_t, stSendStream> beforeSend_;
  uint16_t nextStreamId_ = 1;
  CNetCS mSendStreamListCS;
  std::deque<stSendStream> sending_;
  CNetCS mRecvStreamListCS;
  std::map<uint16_t, stRecvStream> receiving_;

  CNetCS mLayerCS;  // guards the pointer only
  std::shared_ptr<CMessageLayer> layer_;
};

}  // namespace Network
