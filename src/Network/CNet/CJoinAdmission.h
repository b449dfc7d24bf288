#pragma once
// The host's rules for letting joiners in: the cookie a join request must bring back, the answers a stranger
// may get, the bounds on joins in their handshake, the line of joins that wait (served in the order they
// came, networks with a history after fresh ones), the time each step of a join may take up to being in play,
// the wait of a network whose copy stood the game still or did not finish its join, and the brake on joins
// after stand-stills. Driven by the clock it is given (read at least once in every 49.7 days: the agent list
// reads it every tick) and by what the agent list tells it; it keeps no link and sends nothing. Not
// thread-safe: the agent list calls it under its map lock.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/os/KeyedHash.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CFrameSync.h"
#include "src/Network/CNet/CNetCodec.h"
#include "src/Network/CNet/RateBudget.h"

namespace Network {

class CJoinAdmission {
 public:
  // Joins in their handshake at once, from one network (an IPv4 address, or an IPv6 /56: a home's whole
  // prefix, so fresh networks cost a stranger more than a new address) and in all.
  static constexpr size_t kMaxJoinsPerNetwork = 1;
  static constexpr size_t kMaxJoins = 4;
  // Waiting joins, one place per network; a join beyond waits without a place until one comes free.
  static constexpr size_t kLineLength = 16;
  // A waiting join whose joiner sent no request this long leaves the line (a joiner sends one every tick).
  static constexpr uint32_t kLineSilenceMs = 3000;
  // A line place's owner is told it waits at most this often.
  static constexpr uint32_t kNoticeGapMs = 100;
  // Each step of a join is bounded by its time on a fast link and as many round trips of the slow links it
  // waits on as the step takes (CAgent::BoundMs: a round trip counts no more than the game's cap of 2 s, so
  // every bound has a ceiling).
  // The longest a join's whole handshake may take, from its first answer: whatever steps a stalled join sends,
  // it holds its network and its slot no longer. Its round trips are the joiner's: the time from the answer to
  // its first size probe, when that comes within kMaxHandshakeTripMs (later, the join is no slow honest one).
  static constexpr uint32_t kStepMs = 5000;
  static constexpr uint32_t kHandshakeTrips = 5;
  static constexpr uint32_t kMaxHandshakeTripMs = 2500;
  // While another join waits, a join in its handshake keeps its slot only while it keeps stepping: its first size
  // probe within kMaxHandshakeTripMs of its first answer (an honest joiner's comes one round trip after it, and
  // each tick resends what was lost), each later step within kStepGapMs and kStepGapTrips of its round trips
  // (an honest one's within two and the ticks of its probes). One that stands still longer stalled: the slot
  // goes to the next in line, and a stranger's first round of fresh networks passes before a real joiner's
  // minute does.
  static constexpr uint32_t kStepGapMs = 1500;
  static constexpr uint32_t kStepGapTrips = 4;
  // Connected, the joiner makes its links to the other nodes (each may take 10 s before it goes through the
  // relay) and then reports: this long at most.
  static constexpr uint32_t kReportMs = 15000;
  static constexpr uint32_t kReportTrips = 3;
  // A newcomer in the node list is in play within this (its start data over a slow, lossy link and a slow
  // disk's load take a few seconds). The lock-step goes at the pace of its slowest link, which the newcomer's
  // start frames, its start data and its first frames all wait on.
  static constexpr uint32_t kEnterPlayMs = 30000;
  static constexpr uint32_t kEnterPlayTrips = 10;
  // A network whose copy stood the game still or did not finish its join in time waits this long before its
  // next join, twice as long each time again, at most kMaxPenaltyMs; forgotten kPenaltyMemoryMs after its
  // last. Until then the network has a history: its joins go after those of fresh networks. A join that
  // stalled or fell silent in its handshake gives its network a history alone.
  static constexpr uint32_t kFirstPenaltyMs = 15000;
  static constexpr uint32_t kMaxPenaltyMs = 600000;
  static constexpr uint32_t kPenaltyMemoryMs = 3600000;
  // The waits are kept for this many networks (the oldest goes first). Histories are kept apart, in a table of
  // kHistorySlots sets of kHistoryWays: a network leaves it before its hour only when its set is full, so a
  // stranger cannot make its networks fresh again by costing the game from more networks than there are waits.
  static constexpr size_t kMaxPenalties = 256;
  static constexpr size_t kHistorySlots = 16384;
  static constexpr size_t kHistoryWays = 4;
  // A newcomer let into the lock-step and not yet in play sends a heartbeat every frame: a frame it owes
  // stands the game still at most kNewcomerOwedMs (its frames come within a round trip; this is many of the
  // slowest). A player is settled kSettleMs after it entered play. Until then a stand-still, by silence or
  // owing frames, costs its network a wait, and one from a network with a history is waited for no longer
  // than a newcomer is (a fresh network's player may load a stage on a slow disk); a settled player's drop
  // costs none, and it may rejoin at once.
  static constexpr uint32_t kNewcomerOwedMs = 2000;
  static constexpr uint32_t kOwedTrips = 3;
  static constexpr uint32_t kSettleMs = 60000;
  // Newcomers that stand the game still brake joins, whatever their networks: after the k-th such stand-still
  // within kBrakeMemoryMs of the one before, no join from a network with a history begins for
  // kFirstBrakeMs << (k - 1), at most kMaxBrakeMs, and none from a fresh network for the first kFreshBrakeMs of
  // that. A stranger's networks each stand the game still once, and then ever more rarely; a real joiner, from
  // a fresh network, is held back a few seconds at a time, a small part of its minute.
  static constexpr uint32_t kFirstBrakeMs = 5000;
  static constexpr uint32_t kMaxBrakeMs = 120000;
  static constexpr uint32_t kFreshBrakeMs = 2000;
  static constexpr uint32_t kBrakeMemoryMs = 600000;
  // Answers to strangers (cookies, and wait notices to those without a place): per network a burst of
  // kNetworkBurst, then kNetworkPerSecond; in all kAllBurst, then kAllPerSecond. A forged flood cannot make
  // the host a source of traffic, and a real joiner's first request finds its network's budget whole.
  static constexpr uint32_t kNetworkBurst = 8;
  static constexpr uint32_t kNetworkPerSecond = 20;
  static constexpr uint32_t kAllBurst = 64;
  static constexpr uint32_t kAllPerSecond = 500;
  // Once those are spent by a flood, a port that keeps asking (a joiner sends its request every tick; a forged
  // flood rarely repeats a source) is still answered: after kSteadyAsks asks within a second, once every
  // kSteadyGapMs, at most kSteadyPerSecond of them in all. The host still answers far fewer than it is sent.
  static constexpr uint32_t kSteadyAsks = 5;
  static constexpr uint32_t kSteadyGapMs = 500;
  static constexpr uint32_t kSteadyBurst = 16;
  static constexpr uint32_t kSteadyPerSecond = 50;
  // A cookie holds for its time slot and the one after. A power of two: the 32-bit millisecond clock holds a
  // whole number of slots, so every slot is as long and follows the last across the clock's wrap too.
  static constexpr uint32_t kCookieSlotMs = 8192;

  // The steps of a join, from its first answer to being in play.
  enum class eStep : uint8_t { kHandshake, kConnected, kReported, kListed, kInPlay };
  // What a closed copy cost: it stood the game still (silent or owing frames once let in, or not in play in
  // time), which brakes joins and costs its network a wait; or it did not finish its join (no report in time),
  // which stood nothing still and costs its network's wait alone; or its join stalled or fell silent in its
  // handshake, which held a slot and costs its network a history alone (a path that fails can stall a real
  // joiner's handshake too: it goes after fresh networks, and waits for nothing).
  // kLied: it sent copies different input for one frame, which put an honest copy out of step; its network waits
  // the longest, however long it played.
  enum class eCost : uint8_t { kStoodStill, kUnfinished, kStalled, kLied };

  struct stAnswer {
    bool go = false;  // the join begins now
    uint8_t reason = kJoinWaitNone;
    uint16_t place = 0;   // in line, from 1; 0: none
    bool notice = false;  // a wait notice may go back
  };
  struct stOverdue {
    uint8_t id;
    eStep step;
    uint32_t ms;  // the bound it overstayed
    std::string address;
    bool stoodStill = false;  // a handshake that made no step for `ms` while another join waited
  };

  explicit CJoinAdmission(std::function<uint32_t()> clock);
  ~CJoinAdmission();
  CJoinAdmission(const CJoinAdmission&) = delete;
  CJoinAdmission& operator=(const CJoinAdmission&) = delete;

  // A new game: a fresh cookie secret (the last one wiped), and nothing of the last game remembered.
  void Reset(const stHashKey& cookieKey);
  // The network an address key ("host/port") belongs to: an IPv4 address (also as an IPv4-mapped IPv6 one),
  // or an IPv6 address's /56.
  static std::string NetworkOf(const std::string& address);
  static constexpr int kIpv6NetworkBits = 56;

  // The cookie a join request from `address` with the joiner's public key brings back (never 0), and whether
  // one holds now.
  uint64_t Cookie(const std::string& address, const std::string& publicKey) const;
  bool CookieHolds(const std::string& address, const std::string& publicKey, uint64_t cookie) const;
  // Whether a stranger at `address` may be answered now (a cookie, or a wait notice without a place): takes
  // from its network's budget and from the whole.
  bool MayAnswer(const std::string& address);

  // A join request from `address` with the joiner's public key that brought its cookie back: whether its join
  // begins now, or why it waits. A join that may begin still holds its place until it Began, or is refused.
  stAnswer Ask(const std::string& address, const std::string& publicKey);
  // The join Ask let begin found no free player slot; `mayComeFree`: one is held by a copy leaving, silent or
  // joining, and the join waits for it at the head of the line; else it is refused and leaves the line.
  stAnswer NoSlot(const std::string& address, const std::string& publicKey, bool mayComeFree);
  // The joiner at `address` with `publicKey` said goodbye before its join began: its place is given up, if that
  // key holds it (an old copy's goodbye never takes the place of a newer copy on the same address and port).
  bool LeaveLine(const std::string& address, const std::string& publicKey);
  // Its join began with node id `id`: it leaves the line, and its steps are timed from now.
  void Began(uint8_t id, const std::string& address, const std::string& publicKey);
  // The join in its handshake from `address` that asked with `publicKey`, whose goodbye frees its slot (0: none).
  uint8_t HandshakeOf(const std::string& address, const std::string& publicKey) const;
  // The agent of join `id` is in agent state `state` now (a step of the handshake, or connected), and its link's
  // round trip measured so far (0: none yet); it sent its connection report.
  void Observe(uint8_t id, int32_t agentState, uint32_t roundTripMs = 0);
  // The longest round trip of the links of the nodes in the game: the lock-step waits on the slowest.
  void SetGameRoundTrip(uint32_t ms) { gameRoundTripMs_ = ms; }
  uint32_t GameRoundTripMs() const { return gameRoundTripMs_; }
  void Reported(uint8_t id);
  // The lock-step's node list: the joins in it, and those in play. Returns the ids that entered play since
  // the last look, each with the milliseconds since it was listed.
  std::vector<std::pair<uint8_t, uint32_t>> SeeNodeList(const std::map<uint8_t, stSyncNode>& nodes);
  // The joins that stayed longer than their step's bound, or (`judgeStandStills`: the caller read what came
  // lately) in their handshake made no step for its gap while another join waited; each told once.
  std::vector<stOverdue> Overdue(bool judgeStandStills = true);
  // Join `id`'s copy stood the game still, did not finish its join, or stalled in its handshake (`cost`):
  // unless it had settled, its network has a history, waits before its next join unless it stalled, and a
  // stand-still brakes joins. The network's wait, in ms (0: a stall, a settled player, or not a join this unit
  // knows).
  uint32_t Penalize(uint8_t id, eCost cost = eCost::kStoodStill);
  // How long the lock-step waits for a frame of node `id` before it is closed: kNewcomerOwedMs and kOwedTrips of
  // the slowest link it waits on while it is let in and not yet in play, or in play and not settled with a
  // history; CFrameSync::kOwedFrameMs otherwise (and for a node this unit does not know).
  uint32_t OwedLimitMs(uint8_t id) const;
  // The bound of the step join `id` is on now (0: none, or not a join this unit knows).
  uint32_t StepBoundMs(uint8_t id) const;
  // Joins from networks with a history are braked now for this long still (0: not braked); those from the
  // network of `address`, for this long.
  uint32_t BrakeLeftMs() const;
  uint32_t BrakeLeftMs(const std::string& address) const;
  // Whether the network of `address` has a history: a copy from it was penalized within kPenaltyMemoryMs.
  bool HasHistory(const std::string& address) const;
  // Join `id` was in play.
  bool WasInPlay(uint8_t id) const;
  // Whether a join that finds every slot held should wait for join `id`'s: it is on a step whose time is
  // bounded (its handshake, connected, or let into play: its slot comes free within that bound unless it moves
  // on), or it comes from a network with a history and has not settled (reported and waiting to be let in, or
  // in play), where a stranger's copy that stands the game still is closed soon. A slot held by a settled player, or by a copy
  // from a fresh network past its timed steps, counts as a player's: a join finding only such is refused.
  bool MayComeFree(uint8_t id) const;
  // The link of join `id` ended: it is forgotten. One that ends in its handshake while another join waits (it
  // said goodbye, or closed) held a slot the other waited for: its network has a history, as a stalled one's
  // does, so a stranger cannot keep its networks fresh by leaving just before the host would end it.
  void Ended(uint8_t id);

  size_t LineLength() const { return line_.size(); }
  // Networks that left the history table before their hour because their set was full.
  uint64_t HistoriesDropped() const { return historiesDropped_; }
  size_t JoinsInHandshake() const;
  // The most joins that were in their handshake at once.
  size_t MostJoinsInHandshake() const { return mostHandshakes_.load(); }
  // kStepMs and kEnterPlayMs, unless a test changes them (from its own thread, while the transport runs).
  std::atomic<uint32_t> stepMs{kStepMs};
  std::atomic<uint32_t> enterPlayMs{kEnterPlayMs};
  // Off, a handshake that stands still keeps its slot to its bound while others wait (a test holds a stalled
  // handshake past a waiting joiner's timers so).
  std::atomic<bool> standStillRule{true};

 private:
  struct stPlace {
    std::string network;
    uint64_t mark = 0;      // the network's keyed hash, its key in the history table
    std::string owner;      // the address of the join that holds it
    std::string publicKey;  // the key it last asked with
    uint64_t lastAskMs = 0;
    uint64_t lastNoticeMs = 0;
    bool noticed = false;
    uint8_t reason = kJoinWaitTurn;
  };
  struct stJoin {
    std::string address, network, publicKey;
    uint64_t mark = 0;
    eStep step = eStep::kHandshake;
    int32_t agentState = 0;
    bool reported = false;
    bool listed = false;
    bool overdue = false;
    uint64_t sinceMs = 0;   // in this step (the handshake: from its first answer)
    uint64_t steppedMs = 0;  // the handshake's last step: its first answer, its first probe, a new agent state
    uint64_t listedMs = 0;  // first seen in the node list
    uint32_t roundTripMs = 0;
  };
  struct stPenalty {
    uint64_t startMs = 0;  // the last close
    uint32_t waitMs = 0;   // from then
    eCost cost = eCost::kStoodStill;
  };
  // A network with a history: the high half of its mark (never 0; 0 is a free way), and the second it last cost
  // the game something, on the 64-bit clock.
  struct stHistory {
    uint32_t tag = 0;
    uint32_t lastS = 0;
  };
  // A source port's asks in the second from `sinceMs`, and when it was last answered for them.
  struct stPort {
    uint64_t tag = 0;
    uint32_t sinceMs = 0;
    uint32_t asks = 0;
    uint32_t answeredMs = 0;
    bool answered = false;
  };

  uint32_t Now() const { return clock_(); }
  // The clock in 64 bits: every time the unit keeps is on it, so no wait, brake or step comes back when the
  // 32-bit clock wraps.
  uint64_t Now64() const;
  bool Settled(const stJoin& j, uint64_t now) const;
  uint32_t BoundOf(const stJoin& j) const;
  // How long a handshake may stand between two steps while another join waits.
  static uint32_t StepGapOf(const stJoin& j);
  // A join waits in the line (its owner asked within kLineSilenceMs).
  bool OthersWait(uint64_t now) const;
  // The round trip a join's lock-step steps wait on: its own link's, or a slower one of the game's.
  uint32_t SlowestTrip(const stJoin& j) const { return std::max(j.roundTripMs, gameRoundTripMs_); }
  // The next wait of `p`: `firstMs` when it is new or its last was `memoryMs` ago, else twice the last, at most
  // `maxMs`; timed from `now`.
  static void Escalate(stPenalty& p, uint64_t now, uint32_t firstMs, uint32_t maxMs, uint32_t memoryMs);
  void DropSilentPlaces(uint64_t now);
  void ForgetOldPenalties(uint64_t now);
  uint64_t Mark(const std::string& network) const;
  bool History(const std::string& network, uint64_t mark, uint64_t now) const;
  void Remember(uint64_t mark, uint64_t now);
  uint32_t BrakeLeft(const std::string& network, uint64_t mark, uint64_t now) const;
  bool MayBegin(const std::string& network, uint64_t mark, uint64_t now) const;
  size_t Handshakes(const std::string* network) const;
  // The place of `network` (line_.end(): none).
  std::deque<stPlace>::iterator PlaceOf(const std::string& network);
  stAnswer Waiting(std::deque<stPlace>::iterator place, uint8_t reason, uint64_t now);
  void Step(stJoin& join, uint64_t now);

  std::function<uint32_t()> clock_;
  uint32_t gameRoundTripMs_ = 0;
  mutable uint32_t lastClockMs_ = 0;
  mutable uint64_t clock64Ms_ = 0;
  stHashKey cookieKey_;
  std::deque<stPlace> line_;
  std::map<uint8_t, stJoin> joins_;
  std::map<std::string, stPenalty> penalties_;
  std::vector<stHistory> histories_ = std::vector<stHistory>(kHistorySlots * kHistoryWays);
  uint64_t historiesDropped_ = 0;
  // The brake on joins: the last newcomer that stood the game still, and the wait from then.
  stPenalty brake_;
  // Networks share buckets by a keyed hash of their text: a stranger cannot aim at another's.
  static constexpr size_t kBuckets = 4096;
  std::array<stRateBudget, kBuckets> buckets_{};
  static constexpr size_t kPorts = 16384;
  std::array<stPort, kPorts> ports_{};
  stRateBudget all_, steady_;
  std::atomic<size_t> mostHandshakes_{0};
};

}  // namespace Network
