// The host's removal of a node that went silent without leaving: every active node says which of the lost
// node's frames it already ran, and everybody gets the same merged list and the same leave frame.
#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "platform/os/KeyExchange.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CFrameSync.h"
#include "src/Network/CNet/CNet.h"

namespace Network {

namespace {

using FrameRun = std::vector<stFramePacket>::const_iterator;

// The lists of results held at once on a copy (one per lost node): more than the game's nodes, few enough
// that a host cannot fill a copy's memory with lists it never finishes.
constexpr size_t kMaxResultsHeld = 16;

}  // namespace

bool CFrameSync::ForceClose(uint8_t nodeId) {
  std::vector<uint8_t> repliers;
  {
    NET_LOCK(nodes, mFrameSyncNodeListCS);
    auto it = nodes_.find(nodeId);
    if (it == nodes_.end()) return false;
    it->second.forceClosed = 1;
    // Every node is asked, a newcomer not yet expected now among them: it may already have run frames of its
    // own further on with the lost node's packets, which the result must then keep on every copy.
    for (const auto& kv : nodes_) {
      if (kv.second.forceClosed == 0) repliers.push_back(kv.first);
    }
  }
  const uint8_t own = net_.ownNodeId.load();
  stForceCloseRecord record;
  std::vector<std::shared_ptr<CAgent>> asked;
  for (uint8_t id : repliers) {
    if (id == own) continue;
    if (auto agent = list_.GetAgent(id)) {
      record.repliers.push_back(id);
      // Timed from when that copy can have heard the question, on its own link: a slow link is no fault.
      record.replies[id].boundMs =
          CAgent::BoundMs(kForceCloseAnswerMs, agent->referenceRoundTrip, AnswerTrips(agent->PendingTrips()));
      asked.push_back(agent);
    }
  }
  if (auto lost = list_.GetAgent(nodeId)) record.tagKeyed = lost->FrameTagKey(false, &record.tagKey);
  record.repliers.push_back(own);
  record.replies[own].answered = true;
  record.replies[own].frames = CollectNodeFrames(nodeId);
  record.askedMs = net_.NowMs();
  for (auto& r : record.replies) r.second.heardMs = record.askedMs;
  {
    NET_LOCK(records, mForceCloseSyncMapCS);
    forceClose_[nodeId] = std::move(record);
    NoteRemoval(true);
  }
  // Asked only once the record is in place: a fast answer must find it. One not sent is left unanswered: the
  // record waits until that replier leaves the list, is force-closed itself, or its time to answer runs out.
  const std::string query{static_cast<char>(kSysForceCloseQuery), static_cast<char>(nodeId)};
  for (auto& agent : asked) agent->SendSystem(query);
  return true;
}

std::vector<stFramePacket> CFrameSync::CollectNodeFrames(uint8_t nodeId) {
  std::vector<stFramePacket> out;
  bool moved = false;
  {
    NET_LOCK(recv, mRecvFrameDataCS);
    for (auto& kv : receiving_) kv.second.erase(nodeId);
    std::lock_guard<std::mutex> lock(frameLock_);
    for (auto it = complete_.begin(); it != complete_.end();) {
      auto p = it->second.result.find(nodeId);
      if (p == it->second.result.end()) {
        ++it;
        continue;
      }
      if (it->second.taken) {
        out.push_back(p->second);
        ++it;
        continue;
      }
      // Not run yet: it waits again and completes without the lost node (or with the agreed packet).
      it->second.result.erase(p);
      FrameResult& back = receiving_[it->first];
      for (auto& kv : it->second.result) back[kv.first] = std::move(kv.second);
      it = complete_.erase(it);
      moved = true;
    }
  }
  if (moved) frameCv_.notify_all();
  // Only what the game runs is compared and tagged: the rest (entries a node may pad its packets with) would only
  // crowd the frames that matter out of an answer.
  for (stFramePacket& p : out) {
    auto& e = p.entries;
    e.erase(std::remove_if(e.begin(), e.end(),
                           [this](const stFrameData& d) {
                             return d.kind > kKindHeartbeat && net_.runsKind && !net_.runsKind(d.kind);
                           }),
            e.end());
  }
  if (!out.empty()) {
    const uint32_t first = out.front().frame;
    std::sort(out.begin(), out.end(), [first](const stFramePacket& a, const stFramePacket& b) {
      return static_cast<int32_t>(a.frame - first) < static_cast<int32_t>(b.frame - first);
    });
  }
  return out;
}

void CFrameSync::NoteRemoval(bool runs) {
  removalMs_.store(std::max<uint32_t>(1, net_.NowMs()));
  removalRuns_.store(runs);
}

bool CFrameSync::RemovalStandsStill(uint32_t* sinceMs) const {
  *sinceMs = removalMs_.load();
  return removalRuns_.load();
}

std::vector<std::string> CFrameSync::AnswerParts(uint8_t lostNode, const std::vector<stFramePacket>& frames,
                                                 size_t room) {
  return SplitMessage(kSysForceCloseAnswer, frames, room, [lostNode](FrameRun a, FrameRun b, uint16_t i, uint16_t n) {
    return stForceCloseAnswer{lostNode, i, n, std::vector<stFramePacket>(a, b)};
  });
}

std::vector<std::string> CFrameSync::ResultParts(uint8_t lostNode, const std::vector<stFramePacket>& frames,
                                                 uint32_t leaveFrame, size_t room) {
  return SplitMessage(kSysForceCloseResult, frames, room,
                      [lostNode, leaveFrame](FrameRun a, FrameRun b, uint16_t i, uint16_t n) {
                        return stForceCloseResult{lostNode, i, n, std::vector<stFramePacket>(a, b), leaveFrame};
                      });
}

bool CFrameSync::stListParts::Take(uint16_t index, uint16_t partCount, std::vector<stFramePacket>&& partFrames) {
  // Only a list of one part may be empty, so a list is never longer than the frames it names; and no part
  // comes twice or out of turn (a link's reliable messages keep their order).
  if (partCount == 0 || partCount > kMaxListParts || (partFrames.empty() && partCount != 1)) return false;
  if (index == 0) {
    next = 0;
    count = partCount;
    frames.clear();
  }
  if (index != next || partCount != count || Complete()) return false;
  if (frames.size() + partFrames.size() > static_cast<size_t>(kMaxFramesAhead)) return false;
  frames.insert(frames.end(), std::make_move_iterator(partFrames.begin()), std::make_move_iterator(partFrames.end()));
  ++next;
  return true;
}

void CFrameSync::OnForceCloseQuery(CAgent& from, uint8_t lostNode) {
  NoteRemoval(true);
  if (auto lost = net_.GetAgent(lostNode)) lost->SetState(kAgentDropping);
  // Every frame goes, in as many messages as it takes: a copy behind the host needs the oldest, and a frame
  // left out would be run empty on every copy though this one ran it with the lost node's input.
  const std::vector<std::string> parts = AnswerParts(lostNode, CollectNodeFrames(lostNode), from.MessageRoom());
  if ((parts.empty() || !from.SendSystemParts(parts)) && net_.warnLine) {
    net_.warnLine("network: the answer about node " + std::to_string(lostNode) +
                  "'s frames could not be sent to node " + std::to_string(from.nodeId));
  }
}

void CFrameSync::OnForceCloseReply(uint8_t replier, const uint8_t* body, size_t size) {
  stForceCloseAnswer part;
  bool decoded = true;
  try {
    part = DecodeCompressed<stForceCloseAnswer>(body, size);
  } catch (...) {
    decoded = false;
  }
  const uint8_t lostNode = part.lostNode;
  stForceCloseAnswer reply;
  std::string why;
  std::optional<stHashKey> tagKey;
  {
    NET_LOCK(records, mForceCloseSyncMapCS);
    auto it = decoded ? forceClose_.find(lostNode) : forceClose_.end();
    if (it == forceClose_.end()) {
      if (decoded) return;  // no removal of that node waits: nothing of it is needed
      // Which removal it was for is unknown: every one that waits for this copy's answer refuses it.
      for (auto& rec : forceClose_) {
        auto r = rec.second.replies.find(replier);
        if (r == rec.second.replies.end() || r->second.answered || r->second.atFault) continue;
        r->second.atFault = true;
        r->second.why = "sent an answer that does not decode";
      }
      return;
    }
    auto r = it->second.replies.find(replier);
    if (r == it->second.replies.end() || r->second.answered || r->second.atFault) return;
    if (!r->second.parts.Take(part.index, part.count, std::move(part.frames))) {
      r->second.atFault = true;
      r->second.why = "sent an answer whose parts do not follow each other";
      return;
    }
    r->second.heardMs = net_.NowMs();
    if (!r->second.parts.Complete()) return;
    reply.frames = std::move(r->second.parts.frames);
    r->second.parts = stListParts{};
    if (it->second.tagKeyed) tagKey = it->second.tagKey;
  }
  // Every copy waits for the frames an answer names: one that names frames its copy cannot have run would
  // stand the game still for good, or put the leave frame where no copy ever runs it.
  {
    const uint32_t hostFrame = counter_.Frame();
    const stSkipRange skip = SkipRange();
    std::optional<stSyncNode> lost;
    {
      NET_LOCK(nodes, mFrameSyncNodeListCS);
      const auto it = nodes_.find(lostNode);
      if (it != nodes_.end()) lost = it->second;
    }
    if (!lost) {
      reply.frames.clear();  // its removal is done: nothing of it is needed
    } else {
      why = CheckForceCloseAnswer(lostNode, *lost, &reply.frames, hostFrame, static_cast<uint32_t>(inputDelay_.load()),
                                  skip.from, skip.to);
    }
    // Only the lost node and the host hold its tag key: a packet whose tag does not hold is the answerer's own.
    for (size_t i = 0; why.empty() && tagKey && i < reply.frames.size(); ++i) {
      if (!TagHolds(*tagKey, lostNode, reply.frames[i], net_.runsKind)) {
        why = "named frame " + std::to_string(reply.frames[i].frame) + " with a packet node " +
              std::to_string(lostNode) + " did not send (its tag does not hold)";
      }
    }
  }
  if (tagKey) WipeSecret(&*tagKey);
  NET_LOCK(records, mForceCloseSyncMapCS);
  auto it = forceClose_.find(lostNode);
  if (it == forceClose_.end()) return;
  auto r = it->second.replies.find(replier);
  if (r == it->second.replies.end() || r->second.answered || r->second.atFault) return;
  if (!why.empty()) {
    r->second.atFault = true;
    r->second.why = why;
    return;
  }
  r->second.answered = true;
  r->second.frames = std::move(reply.frames);
}

std::string CFrameSync::CheckForceCloseAnswer(uint8_t lostNode, const stSyncNode& lost,
                                              std::vector<stFramePacket>* frames, uint32_t hostFrame, uint32_t delay,
                                              uint32_t skipFrom, uint32_t skipTo) {
  if (lost.leaveArmed) {
    frames->erase(
        std::remove_if(frames->begin(), frames->end(),
                       [&](const stFramePacket& p) { return static_cast<int32_t>(p.frame - lost.leaveFrame) >= 0; }),
        frames->end());
  }
  const uint32_t newest = hostFrame + delay;
  for (size_t i = 0; i < frames->size(); ++i) {
    const uint32_t f = (*frames)[i].frame;
    const std::string at = "frame " + std::to_string(f);
    if (static_cast<int32_t>(f - newest) > 0) {
      return "named " + at + ", past the last the host has sent (" + std::to_string(newest) + ")";
    }
    if (lost.inputFrame != kNoFrame && static_cast<int32_t>(f - lost.inputFrame) < 0) {
      return "named " + at + ", before the lost node's input frame " + std::to_string(lost.inputFrame);
    }
    if (!CheckEntries(lostNode, (*frames)[i])) return "named " + at + " with entries the lost node cannot have sent";
    if (i == 0) continue;
    // A copy runs every frame in turn but those that no copy runs.
    const uint32_t prev = (*frames)[i - 1].frame;
    if (static_cast<int32_t>(f - prev) <= 0) return "named " + at + " out of order";
    for (uint32_t g = prev + 1; g != f; ++g) {
      if (!InRange(g, skipFrom, skipTo)) return "left frame " + std::to_string(g) + " out between the frames it named";
    }
  }
  return {};
}

std::set<uint8_t> CFrameSync::OutOfStepRepliers(const std::map<uint8_t, std::vector<stFramePacket>>& answers,
                                                uint8_t own, const std::function<bool(int8_t)>& runsKind) {
  // The packet kept for a frame is the one met first, the host's before any other, as the merge keeps it; a copy
  // that ran another has a game that the others' can no longer match.
  std::set<uint8_t> out;
  std::map<uint32_t, std::string> kept;
  const auto visit = [&](uint8_t id, const std::vector<stFramePacket>& frames) {
    for (const stFramePacket& p : frames) {
      std::string run = RunContent(p, runsKind);
      const auto seen = kept.emplace(p.frame, std::move(run));
      if (!seen.second && seen.first->second != RunContent(p, runsKind)) out.insert(id);
    }
  };
  const auto host = answers.find(own);
  if (host != answers.end()) visit(own, host->second);
  for (const auto& kv : answers) {
    if (kv.first != own) visit(kv.first, kv.second);
  }
  return out;
}

std::vector<CFrameSync::stReplierFault> CFrameSync::UpdateForceClose() {
  const uint32_t now = net_.NowMs();
  std::vector<stReplierFault> faults;
  std::vector<std::pair<uint8_t, stForceCloseRecord>> done;
  {
    NET_LOCK(records, mForceCloseSyncMapCS);
    for (auto it = forceClose_.begin(); it != forceClose_.end();) {
      bool complete = true;
      {
        NET_LOCK(nodes, mFrameSyncNodeListCS);
        for (auto& r : it->second.replies) {
          stForceCloseReply& reply = r.second;
          auto n = nodes_.find(r.first);
          const bool gone = n == nodes_.end() || n->second.forceClosed != 0;
          // An answer's time runs from its last part, and never past twice its bound from the question: a copy
          // that sends its parts one by one, slowly, holds the removal up no longer than a mute one.
          const bool late = now - reply.heardMs >= reply.boundMs || now - it->second.askedMs >= 2 * reply.boundMs;
          if (!gone && !reply.answered && !reply.atFault && late) {
            reply.atFault = true;
            reply.why = "did not answer in " + std::to_string((reply.boundMs + 999) / 1000) + " s";
          }
          if (reply.atFault && !reply.reported && !gone) faults.push_back({r.first, it->first, reply.why});
          reply.reported = reply.reported || reply.atFault;
          complete = complete && (reply.answered || reply.atFault || gone);
        }
      }
      if (complete) {
        done.emplace_back(it->first, std::move(it->second));
        it = forceClose_.erase(it);
      } else {
        ++it;
      }
    }
    if (!done.empty() && forceClose_.empty()) NoteRemoval(false);
  }
  // Finished with no lock of the lock-step held: the result is sent to agents.
  for (auto& d : done) {
    FinishForceClose(d.first, d.second, &faults);
    WipeSecret(&d.second.tagKey);
  }
  return faults;
}

std::vector<stFramePacket> CFrameSync::MergeNodeFrames(const std::vector<std::vector<stFramePacket>>& lists) {
  std::vector<stFramePacket> frames;
  for (const auto& list : lists) {
    for (const stFramePacket& p : list) {
      const bool seen =
          std::any_of(frames.begin(), frames.end(), [&](const stFramePacket& q) { return q.frame == p.frame; });
      if (!seen) frames.push_back(p);
    }
  }
  if (!frames.empty()) {
    const uint32_t first = frames.front().frame;
    std::stable_sort(frames.begin(), frames.end(), [first](const stFramePacket& a, const stFramePacket& b) {
      return static_cast<int32_t>(a.frame - first) < static_cast<int32_t>(b.frame - first);
    });
  }
  return frames;
}

uint32_t CFrameSync::AgreedLeaveFrame(const stNodeEntry& lost, const std::vector<stFramePacket>& frames) {
  // The first frame that no copy can have run yet: the one after the lost node's last agreed packet, or with
  // none, its input frame, which no copy runs without its data. A leave agreed earlier stands.
  const uint32_t at = frames.empty() ? lost.inputFrame : frames.back().frame + 1;
  if (lost.leaveArmed && static_cast<int32_t>(lost.leaveFrame - at) < 0) return lost.leaveFrame;
  return at;
}

void CFrameSync::FinishForceClose(uint8_t lostNode, const stForceCloseRecord& record,
                                  std::vector<stReplierFault>* faults) {
  const uint8_t own = net_.ownNodeId.load();
  uint32_t lastRun;
  {
    std::lock_guard<std::mutex> lock(frameLock_);
    lastRun = lastTaken_;
  }
  std::map<uint8_t, std::vector<stFramePacket>> answers;
  std::optional<stSyncNode> lostEntry;
  {
    NET_LOCK(nodes, mFrameSyncNodeListCS);
    for (const auto& r : record.replies) {
      auto n = nodes_.find(r.first);
      if (r.second.answered && !r.second.atFault && n != nodes_.end() && n->second.forceClosed == 0) {
        answers[r.first] = r.second.frames;
      }
    }
    const auto lost = nodes_.find(lostNode);
    if (lost != nodes_.end()) lostEntry = lost->second;
  }
  // Every packet in the answers holds its tag: two that differ for one frame were both sent by the lost node. A
  // copy that ran the one not kept cannot stay in step; it goes, through no fault of its own, and the lost node
  // pays for it.
  const std::set<uint8_t> outOfStep = OutOfStepRepliers(answers, own, net_.runsKind);
  for (uint8_t id : outOfStep) {
    answers.erase(id);
    faults->push_back({id, lostNode,
                       "ran packets of node " + std::to_string(lostNode) + " that other copies ran otherwise",
                       eFault::kOutOfStep});
  }
  if (!outOfStep.empty() && record.tagKeyed) {
    faults->push_back({lostNode, lostNode, "sent copies different input for one frame", eFault::kLied});
  }
  std::vector<std::vector<stFramePacket>> lists;
  if (answers.count(own) != 0) lists.push_back(answers[own]);
  for (const auto& kv : answers) {
    if (kv.first != own) lists.push_back(kv.second);
  }
  std::vector<stFramePacket> frames = MergeNodeFrames(lists);
  if (lostEntry) FillUnheldFrames(*lostEntry, lastRun, &frames);
  // The frames filled here carry the lost node's tag as well: a copy asked about them later is believed.
  for (stFramePacket& p : frames) {
    if (record.tagKeyed && p.tag.empty()) p.tag = FrameTag(record.tagKey, lostNode, p, net_.runsKind);
  }
  // Every node in the list hears it, not only those asked: a newcomer not yet expected in the frames run would
  // otherwise wait for the lost node's frames for good.
  std::vector<uint8_t> told;
  uint32_t leaveFrame = kNoFrame;
  {
    NET_LOCK(nodes, mFrameSyncNodeListCS);
    for (const auto& kv : nodes_) {
      if (kv.first != own && kv.first != lostNode) told.push_back(kv.first);
    }
    const auto lost = nodes_.find(lostNode);
    if (lost != nodes_.end()) leaveFrame = AgreedLeaveFrame(lost->second, frames);
  }
  list_.TellRemoved(lostNode, leaveFrame);
  for (uint8_t id : told) {
    auto agent = list_.GetAgent(id);
    if (!agent) continue;
    const std::vector<std::string> parts = ResultParts(lostNode, frames, leaveFrame, agent->MessageRoom());
    if ((parts.empty() || !agent->SendSystemParts(parts)) && net_.warnLine) {
      net_.warnLine("network: the removal of node " + std::to_string(lostNode) + " could not be sent to node " +
                    std::to_string(id));
    }
  }
  ApplyForceCloseResult(lostNode, frames, leaveFrame);
}

void CFrameSync::FillUnheldFrames(const stSyncNode& lost, uint32_t lastRun, std::vector<stFramePacket>* frames) const {
  // The host ran every frame up to lastRun with the lost node's packet, and holds those itself. Past it, a gap
  // comes of an answer that began late (a newcomer's first frame, a copy's lie): nobody ran those frames, so
  // every copy can run them alike with nothing from the lost node.
  if (frames->empty()) return;
  const uint32_t last = frames->back().frame;
  const int32_t span = static_cast<int32_t>(last - lastRun);
  if (span <= 1 || span > kMaxFramesAhead) return;
  std::vector<stFramePacket> fill;
  for (uint32_t f = lastRun + 1; f != last; ++f) {
    if (!Expected(lost, f) || Skipped(f)) continue;
    const bool held = std::any_of(frames->begin(), frames->end(), [f](const stFramePacket& p) { return p.frame == f; });
    if (!held) fill.push_back(stFramePacket{f, {}, {}});
  }
  if (fill.empty()) return;
  frames->insert(frames->end(), fill.begin(), fill.end());
  const uint32_t first = frames->front().frame;
  std::stable_sort(frames->begin(), frames->end(), [first](const stFramePacket& a, const stFramePacket& b) {
    return static_cast<int32_t>(a.frame - first) < static_cast<int32_t>(b.frame - first);
  });
}

void CFrameSync::OnForceCloseResult(const uint8_t* body, size_t size) {
  stForceCloseResult part;
  try {
    part = DecodeCompressed<stForceCloseResult>(body, size);
  } catch (...) {
    return;  // the parts before it are dropped too once the next list of that node begins
  }
  std::vector<stFramePacket> frames;
  uint32_t leaveFrame;
  {
    NET_LOCK(records, mForceCloseSyncMapCS);
    auto it = resultParts_.find(part.lostNode);
    if (it == resultParts_.end()) {
      if (resultParts_.size() >= kMaxResultsHeld) return;
      it = resultParts_.emplace(part.lostNode, std::make_pair(stListParts{}, part.leaveFrame)).first;
    }
    // Every part names the same leave frame: a list that changes it is not one result.
    if (part.index == 0) it->second.second = part.leaveFrame;
    if (part.leaveFrame != it->second.second ||
        !it->second.first.Take(part.index, part.count, std::move(part.frames))) {
      resultParts_.erase(it);
      return;
    }
    if (!it->second.first.Complete()) return;
    frames = std::move(it->second.first.frames);
    leaveFrame = it->second.second;
    resultParts_.erase(it);
  }
  ApplyForceCloseResult(part.lostNode, frames, leaveFrame);
}

void CFrameSync::ApplyForceCloseResult(uint8_t lostNode, const std::vector<stFramePacket>& frames,
                                       uint32_t leaveFrame) {
  // Outside the window no frame is ever run: such a leave frame would keep every copy waiting for the node.
  if (leaveFrame != kNoFrame && !WithinWindow(leaveFrame, counter_.Frame())) return;
  if (!net_.isHost) NoteRemoval(false);
  {
    NET_LOCK(recv, mRecvFrameDataCS);
    std::lock_guard<std::mutex> lock(frameLock_);
    // Held to what the store takes from a peer: a result lists frames of the host's choosing.
    for (const stFramePacket& p : frames) {
      if (complete_.count(p.frame) != 0 || !CheckEntries(lostNode, p)) continue;
      if (haveTaken_ && (Reached(p.frame, lastTaken_) || !WithinWindow(p.frame, lastTaken_))) continue;
      if (receiving_.count(p.frame) == 0 && receiving_.size() >= static_cast<size_t>(kMaxFramesAhead)) continue;
      receiving_[p.frame][lostNode] = p;
    }
  }
  // Every copy removes the node at the frame the host named, never when this message happens to arrive: until
  // then each one treats it alike (a newcomer counts as joining on all of them, or on none). A copy that has not
  // applied the node's entry yet arms the frame when it does.
  if (leaveFrame != kNoFrame) {
    bool listed;
    {
      NET_LOCK(nodes, mFrameSyncNodeListCS);
      listed = nodes_.count(lostNode) != 0;
      if (!listed) pendingLeaves_[lostNode] = leaveFrame;
    }
    if (listed) SetLeaveFrame(lostNode, leaveFrame);
  }
  RecountReceiving();
}

void CFrameSync::ArmPendingLeave(uint8_t id, stNodeEntry& entry) {
  const auto it = pendingLeaves_.find(id);
  if (it == pendingLeaves_.end()) return;
  // Only for the join it was named for: a later node under the same id comes in after that frame.
  if (static_cast<int32_t>(it->second - entry.inputFrame) >= 0 &&
      (!entry.leaveArmed || static_cast<int32_t>(it->second - entry.leaveFrame) < 0)) {
    entry.leaveArmed = true;
    entry.leaveFrame = it->second;
  }
  pendingLeaves_.erase(it);
}

}  // namespace Network
