#include "src/Network/CNet/CNet.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/core/VeskLog.h"
#include "platform/os/ByteOrder.h"
#include "platform/os/OsThread.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/shell/CrashDumps.h"

namespace Network {

CNet& CNet::GetInstance() {
  static CNet instance;
  return instance;
}

CNet::CNet() : agents_(std::make_unique<CAgentList>(*this)) {
  pairServerSetting_ = PairServerSetting();
  ownNodeInfo.playerFlag = 1;
  onDataPacket = [this](const stReceivedDatagram& d) { agents_->OnDataPacket(d); };
  onTick = [this](bool) {
    UpdatePair();
    agents_->TickAgents();
    if (!agents_->HasStreamWork()) SkipSendPump();
  };
  onPairReply = [this](const stReceivedDatagram& d) { OnPairReply(d.data, d.length, *d.key); };
  onPairServerMessage = [this](const stReceivedDatagram& d) { OnPairServerMessage(d.data, d.length); };
  onSendPump = [this] { agents_->SendPump(); };
  reportThreadException = [] { WriteMiniDump(kCrashKindNetwork); };
  logLine = [](const std::string& line) {
    VeskLog::Write("%s", line.c_str());
    VeskLog::WriteLineEnd();
  };
  warnLine = [](const std::string& line) {
    VeskLog::WriteError("%s", line.c_str());
    VeskLog::WriteLineEnd();
  };
  onSyncMessage = [this](CAgent& from, const stMessageHeader& h, uint8_t code, const uint8_t* body, size_t n) {
    agents_->FrameSync().OnSyncMessage(from, h, code, body, n);
  };
  frameTime = [this](uint64_t counter, uint32_t* frame, uint64_t* remainder, uint32_t* base) {
    return agents_->FrameSync().Counter().GetFrameTime(counter, frame, remainder, base);
  };
  setClockOffset = [this](int64_t whole, double fraction) {
    agents_->FrameSync().Counter().SetClockOffset(whole, fraction);
  };
  addClockOffset = [this](int64_t whole, double fraction) {
    agents_->FrameSync().Counter().AddClockOffset(whole, fraction);
  };
  inputDelay = [this] { return agents_->FrameSync().InputDelay(); };
}

CFrameSync& CNet::FrameSync() { return agents_->FrameSync(); }

CNet::~CNet() { Close(); }

uint32_t CNet::NowMs() const {
  if (msClock) return msClock();
  const auto t = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
}

uint64_t CNet::NowCounter() const {
  if (counterClock) return counterClock();
  const auto t = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t).count());
}

bool CNet::Start() {
  Close();
  uint32_t token = 0;
  if (!secureRandom.Next32(&token)) return false;
  // A fresh key pair every game: nothing sealed in an earlier one holds in this one.
  uint8_t seed[32];
  stKxKeyPair keys;
  stHashKey cookieKey;
  const bool drawn = secureRandom.Fill(seed, sizeof seed) && MakeKxKeyPair(seed, &keys) &&
                     secureRandom.Fill(cookieKey.bytes, sizeof cookieKey.bytes);
  WipeSecret(&seed);
  // The secrets are copied where they are used below; every way out leaves none of them on the stack.
  struct stWipe {
    stKxKeyPair& keys;
    stHashKey& cookieKey;
    ~stWipe() {
      WipeSecret(&keys);
      WipeSecret(&cookieKey);
    }
  } wipe{keys, cookieKey};
  if (!drawn) return false;
  refusedFor.store(kRefusedNone);
  joinWait.store(0);
  gaveUpWaiting.store(0);
  hostGone.store(false);
  hostSilence.store(kHostAnswered);
  lastTickMs_.store(NowMs() - 6);  // the first tick may come 4 ms after start
  agents_->SetTransportState(CAgentList::kStarted);
  {
    std::unique_lock<std::shared_mutex> lock(socketLock_);
    if (!socket_.Open(ownNodeInfo.localPort, ipv6Mode)) {
      socketError_ = errno;
      return false;
    }
    socketError_ = 0;
  }
  stopFlag.store(false);
  receiveReported_.store(false);
  tickReported_.store(false);
  sendReported_.store(false);
  ClearPairs();  // no completion of an earlier game may run in this one
  // A changed setting or mode since the last run: the service is looked up again.
  if (PairServerSetting() != pairServerSetting_) {
    pairServer_ = NetSocket::stUdpAddress();
    rendezvousKey.clear();
    pairServerSetting_ = PairServerSetting();
  }
  pairServerTried_.store(pairServer_.length != 0);
  if (useRendezvous) StartPairing();
  ownKeys_ = keys;
  // Drawn at every Start, so no cookie of another game holds.
  agents_->Admission().Reset(cookieKey);
  if (isHost) {
    ownNodeId.store(1);
    agents_->joined.store(true);
    agents_->FrameSync().StartAsHost();
  }
  connectionToken = token;
  {
    std::lock_guard<std::mutex> lock(wakeLock_);
    tickWake_ = sendWake_ = stopWake_ = false;
  }
  receive_ = std::thread(&CNet::ReceiveThread, this);
  tick_ = std::thread(&CNet::TickThread, this);
  send_ = std::thread(&CNet::SendThread, this);
  return true;
}

void CNet::Close() {
  if (!socket_.IsOpen()) return;
  stopFlag.store(true);
  agents_->FrameSync().WakeWaiter();
  socket_.Wake();
  {
    std::lock_guard<std::mutex> lock(wakeLock_);
    stopWake_ = true;
  }
  tickCv_.notify_one();
  sendCv_.notify_one();
  for (std::thread* t : {&receive_, &tick_, &send_}) {
    if (t->joinable()) t->join();
  }
  pairActive_.store(false);
  keepAliveOn_.store(false);
  ClearPairs();
  agents_->Clear();
  {
    std::unique_lock<std::shared_mutex> lock(socketLock_);
    socket_.Close();
  }
  agents_->SetTransportState(CAgentList::kClosed);
  ownNodeId.store(0);
  WipeSecret(&ownKeys_);
}

bool CNet::DeriveLinkKeys(const stKxPublicKey& peer, bool client, uint64_t linkId, stLinkKeys* keys) const {
  return ::DeriveLinkKeys(ownKeys_, peer, client, linkId, keys);
}

const stHashKey& CNet::PublicKey() {
  // Anyone may know it: a stranger's join and the refusal of one go under it, and catch damage only.
  static const stHashKey key = [] {
    stHashKey k;
    const char text[] = "kovelin net link";
    static_assert(sizeof text - 1 == stHashKey::kSize, "16 bytes");
    for (size_t i = 0; i < stHashKey::kSize; ++i) k.bytes[i] = static_cast<uint8_t>(text[i]);
    return k;
  }();
  return key;
}

namespace {

// The hash covers the packet and then the full hop number, of which only the low 16 bits travel: a datagram
// replayed once its link's count has moved on by half of 65536 or more reads as another hop and fails. The
// number's low 48 bits are hashed (as DTLS numbers its records): no link sends 2^48 datagrams, and six bytes
// after a packet of whole 8-byte blocks cost the hash no round. `buffer` holds the packet and room for them
// after it, which this overwrites.
constexpr size_t kHashedHop = 6;

uint64_t HopHash(const stHashKey& key, uint8_t* buffer, size_t length, uint64_t hop) {
  StoreLe64(buffer + length, hop);  // the two bytes past the six hashed are the room's too
  return KeyedHash64(key, buffer, length + kHashedHop);
}

}  // namespace

size_t CNet::SealPacket(uint8_t* packet, size_t length, uint64_t hop, const stHashKey& key) {
  // The trailer's room takes the full hop number while the hash is made, then the trailer itself.
  static_assert(kTrailerSize >= 8, "the hop number's store fits where the trailer goes");
  const uint64_t hash = HopHash(key, packet, length, hop);
  StoreLe16(packet + length, static_cast<uint16_t>(hop));
  StoreLe64(packet + length + kHopSize, hash);
  return length + kTrailerSize;
}

bool CNet::IsSealed(const uint8_t* datagram, size_t length, uint64_t hop, const stHashKey& key) {
  if (length < kTrailerSize || length - kTrailerSize > kMaxPacket) return false;
  if (WireHop(datagram, length) != static_cast<uint16_t>(hop)) return false;
  const size_t n = length - kTrailerSize;
  uint8_t buffer[kMaxPacket + 8];
  std::memcpy(buffer, datagram, n);
  // One comparison of the whole 64 bits: it takes the same time whichever byte differs.
  return HopHash(key, buffer, n, hop) == LoadLe64(datagram + n + kHopSize);
}

bool CNet::SendTo(const void* data, size_t length, const NetSocket::stUdpAddress& to) {
  std::shared_lock<std::shared_mutex> lock(socketLock_);
  return socket_.SendTo(data, length, to);
}

bool CNet::SendUnlinked(const uint8_t* packet, size_t length, const NetSocket::stUdpAddress& to, const stHashKey& key) {
  if (length > kMaxPacket) return false;
  uint8_t datagram[kMaxPacket + kTrailerSize];
  std::memcpy(datagram, packet, length);
  return SendTo(datagram, SealPacket(datagram, length, 1, key), to);
}

bool CNet::ForwardPacket(const uint8_t* packet, size_t length) {
  if (length < stPacketHeader::kSize) return false;
  return agents_->SendOnLink(packet[5], packet, length);
}

bool CNet::ForwardDatagram(const stReceivedDatagram& d) {
  if (d.length < stPacketHeader::kSize) return false;
  return agents_->SendOnLink(d.data[5], d.data, d.length);
}

std::shared_ptr<CAgent> CNet::GetAgent(uint8_t nodeId) { return agents_->GetAgent(nodeId); }

bool CNet::ConnectToHost(const std::string& host, uint16_t port, bool pairing) {
  if (stopFlag.load()) return false;
  NetSocket::stUdpAddress address;
  if (!ResolveAddress(host, port, &address)) return false;
  hostAddressText_ = HostPortText(host, port);
  if (!useRendezvous || !pairing) return agents_->Connect(address);
  RequestPair(host, port, [this, address](bool ok) {
    if (ok) {
      agents_->Connect(address);
    } else {
      stopFlag.store(true);  // the join failed: the entry task sees the stopped transport
    }
  });
  return true;
}

bool CNet::ConnectToNode(uint8_t nodeId, const std::string& host, uint16_t port, bool viaRendezvous) {
  if (!useRendezvous || !viaRendezvous) return agents_->StartNode(nodeId);
  RequestPair(host, port, [this, nodeId](bool ok) {
    if (ok) {
      agents_->StartNode(nodeId);
    } else if (nodeId != 1) {
      agents_->RelayNode(nodeId);
    }
  });
  return true;
}

void CNet::Disconnect() {
  if (stopFlag.load()) return;
  // A copy in play leaves at a frame every copy agrees on; one on its way in (no frames of its own run yet)
  // says goodbye at once, at whatever step of its join it is.
  CFrameSync& sync = agents_->FrameSync();
  if (!agents_->leaving.exchange(true)) {
    if ((isHost || sync.InGame()) && sync.Leave()) return;
    sync.WakeWaiter();
  }
  // Before the host's answer there are no link keys to say goodbye with: the cookie says it, and nothing
  // comes back to wait for.
  if (!isHost && agents_->SendJoinGoodbye()) {
    stopFlag.store(true);
    return;
  }
  if (!agents_->goodbye.exchange(true)) agents_->SayGoodbye();
}

bool CNet::StepFrame(FrameResult* out) {
  agents_->StepFrame();
  WakeTick();
  return agents_->FrameSync().GetFrameData(out);
}

bool CNet::ExchangeFrame(std::vector<stNetEvent>* events, FrameResult* out) {
  const bool complete = StepFrame(out);
  *events = TakeEvents();
  return complete;
}

bool CNet::GetFrameTime(uint64_t counter, uint32_t* frame, uint64_t* remainder, uint32_t* base) const {
  if (frameTime) return frameTime(counter, frame, remainder, base);
  return agents_->FrameSync().Counter().GetFrameTime(counter, frame, remainder, base);
}

void CNet::PostEvent(uint8_t nodeId, int32_t kind, uint32_t frame) {
  NET_LOCK(lock, mEventListCS);
  events_.push_back({nodeId, kind, frame});
}

std::vector<stNetEvent> CNet::TakeEvents() {
  std::vector<stNetEvent> out;
  NET_LOCK(lock, mEventListCS);
  out.swap(events_);
  return out;
}

bool CNet::NoteDue(stNoteRate& rate, uint64_t count, uint64_t* since) {
  const uint32_t now = NowMs();
  if (rate.logged && now - rate.ms < 1000) return false;
  rate.logged = true;
  rate.ms = now;
  *since = count - rate.count;
  rate.count = count;
  return true;
}

void CNet::NoteDamagedPacket(const std::string& key) {
  const uint64_t all = damagedPackets_.fetch_add(1) + 1;
  uint64_t since = 0;
  {
    std::lock_guard<std::mutex> lock(damageLogLock_);
    if (!NoteDue(damageNotes_, all, &since)) return;
  }
  if (logLine) {
    logLine("network: dropped a damaged packet from " + key + " (" + std::to_string(since) + " since the last note, " +
            std::to_string(all) + " in all)");
  }
}

void CNet::NoteWaitingJoin(const std::string& key, uint8_t reason, uint16_t place) {
  const uint64_t all = waitingJoins_.fetch_add(1) + 1;
  uint64_t since = 0;
  {
    std::lock_guard<std::mutex> lock(damageLogLock_);
    if (!NoteDue(waitingNotes_, all, &since)) return;
  }
  if (logLine) {
    const std::string where = place != 0 ? "; place " + std::to_string(place) + " in line" : std::string();
    logLine("network: a join from " + key + " waits its turn: " + JoinWaitText(reason) + where + " (" +
            std::to_string(since) + " join requests waiting since the last note)");
  }
}

void CNet::NoteJoinWait(uint8_t reason, uint16_t place, uint32_t receiveMs) {
  const uint32_t word = uint32_t{reason} << 16 | place;
  if (joinWait.load() != 0) {
    joinWait.store(word);
    return;
  }
  joinWaitSinceMs.store(receiveMs);
  joinWait.store(word);
  if (warnLine) {
    warnLine("network: the host has this copy's join wait: " + JoinWaitText(reason) +
             (place != 0 ? " (place " + std::to_string(place) + " in line)" : std::string()) +
             "; it keeps asking for up to " + std::to_string(CAgentList::kJoinWaitMs / 1000) + " s");
  }
}

void CNet::NoteRefusedJoin(const std::string& key, const std::string& reason) {
  uint64_t since = 0;
  {
    std::lock_guard<std::mutex> lock(damageLogLock_);
    if (!NoteDue(refusalNotes_, 0, &since)) return;
  }
  if (logLine) logLine("network: refused a join from " + key + ": " + reason);
}

uint8_t CNet::AllocateNodeId() {
  NET_LOCK(lock, mUsedIDListCS);
  for (int step = 0; step < 254; ++step) {
    const int p = (idCursor_ + step) % 254;
    if (!idUsed_[p]) {
      idUsed_[p] = true;
      idCursor_ = static_cast<uint8_t>((p + 1) % 254);
      return static_cast<uint8_t>(p + 2);
    }
  }
  return 0;  // every id is taken: the caller refuses the joiner
}

void CNet::ReleaseNodeId(uint8_t id) {
  if (id < 2) return;
  NET_LOCK(lock, mUsedIDListCS);
  idUsed_[id - 2] = false;
}

void CNet::WakeTick() {
  if (static_cast<int32_t>(NowMs() - lastTickMs_.load()) < kTickPeriodMs) return;
  {
    std::lock_guard<std::mutex> lock(wakeLock_);
    tickWake_ = true;
  }
  tickCv_.notify_one();
}

bool CNet::ResolveAddress(const std::string& host, uint16_t port, NetSocket::stUdpAddress* address) const {
  return NetSocket::ParseNumericAddress(host, port, ipv6Mode, address);
}

std::string CNet::EndpointToText(const std::string& host, uint16_t port) {
  const std::string h = host.find(':') == std::string::npos ? ToMappedIPv6(host) : host;
  return h + "/" + std::to_string(port);
}

std::string CNet::HostPortText(const std::string& host, uint16_t port) {
  return (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" + std::to_string(port);
}

void CNet::ReceiveThread() {
  // The receive thread stamps arrivals: it should run the moment one comes. Without the right to a higher
  // priority it keeps the normal one.
  OsThread::SetCurrentPriority(-10);
  uint8_t buffer[kReceiveBuffer];
  NetSocket::stUdpAddress source;
  for (;;) {
    const NetSocket::CUdpSocket::eWait w = socket_.Wait(-1);
    const uint32_t ms = NowMs();
    const uint64_t counter = NowCounter();
    if (stopFlag.load() || w != NetSocket::CUdpSocket::eWait::Readable) return;
    const ssize_t n = socket_.Receive(buffer, sizeof buffer, &source);
    if (n < 0) {
      // A refusal for an earlier send, or nothing after all: harmless. Anything else ends the thread.
      if (errno == ECONNREFUSED || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return;
    }
    if (static_cast<size_t>(n) > sizeof buffer) continue;  // cut by the buffer: never read a part
    OnDatagram(buffer, static_cast<size_t>(n), source, ms, counter);
  }
}

void CNet::OnDatagram(const uint8_t* buffer, size_t n, const NetSocket::stUdpAddress& source, uint32_t ms,
                      uint64_t counter) {
  const std::string key = NetSocket::AddressKey(source);
  const stReceivedDatagram d{buffer, n, &source, &key, ms, counter};
  try {
    // The service's notices are short texts: they are told by their source, not by the data filter, which
    // would drop every notice shorter than a packet header.
    if (!rendezvousKey.empty() && key == rendezvousKey) {
      if (onPairServerMessage) onPairServerMessage(d);
      return;
    }
    if (n == 5 && buffer[0] == 0) {
      if (onPairReply) onPairReply(d);
      return;
    }
    if (key.empty() || n > kMaxPacket + kTrailerSize) return;
    // Shorter than a packet header and its trailer, and no pair reply: a packet cut short on the way, or made up.
    if (n < kMinPacket + kTrailerSize) {
      if (!stopFlag.load()) NoteDamagedPacket(key);
      return;
    }
    Route(d);
  } catch (...) {
    // One bad datagram costs that datagram, never the receive thread: the game goes on hearing its peers.
    ReportThreadException(receiveReported_);
  }
}

void CNet::ReportThreadException(std::atomic<bool>& reported) {
  if (reported.exchange(true) || !reportThreadException) return;
  try {
    reportThreadException();
  } catch (...) {
    // The report is the last thing the thread can do about it.
  }
}

void CNet::Route(const stReceivedDatagram& d) {
  if (!rendezvousKey.empty() && *d.key == rendezvousKey) {
    if (onPairServerMessage) onPairServerMessage(d);
    return;
  }
  if (stopFlag.load() || d.length < kMinPacket + kTrailerSize || d.length > kMaxPacket + kTrailerSize) return;
  // Nothing in a datagram is read before its hash holds under the keys of the link its address names: a
  // damaged copy must not use up a sequence number, an acknowledgement or a message id that the real one,
  // coming after it, needs, and nobody but the link's other end can make one that holds.
  stReceivedDatagram packet = d;
  packet.length = d.length - kTrailerSize;
  packet.wireLength = d.length;
  const std::shared_ptr<CAgent> link = agents_->FindByKey(*d.key);
  if (link) {
    switch (link->CheckDatagram(d.data, d.length, &packet.hop, &packet.publicKey)) {
      case CAgent::kCheckTaken:
        break;
      case CAgent::kCheckStalePublic:
        // A joiner's goodbye before it had the answer comes under the public key.
        if (isHost && agents_->OnJoinGoodbye(packet)) return;
        stalePublicPackets_.fetch_add(1);
        return;
      case CAgent::kCheckRepeated:
        repeatedPackets_.fetch_add(1);
        return;
      case CAgent::kCheckDamaged:
        NoteDamagedPacket(*d.key);
        return;
    }
    packet.link = link.get();
  } else if (!agents_->CheckFromStranger(d, &packet)) {
    // A joiner of an older format gets its refusal in that format, so it can say why it stops. The last
    // datagrams of a link that just ended come after its close, and are no damage.
    if (isHost && agents_->RefuseOldFormatJoin(d)) return;
    if (agents_->LinkEndedLately(*d.key)) {
      latePackets_.fetch_add(1);
    } else {
      NoteDamagedPacket(*d.key);
    }
    return;
  }
  const uint8_t kind = d.data[0];
  if (kind < 1 || kind > 5) {
    NoteDamagedPacket(*d.key);  // no kind of packet (a pair reply is 5 bytes)
    return;
  }
  if (onDataPacket) onDataPacket(packet);
}

void CNet::TickThread() {
  try {
    for (;;) {
      bool timedOut;
      {
        std::unique_lock<std::mutex> lock(wakeLock_);
        timedOut = !tickCv_.wait_for(lock, std::chrono::milliseconds(kTickTimeoutMs),
                                     [this] { return tickWake_ || stopWake_; });
        if (stopWake_) return;
        tickWake_ = false;
      }
      if (stopFlag.load()) continue;
      try {
        Tick(timedOut);
      } catch (...) {
        // A pass that fails is lost; the next one runs as usual.
        ReportThreadException(tickReported_);
      }
    }
  } catch (...) {
    ReportThreadException(tickReported_);
  }
}

void CNet::Tick(bool timedOut) {
  const uint32_t now = NowMs();
  if (static_cast<int32_t>(now - lastTickMs_.load()) < kTickPeriodMs) return;
  if (!timedOut) lastTickMs_.store(now);
  skipSendPump_.store(false);
  if (onTick) onTick(timedOut);
  if (skipSendPump_.load()) return;
  {
    std::lock_guard<std::mutex> lock(wakeLock_);
    sendWake_ = true;
  }
  sendCv_.notify_one();
}

void CNet::SendThread() {
  OsThread::SetCurrentPriority(-5);
  try {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(wakeLock_);
        sendCv_.wait(lock, [this] { return sendWake_ || stopWake_; });
        if (stopWake_) return;
        sendWake_ = false;
      }
      if (stopFlag.load() || !onSendPump) continue;
      try {
        onSendPump();
      } catch (...) {
        ReportThreadException(sendReported_);
      }
    }
  } catch (...) {
    ReportThreadException(sendReported_);
  }
}

}  // namespace Network
