// The host's removal of a node that went silent without leaving: every active node says which of the lost
// node's frames it already ran, and everybody gets the same merged list and the same leave frame.
#include <algorithm>

#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CFrameSync.h"
#include "src/Network/CNet/CNet.h"

namespace Network {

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
      record.replies[id];
      asked.push_back(agent);
    }
  }
  record.repliers.push_back(own);
  record.replies[own] = {true, CollectNodeFrames(nodeId)};
  {
    NET_LOCK(records, mForceCloseSyncMapCS);
    forceClose_[nodeId] = std::move(record);
  }
  // Asked only once the record is in place: a fast answer must find it.
  const uint8_t query[2] = {kSysForceCloseQuery, nodeId};
  for (auto& agent : asked) {
    try {
      agent->SendRequest([this, nodeId](CAgent& a, uint16_t, const uint8_t* p,
                                        uint32_t n) { OnForceCloseReply(a.nodeId, nodeId, p, n); },
                         query, sizeof query);
    } catch (const CMessageNotSent&) {
      // Left unanswered: the record waits until that replier leaves the list or is force-closed itself.
    }
  }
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
  if (!out.empty()) {
    const uint32_t first = out.front().frame;
    std::sort(out.begin(), out.end(), [first](const stFramePacket& a, const stFramePacket& b) {
      return static_cast<int32_t>(a.frame - first) < static_cast<int32_t>(b.frame - first);
    });
  }
  return out;
}

void CFrameSync::OnForceCloseQuery(CAgent& from, uint8_t lostNode, uint16_t requestId) {
  if (auto lost = net_.GetAgent(lostNode)) lost->SetState(kAgentDropping);
  const std::string body = EncodeCompressed(stFrameListReply{CollectNodeFrames(lostNode)});
  try {
    from.SendReliableMessage(body.data(), static_cast<uint16_t>(body.size()), requestId, nullptr);
  } catch (const CMessageNotSent&) {
  }
}

void CFrameSync::OnForceCloseReply(uint8_t replier, uint8_t lostNode, const uint8_t* body, size_t size) {
  stFrameListReply reply;
  try {
    reply = DecodeCompressed<stFrameListReply>(body, size);
  } catch (...) {
    return;
  }
  NET_LOCK(records, mForceCloseSyncMapCS);
  auto it = forceClose_.find(lostNode);
  if (it == forceClose_.end()) return;
  auto r = it->second.replies.find(replier);
  if (r == it->second.replies.end()) return;
  r->second.answered = true;
  r->second.frames = std::move(reply.frames);
}

void CFrameSync::UpdateForceClose() {
  std::vector<std::pair<uint8_t, stForceCloseRecord>> done;
  {
    NET_LOCK(records, mForceCloseSyncMapCS);
    for (auto it = forceClose_.begin(); it != forceClose_.end();) {
      bool complete = true;
      {
        NET_LOCK(nodes, mFrameSyncNodeListCS);
        for (const auto& r : it->second.replies) {
          auto n = nodes_.find(r.first);
          const bool gone = n == nodes_.end() || n->second.forceClosed != 0;
          complete = complete && (r.second.answered || gone);
        }
      }
      if (complete) {
        done.emplace_back(it->first, std::move(it->second));
        it = forceClose_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Finished with no lock of the lock-step held: the result is sent to agents.
  for (auto& d : done) FinishForceClose(d.first, d.second);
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

void CFrameSync::FinishForceClose(uint8_t lostNode, const stForceCloseRecord& record) {
  std::vector<std::vector<stFramePacket>> lists;
  {
    NET_LOCK(nodes, mFrameSyncNodeListCS);
    for (const auto& r : record.replies) {
      auto n = nodes_.find(r.first);
      if (r.second.answered && n != nodes_.end() && n->second.forceClosed == 0) lists.push_back(r.second.frames);
    }
  }
  const std::vector<stFramePacket> frames = MergeNodeFrames(lists);
  // Every node in the list hears it, not only those asked: a newcomer not yet expected in the frames run would
  // otherwise wait for the lost node's frames for good.
  const uint8_t own = net_.ownNodeId.load();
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
  const std::string payload =
      MakeCompressedMessage(kSysForceCloseResult, stForceCloseResult{lostNode, frames, leaveFrame});
  for (uint8_t id : told) {
    if (auto agent = list_.GetAgent(id)) agent->SendSystem(payload);
  }
  ApplyForceCloseResult(lostNode, frames, leaveFrame);
}

void CFrameSync::ApplyForceCloseResult(uint8_t lostNode, const std::vector<stFramePacket>& frames,
                                       uint32_t leaveFrame) {
  // Outside the window no frame is ever run: such a leave frame would keep every copy waiting for the node.
  if (leaveFrame != kNoFrame && !WithinWindow(leaveFrame, counter_.Frame())) return;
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
