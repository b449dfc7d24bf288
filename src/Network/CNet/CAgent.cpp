#include "src/Network/CNet/CAgent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/os/ByteOrder.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CNet.h"
#include "src/Network/CNet/CNetText.h"

namespace Network {
namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t NextId(uint16_t id) { return static_cast<uint16_t>(id % 65535 + 1); }

// Codes that only the host may send: a client's copy of them would let any node rewrite the game.
bool HostOnly(uint8_t code) {
  return code == kSysNodeAnnounce || code == kSysFrameSyncList || code == kSysNodeRemoved ||
         code == kSysForceCloseQuery || code == kSysForceCloseResult || code == kSysLagReport ||
         code == kSysRelayNotice || code == kSysNodeKey;
}

}  // namespace

bool stPacketHeader::Read(const uint8_t* p, size_t length, stPacketHeader* h) {
  if (length < kSize) return false;
  h->kind = p[0];
  h->sequence = Get16(p + 1);
  h->word = Get16(p + 3);
  h->destination = p[5];
  h->source = p[6];
  h->time = Get32(p + 7);
  h->frame = Get32(p + 11);
  h->phase = Get16(p + 15);
  h->base = Get32(p + 17);
  return true;
}

void stPacketHeader::Write(uint8_t* p) const {
  p[0] = kind;
  Put16(p + 1, sequence);
  Put16(p + 3, word);
  p[5] = destination;
  p[6] = source;
  Put32(p + 7, time);
  Put32(p + 11, frame);
  Put16(p + 15, phase);
  Put32(p + 17, base);
}

bool IsWholePacket(const uint8_t* p, size_t length) {
  if (length < stPacketHeader::kSize) return false;
  const uint16_t word = Get16(p + 3);
  switch (p[0]) {
    case kPacketMessage: {
      if (length < stPacketHeader::kSize + 1) return false;
      size_t at = stPacketHeader::kSize + 1;
      for (unsigned i = 0; i < p[stPacketHeader::kSize]; ++i) {
        if (length - at < stMessageHeader::kSize) return false;
        const uint16_t id = Get16(p + at);
        const uint16_t lengthAndFlag = Get16(p + at + 4);
        if ((id != 0) != ((lengthAndFlag & stMessageHeader::kReliable) != 0)) return false;
        const size_t size = lengthAndFlag & 0x7FFF;
        if (length - at - stMessageHeader::kSize < size) return false;
        at += stMessageHeader::kSize + size;
      }
      return at == length;
    }
    case kPacketStream:
      return length >= stPacketHeader::kSize + 4 && length == stPacketHeader::kSize + 4 + Get16(p + 23);
    case kPacketSizeProbe:
      return length == static_cast<size_t>(CAgent::kLargePacket) && word <= 1 &&
             std::all_of(p + stPacketHeader::kSize, p + length, [](uint8_t b) { return b == 0; });
    case kPacketClockProbe:
      return length == stPacketHeader::kSize && word <= 1;
    case kPacketClose:
      // The header alone, or a refusal's reason after it (and the join request's echo after that).
      return (length == stPacketHeader::kSize ||
              ((length == stPacketHeader::kSize + 1 || length == kJoinRefusalSize) && p[stPacketHeader::kSize] != 0)) &&
             Get16(p + 1) == 0 && word == 0 &&
             std::all_of(p + 7, p + stPacketHeader::kSize, [](uint8_t b) { return b == 0; });
    default:
      return false;
  }
}

uint64_t RefusalEcho(const uint8_t* packet, size_t length) {
  return length == kJoinRefusalSize && packet[0] == kPacketClose ? LoadLe64(packet + stPacketHeader::kSize + 1) : 0;
}

void AverageClockSamples(const std::vector<stClockSample>& samples, uint32_t* roundTrip, int64_t* whole,
                         double* fraction) {
  *roundTrip = 0;
  *whole = 0;
  *fraction = 0;
  if (samples.empty()) return;
  uint64_t rtt = 0;
  double sum = 0;
  const int64_t first = samples[0].frameDifference;
  for (const stClockSample& s : samples) {
    rtt += s.roundTrip;
    sum += static_cast<double>(s.frameDifference - first) + s.offset;
  }
  *roundTrip = static_cast<uint32_t>(rtt / samples.size());
  const double x = sum / static_cast<double>(samples.size());
  double intPart = 0;
  double frac = std::modf(x, &intPart);
  int64_t w = static_cast<int64_t>(intPart) + first;
  if (w > 0 && frac < 0) {
    w -= 1;
    frac += 1;
  } else if (w < 0 && frac > 0) {
    w += 1;
    frac -= 1;
  }
  *whole = w;
  *fraction = frac;
}

// Reliable and unreliable messages of one link; replaced whole when the link starts again.
struct CAgent::CMessageLayer {
  using Buffer = std::vector<uint8_t>;

  CNetCS mSendMessageListCS;
  std::deque<Buffer> sendList;
  // Beside each message of sendList: when it last left, if it has.
  struct stSent {
    bool sent = false;
    uint32_t atMs = 0;
  };
  std::deque<stSent> sendTimes;
  uint16_t nextId = 1;
  CNetCS mPacketNoAckListCS;
  std::vector<bool> inFlight = std::vector<bool>(65536, false);
  uint16_t lastAcked = 0;
  CNetCS mMessgeRecvMapCS;
  std::map<uint16_t, DeliveryCallback> delivery;
  CNetCS mSendUnreliableMessageListCS;
  std::deque<Buffer> unreliableList;
  CNetCS mReplyMessageRecvMapCS;
  std::map<uint16_t, ReplyHandler> replies;
  std::atomic<uint16_t> receivedId{0};
};

CAgent::CAgent(std::string key, CNet* net, bool isInitiator, uint8_t id)
    : owner(net),
      addressKey(std::move(key)),
      nodeId(id),
      initiator(isInitiator ? 1 : 0),
      layer_(std::make_shared<CMessageLayer>()) {
  lastReceiveMs.store(owner->NowMs());
  peerNodeInfo.playerFlag = 1;
}

CAgent::~CAgent() {
  WipeSecret(&keys_);
  WipeSecret(&frameTagKeys_);
}

bool CAgent::TakeRelayBudget(uint32_t now) { return relayBudget_.Take(now, kRelayPerSecond, kRelayPerSecond); }

std::shared_ptr<CAgent::CMessageLayer> CAgent::Layer() {
  NET_LOCK(lock, mLayerCS);
  return layer_;
}

void CAgent::ResetMessageLayer() {
  auto fresh = std::make_shared<CMessageLayer>();
  NET_LOCK(lock, mLayerCS);
  layer_.swap(fresh);
}

int32_t CAgent::State() {
  NET_LOCK(lock, mStateCS);
  return state_;
}

void CAgent::SetState(int32_t state) {
  NET_LOCK(lock, mStateCS);
  state_ = state;
  ticks_ = 0;
}

int32_t CAgent::TicksInState() {
  NET_LOCK(lock, mStateCS);
  return ticks_;
}

// ---- link layer ----

bool ReadKxKey(const std::string& bytes, stKxPublicKey* key) {
  if (bytes.size() != stKxPublicKey::kSize) return false;
  std::memcpy(key->bytes, bytes.data(), stKxPublicKey::kSize);
  return true;
}

std::string KxKeyBytes(const stKxPublicKey& key) {
  return std::string(reinterpret_cast<const char*>(key.bytes), stKxPublicKey::kSize);
}

CAgent::eCheck CAgent::CheckDatagram(const uint8_t* datagram, size_t length, uint64_t* hop, bool* publicKey) {
  uint64_t highest, seen;
  {
    NET_LOCK(lock, mHopWindowCS);
    highest = receiveHighest_;
    seen = receiveSeen_;
  }
  const uint64_t number = CNet::ExtendHop(highest, CNet::WireHop(datagram, length));
  *publicKey = false;
  if (!HasLinkKeys()) {
    // Only a joiner's link to the host lacks keys, and only until the answer made for its own request.
    if (CNet::IsSealed(datagram, length, number, CNet::PublicKey())) {
      // The host's refusal, or its cookie (the agent list reads which): nothing else comes under it.
      if (datagram[0] != kPacketClose && datagram[0] != kPacketMessage) return kCheckStalePublic;
      *publicKey = true;
      *hop = number;
      return kCheckTaken;
    }
    if (!TakeJoinAnswer(datagram, length, number)) return kCheckDamaged;
  } else if (!CNet::IsSealed(datagram, length, number, keys_.receive)) {
    // The public key on a link that has its keys: anybody's, or a late copy of a refusal.
    return CNet::IsSealed(datagram, length, number, CNet::PublicKey()) ? kCheckStalePublic : kCheckDamaged;
  }
  if (number == 0 || number + kHopWindow < highest) return kCheckRepeated;
  if (number == highest || (number < highest && (seen >> (highest - number - 1) & 1) != 0)) return kCheckRepeated;
  *hop = number;
  return kCheckTaken;
}

void CAgent::TakeHop(uint64_t hop, bool publicKey) {
  // A refusal under the public key is nobody's to number: it moves no window.
  if (publicKey) return;
  NET_LOCK(lock, mHopWindowCS);
  if (hop > receiveHighest_) {
    const uint64_t shift = hop - receiveHighest_;
    // The old highest becomes bit shift - 1; everything further back than the window falls out.
    receiveSeen_ = shift >= kHopWindow ? 0 : receiveSeen_ << shift;
    if (receiveHighest_ != 0 && shift <= kHopWindow) receiveSeen_ |= uint64_t{1} << (shift - 1);
    receiveHighest_ = hop;
  } else if (hop < receiveHighest_ && receiveHighest_ - hop <= kHopWindow) {
    receiveSeen_ |= uint64_t{1} << (receiveHighest_ - hop - 1);
  }
}

size_t CAgent::SealNext(uint8_t* packet, size_t length) {
  NET_LOCK(lock, mHopCS);
  return CNet::SealPacket(packet, length, ++sendHop_, SendKey() == eLinkKey::kLink ? keys_.send : CNet::PublicKey());
}

bool CAgent::SendDatagram(const uint8_t* packet, size_t length) {
  if (length > CNet::kMaxPacket) return false;
  uint8_t datagram[CNet::kMaxPacket + CNet::kTrailerSize];
  std::memcpy(datagram, packet, length);
  // Numbered and sent as one step, so the numbers leave in order whichever thread sends.
  NET_LOCK(lock, mHopCS);
  const size_t n = SealNext(datagram, length);
  return owner->SendTo(datagram, n, peerAddress);
}

bool CAgent::SetLinkKeys(const stKxPublicKey& peer, bool client, uint64_t linkId) {
  stLinkKeys keys;
  const bool set = owner->DeriveLinkKeys(peer, client, linkId, &keys) && InstallKeys(keys, peer, linkId);
  WipeSecret(&keys);
  return set;
}

bool CAgent::InstallKeys(const stLinkKeys& keys, const stKxPublicKey& peer, uint64_t linkId) {
  NET_LOCK(lock, mHopCS);
  if (haveKeys_.load()) return false;
  static const char kFrameTag[] = "kvln frame tag";
  if (!DeriveUseKey(keys.send, kFrameTag, &frameTagKeys_.send) ||
      !DeriveUseKey(keys.receive, kFrameTag, &frameTagKeys_.receive)) {
    return false;
  }
  keys_ = keys;
  peerPublicKey_ = peer;
  linkId_ = linkId;
  haveKeys_.store(true, std::memory_order_release);
  return true;
}

bool CAgent::FrameTagKey(bool sent, stHashKey* key) const {
  if (!HasLinkKeys()) return false;
  *key = sent ? frameTagKeys_.send : frameTagKeys_.receive;
  return true;
}

namespace {

// An accepting join answer inside a message packet (a reply whose code is 1), decoded; false when it has none
// that decodes.
bool FindJoinAnswer(const uint8_t* packet, size_t length, stJoinAnswer* answer) {
  if (length < stPacketHeader::kSize + 1 || packet[0] != kPacketMessage) return false;
  size_t at = stPacketHeader::kSize + 1;
  for (unsigned i = 0; i < packet[stPacketHeader::kSize] && length - at >= stMessageHeader::kSize; ++i) {
    const uint16_t replyTo = Get16(packet + at + 2);
    const size_t size = Get16(packet + at + 4) & 0x7FFF;
    if (length - at - stMessageHeader::kSize < size) return false;
    const uint8_t* payload = packet + at + stMessageHeader::kSize;
    at += stMessageHeader::kSize + size;
    if (replyTo == 0 || size < 2 || payload[0] != kSysJoinAnswer) continue;
    try {
      *answer = DecodeCompressed<stJoinAnswer>(payload + 1, size - 1);
      return answer->accepted != 0;
    } catch (...) {
      return false;
    }
  }
  return false;
}

}  // namespace

bool CAgent::TakeJoinAnswer(const uint8_t* datagram, size_t length, uint64_t hop) {
  // The answer is read before its datagram's hash holds, but only to learn the keys to check that hash with:
  // nothing is kept unless the whole datagram holds under them.
  if (!initiator || nodeId != 1 || length < CNet::kTrailerSize) return false;
  stJoinAnswer answer;
  stKxPublicKey host;
  if (!FindJoinAnswer(datagram, length - CNet::kTrailerSize, &answer) || !ReadKxKey(answer.publicKey, &host)) {
    return false;
  }
  stLinkKeys keys;
  const bool taken = owner->DeriveLinkKeys(host, true, answer.linkId, &keys) &&
                     CNet::IsSealed(datagram, length, hop, keys.receive) && InstallKeys(keys, host, answer.linkId);
  WipeSecret(&keys);
  return taken;
}

// ---- packet layer ----

bool CAgent::SendPacket(uint8_t* packet, size_t length) {
  if (length < stPacketHeader::kSize) return false;
  const uint8_t d = packet[5];
  if (nodeId != 0 && d != nodeId) return owner->ForwardPacket(packet, length);
  if (State() >= kAgentClockProbe) {
    const uint8_t o = owner->ownNodeId.load();
    if (d == 0 || o == 0) {
      Put32(packet + 7, 0);
    } else if (d > o) {
      uint32_t stamp = 0;
      {
        NET_LOCK(lock, mEchoCS);
        if (echoTime_ != 0) {
          stamp = echoTime_ + (owner->NowMs() - echoReceiveMs_);
          echoTime_ = 0;
        }
      }
      uint32_t frame = 0, base = 0;
      uint64_t remainder = 0;
      if (owner->GetFrameTime(owner->NowCounter(), &frame, &remainder, &base)) {
        uint64_t phase = remainder * 65535 * 60 / owner->CounterFrequency();
        if (phase > 65535) phase = 65535;
        Put32(packet + 7, stamp);
        Put32(packet + 11, frame);
        Put16(packet + 15, static_cast<uint16_t>(phase));
        Put32(packet + 17, base);
      } else {
        std::memset(packet + 7, 0, 14);
      }
    } else {
      Put32(packet + 7, owner->NowMs());
    }
  }
  // Which link carries it is settled first (a relayed node's is its relay's, looked up in the agent map); the
  // sequence number and the send are then one step, so packets built on two threads still leave in sequence
  // order.
  std::shared_ptr<CAgent> relay;
  if (relayed.load()) {
    relay = owner->AgentList().GetAgent(relayNodeId);
    if (!relay || relay->relayed.load()) return false;
  }
  NET_LOCK(sending, mSendCS);
  Put16(packet + 1, static_cast<uint16_t>(sendSeq_.fetch_add(1) + 1));
  return (relay ? *relay : *this).SendDatagram(packet, length);
}

eLinkKey CAgent::SendKey() const { return HasLinkKeys() ? eLinkKey::kLink : eLinkKey::kPublic; }

void CAgent::OnReceivePacket(const uint8_t* packet, size_t length, uint32_t receiveMs, uint64_t counter) {
  stPacketHeader h;
  if (!IsWholePacket(packet, length) || !stPacketHeader::Read(packet, length, &h)) return;
  const size_t limit =
      h.kind == kPacketSizeProbe ? static_cast<size_t>(kLargePacket) : static_cast<size_t>(packetSizeLimit.load());
  if (length > limit) return;
  const int32_t state = State();
  if (state == kAgentDropping || state == kAgentClosed) return;
  if (h.kind != kPacketClose) {
    const uint16_t last = lastReceivedSeq_.load();
    if (h.sequence != static_cast<uint16_t>(last + 1) && static_cast<int16_t>(h.sequence - last) <= 0) return;
    lastReceivedSeq_.store(h.sequence);
  }
  packetsAccepted.fetch_add(1);
  lastReceiveMs.store(receiveMs);
  OnClockSample(h, receiveMs, counter);
  switch (h.kind) {
    case kPacketMessage:
      if (length >= 22) OnMessagePacket(packet, length);
      break;
    case kPacketStream:
      OnStreamChunk(packet, length, receiveMs);
      break;
    case kPacketSizeProbe:
      OnMtuProbe(packet, length);
      break;
    case kPacketClockProbe:
      if (length == stPacketHeader::kSize) OnClockProbe(packet, receiveMs, counter);
      break;
    case kPacketClose:
      // A reason comes only from the host: the refusal of this copy's join, the close of a newcomer that did
      // not enter play in time, or of a copy another node's lie put out of step.
      if (length > stPacketHeader::kSize && nodeId == 1 && !owner->isHost) {
        owner->refusedFor.store(packet[stPacketHeader::kSize]);
      }
      SetState(kAgentClosed);
      break;
    default:
      break;
  }
}

void CAgent::Tick() {
  if (TickTimers()) SendMessagePacket();
}

bool CAgent::TickTimers() {
  int32_t state, ticks;
  {
    NET_LOCK(lock, mStateCS);
    ticks = ++ticks_;
    state = state_;
  }
  if (state == kAgentNew || state == kAgentDropping || state == kAgentClosed) return false;
  // A handshake that never finishes (a peer that keeps answering but never completes) ends here; the host's
  // admission times the steps of a join on its clock instead.
  if (state < kAgentConnected && ticks >= kHandshakeTicks && !joining) {
    SetState(kAgentClosed);
    return false;
  }
  if (state == kAgentSizeProbe && initiator) {
    if (ticks >= kSizeProbeTicks) {
      OnMtuDetermined();
      return false;
    }
    if (ticks % 2 == 1) {
      SendMtuProbe();
      return false;
    }
    return true;
  }
  if (state == kAgentClockProbe && initiator) {
    if (ticks % 2 == 1) {
      SendClockProbe();
      return false;
    }
    return true;
  }
  return true;
}

void CAgent::SendMtuProbe() {
  std::vector<uint8_t> p(kLargePacket, 0);
  p[0] = kPacketSizeProbe;
  p[5] = nodeId;
  p[6] = owner->ownNodeId.load();
  SendPacket(p.data(), p.size());
}

void CAgent::OnMtuProbe(const uint8_t* packet, size_t length) {
  if (State() != kAgentSizeProbe) return;
  if (Get16(packet + 3) == 0) {
    if (joining && firstProbeMs.load() == 0) firstProbeMs.store(std::max<uint32_t>(1, lastReceiveMs.load() - createdMs));
    std::vector<uint8_t> p(packet, packet + length);
    Put16(p.data() + 3, 1);
    p[5] = nodeId;
    p[6] = owner->ownNodeId.load();
    SendPacket(p.data(), p.size());
    return;
  }
  // Only the two sizes every peer's buffers hold: anything else would let a peer set a limit past them.
  if (!initiator || length != static_cast<size_t>(kLargePacket)) return;
  packetSizeLimit.store(kLargePacket);
  OnMtuDetermined();
}

void CAgent::SendClockProbe() {
  uint8_t p[stPacketHeader::kSize] = {};
  p[0] = kPacketClockProbe;
  p[5] = nodeId;
  p[6] = owner->ownNodeId.load();
  SendPacket(p, sizeof p);
}

bool CAgent::MakeClockSample(const stPacketHeader& h, uint32_t receiveMs, uint64_t counter, stClockSample* s) {
  uint32_t frame = 0, base = 0;
  uint64_t remainder = 0;
  if (!owner->GetFrameTime(counter, &frame, &remainder, &base)) return false;
  const int32_t rtt = static_cast<int32_t>(receiveMs - h.time);
  s->roundTrip = rtt < 0 ? 0 : static_cast<uint32_t>(rtt);
  const double halfTrip = s->roundTrip * 60.0 / 1000.0 * 0.5;
  s->frameDifference = static_cast<int64_t>(frame) - static_cast<int64_t>(h.frame);
  s->offset = static_cast<double>(remainder) * 60.0 / static_cast<double>(owner->CounterFrequency()) - halfTrip -
              h.phase / 65535.0;
  return true;
}

void CAgent::OnClockProbe(const uint8_t* packet, uint32_t receiveMs, uint64_t counter) {
  if (State() != kAgentClockProbe) return;
  stPacketHeader h;
  stPacketHeader::Read(packet, stPacketHeader::kSize, &h);
  if (h.word == 0) {
    uint8_t p[stPacketHeader::kSize] = {};
    p[0] = kPacketClockProbe;
    Put16(p + 3, 1);
    p[5] = nodeId;
    p[6] = owner->ownNodeId.load();
    SendPacket(p, sizeof p);
    return;
  }
  stClockSample sample;
  if (h.time == 0 || !MakeClockSample(h, receiveMs, counter, &sample)) return;
  if (!haveBase_) {
    haveBase_ = true;
    senderBase_ = h.base;
  } else if (h.base != senderBase_) {
    samples_.clear();
    senderBase_ = h.base;
    samplesToSkip_ = 5;
    return;
  }
  if (samplesToSkip_ > 0) {
    --samplesToSkip_;
    return;
  }
  samples_.push_back(sample);
  if (samples_.size() < kClockSamples) return;
  int64_t whole = 0;
  double fraction = 0;
  AverageClockSamples(samples_, &referenceRoundTrip, &whole, &fraction);
  if (nodeId == 1 && owner->setClockOffset) owner->setClockOffset(whole, fraction);
  samples_.clear();
  SendClockResult();
}

void CAgent::OnClockSample(const stPacketHeader& h, uint32_t receiveMs, uint64_t counter) {
  const int32_t state = State();
  const uint8_t own = owner->ownNodeId.load();
  if (state < kAgentClockProbe || own == 0 || nodeId == 0) return;
  if (nodeId > own) {
    NET_LOCK(lock, mEchoCS);
    echoTime_ = h.time;
    echoReceiveMs_ = receiveMs;
    return;
  }
  if (state != kAgentConnected || h.time == 0 || nodeId != 1) return;
  stClockSample sample;
  if (!MakeClockSample(h, receiveMs, counter, &sample)) return;
  owner->FrameSync().NoteHostLead(static_cast<double>(sample.frameDifference) + sample.offset);
  if (h.base != senderBase_) {
    samples_.clear();
    senderBase_ = h.base;
    haveBase_ = true;
    samplesToSkip_ = owner->inputDelay ? owner->inputDelay() : 0;
  }
  if (samplesToSkip_ > 0) {
    --samplesToSkip_;
    return;
  }
  const int64_t diff = static_cast<int64_t>(sample.roundTrip) - static_cast<int64_t>(referenceRoundTrip);
  if (std::llabs(diff) >= 50) return;
  samples_.push_back(sample);
  if (samples_.size() < kCorrectionSamples) return;
  uint32_t rtt = 0;
  int64_t whole = 0;
  double fraction = 0;
  AverageClockSamples(samples_, &rtt, &whole, &fraction);
  if (std::fabs(static_cast<double>(whole) + fraction) >= 0.6 && owner->addClockOffset) {
    owner->addClockOffset(whole, fraction);
  }
  samples_.clear();
}

// ---- messages ----

uint16_t CAgent::SendReliableMessage(const void* data, uint16_t length, uint16_t replyTo, DeliveryCallback delivered) {
  if (length > MessageRoom() || length > 0x7FFF) throw CMessageNotSent();
  auto layer = Layer();
  // Taking the id, queueing and advancing form one step: the send list must stay in id order.
  NET_LOCK(lock, layer->mSendMessageListCS);
  const uint16_t id = layer->nextId;
  {
    NET_LOCK(noAck, layer->mPacketNoAckListCS);
    if (layer->inFlight[id]) throw CMessageNotSent();
    layer->inFlight[id] = true;
  }
  CMessageLayer::Buffer buffer(stMessageHeader::kSize + length);
  Put16(buffer.data(), id);
  Put16(buffer.data() + 2, replyTo);
  Put16(buffer.data() + 4, static_cast<uint16_t>(length | stMessageHeader::kReliable));
  if (length > 0) std::memcpy(buffer.data() + stMessageHeader::kSize, data, length);
  layer->sendList.push_back(std::move(buffer));
  layer->sendTimes.emplace_back();
  if (delivered) {
    NET_LOCK(map, layer->mMessgeRecvMapCS);
    layer->delivery[id] = std::move(delivered);
  }
  layer->nextId = NextId(id);
  return id;
}

size_t CAgent::MessageRoom() const {
  const int32_t limit = packetSizeLimit.load() - static_cast<int32_t>(kMessageOverhead);
  return limit > 0 ? static_cast<size_t>(limit) : 0;
}

uint16_t CAgent::SendRequest(ReplyHandler handler, const void* data, uint16_t length) {
  auto layer = Layer();
  // The handler is in place before the request can leave, so a fast answer always finds it.
  NET_LOCK(lock, layer->mSendMessageListCS);
  const uint16_t id = SendReliableMessage(data, length, 0, nullptr);
  if (handler) {
    NET_LOCK(map, layer->mReplyMessageRecvMapCS);
    layer->replies[id] = std::move(handler);
  }
  return id;
}

size_t CAgent::PendingMessages() {
  auto layer = Layer();
  NET_LOCK(lock, layer->mSendMessageListCS);
  return layer->sendList.size();
}

uint32_t CAgent::PendingTrips() {
  auto layer = Layer();
  const size_t room = static_cast<size_t>(packetSizeLimit.load()) - 22;
  NET_LOCK(lock, layer->mSendMessageListCS);
  uint32_t trips = 0;
  size_t used = room;
  for (const auto& m : layer->sendList) {
    if (used + m.size() > room) {
      ++trips;
      used = 0;
    }
    used += m.size();
  }
  return trips;
}

bool CAgent::IsMessageDelivered(uint16_t id) {
  auto layer = Layer();
  NET_LOCK(lock, layer->mPacketNoAckListCS);
  return !layer->inFlight[id];
}

void CAgent::SendMessagePacket() {
  auto layer = Layer();
  // Built on this thread's stack: the tick thread and a sender that flushes may build packets at once.
  uint8_t p[kLargePacket];
  std::memset(p, 0, 22);
  p[0] = kPacketMessage;
  p[5] = nodeId;
  p[6] = owner->ownNodeId.load();
  Put16(p + 3, layer->receivedId.load());
  const size_t limit = std::min<size_t>(static_cast<size_t>(packetSizeLimit.load()), sizeof p);
  size_t used = 0;
  unsigned count = 0;
  {
    NET_LOCK(lock, layer->mSendUnreliableMessageListCS);
    while (!layer->unreliableList.empty() && count < 255) {
      const auto& m = layer->unreliableList.front();
      if (22 + used + m.size() > limit) break;
      std::memcpy(p + 22 + used, m.data(), m.size());
      used += m.size();
      ++count;
      layer->unreliableList.pop_front();
    }
  }
  // The oldest messages go in every packet, as the resend of whatever was lost. The rest follow at once in
  // packets of their own, each again only once its last copy can have been answered: a link passes what it
  // holds in one round trip, not one packet a round trip (at a second's round trip, the lock-step's frames and
  // a removal's answer in parts would fall behind for good).
  std::vector<std::vector<uint8_t>> more;
  {
    const uint32_t now = owner->NowMs();
    const uint32_t resendMs = referenceRoundTrip + kResendSpareMs;
    NET_LOCK(lock, layer->mSendMessageListCS);
    size_t i = 0;
    for (; i < layer->sendList.size(); ++i) {
      const auto& m = layer->sendList[i];
      if (count >= 255 || 22 + used + m.size() > limit) break;
      std::memcpy(p + 22 + used, m.data(), m.size());
      used += m.size();
      ++count;
      layer->sendTimes[i] = {true, now};
    }
    std::vector<uint8_t> next;
    unsigned nextCount = 0;
    for (; i < layer->sendList.size() && more.size() < kMaxFollowingPackets; ++i) {
      auto& when = layer->sendTimes[i];
      if (when.sent && now - when.atMs < resendMs) continue;
      const auto& m = layer->sendList[i];
      if (!next.empty() && (nextCount >= 255 || next.size() + m.size() > limit)) {
        next[21] = static_cast<uint8_t>(nextCount);
        more.push_back(std::move(next));
        next.clear();
        nextCount = 0;
        if (more.size() >= kMaxFollowingPackets) break;
      }
      if (next.empty()) next.assign(p, p + 22);
      if (next.size() + m.size() > limit) break;  // cannot happen: every message fits a packet alone
      next.insert(next.end(), m.begin(), m.end());
      ++nextCount;
      when = {true, now};
    }
    if (!next.empty() && more.size() < kMaxFollowingPackets) {
      next[21] = static_cast<uint8_t>(nextCount);
      more.push_back(std::move(next));
    }
  }
  p[21] = static_cast<uint8_t>(count);
  SendPacket(p, 22 + used);
  for (auto& packet : more) SendPacket(packet.data(), packet.size());
}

bool CAgent::OnAck(uint16_t ack) {
  auto layer = Layer();
  // Delivery callbacks run after the list locks are released: they may take the agent list's locks, which
  // rank before these.
  std::vector<std::pair<uint16_t, DeliveryCallback>> delivered;
  bool ok = true;
  {
    NET_LOCK(lock, layer->mSendMessageListCS);
    uint16_t last = layer->lastAcked;
    if (ack == last) return true;
    if (ack == 0) return false;
    const int count = ack > last ? ack - last : ack - last + 65535;
    // An acknowledgement can only cover messages that are in flight. One that reaches further is stale (two
    // threads built packets at once and the older acknowledgement left second) or forged: taking it would
    // drop messages the peer never had.
    if (static_cast<size_t>(count) > layer->sendList.size()) return false;
    for (int i = 0; i < count; ++i) {
      last = NextId(last);
      if (layer->sendList.empty()) break;
      if (Get16(layer->sendList.front().data()) != last) {
        ok = false;
        break;
      }
      {
        NET_LOCK(noAck, layer->mPacketNoAckListCS);
        layer->inFlight[last] = false;
      }
      layer->sendList.pop_front();
      layer->sendTimes.pop_front();
      layer->lastAcked = last;
      NET_LOCK(map, layer->mMessgeRecvMapCS);
      auto it = layer->delivery.find(last);
      if (it != layer->delivery.end()) {
        delivered.emplace_back(last, std::move(it->second));
        layer->delivery.erase(it);
      }
    }
    if (ok) layer->lastAcked = ack;
  }
  for (auto& d : delivered) d.second(*this, d.first);
  return ok;
}

void CAgent::OnMessagePacket(const uint8_t* packet, size_t length) {
  auto layer = Layer();
  OnAck(Get16(packet + 3));
  uint16_t received = layer->receivedId.load();
  uint16_t expected = NextId(received);
  const unsigned count = packet[21];
  size_t at = 22;
  for (unsigned i = 0; i < count; ++i) {
    if (length - at < stMessageHeader::kSize) break;
    stMessageHeader h;
    h.id = Get16(packet + at);
    h.replyTo = Get16(packet + at + 2);
    h.lengthAndFlag = Get16(packet + at + 4);
    const size_t size = h.Length();
    if (length - at - stMessageHeader::kSize < size) break;
    const uint8_t* payload = packet + at + stMessageHeader::kSize;
    at += stMessageHeader::kSize + size;
    if (h.id != 0 && h.id != expected) continue;
    // Taken in order: acknowledge it before its handler runs, so a handler that sends finds it counted.
    if (h.id != 0) {
      received = h.id;
      expected = NextId(received);
      layer->receivedId.store(received);
    }
    if (h.replyTo != 0) {
      // A reply goes to the request it names; one for no pending request is dropped.
      ReplyHandler handler;
      {
        NET_LOCK(lock, layer->mReplyMessageRecvMapCS);
        auto it = layer->replies.find(h.replyTo);
        if (it != layer->replies.end()) {
          handler = std::move(it->second);
          layer->replies.erase(it);
        }
      }
      if (handler) handler(*this, h.id, payload, static_cast<uint32_t>(size));
    } else if (h.lengthAndFlag & stMessageHeader::kReliable) {
      OnSystemMessage(static_cast<uint32_t>(size), h, payload);
    }
    if (Layer() != layer) return;  // a handler started the link again: the rest belongs to the old one
  }
}

// ---- system messages ----

bool CAgent::SendSystem(const std::string& payload, DeliveryCallback delivered) {
  try {
    SendReliableMessage(payload.data(), static_cast<uint16_t>(payload.size()), 0, std::move(delivered));
  } catch (const CMessageNotSent&) {
    return false;
  }
  // On a connected link the message leaves at once instead of waiting up to a tick (10 ms): the lock-step
  // waits on it. Ticks still carry the acknowledgements and the resends.
  if (State() == kAgentConnected) SendMessagePacket();
  return true;
}

bool CAgent::SendSystemParts(const std::vector<std::string>& parts) {
  bool all = true;
  for (const std::string& part : parts) {
    try {
      SendReliableMessage(part.data(), static_cast<uint16_t>(part.size()), 0, nullptr);
    } catch (const CMessageNotSent&) {
      all = false;
      break;
    }
  }
  // One packet for them all: each part sent at once would carry only the first again.
  if (State() == kAgentConnected) SendMessagePacket();
  return all;
}

namespace {

stJoinRequest MakeJoinRequest(CNet& net) {
  stJoinRequest r;
  r.productCode = net.productCode;
  r.version = net.versionWord;
  r.token = net.connectionToken;
  r.userName = CapUtf8(ConvertToUtf8(net.userName), CAgent::kMaxUserName);
  r.info = net.ownNodeInfo;
  r.info.userName = CapUtf8(r.info.userName, CAgent::kMaxUserName);
  r.roomKey = net.roomKey;
  r.publicKey = KxKeyBytes(net.OwnPublicKey());
  return r;
}

}  // namespace

bool CAgent::SendJoinRequest() {
  SetState(kAgentRequested);
  stJoinRequest request = MakeJoinRequest(*owner);
  request.cookie = joinCookie;
  request.echo = joinEcho;
  const std::string body = MakeCompressedMessage(kSysJoinRequest, request);
  try {
    SendRequest([](CAgent& a, uint16_t, const uint8_t* p, uint32_t n) { a.OnJoinAnswer(p, n, kSysJoinAnswer); },
                body.data(), static_cast<uint16_t>(body.size()));
  } catch (const CMessageNotSent&) {
    return false;
  }
  return true;
}

bool CAgent::EchoHolds(uint64_t echo) const {
  uint8_t got[8], own[8];
  StoreLe64(got, echo);
  StoreLe64(own, joinEcho);
  if (joinEcho != 0 && SameSecret(got, own, sizeof got)) return true;
  owner->NoteForgedAnswer();
  return false;
}

void CAgent::OnJoinWait(const stJoinWait& wait, uint32_t receiveMs) {
  if (!initiator || nodeId != 1 || wait.reason == kJoinWaitNone || State() != kAgentRequested) return;
  if (!EchoHolds(wait.echo)) return;
  lastReceiveMs.store(receiveMs);
  {
    NET_LOCK(lock, mStateCS);
    ticks_ = 0;
  }
  owner->NoteJoinWait(wait.reason, wait.place, receiveMs);
  TakeJoinCookie(wait.cookie, receiveMs);
}

void CAgent::OnJoinCookie(const stJoinCookie& cookie, uint32_t receiveMs) {
  if (State() != kAgentRequested || !EchoHolds(cookie.echo)) return;
  TakeJoinCookie(cookie.cookie, receiveMs);
}

void CAgent::TakeJoinCookie(uint64_t cookie, uint32_t receiveMs) {
  if (cookie == 0) return;
  lastReceiveMs.store(receiveMs);  // a word from the host: it lives
  // Once per cookie: the request goes again with a new one only.
  if (cookie == joinCookie) return;
  joinCookie = cookie;
  // The host kept nothing of the first request: the one that brings the cookie starts the link's messages.
  ResetMessageLayer();
  SendJoinRequest();
}

bool CAgent::SendPeerConnectRequest() {
  SetState(kAgentRequested);
  const std::string body = MakeCompressedMessage(kSysPeerConnectRequest, MakeJoinRequest(*owner));
  try {
    SendRequest([](CAgent& a, uint16_t, const uint8_t* p, uint32_t n) { a.OnJoinAnswer(p, n, kSysPeerConnectAnswer); },
                body.data(), static_cast<uint16_t>(body.size()));
  } catch (const CMessageNotSent&) {
    return false;
  }
  return true;
}

void CAgent::OnJoinAnswer(const uint8_t* payload, uint32_t length, uint8_t code) {
  if (length <= 1 || payload[0] != code || State() != kAgentRequested) return;
  try {
    const stJoinAnswer r = DecodeCompressed<stJoinAnswer>(payload + 1, length - 1);
    if (r.accepted != 0 && code == kSysJoinAnswer) {
      // Only the answer whose key set this link's (its proof held) is taken.
      if (!HasLinkKeys() || r.publicKey != KxKeyBytes(PeerPublicKey()) || r.linkId != LinkId()) return;
    }
    SetState(r.accepted != 0 ? kAgentSizeProbe : kAgentClosed);
    if (code == kSysJoinAnswer) owner->joinWait.store(0);
    // The moment the host's bounds on a join are stated from: its line and its slots are behind it.
    if (code == kSysJoinAnswer && r.accepted != 0 && owner->logLine) {
      owner->logLine("network: the host answered this copy's join with its key; the handshake begins (node " +
                     std::to_string(owner->ownNodeId.load()) + ")");
    }
  } catch (...) {
  }
}

bool CAgent::OnMtuDetermined() {
  if (State() != kAgentSizeProbe) return false;
  SetState(kAgentSizeSent);
  const uint32_t limit = static_cast<uint32_t>(packetSizeLimit.load());
  return SendSystem(MakeCompressedMessage(kSysPacketSize, stU32Record{limit}), [](CAgent& a, uint16_t) {
    if (a.State() == kAgentSizeSent) a.SetState(kAgentClockProbe);
  });
}

bool CAgent::SendClockResult() {
  if (State() != kAgentClockProbe) return false;
  SetState(kAgentClockSent);
  const std::string body = MakeCompressedMessage(kSysClockResult, stU32Record{referenceRoundTrip});
  if (nodeId == 1) {
    try {
      SendRequest([](CAgent& a, uint16_t, const uint8_t* p, uint32_t n) { a.OnWelcome(p, n); }, body.data(),
                  static_cast<uint16_t>(body.size()));
      return true;
    } catch (const CMessageNotSent&) {
      return false;
    }
  }
  return SendSystem(body, [](CAgent& a, uint16_t) {
    if (a.State() == kAgentClockSent) a.SetState(kAgentConnected);
  });
}

void CAgent::OnWelcome(const uint8_t* payload, uint32_t length) {
  if (length <= 1 || payload[0] != kSysWelcome) return;
  stWelcome w;
  try {
    w = DecodeCompressed<stWelcome>(payload + 1, length - 1);
  } catch (...) {
    return;
  }
  SetState(kAgentConnected);
  owner->connectionToken = w.token;
  peerUserName = Utf8ToWide(CapUtf8(w.hostUserName, kMaxUserName));
  owner->AgentList().OnWelcomeTargets(w.targets);
}

bool CAgent::SendConnectionReport() {
  if (State() != kAgentConnected) return false;
  return SendSystem(MakeCompressedMessage(kSysConnectionReport, owner->AgentList().MakeReport()));
}

void CAgent::HandleRequest(uint16_t requestId, uint8_t code, const uint8_t* body, size_t length) {
  // The list checked and decoded the request when it made this agent; here it is answered.
  (void)body;
  (void)length;
  if (State() != kAgentNew) return;
  stJoinAnswer accept;
  accept.accepted = 1;
  if (code == kSysJoinRequest) {
    accept.publicKey = KxKeyBytes(owner->OwnPublicKey());
    accept.linkId = LinkId();
  }
  const uint8_t answer = code == kSysJoinRequest ? kSysJoinAnswer : kSysPeerConnectAnswer;
  const std::string reply = MakeCompressedMessage(answer, accept);
  try {
    SendReliableMessage(reply.data(), static_cast<uint16_t>(reply.size()), requestId, nullptr);
  } catch (const CMessageNotSent&) {
    return;
  }
  SetState(kAgentSizeProbe);
}

void CAgent::OnSystemMessage(uint32_t length, const stMessageHeader& header, const uint8_t* payload) {
  if (length == 0) return;
  const uint8_t code = payload[0];
  const uint8_t* body = payload + 1;
  const size_t size = length - 1;
  if (HostOnly(code) && nodeId != 1) return;
  CAgentList& list = owner->AgentList();
  const int32_t state = State();
  switch (code) {
    case kSysJoinRequest:
      if (owner->isHost) HandleRequest(header.id, code, body, size);
      break;
    case kSysPeerConnectRequest:
      if (!owner->isHost) HandleRequest(header.id, code, body, size);
      break;
    case kSysPacketSize: {
      if (state != kAgentSizeProbe || initiator) break;
      try {
        const uint32_t limit = DecodeCompressed<stU32Record>(body, size).value;
        if (limit != static_cast<uint32_t>(kSmallPacket) && limit != static_cast<uint32_t>(kLargePacket)) break;
        packetSizeLimit.store(static_cast<int32_t>(limit));
        SetState(kAgentClockProbe);
      } catch (...) {
      }
      break;
    }
    case kSysClockResult: {
      if (state != kAgentClockProbe || initiator) break;
      uint32_t rtt;
      try {
        rtt = DecodeCompressed<stU32Record>(body, size).value;
      } catch (...) {
        break;
      }
      reportedRoundTrip = rtt > kMaxReportedRoundTrip ? kMaxReportedRoundTrip : rtt;
      referenceRoundTrip = reportedRoundTrip;
      if (owner->ownNodeId.load() == 1) {
        SetState(kAgentConnected);
        list.Welcome(*this, header.id);
      } else {
        SetState(kAgentConnected);
      }
      break;
    }
    case kSysConnectionReport:
      if (state != kAgentConnected || owner->ownNodeId.load() != 1) break;
      try {
        DecodeCompressed<stConnectionReport>(body, size);
      } catch (...) {
        break;
      }
      // Once: every report after the first would announce the node to every copy again.
      if (!reported_.exchange(true)) list.OnNodeReady(*this);
      break;
    case kSysNodeAnnounce:
      if (state != kAgentConnected) break;
      try {
        const stNodeAnnouncement a = DecodeCompressed<stNodeAnnouncement>(body, size);
        list.OnNodeAnnounced(a.nodeId, CapUtf8(a.text, kMaxNodeText));
      } catch (...) {
      }
      break;
    case kSysNodeRemoved:
      try {
        list.OnNodeRemoved(DecodeCompressed<stByteRecord>(body, size).value);
      } catch (...) {
      }
      break;
    case kSysClose:
      list.OnCloseMessage(*this);
      break;
    case kSysRelayReport:
      if (state != kAgentConnected || owner->ownNodeId.load() != 1) break;
      try {
        list.OnRelayReport(*this, DecodeCompressed<stByteRecord>(body, size).value);
      } catch (...) {
      }
      break;
    case kSysNodeKey:
      // Before the welcome too: a newcomer that came in after this copy may be a target of the next one.
      if (owner->isHost) break;
      try {
        list.OnNodeKey(DecodeCompressed<stNodeKey>(body, size));
      } catch (...) {
      }
      break;
    case kSysRelayNotice:
      if (state != kAgentConnected || owner->isHost) break;
      try {
        list.OnRelayNotice(DecodeCompressed<stByteRecord>(body, size).value);
      } catch (...) {
      }
      break;
    case kSysFrameData:
    case kSysFrameSyncList:
    case kSysLeave:
    case kSysForceCloseQuery:
    case kSysForceCloseResult:
    case kSysForceCloseAnswer:
    case kSysLagReport:
      if (owner->onSyncMessage) owner->onSyncMessage(*this, header, code, body, size);
      break;
    case kSysStreamStart:
    case kSysStreamMissing:
    case kSysStreamComplete:
      if (state == kAgentConnected) OnStreamMessage(code, body, size);
      break;
    default:
      break;  // answers that come as ordinary messages, the goodbye, unknown codes
  }
}

}  // namespace Network
