#include "src/Network/CNet/CJoinAdmission.h"

#include <algorithm>

#include "platform/net/UdpSocket.h"
#include "platform/os/KeyExchange.h"
#include "src/Network/CNet/CAgent.h"

namespace Network {

namespace {

// Every time here comes from the one clock, read in order: the unsigned difference is the time gone by, across
// the 32-bit clock's wrap too for the short spans kept on it.
bool AtLeast(uint32_t now, uint32_t since, uint32_t ms) { return now - since >= ms; }
bool AtLeast(uint64_t now, uint64_t since, uint32_t ms) { return now - since >= ms; }

}  // namespace

CJoinAdmission::CJoinAdmission(std::function<uint32_t()> clock) : clock_(std::move(clock)) {}

CJoinAdmission::~CJoinAdmission() { WipeSecret(&cookieKey_); }

uint64_t CJoinAdmission::Now64() const {
  const uint32_t now = Now();
  // Read every tick, far more often than once a wrap: the unsigned step since the last read is the time gone by.
  clock64Ms_ += static_cast<uint32_t>(now - lastClockMs_);
  lastClockMs_ = now;
  return clock64Ms_;
}

void CJoinAdmission::Reset(const stHashKey& cookieKey) {
  WipeSecret(&cookieKey_);
  cookieKey_ = cookieKey;
  line_.clear();
  joins_.clear();
  penalties_.clear();
  std::fill(histories_.begin(), histories_.end(), stHistory());
  historiesDropped_ = 0;
  brake_ = stPenalty();
  buckets_.fill(stRateBudget());
  ports_.fill(stPort());
  all_ = stRateBudget();
  steady_ = stRateBudget();
  mostHandshakes_.store(0);
}

std::string CJoinAdmission::NetworkOf(const std::string& address) {
  const std::string host = address.substr(0, address.rfind('/'));
  static const std::string kMapped = "::ffff:";
  if (host.compare(0, kMapped.size(), kMapped) == 0 && host.find('.') != std::string::npos) {
    return host.substr(kMapped.size());
  }
  // A home is given a /56 (or a /48) of its own: its addresses and /64s are one network, so a fresh network
  // costs a stranger a home's prefix, not another address.
  std::string prefix;
  return NetSocket::Ipv6Prefix(host, kIpv6NetworkBits, &prefix) ? prefix + "/" + std::to_string(kIpv6NetworkBits)
                                                                : host;
}

// ---- cookies and answers ----

namespace {

uint64_t CookieOf(const stHashKey& key, const std::string& address, const std::string& publicKey, uint32_t slot) {
  std::string text = address;
  text += '|';
  text += publicKey;
  for (int i = 0; i < 4; ++i) text += static_cast<char>(slot >> (8 * i));
  // Never 0: a request without a cookie carries 0.
  return KeyedHash64(key, text.data(), text.size()) | 1;
}

}  // namespace

static_assert((CJoinAdmission::kCookieSlotMs & (CJoinAdmission::kCookieSlotMs - 1)) == 0,
              "a cookie slot must divide the clock's span");

uint64_t CJoinAdmission::Cookie(const std::string& address, const std::string& publicKey) const {
  return CookieOf(cookieKey_, address, publicKey, Now() / kCookieSlotMs);
}

bool CJoinAdmission::CookieHolds(const std::string& address, const std::string& publicKey, uint64_t cookie) const {
  const uint32_t now = Now();
  // The slot before is found on the clock itself, so the last slot before the wrap is the one before slot 0.
  return cookie != 0 && (cookie == CookieOf(cookieKey_, address, publicKey, now / kCookieSlotMs) ||
                         cookie == CookieOf(cookieKey_, address, publicKey, (now - kCookieSlotMs) / kCookieSlotMs));
}

bool CJoinAdmission::MayAnswer(const std::string& address) {
  const uint32_t now = Now();
  // A port's record is its own (its whole keyed hash is kept): another source that lands on its slot takes the
  // slot over and starts counting from 1, so a flood from ever new sources never looks steady.
  const uint64_t tag = KeyedHash64(cookieKey_, address.data(), address.size());
  stPort& port = ports_[tag % kPorts];
  if (port.tag != tag || port.asks == 0 || AtLeast(now, port.sinceMs, 1000)) {
    if (port.tag != tag) port = stPort();
    port.tag = tag;
    port.sinceMs = now;
    port.asks = 0;
  }
  ++port.asks;
  const std::string network = NetworkOf(address);
  stRateBudget& mine = buckets_[KeyedHash64(cookieKey_, network.data(), network.size()) % kBuckets];
  // The network's own budget first: a flood from one network spends only its own.
  const stRateBudget before = mine;
  if (mine.Take(now, kNetworkBurst, kNetworkPerSecond)) {
    if (all_.Take(now, kAllBurst, kAllPerSecond)) return true;
    mine = before;
  }
  if (port.asks < kSteadyAsks || (port.answered && !AtLeast(now, port.answeredMs, kSteadyGapMs))) return false;
  if (!steady_.Take(now, kSteadyBurst, kSteadyPerSecond)) return false;
  port.answered = true;
  port.answeredMs = now;
  return true;
}

// ---- the line ----

size_t CJoinAdmission::Handshakes(const std::string* network) const {
  size_t n = 0;
  for (const auto& kv : joins_) {
    if (kv.second.step == eStep::kHandshake && (!network || kv.second.network == *network)) ++n;
  }
  return n;
}

size_t CJoinAdmission::JoinsInHandshake() const { return Handshakes(nullptr); }

static_assert((CJoinAdmission::kHistorySlots & (CJoinAdmission::kHistorySlots - 1)) == 0,
              "the history table's sets are picked by the mark's low bits");

uint64_t CJoinAdmission::Mark(const std::string& network) const {
  // Keyed: a stranger cannot pick networks that share a set with a real joiner's.
  return KeyedHash64(cookieKey_, network.data(), network.size());
}

namespace {

// The second a history was last renewed holds it until this ms of the 64-bit clock.
uint64_t HistoryEndMs(uint32_t lastS) { return uint64_t{lastS} * 1000 + CJoinAdmission::kPenaltyMemoryMs; }
uint32_t HistoryTag(uint64_t mark) { return static_cast<uint32_t>(mark >> 32) | 1; }

}  // namespace

bool CJoinAdmission::History(const std::string& network, uint64_t mark, uint64_t now) const {
  const stHistory* set = &histories_[(mark & (kHistorySlots - 1)) * kHistoryWays];
  const uint32_t tag = HistoryTag(mark);
  for (size_t w = 0; w < kHistoryWays; ++w) {
    if (set[w].tag == tag && now < HistoryEndMs(set[w].lastS)) return true;
  }
  // A network whose set was full keeps its history while it has a wait on record.
  const auto p = penalties_.find(network);
  return p != penalties_.end() && !AtLeast(now, p->second.startMs, kPenaltyMemoryMs);
}

void CJoinAdmission::Remember(uint64_t mark, uint64_t now) {
  stHistory* set = &histories_[(mark & (kHistorySlots - 1)) * kHistoryWays];
  const uint32_t tag = HistoryTag(mark);
  stHistory* way = nullptr;
  for (size_t w = 0; w < kHistoryWays && !way; ++w) {
    if (set[w].tag == tag) way = &set[w];
  }
  for (size_t w = 0; w < kHistoryWays && !way; ++w) {
    if (set[w].tag == 0 || now >= HistoryEndMs(set[w].lastS)) way = &set[w];
  }
  if (!way) {
    // A full set: the network that cost the game least lately goes before its hour.
    way = std::min_element(set, set + kHistoryWays,
                           [](const stHistory& a, const stHistory& b) { return a.lastS < b.lastS; });
    ++historiesDropped_;
  }
  way->tag = tag;
  way->lastS = static_cast<uint32_t>(now / 1000);
}

bool CJoinAdmission::HasHistory(const std::string& address) const {
  const std::string network = NetworkOf(address);
  return History(network, Mark(network), Now64());
}

uint32_t CJoinAdmission::BrakeLeft(const std::string& network, uint64_t mark, uint64_t now) const {
  const uint32_t wait = History(network, mark, now) ? brake_.waitMs : std::min(brake_.waitMs, kFreshBrakeMs);
  const uint64_t gone = now - brake_.startMs;
  return gone >= wait ? 0 : static_cast<uint32_t>(wait - gone);
}

uint32_t CJoinAdmission::BrakeLeftMs(const std::string& address) const {
  const std::string network = NetworkOf(address);
  return BrakeLeft(network, Mark(network), Now64());
}

uint32_t CJoinAdmission::BrakeLeftMs() const {
  const uint64_t gone = Now64() - brake_.startMs;
  return gone >= brake_.waitMs ? 0 : static_cast<uint32_t>(brake_.waitMs - gone);
}

bool CJoinAdmission::MayBegin(const std::string& network, uint64_t mark, uint64_t now) const {
  return BrakeLeft(network, mark, now) == 0 && Handshakes(&network) < kMaxJoinsPerNetwork &&
         Handshakes(nullptr) < kMaxJoins;
}

std::deque<CJoinAdmission::stPlace>::iterator CJoinAdmission::PlaceOf(const std::string& network) {
  return std::find_if(line_.begin(), line_.end(), [&](const stPlace& p) { return p.network == network; });
}

void CJoinAdmission::DropSilentPlaces(uint64_t now) {
  line_.erase(std::remove_if(line_.begin(), line_.end(),
                             [&](const stPlace& p) { return AtLeast(now, p.lastAskMs, kLineSilenceMs); }),
              line_.end());
}

CJoinAdmission::stAnswer CJoinAdmission::Waiting(std::deque<stPlace>::iterator place, uint8_t reason, uint64_t now) {
  stAnswer a;
  a.reason = reason;
  a.place = static_cast<uint16_t>(place - line_.begin() + 1);
  place->reason = reason;
  // Its owner hears it waits often enough to know its host lives, whatever its network's budget.
  if (!place->noticed || AtLeast(now, place->lastNoticeMs, kNoticeGapMs)) {
    place->noticed = true;
    place->lastNoticeMs = now;
    a.notice = true;
  }
  return a;
}

void CJoinAdmission::ForgetOldPenalties(uint64_t now) {
  for (auto p = penalties_.begin(); p != penalties_.end();) {
    p = AtLeast(now, p->second.startMs, kPenaltyMemoryMs) ? penalties_.erase(p) : std::next(p);
  }
}

CJoinAdmission::stAnswer CJoinAdmission::Ask(const std::string& address, const std::string& publicKey) {
  const uint64_t now = Now64();
  DropSilentPlaces(now);
  ForgetOldPenalties(now);
  const std::string network = NetworkOf(address);
  const uint64_t mark = Mark(network);
  stAnswer a;
  const auto penalty = penalties_.find(network);
  if (penalty != penalties_.end() && !AtLeast(now, penalty->second.startMs, penalty->second.waitMs)) {
    // It holds no place meanwhile: the line is for joins that may begin.
    const auto place = PlaceOf(network);
    if (place != line_.end()) line_.erase(place);
    a.reason = penalty->second.cost != eCost::kUnfinished ? kJoinWaitPenalty : kJoinWaitUnfinished;
    a.notice = MayAnswer(address);
    return a;
  }
  const bool fresh = !History(network, mark, now);
  auto place = PlaceOf(network);
  if (place != line_.end() && place->owner != address) {
    // One place a network: another port of it (a friend behind the same router, or a flood) waits unlisted.
    a.reason = kJoinWaitNetwork;
    a.notice = MayAnswer(address);
    return a;
  }
  if (place == line_.end()) {
    if (line_.empty() && MayBegin(network, mark, now)) {
      a.go = true;
      return a;
    }
    if (line_.size() >= kLineLength && fresh) {
      // A full line gives a fresh network the last place of one with a history: a stranger's networks, once
      // they cost the game something, cannot keep real joiners out of the line.
      const auto last =
          std::find_if(line_.rbegin(), line_.rend(), [&](const stPlace& p) { return History(p.network, p.mark, now); });
      if (last != line_.rend()) line_.erase(std::next(last).base());
    }
    if (line_.size() >= kLineLength) {
      a.reason = kJoinWaitLineFull;
      a.notice = MayAnswer(address);
      return a;
    }
    line_.push_back(stPlace{network, mark, address, publicKey, now, now, false, kJoinWaitTurn});
    place = std::prev(line_.end());
  }
  place->lastAskMs = now;
  // Its cookie proved this key at this address: a newer copy there takes the place over from an older one.
  place->publicKey = publicKey;
  // The first place whose join may begin goes, fresh networks before those with a history whatever their
  // places; one held back only by its own network's join in its handshake lets the next go meanwhile.
  const auto mayBegin = [&](const stPlace& p) { return MayBegin(p.network, p.mark, now); };
  auto first = std::find_if(line_.begin(), line_.end(),
                            [&](const stPlace& p) { return mayBegin(p) && !History(p.network, p.mark, now); });
  if (first == line_.end()) first = std::find_if(line_.begin(), line_.end(), mayBegin);
  if (first == place) {
    a.go = true;
    a.place = static_cast<uint16_t>(place - line_.begin() + 1);
    return a;
  }
  uint8_t reason = kJoinWaitTurn;
  if (BrakeLeft(network, mark, now) != 0) {
    reason = kJoinWaitBrake;
  } else if (Handshakes(&network) >= kMaxJoinsPerNetwork) {
    reason = kJoinWaitNetwork;
  } else if (Handshakes(nullptr) >= kMaxJoins) {
    reason = kJoinWaitHandshakes;
  } else if (!fresh && first != line_.end() && !History(first->network, first->mark, now)) {
    reason = kJoinWaitFreshFirst;
  }
  return Waiting(place, reason, now);
}

CJoinAdmission::stAnswer CJoinAdmission::NoSlot(const std::string& address, const std::string& publicKey,
                                                bool mayComeFree) {
  const uint64_t now = Now64();
  const std::string network = NetworkOf(address);
  auto place = PlaceOf(network);
  if (!mayComeFree) {
    if (place != line_.end() && place->owner == address) line_.erase(place);
    return stAnswer();
  }
  if (place == line_.end()) {
    // Ask let it go with the line empty: it takes the first place, and the next free slot is its.
    line_.push_front(stPlace{network, Mark(network), address, publicKey, now, now, false, kJoinWaitSlots});
    place = line_.begin();
  }
  return Waiting(place, kJoinWaitSlots, now);
}

bool CJoinAdmission::LeaveLine(const std::string& address, const std::string& publicKey) {
  const auto place = PlaceOf(NetworkOf(address));
  if (place == line_.end() || place->owner != address || place->publicKey != publicKey) return false;
  line_.erase(place);
  return true;
}

// ---- the steps of a join ----

void CJoinAdmission::Began(uint8_t id, const std::string& address, const std::string& publicKey) {
  const auto place = PlaceOf(NetworkOf(address));
  if (place != line_.end() && place->owner == address) line_.erase(place);
  stJoin join;
  join.address = address;
  join.network = NetworkOf(address);
  join.mark = Mark(join.network);
  join.publicKey = publicKey;
  join.sinceMs = Now64();
  join.steppedMs = join.sinceMs;
  joins_[id] = join;
  mostHandshakes_.store(std::max(mostHandshakes_.load(), Handshakes(nullptr)));
}

void CJoinAdmission::Step(stJoin& j, uint64_t now) {
  eStep step = eStep::kHandshake;
  if (j.step == eStep::kInPlay) {
    step = eStep::kInPlay;
  } else if (j.listed) {
    step = eStep::kListed;
  } else if (j.reported) {
    step = eStep::kReported;
  } else if (j.agentState >= kAgentConnected) {
    step = eStep::kConnected;
  }
  if (step != j.step) {
    j.step = step;
    j.sinceMs = now;
    j.overdue = false;
  }
}

uint8_t CJoinAdmission::HandshakeOf(const std::string& address, const std::string& publicKey) const {
  for (const auto& kv : joins_) {
    const stJoin& j = kv.second;
    if (j.step == eStep::kHandshake && j.address == address && j.publicKey == publicKey) return kv.first;
  }
  return 0;
}

void CJoinAdmission::Observe(uint8_t id, int32_t agentState, uint32_t roundTripMs) {
  const auto it = joins_.find(id);
  if (it == joins_.end()) return;
  // The handshake's time runs from its first answer whatever steps it moves through: a step sent just before
  // the bound buys a stalled join no more.
  stJoin& j = it->second;
  const uint64_t now = Now64();
  if (agentState > j.agentState || (roundTripMs != 0 && j.roundTripMs == 0)) j.steppedMs = now;
  j.agentState = agentState;
  if (roundTripMs != 0) j.roundTripMs = roundTripMs;
  Step(j, now);
}

void CJoinAdmission::Reported(uint8_t id) {
  const auto it = joins_.find(id);
  if (it == joins_.end()) return;
  it->second.reported = true;
  Step(it->second, Now64());
}

std::vector<std::pair<uint8_t, uint32_t>> CJoinAdmission::SeeNodeList(const std::map<uint8_t, stSyncNode>& nodes) {
  std::vector<std::pair<uint8_t, uint32_t>> entered;
  const uint64_t now = Now64();
  for (auto& kv : joins_) {
    stJoin& j = kv.second;
    const auto node = nodes.find(kv.first);
    if (node == nodes.end() || j.step == eStep::kInPlay) continue;
    if (!j.listed) {
      j.listed = true;
      j.listedMs = now;
    }
    if (node->second.inGame) {
      j.step = eStep::kInPlay;
      j.sinceMs = now;  // it settles from here
      j.overdue = false;
      entered.emplace_back(kv.first, static_cast<uint32_t>(std::min<uint64_t>(now - j.listedMs, UINT32_MAX)));
    }
    Step(j, now);
  }
  return entered;
}

std::vector<CJoinAdmission::stOverdue> CJoinAdmission::Overdue(bool judgeStandStills) {
  std::vector<stOverdue> out;
  const uint64_t now = Now64();
  const bool othersWait = judgeStandStills && standStillRule.load() && OthersWait(now);
  for (auto& kv : joins_) {
    stJoin& j = kv.second;
    if (j.overdue) continue;
    // Reported, it waits for the host's stage select; in play, the lock-step watches it.
    const uint32_t bound = BoundOf(j);
    if (bound != 0 && AtLeast(now, j.sinceMs, bound)) {
      j.overdue = true;
      out.push_back({kv.first, j.step, bound, j.address});
    } else if (othersWait && j.step == eStep::kHandshake && AtLeast(now, j.steppedMs, StepGapOf(j))) {
      j.overdue = true;
      out.push_back({kv.first, j.step, StepGapOf(j), j.address, true});
    }
  }
  return out;
}

uint32_t CJoinAdmission::StepGapOf(const stJoin& j) {
  // Past its probes with no round trip measured (a path that loses every large probe), its clock phase may wait
  // on the longest round trip; the whole handshake's bound, with no round trip counted, still holds it.
  if (j.roundTripMs == 0) {
    return j.agentState > kAgentSizeProbe ? CAgent::BoundMs(kStepGapMs, CAgent::kMaxReportedRoundTrip, kStepGapTrips)
                                          : kMaxHandshakeTripMs;
  }
  return CAgent::BoundMs(kStepGapMs, j.roundTripMs <= kMaxHandshakeTripMs ? j.roundTripMs : 0, kStepGapTrips);
}

bool CJoinAdmission::OthersWait(uint64_t now) const {
  return std::any_of(line_.begin(), line_.end(),
                     [&](const stPlace& p) { return !AtLeast(now, p.lastAskMs, kLineSilenceMs); });
}

uint32_t CJoinAdmission::BoundOf(const stJoin& j) const {
  switch (j.step) {
    case eStep::kHandshake:
      // A first probe later than any honest slow link's answer buys nothing.
      return CAgent::BoundMs(stepMs, j.roundTripMs <= kMaxHandshakeTripMs ? j.roundTripMs : 0, kHandshakeTrips);
    case eStep::kConnected:
      return CAgent::BoundMs(kReportMs, SlowestTrip(j), kReportTrips);
    case eStep::kListed:
      return CAgent::BoundMs(enterPlayMs, SlowestTrip(j), kEnterPlayTrips);
    default:
      return 0;
  }
}

uint32_t CJoinAdmission::StepBoundMs(uint8_t id) const {
  const auto it = joins_.find(id);
  return it == joins_.end() ? 0 : BoundOf(it->second);
}

void CJoinAdmission::Escalate(stPenalty& p, uint64_t now, uint32_t firstMs, uint32_t maxMs, uint32_t memoryMs) {
  const bool fresh = p.waitMs == 0 || AtLeast(now, p.startMs, memoryMs);
  p.waitMs = fresh ? firstMs : std::min(p.waitMs * 2, maxMs);
  p.startMs = now;
}

bool CJoinAdmission::Settled(const stJoin& j, uint64_t now) const {
  return j.step == eStep::kInPlay && AtLeast(now, j.sinceMs, kSettleMs);
}

uint32_t CJoinAdmission::OwedLimitMs(uint8_t id) const {
  const auto it = joins_.find(id);
  if (it == joins_.end()) return CFrameSync::kOwedFrameMs;
  const stJoin& j = it->second;
  const uint64_t now = Now64();
  const bool suspect = j.step == eStep::kInPlay && !Settled(j, now) && History(j.network, j.mark, now);
  // A suspect's allowance is a newcomer's, never less: the stand-stills of a removal are nobody's debt but the
  // lost node's (the agent list counts an owed frame from the removal's end), and its frames come over its link.
  return j.step == eStep::kListed || suspect ? CAgent::BoundMs(kNewcomerOwedMs, SlowestTrip(j), kOwedTrips)
                                             : CFrameSync::kOwedFrameMs;
}

uint32_t CJoinAdmission::Penalize(uint8_t id, eCost cost) {
  const auto it = joins_.find(id);
  if (it == joins_.end()) return 0;
  const uint64_t now = Now64();
  if (cost != eCost::kLied && Settled(it->second, now)) return 0;
  Remember(it->second.mark, now);
  // A stall held a slot and stood nothing still: a history, no wait.
  if (cost == eCost::kStalled) return 0;
  // Only a stand-still costs other joins anything: a join that did not finish stood nothing still.
  if (cost != eCost::kUnfinished) Escalate(brake_, now, kFirstBrakeMs, kMaxBrakeMs, kBrakeMemoryMs);
  ForgetOldPenalties(now);
  auto p = penalties_.find(it->second.network);
  if (p == penalties_.end()) {
    if (penalties_.size() >= kMaxPenalties) {
      // The one whose last close is oldest goes first.
      const auto oldest = std::max_element(penalties_.begin(), penalties_.end(), [&](const auto& a, const auto& b) {
        return now - a.second.startMs < now - b.second.startMs;
      });
      penalties_.erase(oldest);
    }
    p = penalties_.emplace(it->second.network, stPenalty()).first;
  }
  Escalate(p->second, now, kFirstPenaltyMs, kMaxPenaltyMs, kPenaltyMemoryMs);
  if (cost == eCost::kLied) p->second.waitMs = kMaxPenaltyMs;
  p->second.cost = cost;
  return p->second.waitMs;
}

bool CJoinAdmission::WasInPlay(uint8_t id) const {
  const auto it = joins_.find(id);
  return it != joins_.end() && it->second.step == eStep::kInPlay;
}

bool CJoinAdmission::MayComeFree(uint8_t id) const {
  const auto it = joins_.find(id);
  if (it == joins_.end()) return false;
  const stJoin& j = it->second;
  const uint64_t now = Now64();
  if (j.step != eStep::kInPlay && j.step != eStep::kReported) return true;
  return !Settled(j, now) && History(j.network, j.mark, now);
}

void CJoinAdmission::Ended(uint8_t id) {
  const auto it = joins_.find(id);
  if (it == joins_.end()) return;
  const uint64_t now = Now64();
  if (it->second.step == eStep::kHandshake && OthersWait(now)) Remember(it->second.mark, now);
  joins_.erase(it);
}

}  // namespace Network
