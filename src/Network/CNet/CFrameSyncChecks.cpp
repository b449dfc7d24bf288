// What the lock-step takes from a peer, and whom it holds to account for a frame that does not come. Damage is
// the transport's to catch (each datagram's keyed check): what arrives here is what a copy of the game sent.
#include <algorithm>

#include "platform/os/ByteOrder.h"
#include "platform/os/KeyExchange.h"
#include "src/Network/CNet/CFrameSync.h"
#include "src/Network/CNet/CNet.h"

namespace Network {

std::string CFrameSync::RunContent(const stFramePacket& packet, const std::function<bool(int8_t)>& runsKind) {
  // Entries the game never reads into its state (diagnostics, kinds it does not know) are left out: a node that
  // sends copies different ones puts nobody out of step.
  std::string bytes;
  for (const stFrameData& e : packet.entries) {
    if (e.kind > kKindHeartbeat && runsKind && !runsKind(e.kind)) continue;
    uint8_t head[5] = {static_cast<uint8_t>(e.kind)};
    StoreLe32(head + 1, static_cast<uint32_t>(e.data.size()));
    bytes.append(reinterpret_cast<const char*>(head), sizeof head);
    bytes += e.data;
  }
  return bytes;
}

std::string CFrameSync::FrameTag(const stHashKey& key, uint8_t node, const stFramePacket& packet,
                                 const std::function<bool(int8_t)>& runsKind) {
  uint8_t head[5] = {};
  StoreLe32(head, packet.frame);
  head[4] = node;
  const std::string bytes =
      std::string(reinterpret_cast<const char*>(head), sizeof head) + RunContent(packet, runsKind);
  uint8_t tag[kTagSize];
  StoreLe64(tag, KeyedHash64(key, bytes.data(), bytes.size()));
  return std::string(reinterpret_cast<const char*>(tag), sizeof tag);
}

bool CFrameSync::TagHolds(const stHashKey& key, uint8_t node, const stFramePacket& packet,
                          const std::function<bool(int8_t)>& runsKind) {
  if (packet.tag.size() != kTagSize) return false;
  const std::string tag = FrameTag(key, node, packet, runsKind);
  return SameSecret(tag.data(), packet.tag.data(), kTagSize);
}

bool CFrameSync::CheckFrameData(uint8_t sender, const uint8_t* body, size_t size, stFramePacket* packet) {
  try {
    *packet = DecodePlain<stFramePacket>(body, size);
  } catch (...) {
    return false;
  }
  // Any order of frames is one a copy may send (a delay that grows skips frames, a newcomer starts at its
  // input frame, a copy catching up resends): the store keeps every frame but one run already or too far
  // ahead to be held.
  return CheckEntries(sender, *packet);
}

bool CFrameSync::CheckEntries(uint8_t sender, const stFramePacket& packet) {
  try {
    for (const stFrameData& e : packet.entries) {
      const auto kind = static_cast<uint8_t>(e.kind);
      if (kind > 127 && kind < 251) return false;
      if ((e.kind == kKindHeartbeat || e.kind == kKindEnter) && !e.data.empty()) return false;
      if (kind < 251 || e.kind == kKindEnter) continue;
      // Only the host steers the lock-step; a control entry that could not act is no entry it sends.
      if (sender != 1) return false;
      if (e.kind == kKindNodeAdded) {
        // The delay and the frames of a join drive the heartbeats and skipped frames of every copy.
        const stNodeAdded a = DecodePlain<stNodeAdded>(e.data.data(), e.data.size());
        if (a.newInputDelay > static_cast<uint32_t>(kMaxFramesAhead)) return false;
        if (a.entry.startArmed && !WithinWindow(a.entry.startFrame, packet.frame)) return false;
        if (a.entry.inputArmed && !WithinWindow(a.entry.inputFrame, packet.frame)) return false;
        if (a.entry.leaveArmed && !WithinWindow(a.entry.leaveFrame, packet.frame)) return false;
      } else if (e.kind == kKindStartData) {
        DecodePlain<stStartData>(e.data.data(), e.data.size());
      } else {
        DecodePlain<stByteRecord>(e.data.data(), e.data.size());
      }
    }
  } catch (...) {
    return false;
  }
  return true;
}

bool CFrameSync::CheckNodeList(const stSyncNodeListMessage& list) {
  if (list.inputDelay > static_cast<uint32_t>(kMaxFramesAhead)) return false;
  for (const auto& kv : list.nodes) {
    const stSyncNode& n = kv.second;
    if (n.startArmed && !WithinWindow(n.startFrame, list.frame)) return false;
    if (n.inputArmed && !WithinWindow(n.inputFrame, list.frame)) return false;
    if (n.leaveArmed && !WithinWindow(n.leaveFrame, list.frame)) return false;
  }
  return true;
}

bool CFrameSync::OwedFrame(uint32_t nowMs, uint32_t* frame, uint32_t* waitedMs, std::vector<uint8_t>* owing,
                           uint32_t limitMs) {
  NET_LOCK(recv, mRecvFrameDataCS);
  uint32_t f, waited;
  {
    // The wait, its frame and its start are one record the game thread writes under the frame lock. The wait
    // may have just ended: a frame that completed is in nobody's debt, though the receiving store, which it
    // left, would name every node.
    std::lock_guard<std::mutex> lock(frameLock_);
    if (!waiting_.load()) return false;
    f = waitFrame_.load();
    waited = nowMs - waitSinceMs_.load();
    if (static_cast<int32_t>(waited) < static_cast<int32_t>(limitMs)) return false;
    if (complete_.count(f) != 0 || (haveTaken_ && static_cast<int32_t>(f - lastTaken_) <= 0)) return false;
  }
  owing->clear();
  const auto it = receiving_.find(f);
  NET_LOCK(nodes, mFrameSyncNodeListCS);
  for (const auto& kv : nodes_) {
    if (!Expected(kv.second, f)) continue;
    bool present = false;
    if (it != receiving_.end()) {
      const auto p = it->second.find(kv.first);
      present = p != it->second.end();
      if (present && kv.first == 1) {
        const auto& e = p->second.entries;
        present = std::any_of(e.begin(), e.end(), [](const stFrameData& d) { return d.kind >= 0; });
      }
    }
    if (!present) owing->push_back(kv.first);
  }
  *frame = f;
  *waitedMs = waited;
  return true;
}

}  // namespace Network
