#pragma once
// The one UDP endpoint of a network game: the socket, the receive, tick and send threads, the host's node-id
// pool and the event list the game reads once a frame. Datagrams are filtered and routed here; the per-node
// protocol plugs in through the handlers below.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/UdpSocket.h"
#include "platform/os/KeyExchange.h"
#include "platform/os/KeyedHash.h"
#include "platform/os/SecureRandom.h"
#include "src/Network/CNet/CFrameSync.h"
#include "src/Network/CNet/CNetCodec.h"
#include "src/shell/CNamedScopedLock.h"

namespace Network {

class CAgent;
class CAgentList;
struct stMessageHeader;

struct stNetEvent {
  uint8_t nodeId = 0;
  // 0 accepted, 1 ready, 2 starts, 3 start complete, 4 enters, 5 left, 6 lost, 7 new delay, 8 owes a frame for
  // too long (the host force-closes it; a client leaves)
  int32_t kind = 0;
  uint32_t frame = 0;  // kind 8: the frame owed
};

// One datagram that passed the filter, stamped with both clocks right after the wait that found it. A data
// packet's hop number and hash are checked and left off: `length` counts the packet alone.
struct stReceivedDatagram {
  const uint8_t* data = nullptr;
  size_t length = 0;
  const NetSocket::stUdpAddress* source = nullptr;
  const std::string* key = nullptr;  // the source's peer key
  uint32_t receiveMs = 0;
  uint64_t counter = 0;
  // Hashed under the public key: a refusal to a joiner, or a stranger's join (else under its link's keys).
  bool publicKey = false;
  // The datagram's length as it came, trailer included (0: the packet is all there is).
  size_t wireLength = 0;
  // The link it came on, found by its source address (none: a stranger's first datagram), and its full hop
  // number there. The link takes the number once the datagram is taken.
  CAgent* link = nullptr;
  uint64_t hop = 0;
  // From a stranger's address: the node whose expected link key it holds (0: none; the public key or no link).
  uint8_t sealedFor = 0;
};

class CNet {
 public:
  static constexpr size_t kReceiveBuffer = 1500;
  static constexpr size_t kMinPacket = 21;
  static constexpr size_t kMaxPacket = 1024;
  // Every data datagram is its packet followed by a trailer: the low 16 bits of its hop number (a count of
  // the datagrams its link sent, from 1), then the keyed hash of the packet and the full hop number,
  // little-endian. Checked where a datagram comes in, before anything in it is read.
  static constexpr size_t kHopSize = 2;
  static constexpr size_t kHashSize = 8;
  static constexpr size_t kTrailerSize = kHopSize + kHashSize;
  // The network format a join request names; a joiner of another is refused. 0 had no hash, 1 one key for
  // the whole game and no hop number, 2 one id for every link between two joiners and no wait notice, 3 no
  // leave frame in a force close's result, and no secret of the joiner's echoed in the host's answers before
  // the key exchange, 4 a force close's answer and result in one message each, cut to fit it, and no tag on a frame
  // packet.
  static constexpr uint32_t kNetworkFormat = 5;
  static constexpr int kTickPeriodMs = 10;
  static constexpr int kTickTimeoutMs = 20;

  static CNet& GetInstance();
  CNet();
  ~CNet();
  CNet(const CNet&) = delete;
  CNet& operator=(const CNet&) = delete;

  // Opens the socket on the own node information's local port (0: any) and starts the threads; a running
  // transport is closed first. False when no connection token could be drawn or no socket could be bound
  // (nothing runs then).
  bool Start();
  // Why the last Start found no socket for its port (an errno value; 0 when it had one).
  int SocketError() const { return socketError_; }
  // Stops the threads and closes the socket; does nothing while stopped.
  void Close();
  bool IsRunning() const { return socket_.IsOpen(); }
  // The UDP port bound by Start.
  uint16_t LocalPort() const { return socket_.LocalPort(); }

  // Sends one datagram as it is; false when it could not be sent.
  bool SendTo(const void* data, size_t length, const NetSocket::stUdpAddress& to);
  // Sends a packet of this copy to an address no link has yet (a refusal), sealed under `key` as hop 1.
  bool SendUnlinked(const uint8_t* packet, size_t length, const NetSocket::stUdpAddress& to, const stHashKey& key);
  // Sends a packet of this copy to the node named by its destination byte, on its link.
  bool ForwardPacket(const uint8_t* packet, size_t length);
  // The host's relay: a checked datagram goes on to the node its destination byte names, sealed anew for
  // that node's link (only the two ends of a link hold its keys).
  bool ForwardDatagram(const stReceivedDatagram& datagram);

  // This copy's key pair of the game, drawn at Start: the public half goes in its join or its node's notice,
  // and every link's keys come from it and the peer's public half.
  const stKxPublicKey& OwnPublicKey() const { return ownKeys_.publicKey; }
  // This end's keys of a link to the holder of `peer` (false for a key no honest peer sends). Every link takes an
  // id the host drew for it (a joiner's link to the host at its join, a link between two joiners when the host
  // hands each end the other's key), so no two links share keys, even between the same two key pairs.
  bool DeriveLinkKeys(const stKxPublicKey& peer, bool client, uint64_t linkId, stLinkKeys* keys) const;
  // Known to everybody: a link checks it only while its key exchange is under way (it catches damage alone).
  static const stHashKey& PublicKey();
  // Writes the trailer behind `packet` (the buffer holds length + kTrailerSize bytes); the datagram's length.
  static size_t SealPacket(uint8_t* packet, size_t length, uint64_t hop, const stHashKey& key);
  // Whether a datagram ends in the trailer of hop `hop` of what comes before it under `key`.
  static bool IsSealed(const uint8_t* datagram, size_t length, uint64_t hop, const stHashKey& key);
  // The hop number's 16 bits a datagram carries (0 when it is too short to carry a trailer).
  static uint16_t WireHop(const uint8_t* datagram, size_t length) {
    if (length < kTrailerSize) return 0;
    const uint8_t* at = datagram + length - kTrailerSize;
    return static_cast<uint16_t>(at[0] | at[1] << 8);
  }
  // The full hop number nearest after `highest` whose low 16 bits are `wire`: of the candidates 65536 apart
  // that end in `wire`, the one within half of that of the next number expected.
  static uint64_t ExtendHop(uint64_t highest, uint16_t wire) {
    constexpr uint64_t kSpan = 0x10000, kHalf = kSpan / 2;
    const uint64_t expected = highest + 1;
    const uint64_t candidate = (expected & ~(kSpan - 1)) | wire;
    if (candidate + kHalf <= expected) return candidate + kSpan;
    if (candidate > expected + kHalf && candidate >= kSpan) return candidate - kSpan;
    return candidate;
  }

  // One datagram as the socket gave it: the receive thread's work after the wait. Tests feed it datagrams
  // with a stated source address.
  void OnDatagram(const uint8_t* data, size_t length, const NetSocket::stUdpAddress& source, uint32_t receiveMs,
                  uint64_t counter);

  // The register of remote nodes, made with the transport.
  CAgentList& AgentList() { return *agents_; }
  // The agent of a node, empty when there is none.
  std::shared_ptr<CAgent> GetAgent(uint8_t nodeId);
  // Client: the first step toward the host at a numeric address, through a pairing when `pairing` is set and
  // the transport uses the rendezvous (else directly: a host that is reachable needs none). False when stopped
  // or the text is no address.
  bool ConnectToHost(const std::string& host, uint16_t port, bool pairing);
  // Pairing through the rendezvous service: opens the way to a peer behind NAT before the link starts.
  // The completion gets true when the peer's punch came back with our token, false after 1500 ms.
  void StartPairing();
  bool ResolvePairServer();
  // Without a token to send (the secure random source failed) the pairing fails on the next pass.
  void RequestPair(const std::string& host, uint16_t port, std::function<void(bool)> completion);
  void UpdatePair();
  void OnPairServerMessage(const uint8_t* data, size_t length);
  void OnPairReply(const uint8_t* data, size_t length, const std::string& sourceKey);
  // Client, for a node named in the welcome: directly, or through a pairing when the target asks for one.
  bool ConnectToNode(uint8_t nodeId, const std::string& host, uint16_t port, bool viaRendezvous);
  // Orderly leave: while the lock-step runs, its leave at an agreed frame (the goodbye follows when this node
  // leaves the node list); otherwise the goodbye to every node.
  void Disconnect();
  // The game loop's frame step after its Update and input: the agent list's frame step, the tick wake-up, and
  // the lock-step's frame (waiting for it). True when a node has data in the frame.
  bool StepFrame(FrameResult* out);
  // The game's whole exchange of a frame: StepFrame, then the events queued since the last frame.
  bool ExchangeFrame(std::vector<stNetEvent>* events, FrameResult* out);
  CFrameSync& FrameSync();

  uint32_t NowMs() const;
  uint64_t NowCounter() const;
  uint64_t CounterFrequency() const { return counterFrequency; }
  // The lock-step clock at a counter value (the frame sync's counter): false while it does not run.
  bool GetFrameTime(uint64_t counter, uint32_t* frame, uint64_t* remainder, uint32_t* base) const;

  void PostEvent(uint8_t nodeId, int32_t kind, uint32_t frame = 0);
  std::vector<stNetEvent> TakeEvents();

  // A datagram from `key` that fails its hash or is no whole packet (damaged, forged or made up on the way) was
  // dropped: it is counted, and the log names its sender, at most one line a second (a flood must not fill it).
  void NoteDamagedPacket(const std::string& key);
  uint64_t DamagedPackets() const { return damagedPackets_.load(); }
  // Dropped without a log line: datagrams under the public key on a link past its key exchange (late ones
  // from the handshake, or anybody's), and hop numbers a link took before or left behind (duplicates on the
  // path, or replays).
  uint64_t StalePublicPackets() const { return stalePublicPackets_.load(); }
  uint64_t RepeatedPackets() const { return repeatedPackets_.load(); }
  // Dropped without a log line: datagrams from the address of a link that ended lately (they crossed its close).
  uint64_t LatePackets() const { return latePackets_.load(); }
  // Joiner: answers under the public key from the host's address (a cookie, a wait notice, a refusal) that did
  // not carry back this join's secret: dropped without a log line.
  void NoteForgedAnswer() { forgedAnswers_.fetch_add(1); }
  uint64_t ForgedAnswers() const { return forgedAnswers_.load(); }
  // Host: datagrams a node sent another through the host beyond its relay budget, dropped.
  void NoteRelayDropped() { relayDropped_.fetch_add(1); }
  uint64_t RelayDropped() const { return relayDropped_.load(); }
  // Host: joins given a node id and the keys of a link (each one a key exchange).
  void NoteJoinKeyed() { joinsKeyed_.fetch_add(1); }
  uint64_t JoinsKeyed() const { return joinsKeyed_.load(); }
  // A join from `key` was turned away for `reason`: the log says so, at most one line a second.
  void NoteRefusedJoin(const std::string& key, const std::string& reason);
  // A join from `key` waits its turn (why, eJoinWait, and its place in line, 0: none): counted, and logged at
  // most once a second.
  void NoteWaitingJoin(const std::string& key, uint8_t reason, uint16_t place);
  uint64_t WaitingJoins() const { return waitingJoins_.load(); }
  // Joiner: why the host refused this copy's join (a code of eRefusal carried by its close notice; 0 none).
  std::atomic<uint8_t> refusedFor{0};
  // Joiner: the host has this copy's join wait. The first time, the player is told (warnLine); the state is
  // kept for the game's screens.
  void NoteJoinWait(uint8_t reason, uint16_t place, uint32_t receiveMs);
  // Joiner: while the host has its join wait, the last wait notice's reason (eJoinWait) << 16 | its place in
  // line (0: not waiting), and when the first notice came.
  std::atomic<uint32_t> joinWait{0};
  std::atomic<uint32_t> joinWaitSinceMs{0};
  // Joiner: it waited CAgentList::kJoinWaitMs and gave up; the reason it last waited for (0: it did not).
  std::atomic<uint8_t> gaveUpWaiting{0};
  // Client: its link to the host ended (the host closed it or fell silent) while this copy was not leaving.
  std::atomic<bool> hostGone{false};
  // Joiner: nothing usable came from the host for CAgentList::kSilenceMs, so it left (0: it did not).
  // kHostOtherFormat: it answered only with refusals this copy cannot read (another version's).
  enum eHostSilence : uint8_t { kHostAnswered = 0, kHostNeverAnswered = 1, kHostFellSilent = 2, kHostOtherFormat = 3 };
  std::atomic<uint8_t> hostSilence{kHostAnswered};
  // Joiner: the host it was asked to reach, as a player writes it ("127.0.0.1:47500", "[::1]:47500"); the
  // game thread's.
  const std::string& HostAddressText() const { return hostAddressText_; }
  // Where that line goes: the game's log by default.
  std::function<void(const std::string& line)> logLine;
  // A line for the player as well (a join that waits): the game's log and standard error by default.
  std::function<void(const std::string& line)> warnLine;

  // The host's pool of ids 2..255: 0 when every id is in use (the joiner is then refused).
  uint8_t AllocateNodeId();
  void ReleaseNodeId(uint8_t id);

  // The game loop's wake-up after each frame step. It reaches the tick thread only when a pass is due: an
  // earlier wake-up would find nothing to do and only take a core from the threads carrying packets.
  void WakeTick();

  // Address operations. Host texts are numeric only: a text from a peer never causes a name look-up.
  bool ResolveAddress(const std::string& host, uint16_t port, NetSocket::stUdpAddress* address) const;
  static std::string AddressToText(const NetSocket::stUdpAddress& address) { return NetSocket::AddressKey(address); }
  static std::string EndpointToText(const std::string& host, uint16_t port);
  // "host:port", an IPv6 host in brackets: as --join takes it.
  static std::string HostPortText(const std::string& host, uint16_t port);
  static std::string ToMappedIPv6(const std::string& text) { return "::ffff:" + text; }

  // Where the filtered traffic goes. Each handler is set before Start and runs on the thread named.
  // Data packets (kind 1 to 5) from any peer but the rendezvous server: receive thread.
  std::function<void(const stReceivedDatagram&)> onDataPacket;
  // A 5-byte datagram that starts with 0 (a pair reply): receive thread; it goes no further.
  std::function<void(const stReceivedDatagram&)> onPairReply;
  // Any datagram from the rendezvous server's address (rendezvousKey): receive thread.
  std::function<void(const stReceivedDatagram&)> onPairServerMessage;
  // One tick pass (at most every 10 ms): tick thread. Its argument tells a pass started by the time-out.
  std::function<void(bool timedOut)> onTick;
  // The send pump after every tick pass: send thread. A tick handler that finds nothing for it to do calls
  // SkipSendPump, and that pass leaves the send thread asleep.
  std::function<void()> onSendPump;
  void SkipSendPump() { skipSendPump_.store(true); }
  // An exception that reached a transport thread's boundary, called inside the catch block: the game's
  // crash report of the network kind by default. Each thread reports once per Start: a peer that makes
  // every datagram throw must not fill the disk with reports.
  std::function<void()> reportThreadException;
  // The millisecond clock and the high-resolution counter (steady clock by default).
  std::function<uint32_t()> msClock;
  std::function<uint64_t()> counterClock;
  uint64_t counterFrequency = 1000000000;
  // Where the connection and pairing tokens come from: getrandom(2) unless a test puts another source here.
  CSecureRandom secureRandom;

  // The game's callbacks (unset ones are skipped).
  // Host, game thread, when a node reaches its start frame: the id of the start stream queued on its agent,
  // 0 for none.
  std::function<uint16_t(CAgent*)> syncValue;
  // Joining copy, game thread: the start stream's bytes, their size and the frames taken while it was awaited (no
  // bytes for a newcomer that needs none, whose catch-up frames come so).
  std::function<void(const uint8_t* data, uint32_t size, std::vector<FrameResult>& held)> frameDataReceived;
  std::function<bool(uint8_t nodeId, const CAgent*)> admitNode;
  // Host, receive thread: whether a newcomer could take a player slot now, asked before anything is drawn or
  // derived for its join (admitNode then takes the slot). Unset: yes.
  std::function<bool()> hasFreeSlot;
  std::function<std::string(CAgent*)> nodeText;
  std::function<void(uint8_t nodeId, const std::string& text)> nodeAnnounced;
  // Whether the game runs frame entries of `kind` (0 to 127) into its state: only those make two packets of a
  // node differ, and only they are tagged. Set before Start; any thread. Unset: every kind is run.
  std::function<bool(int8_t kind)> runsKind;

  // Seams of the lock-step (each set to the frame sync by the constructor; tests may replace them). The
  // lock-step clock; the client's clock corrections; the input delay in frames; the frame-sync messages (9,
  // 10, 11, 18, 19, 20; the host-only ones already checked).
  std::function<bool(uint64_t counter, uint32_t* frame, uint64_t* remainder, uint32_t* base)> frameTime;
  std::function<void(int64_t whole, double fraction)> setClockOffset;
  std::function<void(int64_t whole, double fraction)> addClockOffset;
  std::function<int32_t()> inputDelay;
  std::function<void(CAgent&, const stMessageHeader&, uint8_t code, const uint8_t* body, size_t length)> onSyncMessage;

  // Set by the entry task before Start.
  bool ipv6Mode = false;
  bool useRendezvous = false;
  bool isHost = false;
  stNodeInfo ownNodeInfo;
  std::string rendezvousKey;        // set by StartPairing / ResolvePairServer
  std::string rendezvousHost;       // the service (a setting): "host" or "host:port", a name or a numeric address
  uint16_t rendezvousPort = 10101;  // when the setting names no port
  uint64_t productCode = 0;
  uint32_t versionWord = kNetworkFormat;
  // The lobby room's key. Host: its registered room's (0: no lobby room, any join is let in; else a join with
  // another key is refused). Joiner: the key the lobby gave it, sent in the join request.
  uint32_t roomKey = 0;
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
  void ReportThreadException(std::atomic<bool>& reported);
  void Tick(bool timedOut);

  struct stPairEntry {
    uint32_t firstSent = 0;
    uint32_t lastSent = 0;
    std::string host;
    uint16_t port = 0;
    uint32_t token = 0;
    bool noToken = false;
    std::function<void(bool)> completion;
  };
  void SendPunch(const std::string& host, uint16_t port, uint32_t token);
  void SendPairRequest(uint32_t token, uint16_t port, const std::string& host);
  void ClearPairs();

  CNetCS mPairMapCS;
  std::map<std::string, stPairEntry> pairs_;
  NetSocket::stUdpAddress pairServer_;
  std::atomic<bool> pairActive_{false};
  std::atomic<bool> keepAliveOn_{false};
  std::atomic<bool> pairServerTried_{false};
  std::string PairServerSetting() const {
    return rendezvousHost + "|" + std::to_string(rendezvousPort) + (ipv6Mode ? "|6" : "|4");
  }
  std::string pairServerSetting_;  // what pairServer_ was resolved from
  std::string hostAddressText_;
  int socketError_ = 0;
  uint32_t lastKeepAlive_ = 0;
  uint32_t lastPairPass_ = 0;

  std::unique_ptr<CAgentList> agents_;
  NetSocket::CUdpSocket socket_;
  // Sends share the socket (the system orders datagrams itself); only Close takes it alone, so no send uses a
  // closed descriptor. Held by no receive: the receive thread is gone before the socket closes.
  std::shared_mutex socketLock_;
  std::thread receive_, tick_, send_;

  // One condition per thread: a wake-up meant for one must not rouse the other.
  std::mutex wakeLock_;
  std::condition_variable tickCv_;
  std::condition_variable sendCv_;
  bool tickWake_ = false;
  bool sendWake_ = false;
  bool stopWake_ = false;
  std::atomic<bool> skipSendPump_{false};
  std::atomic<bool> receiveReported_{false};
  std::atomic<bool> tickReported_{false};
  std::atomic<bool> sendReported_{false};
  std::atomic<uint32_t> lastTickMs_{0};

  CNetCS mUsedIDListCS;
  uint8_t idCursor_ = 0;
  bool idUsed_[254] = {};

  CNetCS mEventListCS;
  std::vector<stNetEvent> events_;

  stKxKeyPair ownKeys_;
  std::atomic<uint64_t> waitingJoins_{0};

  std::atomic<uint64_t> damagedPackets_{0};
  std::atomic<uint64_t> stalePublicPackets_{0};
  std::atomic<uint64_t> repeatedPackets_{0};
  std::atomic<uint64_t> latePackets_{0};
  std::atomic<uint64_t> forgedAnswers_{0};
  std::atomic<uint64_t> relayDropped_{0};
  std::atomic<uint64_t> joinsKeyed_{0};
  std::mutex damageLogLock_;
  // A log note written at most once a second, and the count it stood at then.
  struct stNoteRate {
    bool logged = false;
    uint32_t ms = 0;
    uint64_t count = 0;
  };
  // Under damageLogLock_: whether a note with the count now at `count` is due; `since` gets how many came since
  // the last note.
  bool NoteDue(stNoteRate& rate, uint64_t count, uint64_t* since);
  stNoteRate damageNotes_, refusalNotes_, waitingNotes_;
};

}  // namespace Network
