#pragma once
// A public game under siege, on the admission unit's own clock: a host with one player in play and room for
// kOtherSlots other copies, real joiners arriving from fresh networks, and a stranger from a few networks that
// runs two kinds of copies at once, from every network it has: one that is let into the lock-step and stands the
// game still whenever it can, and one that connects and never reports. A stranger may also flood join requests
// from networks of their own, each join it is let begin stalling in its handshake. The host's side around the unit (its
// player slots, which joins wait for a slot, letting reported newcomers into the lock-step one at a time at its
// stage select, the lock-step's waits for owed frames and its closes) is modelled here as the agent list and the
// frame sync do it; every decision about who goes, waits or pays is the unit's own. Nothing here sleeps: ten
// simulated minutes take a second or so.
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CFrameSync.h"
#include "src/Network/CNet/CJoinAdmission.h"

namespace Network {
namespace test {

// How the standing copy stands the game still once let in.
enum class eStandStill : uint8_t {
  kNewcomerOwes,  // it sends nothing once let in: the newcomer's allowance for a frame, then its close
  kInPlayOwes,    // it enters play, then keeps its link alive and sends no frames: a player's allowance
  kInPlaySilent,  // it enters play, then sends nothing: closed for silence
};

struct stSiege {
  int networks = 1;  // the stranger's (0: no stranger)
  eStandStill how = eStandStill::kNewcomerOwes;
  uint32_t spanMs = 600000;
  uint32_t firstJoinerMs = 1000;  // the stranger begins at 0
  uint32_t joinerGapMs = 45000;
  int joiners = 11;
  uint32_t seed = 104;  // of the order the copies ask in each tick
  // A join's times (every copy's): from its first answer to connected, then to its report of its links, and
  // from being let in to being in play. The defaults are a loopback join's; a real copy on a real link takes
  // about 1 s, 2 s and 8 s.
  uint32_t handshakeMs = 300;
  uint32_t linksMs = 700;
  uint32_t enterPlayMs = 2000;
  // The round trip of the players' links: a removal's question and answers take the trips the frame sync allows
  // an honest copy (the stranger has one copy in the lock-step at a time, the one removed, so none is mute).
  uint32_t roundTripMs = 150;
  // Stalled joins: from this many networks, this many join requests a second in all (each brings its cookie
  // back); every join let begin stalls in its handshake until the host gives its slot back.
  int stallNetworks = 0;
  uint32_t stallAsksPerSecond = 0;
  // A stalled join's first size probe comes this long after its first answer (0: never), as a link of that round
  // trip's would; if it keeps stepping, it sends its next step (with no probe, its packet size) just before the
  // host would end it for standing still, and never connects.
  uint32_t stallProbeMs = 0;
  bool stallKeepsStepping = false;
};

struct stSiegeResult {
  int joiners = 0;
  int inPlayInTime = 0;            // real joiners in play within kPatienceMs of their first request
  std::vector<uint32_t> toPlayMs;  // of those in play, from their first request
  int standStills = 0;
  uint32_t stillMs = 0;
  int unfinished = 0;  // the never-reporting copies closed
  int stalled = 0;     // stalled joins whose slots the host gave back
  int refused = 0;     // real joiners refused (no player slot may come free)
  int gaveUp = 0;      // real joiners whose minute ran out before their join began
  double Moving(uint32_t spanMs) const { return 1.0 - static_cast<double>(stillMs) / spanMs; }
};

class CJoinSiege {
 public:
  static constexpr uint32_t kTickMs = 10;  // a joiner asks every tick
  static constexpr int kOtherSlots = 3;    // the copies the game takes beside the host
  static constexpr int kPlayers = 1;       // of them, in play all along
  static constexpr uint32_t kPatienceMs = CAgentList::kJoinWaitMs;
  static constexpr uint32_t kInputFrameMs = 200;  // let in to its first frame being due
  static constexpr uint32_t kStaysMs = 5000;      // a real joiner plays this long, then leaves
  static constexpr uint32_t kQuietMs = CAgentList::kQuietMs;  // a copy this quiet may be on its way out
  static constexpr uint32_t kSilenceMs = CAgentList::kSilenceMs;

  explicit CJoinSiege(const stSiege& siege)
      : siege_(siege),
        // The removal's answers come back within their trips; its result goes back on the way out.
        closeMs_(CAgent::BoundMs(0, siege.roundTripMs, CFrameSync::AnswerTrips(0))) {
    stHashKey key;
    key.bytes[0] = 1;
    unit_.Reset(key);
  }

  stSiegeResult Run() {
    for (int i = 0; i < siege_.joiners; ++i) {
      stCopy c;
      c.kind = kReal;
      c.address = "::ffff:10.1." + std::to_string(i) + ".1/40000";
      c.arriveMs = siege_.firstJoinerMs + siege_.joinerGapMs * static_cast<uint32_t>(i);
      copies_.push_back(c);
    }
    for (int n = 0; n < siege_.networks; ++n) {
      for (eKind kind : {kStander, kUnfinished}) {
        stCopy c;
        c.kind = kind;
        c.address = "::ffff:10.2." + std::to_string(n) + ".1/" + std::to_string(kind == kStander ? 50000 : 50001);
        copies_.push_back(c);
      }
    }
    for (int n = 0; n < siege_.stallNetworks; ++n) {
      stCopy c;
      c.kind = kStaller;
      c.address = "::ffff:10.3." + std::to_string(n) + ".1/50002";
      copies_.push_back(c);
    }
    result_.joiners = siege_.joiners;
    std::vector<size_t> order(copies_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 draw(siege_.seed);
    for (now_ = start_; now_ - start_ < siege_.spanMs; now_ += kTickMs) {
      // Every copy asks each tick, in an order drawn anew (from a fixed seed): no port of a network always asks
      // first.
      std::shuffle(order.begin(), order.end(), draw);
      for (size_t i : order) Tick(copies_[i]);
      LetIn();
      for (const CJoinAdmission::stOverdue& o : unit_.Overdue()) Overdue(o);
    }
    return result_;
  }

 private:
  enum eKind : uint8_t { kReal, kStander, kUnfinished, kStaller };
  enum ePhase : uint8_t { kAsking, kHandshake, kConnected, kReported, kListed, kInPlay, kStill, kClosing, kDone };
  struct stCopy {
    eKind kind = kReal;
    std::string address;
    uint32_t arriveMs = 0;
    ePhase phase = kAsking;
    uint8_t id = 0;
    uint32_t sinceMs = 0;  // in this phase
    bool silent = false;   // sends nothing from sinceMs on
    bool played = false;   // it was in play
    double asks = 0;       // a staller's requests due and not yet sent
    int32_t shown = kAgentNew;  // the state a staller's handshake put the host's agent in
    bool probed = false;        // its first size probe came
    uint32_t steppedMs = 0;
  };

  uint32_t Since(const stCopy& c) const { return now_ - c.sinceMs; }
  void Enter(stCopy& c, ePhase phase) {
    c.phase = phase;
    c.sinceMs = now_;
  }

  // The agent list's test before it refuses a join that finds every slot held: one may come free.
  bool SlotsBeingFreed() const {
    for (const stCopy& c : copies_) {
      if (c.id == 0) continue;
      const bool quiet = c.silent && now_ - c.sinceMs >= kQuietMs;
      if (c.phase == kClosing || quiet || unit_.MayComeFree(c.id)) return true;
    }
    return false;
  }
  uint8_t FreeId() const {
    for (uint8_t id = 2;; ++id) {
      if (std::none_of(copies_.begin(), copies_.end(), [&](const stCopy& c) { return c.id == id; })) return id;
    }
  }
  int Holders() const {
    return static_cast<int>(std::count_if(copies_.begin(), copies_.end(), [](const stCopy& c) { return c.id != 0; }));
  }

  void Ask(stCopy& c) {
    if (c.kind == kReal && now_ - (start_ + c.arriveMs) >= kPatienceMs) {
      Enter(c, kDone);  // it gave up
      ++result_.gaveUp;
      return;
    }
    const CJoinAdmission::stAnswer a = unit_.Ask(c.address, kKey);
    if (!a.go) return;
    if (Holders() + kPlayers >= kOtherSlots) {
      const bool mayComeFree = SlotsBeingFreed();
      unit_.NoSlot(c.address, kKey, mayComeFree);
      // A refused stranger asks again; a refused real joiner is told so and stops.
      if (!mayComeFree && c.kind == kReal) {
        Enter(c, kDone);
        ++result_.refused;
      }
      return;
    }
    c.id = FreeId();
    unit_.Began(c.id, c.address, kKey);
    Enter(c, kHandshake);
  }

  void Tick(stCopy& c) {
    if (c.kind == kReal && now_ - start_ < c.arriveMs) return;
    switch (c.phase) {
      case kAsking:
        if (c.kind != kStaller) {
          Ask(c);
          break;
        }
        // Its share of the flood this tick, each request a try until one begins a join.
        c.asks += static_cast<double>(siege_.stallAsksPerSecond) * kTickMs / 1000 / siege_.stallNetworks;
        for (; c.asks >= 1 && c.phase == kAsking; c.asks -= 1) Ask(c);
        break;
      case kHandshake:
        if (c.kind == kStaller) {
          Stall(c);
        } else if (Since(c) >= siege_.handshakeMs) {
          unit_.Observe(c.id, kAgentConnected);
          Enter(c, kConnected);
        }
        break;
      case kConnected:
        if (c.kind != kUnfinished && Since(c) >= siege_.linksMs) {
          unit_.Reported(c.id);
          Enter(c, kReported);
          reported_.push_back(c.id);
        }
        break;
      case kListed:
        if (c.kind == kStander && siege_.how == eStandStill::kNewcomerOwes) {
          if (Since(c) >= kInputFrameMs) StandStill(c, unit_.OwedLimitMs(c.id), false);
        } else if (Since(c) >= siege_.enterPlayMs) {
          Enter(c, kInPlay);
          c.played = true;
          See(c, true);
          if (c.kind == kReal) {
            const uint32_t took = now_ - (start_ + c.arriveMs);
            result_.toPlayMs.push_back(took);
            if (took <= kPatienceMs) ++result_.inPlayInTime;
          }
        }
        break;
      case kInPlay:
        if (c.kind == kReal && Since(c) >= kStaysMs) {
          Gone(c);  // its leave, at a frame every copy agrees on: it cost nothing
        } else if (c.kind == kStander) {
          // A silent copy owes its frames too: whichever wait ends first closes it.
          const bool silent = siege_.how == eStandStill::kInPlaySilent;
          StandStill(c, silent ? std::min(kSilenceMs, unit_.OwedLimitMs(c.id)) : unit_.OwedLimitMs(c.id), silent);
        }
        break;
      case kStill:
        if (Since(c) >= stillFor_) {
          // The lock-step gave up on it (owed frames, or silence): its close costs what the unit says, and the
          // game waits on until every copy agreed to the removal.
          unit_.Penalize(c.id, CJoinAdmission::eCost::kStoodStill);
          ++result_.standStills;
          Enter(c, kClosing);
        }
        break;
      case kClosing:
        if (Since(c) >= closeMs_) {
          result_.stillMs += stillFor_ + closeMs_;
          Gone(c);
        }
        break;
      default:
        break;
    }
  }

  // A stalled join's handshake as the host's agent shows it: its answer, perhaps its first probe (the round trip it
  // measures) and the packet size that ends the probing, never its clock result.
  void Show(stCopy& c, int32_t state, uint32_t roundTripMs) {
    c.shown = state;
    c.steppedMs = now_;
    unit_.Observe(c.id, state, roundTripMs);
  }
  void Stall(stCopy& c) {
    const uint32_t probe = siege_.stallProbeMs;
    if (c.shown == kAgentNew) Show(c, kAgentSizeProbe, 0);
    if (probe == 0) {
      // No probe: its packet size, just before it would have stood still too long.
      if (siege_.stallKeepsStepping && c.shown == kAgentSizeProbe &&
          now_ - c.steppedMs + kTickMs >= CJoinAdmission::kMaxHandshakeTripMs) {
        Show(c, kAgentClockProbe, 0);
      }
      return;
    }
    if (!c.probed && Since(c) >= probe) {
      c.probed = true;
      Show(c, kAgentSizeProbe, probe);
    }
    const uint32_t gap = CAgent::BoundMs(CJoinAdmission::kStepGapMs, probe, CJoinAdmission::kStepGapTrips);
    if (siege_.stallKeepsStepping && c.probed && c.shown == kAgentSizeProbe && now_ - c.steppedMs + kTickMs >= gap) {
      Show(c, kAgentClockProbe, probe);
    }
  }

  void StandStill(stCopy& c, uint32_t ms, bool silent) {
    stillFor_ = ms;
    c.silent = silent;
    Enter(c, kStill);
  }

  void See(const stCopy& c, bool inGame) {
    stSyncNode node;
    node.inGame = inGame;
    unit_.SeeNodeList({{c.id, node}});
  }

  // The host at its stage select: the oldest reported newcomer is let into the lock-step once the last one is in
  // play or gone.
  void LetIn() {
    const bool busy = std::any_of(copies_.begin(), copies_.end(), [](const stCopy& c) {
      return c.id != 0 && !c.played && (c.phase == kListed || c.phase == kStill || c.phase == kClosing);
    });
    if (busy || reported_.empty()) return;
    const uint8_t id = reported_.front();
    reported_.erase(reported_.begin());
    for (stCopy& c : copies_) {
      if (c.id == id && c.phase == kReported) {
        Enter(c, kListed);
        See(c, false);
      }
    }
  }

  void Overdue(const CJoinAdmission::stOverdue& o) {
    for (stCopy& c : copies_) {
      if (c.id != o.id) continue;
      if (o.step == CJoinAdmission::eStep::kHandshake) {
        // The agent list gives the slot back, and the network a history.
        unit_.Penalize(c.id, CJoinAdmission::eCost::kStalled);
        ++result_.stalled;
      }
      if (o.step == CJoinAdmission::eStep::kConnected) {
        unit_.Penalize(c.id, CJoinAdmission::eCost::kUnfinished);
        ++result_.unfinished;
      }
      Gone(c);
    }
  }

  void Gone(stCopy& c) {
    unit_.Ended(c.id);
    reported_.erase(std::remove(reported_.begin(), reported_.end(), c.id), reported_.end());
    c.id = 0;
    c.silent = false;
    c.played = false;
    c.shown = kAgentNew;
    c.probed = false;
    // A stranger's copy is followed by the next from its port; a real joiner is done.
    Enter(c, c.kind == kReal ? kDone : kAsking);
  }

  const std::string kKey = std::string(32, 'k');
  stSiege siege_;
  uint32_t closeMs_;
  const uint32_t start_ = 0xFFFFFFFFu - 300000;  // the clock wraps during the siege
  uint32_t now_ = start_;
  CJoinAdmission unit_{[this] { return now_; }};
  std::vector<stCopy> copies_;
  std::vector<uint8_t> reported_;
  uint32_t stillFor_ = 0;
  stSiegeResult result_;
};

}  // namespace test
}  // namespace Network
