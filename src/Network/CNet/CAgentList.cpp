#include "src/Network/CNet/CAgentList.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/os/ByteOrder.h"
#include "src/Network/CNet/CNet.h"
#include "src/Network/CNet/CNetText.h"

namespace Network {

struct CAgentList::stMulticast {
  std::function<void()> completion;
  CNetCS AgentListCS;
  std::map<uint8_t, std::weak_ptr<CAgent>> members;
};

CAgentList::CAgentList(CNet& net) : net_(net), admission_([&net] { return net.NowMs(); }), frameSync_(net, *this) {}
CAgentList::~CAgentList() {
  for (stForgottenKey& f : forgottenKeys_) WipeSecret(&f.receive);
}

void CAgentList::SetTransportState(int32_t state) {
  NET_LOCK(lock, mTransportStateCS);
  transportState_ = state;
  framesInState_ = 0;
}

int32_t CAgentList::TransportState() {
  NET_LOCK(lock, mTransportStateCS);
  return transportState_;
}

std::shared_ptr<CAgent> CAgentList::GetAgent(uint8_t nodeId) {
  NET_LOCK(lock, mAgentMapCS);
  auto it = agents_.find(nodeId);
  return it == agents_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CAgent>> CAgentList::Agents() {
  std::vector<std::shared_ptr<CAgent>> out;
  NET_LOCK(lock, mAgentMapCS);
  for (auto& kv : agents_) out.push_back(kv.second);
  return out;
}

std::shared_ptr<CAgent> CAgentList::HostAgent() {
  NET_LOCK(lock, mAgentMapCS);
  return hostAgent_.lock();
}

std::shared_ptr<CAgent> CAgentList::FindByKey(const std::string& key) {
  if (key.empty()) return nullptr;
  NET_LOCK(lock, mAgentMapCS);
  for (auto& kv : agents_) {
    if (kv.second->addressKey == key) return kv.second;
  }
  return nullptr;
}

void CAgentList::Insert(const std::shared_ptr<CAgent>& agent) {
  NET_LOCK(lock, mAgentMapCS);
  agents_[agent->nodeId] = agent;
}

// ---- routing ----

namespace {

// What the host's log says of a joiner of another network format.
std::string OtherFormat(uint32_t theirs, uint32_t ours) {
  return "it speaks network format " + std::to_string(theirs) + ", this copy " + std::to_string(ours) +
         " (another version of the game)";
}

// What the host's log adds to a join that stalled or fell silent in its handshake.
const char kStalledText[] = " (its network's joins go after fresh networks' for an hour)";

}  // namespace

void CAgentList::OnDataPacket(const stReceivedDatagram& d) {
  // The link's hop number is used up only by a datagram taken: one dropped here leaves it to the real one.
  if (Dispatch(d) && d.link) d.link->TakeHop(d.hop, d.publicKey);
}

bool CAgentList::Dispatch(const stReceivedDatagram& d) {
  stPacketHeader h;
  if (!IsWholePacket(d.data, d.length) || !stPacketHeader::Read(d.data, d.length, &h)) {
    // Its hash holds, but it is no packet this format makes: made up by a holder of the key. Never taken in part.
    net_.NoteDamagedPacket(*d.key);
    return false;
  }
  const uint8_t own = net_.ownNodeId.load();
  NET_LOCK(lock, mAgentMapCS);
  if (h.destination == 1 && h.source == 0) {
    if (!net_.isHost) return false;
    if (auto agent = FindByKey(*d.key)) {
      agent->OnReceivePacket(d.data, d.length, d.receiveMs, d.counter);
      return true;
    }
    if (OnJoinGoodbye(d)) return false;
    if (auto agent = AddAgent(d, h)) {
      agents_[agent->nodeId] = agent;
      agent->TakeHop(d.hop, d.publicKey);
      net_.PostEvent(agent->nodeId, 0);
    }
    return false;
  }
  if (own == 0) {
    if (net_.isHost || h.source != 1) return false;
    auto host = hostAgent_.lock();
    if (!host || host->addressKey != *d.key) return false;
    if (d.publicKey && h.kind != kPacketClose) {
      // Under the public key before the answer: the host's cookie, its word that the join waits, or nothing;
      // each taken only with this join's secret in it. (IsWholePacket holds: the one message fills the packet.)
      const uint8_t* m = d.data + stPacketHeader::kSize + 1;
      const size_t size = d.length - stPacketHeader::kSize - 1 - stMessageHeader::kSize;
      if (h.kind != kPacketMessage || d.data[stPacketHeader::kSize] != 1 || size < 2) return false;
      const uint8_t* body = m + stMessageHeader::kSize + 1;
      try {
        if (body[-1] == kSysJoinCookie) host->OnJoinCookie(DecodePlain<stJoinCookie>(body, size - 1), d.receiveMs);
        if (body[-1] == kSysJoinWait) host->OnJoinWait(DecodePlain<stJoinWait>(body, size - 1), d.receiveMs);
      } catch (...) {
      }
      return false;
    }
    // Only the host's refusal may come before an id: anything else must name an id the host can give.
    if (h.destination < 2 && h.kind != kPacketClose) return false;
    // Under the public key, the refusal of this join alone: it carries back the join's secret.
    if (d.publicKey && !host->EchoHolds(RefusalEcho(d.data, d.length))) {
      if (h.kind == kPacketClose && d.length < kJoinRefusalSize) host->refusedWithoutEcho.store(true);
      return false;
    }
    if (h.destination >= 2) net_.ownNodeId.store(h.destination);
    host->OnReceivePacket(d.data, d.length, d.receiveMs, d.counter);
    if (host->State() == kAgentClosed) {
      NoteLinkEnded(host->nodeId);
      agents_.erase(host->nodeId);
      net_.stopFlag.store(true);
    }
    return true;
  }
  if (h.destination != own) {
    // Only the host relays, and only packets that come from the address of the node they name.
    if (own != 1 || h.destination == 0) return false;
    auto from = agents_.find(h.source);
    if (from == agents_.end() || from->second->relayed.load() || from->second->addressKey != *d.key) return false;
    if (agents_.find(h.destination) == agents_.end()) return false;
    // Only the traffic of the game is relayed: a link still being made speaks to the host alone.
    if (d.publicKey) {
      net_.NoteDamagedPacket(*d.key);
      return false;
    }
    // A flood through the host costs the others no more than the game's own traffic would.
    if (!from->second->TakeRelayBudget(d.receiveMs)) {
      net_.NoteRelayDropped();
      return false;
    }
    net_.ForwardDatagram(d);
    return true;
  }
  std::shared_ptr<CAgent> agent;
  auto it = agents_.find(h.source);
  if (it != agents_.end()) {
    agent = it->second;
    bool fromItsAddress = !agent->addressKey.empty() && agent->addressKey == *d.key;
    if (agent->relayed.load()) {
      auto host = agents_.find(1);
      fromItsAddress = host != agents_.end() && !host->second->addressKey.empty() && host->second->addressKey == *d.key;
    }
    // A relayed node's packets come on the host's link, which took them under its own keys; the public key
    // speaks for the host's link alone, while it is being made.
    if (!fromItsAddress || (d.publicKey && agent.get() != d.link)) return false;
    // The host removed this copy: no frame from the one it leaves at is run, though the others' frames for
    // them came before the word did.
    if (h.source == 1 && h.kind == kPacketClose && !d.publicKey && d.length == kJoinRefusalSize &&
        IsRemoval(d.data[stPacketHeader::kSize])) {
      const uint64_t frame = LoadLe64(d.data + stPacketHeader::kSize + 1);
      if ((frame & kRemovalFrameFlag) != 0) frameSync_.SetOwnLeaveFrame(static_cast<uint32_t>(frame));
    }
    agent->OnReceivePacket(d.data, d.length, d.receiveMs, d.counter);
  } else {
    agent = AddAgent(d, h);
    if (!agent) return false;
    agents_[agent->nodeId] = agent;
    agent->TakeHop(d.hop, d.publicKey);
  }
  const int32_t state = agent->State();
  if (state == kAgentClosed) {
    const uint8_t id = agent->nodeId;
    if (!ForceCloseInLockStep(*agent)) {
      RemoveAgent(id);
      NotifyNodeRemoved(id, state);
      if (id == 1) HostLinkEnded();
    }
  }
  return it != agents_.end();
}

bool CAgentList::CheckFromStranger(const stReceivedDatagram& d, stReceivedDatagram* packet) {
  const uint64_t hop = CNet::ExtendHop(0, CNet::WireHop(d.data, d.length));
  // The host hears joins, under the public key; a node of the game hears the newcomers the host announced to
  // it, each under the keys of its link to come.
  if (net_.isHost) {
    if (!CNet::IsSealed(d.data, d.length, hop, CNet::PublicKey())) return false;
    packet->publicKey = true;
    packet->hop = hop;
    return true;
  }
  NET_LOCK(lock, mAgentMapCS);
  for (const auto& kv : expectedKeys_) {
    if (CNet::IsSealed(d.data, d.length, hop, kv.second.receive)) {
      packet->sealedFor = kv.first;
      packet->hop = hop;
      return true;
    }
  }
  // A newcomer that quit before its link to this copy was made: what it sent on its way out comes after the
  // host's word that it left, and is the last of a link (never made), not damage.
  const uint32_t now = net_.NowMs();
  for (const stForgottenKey& f : forgottenKeys_) {
    if (static_cast<int32_t>(now - f.ms) < static_cast<int32_t>(kEndedLinkMs) &&
        CNet::IsSealed(d.data, d.length, hop, f.receive)) {
      if (endedLinks_.size() < kMaxEndedLinks || endedLinks_.count(*d.key) != 0) {
        endedLinks_[*d.key] = f.ms + kEndedLinkMs;
      }
      return false;
    }
  }
  return false;
}

struct CAgentList::stRequest {
  uint8_t code = 0;
  const uint8_t* message = nullptr;  // its 6-byte header first
  stJoinRequest body;
  stKxPublicKey peerKey;
  uint64_t linkId = 0;  // a peer connect's, as the host drew it
  // A refusal goes back under the key the request came with: a joiner has no other.
  stHashKey replyKey = CNet::PublicKey();
  // A peer connect's is its expected link's send key: a secret, wiped like every other copy of one.
  ~stRequest() { WipeSecret(&replyKey); }
};

bool CAgentList::ReadRequest(const stReceivedDatagram& d, const stPacketHeader& h, stRequest* r) {
  // The first message must be a reliable join or peer-connect request.
  if (h.kind != kPacketMessage || d.length < 22 + stMessageHeader::kSize || d.data[21] < 1) return false;
  r->message = d.data + 22;
  const uint16_t lengthAndFlag = static_cast<uint16_t>(r->message[4] | r->message[5] << 8);
  const size_t payloadLength = lengthAndFlag & 0x7FFF;
  if (!(lengthAndFlag & stMessageHeader::kReliable) || payloadLength < 2 ||
      payloadLength > d.length - 22 - stMessageHeader::kSize) {
    return false;
  }
  const uint8_t* payload = r->message + stMessageHeader::kSize;
  r->code = payload[0];
  const bool join = r->code == kSysJoinRequest;
  if (join) {
    if (!net_.isHost || !d.publicKey) return false;
  } else if (r->code == kSysPeerConnectRequest) {
    // Only the newcomer the host announced, under the keys of the link it announced, asks for a link.
    if (net_.isHost || h.source < 2 || d.sealedFor != h.source) return false;
    NET_LOCK(lock, mInvalidIDListCS);
    auto it = invalidIds_.find(h.source);
    if (it != invalidIds_.end()) {
      if (net_.NowMs() - it->second < kInvalidIdMs) return false;
      invalidIds_.erase(it);
    }
    const auto expected = expectedKeys_.find(h.source);
    if (expected == expectedKeys_.end()) return false;
    r->replyKey = expected->second.send;
    r->peerKey = expected->second.peer;
    r->linkId = expected->second.linkId;
  } else {
    return false;
  }
  // The same address under another node id: a second agent for it would split one peer in two.
  if (FindByKey(*d.key)) return false;
  std::string refusal;
  uint8_t reason = kRefusedNone;
  bool read = true;
  try {
    r->body = DecodeCompressed<stJoinRequest>(payload + 1, payloadLength - 1);
  } catch (...) {
    read = false;
  }
  if (!read) {
    refusal = "its request cannot be read";
    reason = kRefusedRequest;
  } else if (r->body.version != net_.versionWord) {
    refusal = OtherFormat(r->body.version, net_.versionWord);
    reason = kRefusedVersion;
  } else if (r->body.productCode != net_.productCode) {
    refusal = "another version of the game";
    reason = kRefusedVersion;
  } else if (join && net_.roomKey != 0 && r->body.roomKey != net_.roomKey) {
    refusal = "another lobby room's key";
    reason = kRefusedRoom;
  } else if (join && !ReadKxKey(r->body.publicKey, &r->peerKey)) {
    refusal = "its public key is no key";
    reason = kRefusedRequest;
  }
  if (!refusal.empty()) {
    if (join) net_.NoteRefusedJoin(*d.key, refusal);
    // A join's source is not proven yet: its refusal comes out of the budget for answers to strangers.
    if (!join || admission_.MayAnswer(*d.key)) {
      SendCloseNotice(*d.source, h.source, r->replyKey, join ? reason : uint8_t{kRefusedNone}, r->body.echo);
    }
    return false;
  }
  r->body.userName = CapUtf8(r->body.userName, CAgent::kMaxUserName);
  r->body.info.userName = CapUtf8(r->body.info.userName, CAgent::kMaxUserName);
  return true;
}

std::shared_ptr<CAgent> CAgentList::AddAgent(const stReceivedDatagram& d, const stPacketHeader& h) {
  if (leaving.load()) return nullptr;
  stRequest request;
  if (!ReadRequest(d, h, &request)) return nullptr;
  std::shared_ptr<CAgent> agent;
  if (request.code == kSysJoinRequest) {
    agent = AdmitJoin(d, h, request);
  } else {
    agent = std::make_shared<CAgent>(*d.key, &net_, false, h.source);
    if (!agent->SetLinkKeys(request.peerKey, false, request.linkId)) return nullptr;
    // The keys are the link's now: once it ends, a replay of its request finds none to make another with.
    ForgetExpected(h.source);
  }
  if (!agent) return nullptr;
  agent->SetPeerAddress(*d.source);
  agent->peerNodeInfo = request.body.info;
  agent->peerUserName = Utf8ToWide(request.body.userName);
  agent->OnReceivePacket(d.data, d.length, d.receiveMs, d.counter);
  return agent;
}

std::shared_ptr<CAgent> CAgentList::AdmitJoin(const stReceivedDatagram& d, const stPacketHeader& h, stRequest& r) {
  const std::string& key = *d.key;
  // A stranger's first request gets a cookie and nothing more is kept of it: only a request that brings
  // the cookie back, so its sender receives at the address it sends from, goes on. (A forged source learns
  // nothing, and makes the host answer no more than its budget.)
  if (!admission_.CookieHolds(key, r.body.publicKey, r.body.cookie)) {
    if (admission_.MayAnswer(key)) {
      SendUnlinkedReply(
          d, r.message,
          MakePlainMessage(kSysJoinCookie, stJoinCookie{admission_.Cookie(key, r.body.publicKey), r.body.echo}));
    }
    return nullptr;
  }
  const auto wait = [&](const CJoinAdmission::stAnswer& a) -> std::shared_ptr<CAgent> {
    net_.NoteWaitingJoin(key, a.reason, a.place);
    // With a fresh cookie: a long wait outlasts the one the request brought.
    if (a.notice) {
      SendUnlinkedReply(
          d, r.message,
          MakePlainMessage(kSysJoinWait,
                           stJoinWait{a.reason, a.place, admission_.Cookie(key, r.body.publicKey), r.body.echo}));
    }
    return nullptr;
  };
  const CJoinAdmission::stAnswer answer = admission_.Ask(key, r.body.publicKey);
  if (!answer.go) return wait(answer);
  // No id, link id or key exchange for a join that cannot take a slot now: a stranger that repeats its
  // request at the head of the line costs no more than one without a cookie.
  const auto noSlot = [&]() -> std::shared_ptr<CAgent> {
    // A slot held by a copy on its way out, silent, or still joining may come free: the join waits for it,
    // first in line.
    const bool mayComeFree = SlotsBeingFreed();
    const CJoinAdmission::stAnswer a = admission_.NoSlot(key, r.body.publicKey, mayComeFree);
    if (mayComeFree) return wait(a);
    net_.NoteRefusedJoin(key, "the game has no free player slot");
    SendCloseNotice(*d.source, h.source, r.replyKey, kRefusedFull, r.body.echo);
    return nullptr;
  };
  if (net_.hasFreeSlot && !net_.hasFreeSlot()) return noSlot();
  const uint8_t id = net_.AllocateNodeId();
  if (id == 0) {  // every id is in use: refuse like any other refusal
    admission_.NoSlot(key, r.body.publicKey, false);
    net_.NoteRefusedJoin(key, "every node id is in use");
    SendCloseNotice(*d.source, h.source, r.replyKey, kRefusedFull, r.body.echo);
    return nullptr;
  }
  auto agent = std::make_shared<CAgent>(key, &net_, false, id);
  // A link id of its own: a join request replayed once its agent is gone gets other keys than it had.
  uint64_t linkId = 0;
  if (!net_.secureRandom.Next64(&linkId) || !agent->SetLinkKeys(r.peerKey, false, linkId)) {
    net_.ReleaseNodeId(id);
    admission_.NoSlot(key, r.body.publicKey, false);
    net_.NoteRefusedJoin(key, "its public key is no key");
    SendCloseNotice(*d.source, h.source, r.replyKey, kRefusedRequest, r.body.echo);
    return nullptr;
  }
  net_.NoteJoinKeyed();
  agent->joining = true;
  agent->createdMs = d.receiveMs;
  if (net_.admitNode && !net_.admitNode(id, agent.get())) {
    net_.ReleaseNodeId(id);
    return noSlot();
  }
  admission_.Began(id, key, r.body.publicKey);
  return agent;
}

bool CAgentList::RefuseOldFormatJoin(const stReceivedDatagram& d) {
  // A join request of a format before this one: format 1 sealed the packet with the public key and no hop
  // number; format 0 sent the packet alone.
  if (!net_.isHost) return false;
  size_t length = d.length;
  uint32_t format = 0;
  if (length >= stPacketHeader::kSize + CNet::kHashSize) {
    const size_t n = length - CNet::kHashSize;
    if (KeyedHash64(CNet::PublicKey(), d.data, n) == LoadLe64(d.data + n)) {
      length = n;
      format = 1;
    }
  }
  stPacketHeader h;
  if (!IsWholePacket(d.data, length) || !stPacketHeader::Read(d.data, length, &h)) return false;
  if (h.kind != kPacketMessage || h.destination != 1 || h.source != 0 || d.data[21] < 1) return false;
  const uint8_t* m = d.data + 22;
  const uint16_t lengthAndFlag = static_cast<uint16_t>(m[4] | m[5] << 8);
  const size_t payloadLength = lengthAndFlag & 0x7FFF;
  if (!(lengthAndFlag & stMessageHeader::kReliable) || payloadLength < 2 ||
      m[stMessageHeader::kSize] != kSysJoinRequest) {
    return false;
  }
  stJoinRequest request;
  try {
    request = DecodeCompressed<stJoinRequest>(m + stMessageHeader::kSize + 1, payloadLength - 1);
  } catch (...) {
    return false;
  }
  // One that names a format its framing does not match is damaged, not old.
  if (request.version != format) return false;
  net_.NoteRefusedJoin(*d.key, OtherFormat(request.version, net_.versionWord));
  {
    NET_LOCK(lock, mAgentMapCS);
    if (!admission_.MayAnswer(*d.key)) return true;
  }
  // The refusal in the joiner's own format: a bare close notice for format 0; for format 1 one with the
  // reason, hashed as that format hashed.
  uint8_t p[stPacketHeader::kSize + 1 + CNet::kHashSize] = {};
  p[0] = kPacketClose;
  p[6] = 1;
  size_t n = stPacketHeader::kSize;
  if (format == 1) {
    p[n++] = kRefusedVersion;
    StoreLe64(p + n, KeyedHash64(CNet::PublicKey(), p, n));
    n += CNet::kHashSize;
  }
  net_.SendTo(p, n, *d.source);
  return true;
}

bool CAgentList::SlotsBeingFreed() {
  const uint32_t now = net_.NowMs();
  for (auto& kv : agents_) {
    const std::shared_ptr<CAgent>& a = kv.second;
    const int32_t state = a->State();
    const bool silent = static_cast<int32_t>(now - a->lastReceiveMs.load()) >= static_cast<int32_t>(kQuietMs);
    // A join on a timed step gives its slot back within the step's bound; one from a network with a history that
    // has not settled may be a stranger's copy that stands the game still and is closed: a real joiner waits for
    // either's slot rather than being refused. Others count as players.
    if (state >= kAgentDropping || silent || (a->joining && admission_.MayComeFree(kv.first))) return true;
  }
  return false;
}

namespace {

// A message packet of one unreliable message (no id: nothing to acknowledge) from `source` to `destination`,
// the reply to the message whose header `replyTo` points at when there is one.
std::vector<uint8_t> OneMessagePacket(uint8_t destination, uint8_t source, const std::string& body,
                                      const uint8_t* replyTo = nullptr) {
  std::vector<uint8_t> p(stPacketHeader::kSize + 1 + stMessageHeader::kSize + body.size(), 0);
  p[0] = kPacketMessage;
  p[5] = destination;
  p[6] = source;
  p[stPacketHeader::kSize] = 1;
  uint8_t* m = p.data() + stPacketHeader::kSize + 1;
  if (replyTo) {
    m[2] = replyTo[0];
    m[3] = replyTo[1];
  }
  m[4] = static_cast<uint8_t>(body.size());
  m[5] = static_cast<uint8_t>(body.size() >> 8);
  std::memcpy(m + stMessageHeader::kSize, body.data(), body.size());
  return p;
}

}  // namespace

bool CAgentList::SendUnlinkedReply(const stReceivedDatagram& d, const uint8_t* requestMessage,
                                   const std::string& body) {
  const std::vector<uint8_t> p = OneMessagePacket(0, 1, body, requestMessage);
  return net_.SendUnlinked(p.data(), p.size(), *d.source, CNet::PublicKey());
}

// ---- connecting ----

bool CAgentList::Connect(const NetSocket::stUdpAddress& address) {
  const std::string key = NetSocket::AddressKey(address);
  auto agent = std::make_shared<CAgent>(key, &net_, true, 1);
  agent->SetPeerAddress(address);
  NET_LOCK(lock, mAgentMapCS);
  if (FindByKey(key) || agents_.count(1) != 0) return true;
  // A secret of this join's own: the host's answers before the key exchange carry it back, and a new join
  // never takes an answer made for an earlier one.
  if (!net_.secureRandom.Next64(&agent->joinEcho) || agent->joinEcho == 0) return false;
  agents_[1] = agent;
  hostAgent_ = agent;
  SetTransportState(kToHost);
  return agent->SendJoinRequest();
}

void CAgentList::OnWelcomeTargets(const std::vector<stConnectionTarget>& targets) {
  NET_LOCK(lock, mAgentMapCS);
  SetTransportState(kToNodes);
  for (const stConnectionTarget& t : targets) {
    // A node id that is ours, the host's or taken already is not a node to connect to.
    if (t.nodeId < 2 || t.nodeId == net_.ownNodeId.load() || agents_.count(t.nodeId) != 0) continue;
    // No direct link without its keys: such a node is reached through the host, as an unreachable one is.
    stKxPublicKey peer;
    if (!t.reachable || !ReadKxKey(t.publicKey, &peer)) {
      auto agent = std::make_shared<CAgent>(std::string(), &net_, true, t.nodeId);
      agent->relayed.store(1);
      agent->relayNodeId = 1;
      agent->peerUserName = Utf8ToWide(CapUtf8(t.userName, CAgent::kMaxUserName));
      agent->SetState(kAgentConnected);
      agents_[t.nodeId] = agent;
      continue;
    }
    NetSocket::stUdpAddress address;
    if (!net_.ResolveAddress(t.host, t.port, &address)) continue;
    const std::string key = NetSocket::AddressKey(address);
    if (FindByKey(key)) continue;
    auto agent = std::make_shared<CAgent>(key, &net_, true, t.nodeId);
    if (!agent->SetLinkKeys(peer, true, t.linkId)) continue;  // a key of small order: no honest host sends one
    agent->createdMs = net_.NowMs();
    agent->SetPeerAddress(address);
    agent->peerUserName = Utf8ToWide(CapUtf8(t.userName, CAgent::kMaxUserName));
    agents_[t.nodeId] = agent;
    net_.ConnectToNode(t.nodeId, t.host, t.port, t.viaRendezvous);
  }
}

bool CAgentList::StartNode(uint8_t nodeId) {
  auto agent = GetAgent(nodeId);
  return agent && agent->SendPeerConnectRequest();
}

size_t CAgentList::CountNodes() {
  NET_LOCK(lock, mAgentMapCS);
  return agents_.size();
}

// Both ends of a link must use the relay, or neither: while one sends through the host and the other still
// waits on its direct agent, every packet is lost both ways (and a path that fails only one way lets the
// handshake start on one end). So the end that gives up on the direct path tells the host, the host passes it
// on, and the other end switches as well. A report only ever names the link of the client that sent it, so no
// client can move the links of two others.
bool CAgentList::SwitchToRelay(CAgent& agent) {
  NET_LOCK(lock, mAgentMapCS);
  const int32_t state = agent.State();
  if (agent.relayed.load() || state == kAgentDropping || state == kAgentClosed) return false;
  // Both ends start the relayed link from fresh message layers, and at the size every path carries.
  agent.ResetMessageLayer();
  agent.packetSizeLimit.store(CAgent::kSmallPacket);
  agent.relayNodeId = 1;
  agent.relayed.store(1);
  agent.SetState(kAgentConnected);
  return true;
}

void CAgentList::ReportRelay(uint8_t nodeId) {
  if (auto host = HostAgent()) host->SendSystem(MakeCompressedMessage(kSysRelayReport, stByteRecord{nodeId}));
}

void CAgentList::RelayNode(uint8_t nodeId) {
  auto agent = GetAgent(nodeId);
  if (!agent || net_.isHost || nodeId < 2) return;
  if (SwitchToRelay(*agent)) ReportRelay(nodeId);
}

void CAgentList::OnRelayReport(CAgent& from, uint8_t nodeId) {
  if (!net_.isHost || nodeId < 2 || nodeId == from.nodeId) return;
  NET_LOCK(lock, mAgentMapCS);
  auto it = agents_.find(nodeId);
  if (it == agents_.end() || it->second->State() != kAgentConnected) return;
  // A link goes through the relay for good: the node hears it once, however often it is reported.
  if (!relayNotices_.insert({from.nodeId, nodeId}).second) return;
  it->second->SendSystem(MakeCompressedMessage(kSysRelayNotice, stByteRecord{from.nodeId}));
}

void CAgentList::OnRelayNotice(uint8_t nodeId) {
  if (net_.isHost || nodeId < 2 || nodeId == net_.ownNodeId.load()) return;
  NET_LOCK(lock, mAgentMapCS);
  auto it = agents_.find(nodeId);
  // A node this copy has no link to yet gets a relayed one when the host announces it.
  if (it != agents_.end()) SwitchToRelay(*it->second);
}

stConnectionTarget CAgentList::MakeTarget(uint8_t nodeId, const stNodeInfo& x, const stNodeInfo& n) {
  stConnectionTarget t;
  t.nodeId = nodeId;
  t.natType = x.natType;
  t.hairpin = x.hairpin != 0;
  t.playerFlag = x.playerFlag;
  t.userName = CapUtf8(x.userName, CAgent::kMaxUserName);
  t.reachable = true;
  t.viaRendezvous = false;
  if (!n.globalIpv6.empty() && !x.globalIpv6.empty()) {
    t.ipv4Path = false;
    t.host = x.globalIpv6;
    t.port = x.globalIpv6Port;
  } else if (!n.globalIpv4.empty() && !x.globalIpv4.empty()) {
    t.ipv4Path = true;
    if (n.globalIpv4 == x.globalIpv4) {
      if (n.hairpin != 0 && x.hairpin != 0) {
        t.host = x.globalIpv4;
        t.port = x.globalIpv4Port;
      } else {
        t.localAddress = true;
        t.host = x.localIpv4;
        t.port = x.localPort;
      }
    } else {
      t.host = x.globalIpv4;
      t.port = x.globalIpv4Port;
      t.reachable = n.natType <= 3 || (n.natType == 4 && x.natType <= 4) || (n.natType == 5 && x.natType <= 3);
      t.viaRendezvous = x.natType == 3 || x.natType == 4;
    }
  } else {
    t.reachable = false;
  }
  return t;
}

std::vector<stConnectionTarget> CAgentList::BuildTargets(const stNodeInfo& newcomer, uint8_t newcomerId) {
  std::vector<stConnectionTarget> out;
  NET_LOCK(lock, mAgentMapCS);
  for (auto& kv : agents_) {
    if (kv.first == newcomerId || kv.second->State() != kAgentConnected) continue;
    out.push_back(MakeTarget(kv.first, kv.second->peerNodeInfo, newcomer));
    out.back().publicKey = KxKeyBytes(kv.second->PeerPublicKey());
  }
  return out;
}

void CAgentList::Welcome(CAgent& newcomer, uint16_t requestId) {
  stWelcome w;
  w.token = net_.connectionToken;
  w.targets = BuildTargets(newcomer.peerNodeInfo, newcomer.nodeId);
  // Each link between two joiners has an id of its own: its keys are that link's alone.
  std::map<uint8_t, std::string> nodeKeys;
  for (stConnectionTarget& t : w.targets) {
    if (!t.reachable) continue;
    if (!net_.secureRandom.Next64(&t.linkId)) {
      t.reachable = false;  // no id, no keys: reached through the relay
      continue;
    }
    nodeKeys[t.nodeId] =
        MakeCompressedMessage(kSysNodeKey, stNodeKey{newcomer.nodeId, KxKeyBytes(newcomer.PeerPublicKey()), t.linkId});
  }
  w.hostUserName = CapUtf8(ConvertToUtf8(net_.userName), CAgent::kMaxUserName);
  std::weak_ptr<CAgent> weak = newcomer.shared_from_this();
  auto send = [weak, requestId, reply = MakeCompressedMessage(kSysWelcome, w)] {
    auto agent = weak.lock();
    if (!agent || agent->State() != kAgentConnected) return;
    try {
      agent->SendReliableMessage(reply.data(), static_cast<uint16_t>(reply.size()), requestId, nullptr);
    } catch (const CMessageNotSent&) {
      agent->SetState(kAgentClosed);  // a welcome that cannot be sent must not stall the joiner silently
    }
  };
  // The nodes the newcomer will connect to hold its public key before it has theirs: its first peer-connect
  // request finds the keys it was sealed under waiting.
  if (nodeKeys.empty()) {
    send();
    return;
  }
  MulticastEach(nodeKeys, send);
}

void CAgentList::OnNodeKey(const stNodeKey& key) {
  if (key.nodeId < 2 || key.nodeId == net_.ownNodeId.load()) return;
  stExpectedLink link;
  stLinkKeys keys;
  const bool derived = ReadKxKey(key.publicKey, &link.peer) && net_.DeriveLinkKeys(link.peer, false, key.linkId, &keys);
  link.linkId = key.linkId;
  link.send = keys.send;
  link.receive = keys.receive;
  WipeSecret(&keys);
  if (derived) {
    NET_LOCK(lock, mAgentMapCS);
    ForgetExpected(key.nodeId);
    expectedKeys_[key.nodeId] = link;
  }
  WipeSecret(&link);
}

void CAgentList::ForgetExpected(uint8_t nodeId) {
  const auto it = expectedKeys_.find(nodeId);
  if (it == expectedKeys_.end()) return;
  // Its receive key is kept a while, to know its last datagrams by (wiped once they can no longer come).
  const uint32_t now = net_.NowMs();
  for (auto f = forgottenKeys_.begin(); f != forgottenKeys_.end();) {
    if (static_cast<int32_t>(now - f->ms) < static_cast<int32_t>(kEndedLinkMs) &&
        forgottenKeys_.size() < kMaxEndedLinks) {
      ++f;
      continue;
    }
    WipeSecret(&f->receive);
    f = forgottenKeys_.erase(f);
  }
  forgottenKeys_.push_back({it->second.receive, now});
  WipeSecret(&it->second);
  expectedKeys_.erase(it);
}

stConnectionReport CAgentList::MakeReport() {
  stConnectionReport r;
  r.senderId = net_.ownNodeId.load();
  NET_LOCK(lock, mAgentMapCS);
  for (auto& kv : agents_) {
    if (kv.second->State() != kAgentConnected) continue;
    r.entries.push_back({kv.first, kv.second->relayed.load() == 0, kv.second->referenceRoundTrip});
  }
  return r;
}

// ---- node bookkeeping ----

void CAgentList::Broadcast(const std::string& payload, uint8_t except, int32_t minState, int32_t maxState) {
  NET_LOCK(lock, mAgentMapCS);
  for (auto& kv : agents_) {
    const int32_t state = kv.second->State();
    if (kv.first == except || state < minState || state > maxState) continue;
    kv.second->SendSystem(payload);
  }
}

void CAgentList::OnNodeReady(CAgent& agent) {
  std::string text = net_.nodeText ? net_.nodeText(&agent) : std::string();
  text = CapUtf8(text, CAgent::kMaxNodeText);
  NET_LOCK(agents, mAgentMapCS);
  // Every copy must hold a node's announcement by the node's entry into play (all of them apply its text
  // there), but the broadcast reaches only the copies linked then: a newcomer linked later gets those of the
  // nodes still on their way in, ahead of its own, which stays the last and latest.
  const std::map<uint8_t, stSyncNode> nodes = frameSync_.NodeList();
  for (const auto& kv : announced_) {
    const auto node = nodes.find(kv.first);
    if (kv.first == agent.nodeId || (node != nodes.end() && node->second.inGame)) continue;
    agent.SendSystem(MakeCompressedMessage(kSysNodeAnnounce, stNodeAnnouncement{kv.first, kv.second}));
  }
  announced_[agent.nodeId] = text;
  admission_.Reported(agent.nodeId);
  Broadcast(MakeCompressedMessage(kSysNodeAnnounce, stNodeAnnouncement{agent.nodeId, text}), 0, kAgentConnected,
            kAgentConnected);
  net_.PostEvent(agent.nodeId, 1);
  NET_LOCK(lock, mNewNodeListCS);
  newNodes_.push_back(agent.nodeId);
}

void CAgentList::OnNodeAnnounced(uint8_t nodeId, const std::string& text) {
  if (nodeId == 0) return;
  NET_LOCK(lock, mAgentMapCS);
  net_.PostEvent(nodeId, 1);
  if (net_.nodeAnnounced) net_.nodeAnnounced(nodeId, text);
  if (nodeId == net_.ownNodeId.load()) {
    joined.store(true);
    frameSync_.SetListPending();
  } else if (nodeId != 1 && agents_.count(nodeId) == 0) {
    auto agent = std::make_shared<CAgent>(std::string(), &net_, true, nodeId);
    agent->relayed.store(1);
    agent->relayNodeId = 1;
    agent->SetState(kAgentConnected);
    agents_[nodeId] = agent;
  }
}

void CAgentList::NoteLinkEnded(uint8_t nodeId) {
  for (auto n = relayNotices_.begin(); n != relayNotices_.end();) {
    n = n->first == nodeId || n->second == nodeId ? relayNotices_.erase(n) : std::next(n);
  }
  auto it = agents_.find(nodeId);
  if (it == agents_.end()) return;
  if (it->second->addressKey.empty()) return;
  const uint32_t now = net_.NowMs();
  if (endedLinks_.size() >= kMaxEndedLinks) {
    for (auto e = endedLinks_.begin(); e != endedLinks_.end();) {
      e = static_cast<int32_t>(e->second - now) <= 0 ? endedLinks_.erase(e) : std::next(e);
    }
    if (endedLinks_.size() >= kMaxEndedLinks) endedLinks_.erase(endedLinks_.begin());
  }
  const bool stalled = it->second->removedFor.load() == kRemovedSilent;
  endedLinks_[it->second->addressKey] = now + (stalled ? kStalledLinkMs : kEndedLinkMs);
}

bool CAgentList::LinkEndedLately(const std::string& key) {
  NET_LOCK(lock, mAgentMapCS);
  const auto it = endedLinks_.find(key);
  const uint32_t now = net_.NowMs();
  if (it == endedLinks_.end() || static_cast<int32_t>(it->second - now) <= 0) return false;
  // A copy that keeps sending has not heard yet: its datagrams stay late while they keep coming.
  if (static_cast<int32_t>(it->second - (now + kEndedLinkMs)) < 0) it->second = now + kEndedLinkMs;
  return true;
}

bool CAgentList::NetworkHasHistory(const std::string& address) {
  NET_LOCK(lock, mAgentMapCS);
  return admission_.HasHistory(address);
}

void CAgentList::RemoveAgent(uint8_t nodeId) {
  NET_LOCK(lock, mAgentMapCS);
  ForgetExpected(nodeId);
  NoteLinkEnded(nodeId);
  admission_.Ended(nodeId);
  if (agents_.erase(nodeId) == 0) return;
  announced_.erase(nodeId);
  if (net_.isHost) {
    net_.ReleaseNodeId(nodeId);
    frameSync_.DropQueuedJoin(nodeId);
  }
  net_.PostEvent(nodeId, 6);
  if (net_.isHost) {
    NET_LOCK(nodes, mNewNodeListCS);
    newNodes_.erase(std::remove(newNodes_.begin(), newNodes_.end(), nodeId), newNodes_.end());
  }
}

void CAgentList::OnNodeRemoved(uint8_t nodeId) {
  NET_LOCK(lock, mAgentMapCS);
  RemoveAgent(nodeId);
  {
    NET_LOCK(invalid, mInvalidIDListCS);
    invalidIds_[nodeId] = net_.NowMs();
  }
  if (nodeId == net_.ownNodeId.load()) net_.stopFlag.store(true);
}

void CAgentList::NotifyNodeRemoved(uint8_t nodeId, int32_t state) {
  if (!net_.isHost || nodeId == 0 || (state != kAgentConnected && state != kAgentClosed)) return;
  Broadcast(MakeCompressedMessage(kSysNodeRemoved, stByteRecord{nodeId}), nodeId, kAgentNew, kAgentConnected);
}

void CAgentList::OnCloseMessage(CAgent& agent) {
  const int32_t was = agent.State();
  agent.SetState(kAgentClosed);
  if (net_.isHost && agent.nodeId >= 2 && was != kAgentClosed && net_.logLine) {
    const std::map<uint8_t, stSyncNode> nodes = frameSync_.NodeList();
    const auto node = nodes.find(agent.nodeId);
    const bool inPlay = node != nodes.end() ? node->second.inGame : admission_.WasInPlay(agent.nodeId);
    if (!inPlay) {
      net_.logLine("network: node " + std::to_string(agent.nodeId) +
                   " said goodbye before it was in play; its slot is free");
    }
  }
  if (net_.isHost && (was == kAgentConnected || was == kAgentClosed) && agent.nodeId != 0) {
    Broadcast(MakeCompressedMessage(kSysNodeRemoved, stByteRecord{agent.nodeId}), agent.nodeId, kAgentNew,
              kAgentConnected);
  }
  QueueCloseNotice(agent.shared_from_this());
}

namespace {

// A close notice from this copy to `destination`, with the refusal's reason after it when there is one, and the
// join request's echo after that when the request had one (a joiner of an older format reads none).
size_t MakeCloseNotice(uint8_t* p, uint8_t destination, uint8_t source, uint8_t reason, uint64_t echo = 0) {
  // A removal's leave frame goes where a refusal's echo does: a removal is sent on a link, never to a joiner.
  std::memset(p, 0, kJoinRefusalSize);
  p[0] = kPacketClose;
  p[5] = destination;
  p[6] = source;
  p[stPacketHeader::kSize] = reason;
  if (reason == kRefusedNone) return stPacketHeader::kSize;
  if (echo == 0) return stPacketHeader::kSize + 1;
  StoreLe64(p + stPacketHeader::kSize + 1, echo);
  return kJoinRefusalSize;
}

}  // namespace

bool CAgentList::SendCloseNotice(const NetSocket::stUdpAddress& address, uint8_t destination, const stHashKey& key,
                                 uint8_t reason, uint64_t echo) {
  uint8_t p[kJoinRefusalSize];
  const size_t n = MakeCloseNotice(p, destination, net_.ownNodeId.load(), reason, echo);
  return net_.SendUnlinked(p, n, address, key);
}

bool CAgentList::SendCloseNotice(CAgent& link, uint8_t reason, uint32_t leaveFrame) {
  uint8_t p[kJoinRefusalSize];
  const uint64_t frame = leaveFrame == CFrameSync::kNoFrame ? 0 : kRemovalFrameFlag | leaveFrame;
  const size_t n = MakeCloseNotice(p, link.nodeId, net_.ownNodeId.load(), reason, IsRemoval(reason) ? frame : 0);
  return link.SendDatagram(p, n);
}

void CAgentList::QueueCloseNotice(const std::shared_ptr<CAgent>& link, uint8_t reason, uint32_t leaveFrame) {
  if (link->relayed.load() || link->GetDirectAddress().length == 0) return;
  NET_LOCK(lock, mSendListCS);
  for (stCloseNotice& n : sendList_) {
    if (n.link != link) continue;
    // Its notices are on their way; a cause or a leave frame known since goes with the rest of them.
    if (reason != kRefusedNone) {
      n.reason = reason;
      n.leaveFrame = leaveFrame;
    }
    return;
  }
  sendList_.push_back({kCloseNoticeSends, link, reason, leaveFrame});
}

void CAgentList::TellRemoved(uint8_t id, uint32_t leaveFrame) {
  NET_LOCK(lock, mAgentMapCS);
  const auto it = agents_.find(id);
  if (it == agents_.end()) return;
  const uint8_t reason = it->second->removedFor.load();
  if (reason != kRefusedNone) QueueCloseNotice(it->second, reason, leaveFrame);
}

void CAgentList::AdmissionPass(bool judgeStandStills) {
  uint32_t slowest = 0;
  for (auto& kv : agents_) {
    CAgent& agent = *kv.second;
    const int32_t state = agent.State();
    // Its clock result once connected (the joiner's own measure, held to the cap), its first probe before.
    const uint32_t trip = state >= kAgentConnected ? agent.referenceRoundTrip : agent.firstProbeMs.load();
    if (agent.joining) admission_.Observe(kv.first, state, trip);
    if (state == kAgentConnected) slowest = std::max(slowest, agent.referenceRoundTrip);
  }
  admission_.SetGameRoundTrip(slowest);
  for (const auto& entered : admission_.SeeNodeList(frameSync_.NodeList())) {
    if (net_.logLine) {
      net_.logLine("network: node " + std::to_string(entered.first) + " is in play, " + std::to_string(entered.second) +
                   " ms after it was let in");
    }
  }
  for (const CJoinAdmission::stOverdue& o : admission_.Overdue(judgeStandStills)) {
    const auto it = agents_.find(o.id);
    if (it == agents_.end()) continue;
    const std::shared_ptr<CAgent> agent = it->second;
    const int32_t state = agent->State();
    if (state >= kAgentDropping) continue;
    const std::string seconds = std::to_string(o.ms / 1000) + " s";
    std::string line;
    if (o.step == CJoinAdmission::eStep::kHandshake) {
      // A path that fails can stall a real joiner's handshake: the slot goes to the next in line, and its network
      // goes after fresh ones, no more. A real joiner is told why, not left to take the host for gone.
      admission_.Penalize(o.id, CJoinAdmission::eCost::kStalled);
      const uint32_t tenths = (o.ms + 50) / 100;
      line = o.stoodStill ? "the join from " + o.address + " made no step of its handshake in " +
                                std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
                                " s while other joins waited; its slot is free" + kStalledText
                          : "the join from " + o.address + " did not finish its handshake in " + seconds +
                                "; its slot is free" + kStalledText;
      QueueCloseNotice(agent, kRefusedTooSlow);
      DropAgent(o.id, state);
      agent->SetState(kAgentDropping);
    } else {
      // Connected, it had its way in and did not take it: it is closed, told why, and its network waits before
      // its next join, so one stranger cannot hold a slot from one join to the next. Only one let into the
      // lock-step made the game wait for it, and brakes joins.
      const bool listed = o.step == CJoinAdmission::eStep::kListed;
      const uint32_t wait =
          admission_.Penalize(o.id, listed ? CJoinAdmission::eCost::kStoodStill : CJoinAdmission::eCost::kUnfinished);
      const std::string waits = " (" + std::to_string(wait / 1000) + " s before its network's next join" +
                                (listed ? "; " + BrakeText() + ")" : "; no other join waits for it)");
      QueueCloseNotice(agent, kRefusedTooSlow);
      if (listed) {
        line =
            "node " + std::to_string(o.id) + " was not in play " + seconds + " after it was let in; closing it" + waits;
        ForceCloseInLockStep(*agent, kRefusedTooSlow);
      } else {
        line = "node " + std::to_string(o.id) + " made no report of its links " + seconds +
               " after it connected; its slot is free" + waits;
        DropAgent(o.id, state);
        agent->SetState(kAgentDropping);
      }
    }
    if (net_.logLine) net_.logLine("network: " + line);
  }
}

bool CAgentList::OnJoinGoodbye(const stReceivedDatagram& d) {
  stPacketHeader h;
  if (!net_.isHost || !IsWholePacket(d.data, d.length) || !stPacketHeader::Read(d.data, d.length, &h) ||
      h.kind != kPacketMessage || h.destination != 1 || h.source != 0 || d.data[stPacketHeader::kSize] != 1) {
    return false;
  }
  const uint8_t* m = d.data + stPacketHeader::kSize + 1;
  const size_t size = d.length - stPacketHeader::kSize - 1 - stMessageHeader::kSize;
  if (size < 2 || m[stMessageHeader::kSize] != kSysJoinGoodbye) return false;
  stJoinGoodbye goodbye;
  try {
    goodbye = DecodePlain<stJoinGoodbye>(m + stMessageHeader::kSize + 1, size - 1);
  } catch (...) {
    return false;
  }
  const std::string& key = *d.key;
  NET_LOCK(lock, mAgentMapCS);
  // Only the joiner that was given the cookie knows it: anybody else's goodbye changes nothing.
  if (!admission_.CookieHolds(key, goodbye.publicKey, goodbye.cookie)) return false;
  // It frees only what its key holds: an old copy's goodbye, replayed while its cookie holds, never the place or
  // slot of a newer copy on the same address and port.
  if (admission_.LeaveLine(key, goodbye.publicKey)) {
    if (net_.logLine) net_.logLine("network: the join waiting from " + key + " said goodbye; its place is free");
    return true;
  }
  const uint8_t id = admission_.HandshakeOf(key, goodbye.publicKey);
  const auto found = agents_.find(id);
  const std::shared_ptr<CAgent> agent = found != agents_.end() ? found->second : nullptr;
  if (!agent || agent->addressKey != key || !agent->joining || agent->State() >= kAgentConnected ||
      KxKeyBytes(agent->PeerPublicKey()) != goodbye.publicKey) {
    return false;
  }
  if (net_.logLine) {
    net_.logLine("network: node " + std::to_string(agent->nodeId) +
                 " said goodbye before it was in play; its slot is free");
  }
  DropAgent(agent->nodeId, agent->State());
  agent->SetState(kAgentDropping);
  return true;
}

bool CAgentList::SendJoinGoodbye() {
  const std::shared_ptr<CAgent> host = HostAgent();
  const uint64_t cookie = host ? host->joinCookie.load() : 0;
  if (net_.isHost || !host || host->HasLinkKeys() || cookie == 0) return false;
  const std::vector<uint8_t> p =
      OneMessagePacket(1, 0, MakePlainMessage(kSysJoinGoodbye, stJoinGoodbye{cookie, KxKeyBytes(net_.OwnPublicKey())}));
  // No answer comes: a few copies, as a close notice goes.
  for (int i = 0; i < kCloseNoticeSends; ++i)
    net_.SendUnlinked(p.data(), p.size(), host->GetDirectAddress(), CNet::PublicKey());
  return true;
}

bool CAgentList::GiveUpWaiting(uint32_t now) {
  const uint32_t wait = net_.joinWait.load();
  if (wait == 0 || net_.stopFlag.load() ||
      static_cast<int32_t>(now - net_.joinWaitSinceMs.load()) < static_cast<int32_t>(kJoinWaitMs)) {
    return false;
  }
  const uint8_t reason = static_cast<uint8_t>(wait >> 16);
  net_.gaveUpWaiting.store(reason);
  if (net_.logLine) {
    net_.logLine("network: the host had this copy's join wait " + std::to_string(kJoinWaitMs / 1000) + " s (" +
                 JoinWaitText(reason) + "); giving up");
  }
  SendJoinGoodbye();
  net_.stopFlag.store(true);
  frameSync_.Leave();
  return true;
}

bool CAgentList::SendOnLink(uint8_t nodeId, const uint8_t* packet, size_t length) {
  std::shared_ptr<CAgent> link;
  {
    NET_LOCK(lock, mAgentMapCS);
    auto it = agents_.find(nodeId);
    if (it == agents_.end()) return false;
    link = it->second;
    if (link->relayed.load()) {
      auto relay = agents_.find(link->relayNodeId);
      if (relay == agents_.end() || relay->second->relayed.load()) return false;
      link = relay->second;
    }
  }
  return link->SendDatagram(packet, length);
}

std::vector<uint8_t> CAgentList::TakeNewNodes() {
  NET_LOCK(lock, mNewNodeListCS);
  std::vector<uint8_t> out(newNodes_.begin(), newNodes_.end());
  newNodes_.clear();
  return out;
}

bool CAgentList::AdmitNewNodes() {
  if (!net_.isHost) return false;
  NET_LOCK(lock, mAgentMapCS);
  NET_LOCK(nodes, mNewNodeListCS);
  for (uint8_t id : newNodes_) {
    auto it = agents_.find(id);
    if (it != agents_.end() && it->second->State() == kAgentConnected) {
      frameSync_.QueueJoin(id, it->second->referenceRoundTrip);
    }
  }
  newNodes_.clear();
  return true;
}

bool CAgentList::ForceCloseInLockStep(CAgent& agent, uint8_t reason) {
  // Removed at once, a node the lock-step expects would leave every copy waiting for its next frame for good.
  if (!net_.isHost || agent.nodeId < 2) return false;
  if (reason != kRefusedNone && agent.removedFor.load() == kRefusedNone) agent.removedFor.store(reason);
  if (agent.State() == kAgentClosed) {
    // One that leaves at an agreed frame sent its frames before it, and its close follows them in order.
    const std::map<uint8_t, stSyncNode> nodes = frameSync_.NodeList();
    const auto it = nodes.find(agent.nodeId);
    if (it == nodes.end() || it->second.leaveArmed) return false;
  }
  if (!frameSync_.IsNodeForceClosed(agent.nodeId) && !frameSync_.ForceClose(agent.nodeId)) return false;
  agent.SetState(kAgentDropping);
  return true;
}

void CAgentList::OnFrameOwed(uint32_t frame, uint32_t waitedMs, const std::vector<uint8_t>& owing) {
  const uint8_t own = net_.ownNodeId.load();
  // Nobody owes the frames a removal kept from them: the wait counts from its end. The host's own removal is
  // bounded by its answers; a client waits on the host's no longer than the longest removal can take.
  uint32_t sinceMs = 0;
  const bool still = frameSync_.RemovalStandsStill(&sinceMs);
  if (sinceMs != 0) {
    const uint32_t after = net_.NowMs() - sinceMs;
    if (still) {
      waitedMs = net_.isHost || after < CFrameSync::kLongestRemovalMs
                     ? 0
                     : std::min(waitedMs, after - CFrameSync::kLongestRemovalMs);
    } else {
      const uint32_t resume =
          net_.isHost ? CAgent::BoundMs(0, admission_.GameRoundTripMs(), CFrameSync::kResumeTrips) : 0;
      waitedMs = std::min(waitedMs, after > resume ? after - resume : 0);
    }
  }
  if (net_.isHost) {
    for (uint8_t id : owing) {
      if (id == own || frameSync_.IsNodeForceClosed(id) || waitedMs < admission_.OwedLimitMs(id)) continue;
      auto it = agents_.find(id);
      if (it == agents_.end() || it->second->State() != kAgentConnected) continue;
      net_.PostEvent(id, 8, frame);
      PenalizeStandStill(id, "owed a frame " + std::to_string(waitedMs) + " ms");
      ForceCloseInLockStep(*it->second, kRemovedOwing);
    }
    return;
  }
  uint8_t owner = 0;
  for (uint8_t id : owing) {
    if (id != own && (owner == 0 || id == 1)) owner = id;
  }
  if (owner == 0 || waitedMs < CFrameSync::kOwedFrameMs) return;
  if (owner != 1 && waitedMs < CFrameSync::kOwedFrameMs + CFrameSync::kOwedGraceMs) return;
  net_.PostEvent(owner, 8, frame);
  // As when the host falls silent: this copy stops, and the host closes it after its silence.
  net_.stopFlag.store(true);
  frameSync_.Leave();
}

void CAgentList::OnReplierFaults(const std::vector<CFrameSync::stReplierFault>& faults) {
  for (const CFrameSync::stReplierFault& f : faults) {
    if (f.fault == CFrameSync::eFault::kLied) {
      // Whatever it did before: its lie cost an honest copy its game.
      const uint32_t wait = admission_.Penalize(f.replier, CJoinAdmission::eCost::kLied);
      if (net_.logLine) {
        net_.logLine("network: node " + std::to_string(f.replier) + " " + f.why + "; its network waits " +
                     std::to_string(wait / 1000) + " s before its next join, and " + BrakeText());
      }
      continue;
    }
    auto it = agents_.find(f.replier);
    if (it == agents_.end() || it->second->State() != kAgentConnected) continue;
    if (f.fault == CFrameSync::eFault::kOutOfStep) {
      if (net_.logLine) {
        net_.logLine("network: node " + std::to_string(f.replier) + " " + f.why + " (node " +
                     std::to_string(f.lostNode) +
                     " sent copies different input); it cannot stay in step; closing it, "
                     "its network charged nothing");
      }
      // Told before anything else is queued for its link: its close notice says why it goes.
      QueueCloseNotice(it->second, kRefusedOutOfStep);
      ForceCloseInLockStep(*it->second);
      continue;
    }
    if (net_.logLine) {
      net_.logLine("network: node " + std::to_string(f.replier) + " " + f.why + " when asked which frames of node " +
                   std::to_string(f.lostNode) + " it ran; closing it");
    }
    PenalizeStandStill(f.replier, "stood a removal still");
    ForceCloseInLockStep(*it->second, kRemovedNoAnswer);
  }
}

void CAgentList::PenalizeStandStill(uint8_t id, const std::string& how) {
  // It stood the game still: unless it had played a while, its network waits before its next join, longer
  // each time, and joins are braked.
  const uint32_t wait = admission_.Penalize(id, CJoinAdmission::eCost::kStoodStill);
  if (wait != 0 && net_.logLine) {
    net_.logLine("network: node " + std::to_string(id) + " " + how +
                 " in its first seconds of play; its network waits " + std::to_string(wait / 1000) +
                 " s before its next join, and " + BrakeText());
  }
}

std::string CAgentList::BrakeText() {
  const auto seconds = [](uint32_t ms) { return std::to_string((ms + 999) / 1000) + " s"; };
  const uint32_t history = admission_.BrakeLeftMs();
  return "joins from fresh networks wait " + seconds(std::min(history, CJoinAdmission::kFreshBrakeMs)) +
         ", from networks with a history " + seconds(history);
}

void CAgentList::HostLinkEnded() {
  // Said by the game as the host's own leave is, whatever frame this copy had reached: a copy running behind
  // hears the link close before it runs the frame the host left at.
  // A copy the host removed says why (its close notice's reason), never that the host left.
  if (!net_.stopFlag.load() && !leaving.load() && !IsRemoval(net_.refusedFor.load())) net_.hostGone.store(true);
  net_.stopFlag.store(true);
}

void CAgentList::CloseNode(uint8_t nodeId) {
  NET_LOCK(lock, mAgentMapCS);
  auto it = agents_.find(nodeId);
  if (it != agents_.end()) it->second->SetState(kAgentClosed);
}

void CAgentList::BroadcastFrameLag(uint32_t lag, uint32_t base) {
  Broadcast(MakePlainMessage(kSysLagReport, stLagReport{lag, base}), 0, kAgentSizeProbe, kAgentConnected);
}

void CAgentList::OnFrameLag(const uint8_t* body, size_t size) {
  try {
    frameSync_.Counter().AddLag(static_cast<int64_t>(DecodePlain<stLagReport>(body, size).framesBehind));
  } catch (...) {
  }
}

// ---- leaving ----

void CAgentList::SayGoodbye() {
  if (net_.isHost) {
    Multicast(std::string(1, static_cast<char>(kSysGoodbye)), [this] { OnGoodbyeDone(); });
    return;
  }
  // A client's links still being made end here and send nothing more: the host tells their other ends that this
  // copy left, and a goodbye on them could only wait for a handshake that will not finish.
  std::vector<uint8_t> linked;
  {
    NET_LOCK(lock, mAgentMapCS);
    for (auto& kv : agents_) {
      if (kv.first == 1 || kv.second->State() == kAgentConnected) {
        linked.push_back(kv.first);
      } else if (kv.second->State() < kAgentConnected) {
        kv.second->SetState(kAgentDropping);
      }
    }
  }
  Multicast(
      std::string(1, static_cast<char>(kSysGoodbye)), [this] { OnGoodbyeDone(); }, &linked);
}

void CAgentList::Multicast(const std::string& payload, std::function<void()> completion,
                           const std::vector<uint8_t>* only) {
  std::map<uint8_t, std::string> payloads;
  {
    NET_LOCK(lock, mAgentMapCS);
    for (auto& kv : agents_) {
      if (!only || std::find(only->begin(), only->end(), kv.first) != only->end()) payloads[kv.first] = payload;
    }
  }
  MulticastEach(payloads, std::move(completion));
}

void CAgentList::MulticastEach(const std::map<uint8_t, std::string>& payloads, std::function<void()> completion) {
  auto group = std::make_shared<stMulticast>();
  group->completion = std::move(completion);
  std::weak_ptr<stMulticast> weak = group;
  {
    NET_LOCK(lock, mAgentMapCS);
    for (const auto& p : payloads) {
      const auto member = agents_.find(p.first);
      if (member == agents_.end()) continue;
      {
        NET_LOCK(members, group->AgentListCS);
        group->members[p.first] = member->second;
      }
      const bool sent = member->second->SendSystem(p.second, [weak](CAgent& agent, uint16_t) {
        if (auto g = weak.lock()) {
          NET_LOCK(members, g->AgentListCS);
          g->members.erase(agent.nodeId);
        }
      });
      if (!sent) {
        NET_LOCK(members, group->AgentListCS);
        group->members.erase(p.first);
      }
    }
  }
  NET_LOCK(lock, mMulticastListCS);
  multicasts_.push_back(group);
}

void CAgentList::OnGoodbyeDone() {
  if (net_.isHost) {
    NET_LOCK(lock, mAgentMapCS);
    for (auto& kv : agents_) QueueCloseNotice(kv.second);
    goodbyeDone.store(true);
    MarkClosing();
    return;
  }
  MarkClosing();
  if (auto host = hostAgent_.lock()) host->SendSystem(std::string(1, static_cast<char>(kSysClose)));
}

void CAgentList::MarkClosing() {
  NET_LOCK(lock, mAgentMapCS);
  for (auto& kv : agents_) {
    if (kv.first != 1) kv.second->SetState(kAgentDropping);
  }
}

// ---- timers ----

void CAgentList::DropAgent(uint8_t nodeId, int32_t state) {
  NET_LOCK(lock, mAgentMapCS);
  ForgetExpected(nodeId);
  NoteLinkEnded(nodeId);
  admission_.Ended(nodeId);
  agents_.erase(nodeId);
  NotifyNodeRemoved(nodeId, state);
  if (net_.isHost) {
    net_.ReleaseNodeId(nodeId);
    frameSync_.DropQueuedJoin(nodeId);
    NET_LOCK(nodes, mNewNodeListCS);
    newNodes_.erase(std::remove(newNodes_.begin(), newNodes_.end(), nodeId), newNodes_.end());
  }
  net_.PostEvent(nodeId, 6);
}

bool CAgentList::SendCloseNotices() {
  NET_LOCK(sends, mSendListCS);
  for (auto& n : sendList_) {
    SendCloseNotice(*n.link, n.reason, n.leaveFrame);
    --n.sendsLeft;
  }
  sendList_.erase(
      std::remove_if(sendList_.begin(), sendList_.end(), [](const stCloseNotice& n) { return n.sendsLeft <= 0; }),
      sendList_.end());
  return sendList_.empty();
}

bool CAgentList::CheckLink(const std::shared_ptr<CAgent>& agent, uint32_t now, std::vector<uint8_t>* relayedNow) {
  const bool host = net_.isHost;
  const int32_t state = agent->State();
  // Signed: the receive thread may have stamped a packet after `now` was read.
  const bool silent = static_cast<int32_t>(now - agent->lastReceiveMs.load()) >= static_cast<int32_t>(kSilenceMs);
  const bool relayed = agent->relayed.load() != 0;
  // A client's link to another node that does not finish its handshake goes through the host, and the
  // other end is told: silent after the request, or silent or stalled later (a path that failed one way
  // after the first answer). Left alone it would end closed, leaving the two with no link at all.
  const bool stalled = agent->initiator && state >= kAgentSizeProbe && state < kAgentConnected &&
                       (silent || static_cast<int32_t>(now - agent->createdMs) >= static_cast<int32_t>(kHandshakeMs));
  if (!relayed && !host && agent->nodeId != 1 && ((silent && state == kAgentRequested) || stalled)) {
    if (SwitchToRelay(*agent)) relayedNow->push_back(agent->nodeId);
    return true;
  }
  if (!((silent && !relayed) || state == kAgentClosed)) return true;
  if (!host) {
    if (state == kAgentClosed) {
      ForgetExpected(agent->nodeId);
      NoteLinkEnded(agent->nodeId);
      agents_.erase(agent->nodeId);
      net_.PostEvent(agent->nodeId, 6);
    }
    if (agent->nodeId != 1) return true;
    // The game sees only its transport stop, whether it plays yet or not: the reason is said here, and kept
    // for the game to tell the player.
    if (silent && state != kAgentClosed && !net_.stopFlag.load()) {
      const bool answered = state != kAgentRequested || agent->joinCookie.load() != 0;
      // Refusals without this join's secret, and nothing else: what a host of an older format sends.
      const bool otherFormat = !answered && agent->refusedWithoutEcho.load();
      net_.hostSilence.store(answered      ? CNet::kHostFellSilent
                             : otherFormat ? CNet::kHostOtherFormat
                                           : CNet::kHostNeverAnswered);
      if (otherFormat && net_.logLine) {
        net_.logLine(
            "network: the host answered this copy's join only with refusals it cannot read (they carry no "
            "secret of this join, as a host of an older network format makes them)");
      }
      if (net_.logLine) {
        net_.logLine("network: nothing usable came from the host for " + std::to_string(kSilenceMs / 1000) +
                     " s; leaving the game");
      }
    }
    HostLinkEnded();
    frameSync_.Leave();  // wakes a game thread waiting for a frame that will not come
    return false;
  }
  if (state == kAgentDropping) return true;  // its force close runs
  if ((state == kAgentConnected || state == kAgentClosed) &&
      ForceCloseInLockStep(*agent, silent && state == kAgentConnected ? kRemovedSilent : kRefusedNone)) {
    if (silent && state == kAgentConnected) PenalizeStandStill(agent->nodeId, "fell silent");
    return true;
  }
  const bool silentHandshake = silent && agent->joining && state < kAgentConnected;
  if (silentHandshake) admission_.Penalize(agent->nodeId, CJoinAdmission::eCost::kStalled);
  if (silent && agent->joining && state != kAgentClosed && net_.logLine) {
    // Every end of a join is in the host's log, this one too.
    const std::string quiet = " (nothing came for " + std::to_string(kSilenceMs / 1000) + " s); its slot is free";
    net_.logLine(
        silentHandshake
            ? "network: the join from " + agent->addressKey + " fell silent in its handshake" + quiet + kStalledText
            : "network: node " + std::to_string(agent->nodeId) + " fell silent before it was let into play" + quiet);
  }
  DropAgent(agent->nodeId, state);
  agent->SetState(kAgentDropping);
  return true;
}

void CAgentList::CompleteMulticasts() {
  std::vector<std::function<void()>> done;
  {
    NET_LOCK(lock, mMulticastListCS);
    for (auto it = multicasts_.begin(); it != multicasts_.end();) {
      auto& g = *it;
      bool empty;
      {
        NET_LOCK(members, g->AgentListCS);
        // A member that is gone, or on its way out, will not answer: waiting on it would hold the completion
        // (a newcomer's welcome, a goodbye) until its agent is dropped.
        for (auto m = g->members.begin(); m != g->members.end();) {
          const auto agent = m->second.lock();
          m = !agent || agent->State() >= kAgentDropping ? g->members.erase(m) : std::next(m);
        }
        empty = g->members.empty();
      }
      if (empty) {
        if (g->completion) done.push_back(std::move(g->completion));
        it = multicasts_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& f : done) f();
}

void CAgentList::TickAgents() {
  const bool host = net_.isHost;
  const uint32_t now = net_.NowMs();
  std::vector<std::shared_ptr<CAgent>> due;
  std::vector<uint8_t> relayedNow;
  {
    NET_LOCK(lock, mAgentMapCS);
    // Woken from a stall, this copy has not read what came meanwhile: no link is silent, and no handshake stood
    // still, before it has.
    if (havePass_ && static_cast<int32_t>(now - lastPassMs_) >= static_cast<int32_t>(kStalledPassMs)) {
      wokeMs_ = now;
      woken_ = true;
    }
    havePass_ = true;
    lastPassMs_ = now;
    if (woken_ && static_cast<int32_t>(now - wokeMs_) >= static_cast<int32_t>(kStalledPassMs)) woken_ = false;
    const bool woke = woken_;
    if (host) {
      OnReplierFaults(frameSync_.UpdateForceClose());
      AdmissionPass(!woke);
    } else if (GiveUpWaiting(now)) {
      return;
    }
    {
      uint32_t frame = 0, waited = 0;
      std::vector<uint8_t> owing;
      // The host looks from the shortest wait on: a newcomer's frames are waited for less long.
      const uint32_t limit = host ? CJoinAdmission::kNewcomerOwedMs : CFrameSync::kOwedFrameMs;
      if (!net_.stopFlag.load() && frameSync_.OwedFrame(now, &frame, &waited, &owing, limit))
        OnFrameOwed(frame, waited, owing);
    }
    if (!host && TransportState() == kToNodes) {
      bool open = false;
      for (auto& kv : agents_) open = open || (kv.second->initiator && kv.second->State() != kAgentConnected);
      if (!open) {
        SetTransportState(kConnected);
        if (auto h = hostAgent_.lock()) h->SendConnectionReport();
      }
    }
    const bool noticesSent = SendCloseNotices();
    if (host && goodbyeDone.load() && noticesSent && !net_.stopFlag.load()) {
      net_.stopFlag.store(true);
      net_.PostEvent(1, 6);
      NET_LOCK(nodes, mNewNodeListCS);
      newNodes_.erase(std::remove(newNodes_.begin(), newNodes_.end(), 1), newNodes_.end());
    }
    std::vector<std::shared_ptr<CAgent>> list;
    for (auto& kv : agents_) list.push_back(kv.second);
    for (auto& agent : list) {
      if (woke) break;
      if (!CheckLink(agent, now, &relayedNow)) break;
    }
    for (auto& kv : agents_) {
      if (kv.second->TickTimers()) due.push_back(kv.second);
    }
  }
  // The message packets leave with no list lock held: a send may lose the core to the thread it wakes, and
  // the receive thread must not wait for it to come back.
  for (auto& agent : due) agent->SendMessagePacket();
  for (uint8_t id : relayedNow) ReportRelay(id);
  // Finished multicast groups run their completions with no list lock held: a completion sends and locks.
  CompleteMulticasts();
}

void CAgentList::SendPump() {
  // A copy, so a slow send never blocks routing; each agent sends at most one chunk a pass.
  for (auto& agent : Agents()) {
    if (agent->State() != kAgentConnected) continue;
    if (agent->SendStreamChunk()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool CAgentList::HasStreamWork() {
  NET_LOCK(lock, mAgentMapCS);
  for (auto& kv : agents_) {
    if (kv.second->HasStreamWork()) return true;
  }
  return false;
}

void CAgentList::StepFrame() {
  NET_LOCK(lock, mAgentMapCS);
  frameSync_.StepFrame();
  NET_LOCK(state, mTransportStateCS);
  ++framesInState_;
}

void CAgentList::Clear() {
  {
    NET_LOCK(lock, mAgentMapCS);
    agents_.clear();
    hostAgent_.reset();
    announced_.clear();
    while (!expectedKeys_.empty()) ForgetExpected(expectedKeys_.begin()->first);
    for (stForgottenKey& f : forgottenKeys_) WipeSecret(&f.receive);
    forgottenKeys_.clear();
    endedLinks_.clear();
    relayNotices_.clear();
    admission_.Reset(stHashKey());
    {
      NET_LOCK(invalid, mInvalidIDListCS);
      invalidIds_.clear();
    }
    {
      NET_LOCK(multicast, mMulticastListCS);
      multicasts_.clear();
    }
    {
      NET_LOCK(nodes, mNewNodeListCS);
      newNodes_.clear();
    }
    {
      NET_LOCK(sends, mSendListCS);
      sendList_.clear();
    }
  }
  leaving.store(false);
  goodbye.store(false);
  goodbyeDone.store(false);
  joined.store(false);
  frameSync_.Reset();
}

}  // namespace Network
