#pragma once
// The transport's register of remote nodes: finds the agent of every data packet (by node id, or by address
// while the sender has no id), admits joiners on the host, connects a client to the host and then to every
// node of its welcome (directly or relayed through the host, both ends of a link alike), runs the agents'
// timers and carries the goodbye. A packet is taken only from the address of the agent it claims to come from
// (or, for a relayed node, from the host's), and only the host relays.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/net/UdpSocket.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CFrameSync.h"
#include "src/Network/CNet/CJoinAdmission.h"
#include "src/Network/CNet/CNetCodec.h"
#include "src/shell/CNamedScopedLock.h"

namespace Network {

class CNet;
struct stReceivedDatagram;

class CAgentList {
 public:
  static constexpr uint32_t kSilenceMs = 4000;
  static constexpr uint32_t kInvalidIdMs = 8000;
  // Longest handshake of a client's link to another node before it is relayed through the host.
  static constexpr uint32_t kHandshakeMs = 10000;
  static constexpr int kCloseNoticeSends = 4;
  // A joiner that waited this long since its host first said its join waits gives up: several stalled
  // handshakes give their slots back meanwhile, and the line ahead of it moves.
  static constexpr uint32_t kJoinWaitMs = 60000;
  // A copy heard from no more recently than this may be on its way out: a join that finds every slot held
  // waits for it rather than being refused.
  static constexpr uint32_t kQuietMs = 1000;
  // How long, and how many, the addresses of ended links are remembered: the last datagrams of a link cross
  // its close on the way, and are no damage.
  static constexpr uint32_t kEndedLinkMs = 10000;
  static constexpr size_t kMaxEndedLinks = 64;

  enum eTransportState { kClosed = 0, kToHost = 1, kToNodes = 2, kConnected = 3, kStarted = 4 };

  explicit CAgentList(CNet& net);
  ~CAgentList();

  // Packet path (receive thread).
  void OnDataPacket(const stReceivedDatagram& datagram);
  // The link a datagram from the address `key` came on: the agent of that address, empty for a stranger.
  std::shared_ptr<CAgent> FindByKey(const std::string& key);
  // A datagram from a stranger's address, checked with the keys such a datagram may hold: on the host the
  // public key (a join), on a client those of the newcomers the host announced (a peer connect). On success
  // `packet` names the key and the hop number.
  bool CheckFromStranger(const stReceivedDatagram& datagram, stReceivedDatagram* packet);
  // Host, receive thread: a stranger's datagram under the public key from the address of a join in its
  // handshake or in line: its goodbye before the answer, which frees the slot or the place at once when its
  // cookie holds. False (nothing done) for anything else.
  bool OnJoinGoodbye(const stReceivedDatagram& datagram);
  // Joiner, before the answer: the goodbye the host can check without link keys (its cookie), sent
  // kCloseNoticeSends times. False when this copy has nothing of a join to say goodbye to.
  bool SendJoinGoodbye();
  // Whether a link from the address `key` ended within kEndedLinkMs (one the host removed for its silence,
  // within kStalledLinkMs: its copy may wake from a stall much later, and send a little before it hears), or
  // datagrams from it kept coming since, each within kEndedLinkMs of the last.
  bool LinkEndedLately(const std::string& key);
  static constexpr uint32_t kStalledLinkMs = 300000;
  // Sends a packet of this copy to a node on its link (its relay's for a relayed node); false without one.
  bool SendOnLink(uint8_t nodeId, const uint8_t* packet, size_t length);

  // Connecting.
  bool Connect(const NetSocket::stUdpAddress& address);
  void OnWelcomeTargets(const std::vector<stConnectionTarget>& targets);
  bool StartNode(uint8_t nodeId);
  // Client: the node is reached through the host from now on, and the host is told so (system message 21).
  void RelayNode(uint8_t nodeId);
  // Host, system message 21 from a client: the node it names is told to relay that client too (message 22).
  void OnRelayReport(CAgent& from, uint8_t nodeId);
  // Client, system message 22 from the host: this copy's link to the node named goes through the host too.
  void OnRelayNotice(uint8_t nodeId);
  std::vector<stConnectionTarget> BuildTargets(const stNodeInfo& newcomer, uint8_t newcomerId);
  // Host, the newcomer's clock result (request `requestId`): its welcome, once every node it is to connect to
  // directly holds its public key (system message 23).
  void Welcome(CAgent& newcomer, uint16_t requestId);
  // Client, system message 23: a newcomer's public key and its link's id, and the keys of the link it will ask for.
  void OnNodeKey(const stNodeKey& key);
  static stConnectionTarget MakeTarget(uint8_t nodeId, const stNodeInfo& existing, const stNodeInfo& newcomer);
  stConnectionReport MakeReport();

  // Node bookkeeping.
  void OnNodeReady(CAgent& agent);
  void OnNodeAnnounced(uint8_t nodeId, const std::string& text);
  void RemoveAgent(uint8_t nodeId);
  void OnNodeRemoved(uint8_t nodeId);
  void NotifyNodeRemoved(uint8_t nodeId, int32_t state);
  void OnCloseMessage(CAgent& agent);
  // A refusal to an address that has no link (sealed under `key` as its hop 1). `reason` (eRefusal) follows
  // the header when it is not 0: a refused joiner reads it, and takes it only with its join request's `echo`
  // after it (none when 0).
  bool SendCloseNotice(const NetSocket::stUdpAddress& address, uint8_t destination, const stHashKey& key,
                       uint8_t reason = kRefusedNone, uint64_t echo = 0);
  // A close notice on a link.
  bool SendCloseNotice(CAgent& link, uint8_t reason = kRefusedNone, uint32_t leaveFrame = CFrameSync::kNoFrame);
  // Host, receive thread: a datagram from a stranger that fails every check of this format and is a join
  // request of an older one is answered with a close notice of that format, and the refusal logged. False
  // (nothing done) for anything else.
  bool RefuseOldFormatJoin(const stReceivedDatagram& datagram);
  // Host: the nodes that became ready, oldest first, taken out of the list.
  std::vector<uint8_t> TakeNewNodes();
  // Host (the game's stage select): the ready nodes whose agents are connected join the lock-step; the
  // others are dropped from the list. False on a client, which changes nothing.
  bool AdmitNewNodes();
  // Host, under mAgentMapCS: a node of the lock-step whose link closed or fell silent leaves it at a frame every
  // copy agrees on (the frame sync's force close; its agent is dropping meanwhile). False for any other node,
  // which the caller removes at once.
  bool ForceCloseInLockStep(CAgent& agent, uint8_t reason = kRefusedNone);
  // Host, under mAgentMapCS, as the removal of node `id` is agreed: its copy, if the host closed it, is told why
  // and at which frame it leaves (kNoFrame: none named), so that it runs no frame the others run without it.
  void TellRemoved(uint8_t id, uint32_t leaveFrame);
  // Tick thread, under mAgentMapCS: the game thread has waited kOwedFrameMs for `frame`, which `owing` owe. The
  // host force-closes them; a client whose host owes it (or, kOwedGraceMs later, another node) leaves. Each
  // node acted on gets event 8.
  void OnFrameOwed(uint32_t frame, uint32_t waitedMs, const std::vector<uint8_t>& owing);
  // Tick thread, under mAgentMapCS: copies whose answer to a force close was refused or never came stood the game
  // still; each is closed as one that owes frames is.
  void OnReplierFaults(const std::vector<CFrameSync::stReplierFault>& faults);
  // The frame sync's removal of a force-closed node: its agent is closed (removed by the next timer pass).
  void CloseNode(uint8_t nodeId);
  // Host: system message 20 to every agent in states 2 to 6.
  void BroadcastFrameLag(uint32_t lag, uint32_t base);
  // Client: system message 20 from the host.
  void OnFrameLag(const uint8_t* body, size_t size);

  // Leaving.
  void SayGoodbye();
  // To every agent, or to those `only` names; the completion runs once each has it or is gone.
  void Multicast(const std::string& payload, std::function<void()> completion,
                 const std::vector<uint8_t>* only = nullptr);
  // Each node named its own payload; the completion runs once each has it or is gone.
  void MulticastEach(const std::map<uint8_t, std::string>& payloads, std::function<void()> completion);

  // Timers and pumps.
  void TickAgents();
  void SendPump();
  // True when an agent has stream work for the send pump.
  bool HasStreamWork();
  void StepFrame();

  void Clear();
  void SetTransportState(int32_t state);
  int32_t TransportState();
  std::shared_ptr<CAgent> GetAgent(uint8_t nodeId);
  std::vector<std::shared_ptr<CAgent>> Agents();
  std::shared_ptr<CAgent> HostAgent();
  // How many remote nodes have an agent.
  size_t CountNodes();
  CFrameSync& FrameSync() { return frameSync_; }

  // The host's admission rules (under the map lock; tests shorten its times before joins begin).
  CJoinAdmission& Admission() { return admission_; }
  // Whether the network of `address` has a history with this host (under the map lock).
  bool NetworkHasHistory(const std::string& address);

  std::atomic<bool> leaving{false};
  std::atomic<bool> goodbye{false};
  std::atomic<bool> goodbyeDone{false};
  std::atomic<bool> joined{false};

 private:
  friend class CFrameSync;  // takes mAgentMapCS first, as every caller of the lock-step does
  struct stMulticast;
  struct stCloseNotice {
    int sendsLeft;
    std::shared_ptr<CAgent> link;  // sent on the link, which may have left the map
    uint8_t reason;                // eRefusal: why the host closes a newcomer or removes a copy
    uint32_t leaveFrame;           // a removed copy's (CFrameSync::kNoFrame: none)
  };
  // A newcomer's link to come, announced by the host.
  struct stExpectedLink {
    stKxPublicKey peer;
    uint64_t linkId = 0;
    stHashKey send, receive;
  };
  // Under mAgentMapCS: an expected newcomer's keys erased (wiped): its link was made, or its wait ended.
  void ForgetExpected(uint8_t nodeId);
  // OnDataPacket's routing: true when the datagram was taken on its link.
  bool Dispatch(const stReceivedDatagram& d);
  // Under mAgentMapCS, before the node's agent leaves the map: its address is remembered as a link ended.
  void NoteLinkEnded(uint8_t nodeId);

  std::shared_ptr<CAgent> AddAgent(const stReceivedDatagram& d, const stPacketHeader& h);
  // A stranger's first request (a join on the host, a peer connect on a client), read and checked: false when
  // it is none, or was refused (the refusal sent).
  struct stRequest;
  bool ReadRequest(const stReceivedDatagram& d, const stPacketHeader& h, stRequest* request);
  // Host: a readable join request from a stranger: its cookie, its turn, its slot. The new agent, or empty
  // (answered with a cookie, a wait notice or a refusal).
  std::shared_ptr<CAgent> AdmitJoin(const stReceivedDatagram& d, const stPacketHeader& h, stRequest& request);
  // Host, under mAgentMapCS: whether a player slot may come free soon (a copy leaving, quiet or joining).
  bool SlotsBeingFreed();
  // Host: the cookie answer (message 24) or wait notice (message 25) to the join request message
  // `requestMessage` (its 6-byte header first), sent to where it came from under the public key. Nothing of
  // the request is kept.
  bool SendUnlinkedReply(const stReceivedDatagram& d, const uint8_t* requestMessage, const std::string& body);
  // Host, tick thread, under mAgentMapCS: the steps of every join timed; a join that overstays its step is
  // closed, with the reason, and a newcomer in the node list that was not in play in time costs its network a
  // wait before its next join. A handshake that stood still is judged only with `judgeStandStills` (this copy
  // has read what came while it was itself stalled).
  void AdmissionPass(bool judgeStandStills);
  // Client, tick thread: a join that waited kJoinWaitMs gives up. True when it did.
  bool GiveUpWaiting(uint32_t now);
  // Tick thread, under mAgentMapCS: the close notices due sent; true when none is left to send.
  bool SendCloseNotices();
  // Tick thread, under mAgentMapCS: a link's silence and close acted on (relayed, dropped, force-closed, or the
  // client's end). False when this copy stops (its host is gone).
  bool CheckLink(const std::shared_ptr<CAgent>& agent, uint32_t now, std::vector<uint8_t>* relayedNow);
  // Tick thread, no list lock held: the completions of multicast groups that every member has answered.
  void CompleteMulticasts();
  void Insert(const std::shared_ptr<CAgent>& agent);
  void QueueCloseNotice(const std::shared_ptr<CAgent>& link, uint8_t reason = kRefusedNone,
                        uint32_t leaveFrame = CFrameSync::kNoFrame);
  // False when the link is relayed already or is going away.
  bool SwitchToRelay(CAgent& agent);
  void ReportRelay(uint8_t nodeId);
  void Broadcast(const std::string& payload, uint8_t except, int32_t minState, int32_t maxState);
  void OnGoodbyeDone();
  void MarkClosing();
  void DropAgent(uint8_t nodeId, int32_t state);
  // Client: the link to the host ended (closed, or silent); the transport stops. The host is said to be gone
  // only when this copy was not leaving itself.
  void HostLinkEnded();
  // Host: node `id` stood the game still (`how`, for the log).
  void PenalizeStandStill(uint8_t id, const std::string& how);
  // Host, under mAgentMapCS: the brake on joins now, for the log.
  std::string BrakeText();

  CNet& net_;
  CNetCS mTransportStateCS;
  int32_t transportState_ = kClosed;
  int32_t framesInState_ = 0;

  CNetCS mAgentMapCS;
  std::map<uint8_t, std::shared_ptr<CAgent>> agents_;
  std::weak_ptr<CAgent> hostAgent_;
  // Host, under mAgentMapCS: the text each node was announced with, until it leaves.
  std::map<uint8_t, std::string> announced_;
  // Client, under mAgentMapCS: the newcomers the host announced, by node id, until they leave.
  std::map<uint8_t, stExpectedLink> expectedKeys_;
  // Under mAgentMapCS: the addresses of links that ended lately, and until when they are remembered.
  std::map<std::string, uint32_t> endedLinks_;
  // Tick thread: when the last pass ran. For kStalledPassMs after a pass that came that long after the one
  // before (this copy was stopped, or starved), no link's silence is judged: what came meanwhile waits in the
  // socket, for the receive thread.
  uint32_t lastPassMs_ = 0, wokeMs_ = 0;
  bool havePass_ = false, woken_ = false;
  static constexpr uint32_t kStalledPassMs = 1000;
  // Client, under mAgentMapCS: the receive keys of expected newcomers forgotten lately, and when (wiped after
  // kEndedLinkMs, or when kMaxEndedLinks newer ones are kept).
  struct stForgottenKey {
    stHashKey receive;
    uint32_t ms;
  };
  std::vector<stForgottenKey> forgottenKeys_;
  CJoinAdmission admission_;
  // Host, under mAgentMapCS: {reporter, node} of the relay notices sent, until either link ends.
  std::set<std::pair<uint8_t, uint8_t>> relayNotices_;

  CNetCS mInvalidIDListCS;
  std::map<uint8_t, uint32_t> invalidIds_;

  CNetCS mSendListCS;
  std::vector<stCloseNotice> sendList_;

  CNetCS mMulticastListCS;
  std::vector<std::shared_ptr<stMulticast>> multicasts_;

  CNetCS mNewNodeListCS;
  std::deque<uint8_t> newNodes_;

  CFrameSync frameSync_;
};

}  // namespace Network
