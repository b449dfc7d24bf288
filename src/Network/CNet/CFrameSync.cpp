#include "src/Network/CNet/CFrameSync.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/os/KeyExchange.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CNet.h"

namespace Network {
namespace {

std::string ByteData(uint8_t value) { return EncodePlain(stByteRecord{value}); }

}  // namespace

// ---- frame sync: the game loop ----

CFrameSync::CFrameSync(CNet& net, CAgentList& list) : net_(net), list_(list), counter_(MakeEngineNetFrameClock()) {}

bool CFrameSync::Expected(const stSyncNode& n, uint32_t frame) {
  return (!n.inputArmed || Reached(n.inputFrame, frame)) &&
         (!n.leaveArmed || static_cast<int32_t>(frame - n.leaveFrame) < 0);
}

void CFrameSync::Update() {
  stepped_ = false;
  if (net_.isHost) {
    INetFrameClock& clock = counter_.Clock();
    // A longer stall is reported a window at a time over the next frames: every copy takes that much.
    const int64_t late = std::min<int64_t>(clock.GetDelayFrameCount(), kMaxFramesAhead);
    if (late >= 5 && clock.GetFrameRate() != 0) {
      counter_.AddLag(late);
      list_.BroadcastFrameLag(static_cast<uint32_t>(late), static_cast<uint32_t>(clock.GetBaseCounter()));
    }
  }
  const uint32_t frame = counter_.Step();
  if (!list_.joined.load()) return;
  if (delayChangePending_ && frame == delayChangeFrame_) {
    if (static_cast<int32_t>(delayChangeValue_) != inputDelay_.load()) net_.PostEvent(net_.ownNodeId.load(), 7);
    inputDelay_.store(static_cast<int32_t>(delayChangeValue_));
    delayChangePending_ = false;
  }
  UpdateNodeEvents(counter_.Frame());
  if (stallCountdown_ > 0) --stallCountdown_;
  if (stallCountdown_ != 0) return;
  if (--skipCountdown_ >= 0) {
    framesReady_.store(false);  // no copy runs this frame: the delay grew past it
    return;
  }
  stallCountdown_ = skipCountdown_ = -1;
  framesReady_.store(true);
  joinInProgress_ = false;
}

void CFrameSync::UpdateNodeEvents(uint32_t frame) {
  const uint8_t own = net_.ownNodeId.load();
  if (!net_.isHost) {
    // Only an entry the node list already holds counts: before the host's list arrives this copy has none.
    NET_LOCK(nodes, mFrameSyncNodeListCS);
    auto it = nodes_.find(own);
    if (it != nodes_.end()) {
      if (!maySend_.load()) {
        if (!it->second.startArmed) {
          maySend_.store(true);
        } else if (Reached(it->second.startFrame, frame)) {
          it->second.startArmed = false;
          maySend_.store(true);
          net_.PostEvent(own, 2);
        }
      }
      if (!framesReady_.load()) {
        if (!it->second.inputArmed) {
          framesReady_.store(true);
        } else if (Reached(it->second.inputFrame, frame)) {
          it->second.inputArmed = false;
          framesReady_.store(true);
        }
      }
    }
  }
  struct stAction {
    uint8_t node;
    bool removed;
    uint8_t forceClosed;
  };
  std::vector<stAction> actions;
  NET_LOCK(agents, list_.mAgentMapCS);
  {
    NET_LOCK(nodes, mFrameSyncNodeListCS);
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      stNodeEntry& e = it->second;
      if (e.startArmed && Reached(e.startFrame, frame)) {
        e.startArmed = false;
        actions.push_back({it->first, false, 0});
      }
      if (e.inputArmed && Reached(e.inputFrame, frame)) e.inputArmed = false;
      if (e.leaveArmed && Reached(e.leaveFrame, frame)) {
        actions.push_back({it->first, true, e.forceClosed});
        it = nodes_.erase(it);
        continue;
      }
      ++it;
    }
  }
  // The game's callback and the removals send and lock agents: none of the lock-step's locks is held here.
  bool removed = false;
  for (const stAction& a : actions) {
    if (a.removed) {
      NodeRemoved(a.node, a.forceClosed);
      removed = true;
      continue;
    }
    if (net_.isHost) {
      auto agent = list_.GetAgent(a.node);
      const uint16_t value = net_.syncValue && agent ? net_.syncValue(agent.get()) : 0;
      const uint32_t at = frame + static_cast<uint32_t>(inputDelay_.load());
      if (value != 0) {
        AddFrameData(kKindStartData, EncodePlain(stStartData{a.node, value}), at);
      } else {
        AddFrameData(kKindStart, ByteData(a.node), at);
      }
    }
    net_.PostEvent(a.node, 2);
  }
  if (removed) RecountReceiving();
}

void CFrameSync::AddFrameData(int8_t kind, std::string data, uint32_t frame) {
  if (!started_.load() || left_.load() || !maySend_.load()) return;
  NET_LOCK(lock, mFrameDataCS);
  localStore_[frame].push_back({kind, std::move(data)});
}

void CFrameSync::StepFrame() {
  const uint32_t frame = counter_.Frame();
  const uint32_t last = frame + static_cast<uint32_t>(inputDelay_.load());
  if (started_.load() && !left_.load() && maySend_.load() && !inGame_) AddFrameData(kKindHeartbeat, {}, last);
  ProcessQueues(frame);
  stepped_ = true;
  // A frame further ahead (a leave moved to a joiner's start frame) waits for its own step: sent now, its
  // packet would be replaced on every copy by the data packet of the same frame, and its entries lost. The
  // limit is read after the queues: a joiner put level with its host there owes every frame up to its new
  // frame + delay, and its catch-up, in this same game frame, waits for its own frames among them.
  const uint32_t limit = counter_.Frame() + static_cast<uint32_t>(inputDelay_.load());
  std::map<uint32_t, std::vector<stFrameData>> due;
  {
    NET_LOCK(lock, mFrameDataCS);
    for (auto it = localStore_.begin(); it != localStore_.end();) {
      if (static_cast<int32_t>(it->first - limit) > 0) {
        ++it;
        continue;
      }
      if (Skipped(it->first)) {
        // No copy runs this frame (an enter mark placed one frame on, just as the delay grew past it): what
        // it holds goes to the first frame that runs, the same frame on every copy.
        const uint32_t to = SkipRange().to;
        const bool later = static_cast<int32_t>(to - limit) > 0;
        auto& into = later ? localStore_[to] : due[to];
        for (stFrameData& e : it->second) {
          if (e.kind != kKindHeartbeat) into.push_back(std::move(e));
        }
      } else {
        auto& into = due[it->first];
        into.insert(into.end(), std::make_move_iterator(it->second.begin()), std::make_move_iterator(it->second.end()));
      }
      it = localStore_.erase(it);
    }
  }
  for (auto& kv : due) SendLocalFrame(kv.first, kv.second);
}

void CFrameSync::SendLocalFrame(uint32_t frame, const std::vector<stFrameData>& entries) {
  const uint8_t own = net_.ownNodeId.load();
  stFramePacket packet{frame, entries, {}};
  if (!net_.isHost && !haveOwnTagKey_) {
    auto host = list_.HostAgent();
    haveOwnTagKey_ = host && host->FrameTagKey(true, &ownTagKey_);
  }
  // The same tag goes to every copy, which keeps it: the host can tell this packet from one made up in its name.
  if (haveOwnTagKey_) packet.tag = FrameTag(ownTagKey_, own, packet, net_.runsKind);
  StoreFrameData(own, packet);
  std::vector<uint8_t> targets;
  {
    NET_LOCK(nodes, mFrameSyncNodeListCS);
    for (const auto& kv : nodes_) {
      const stNodeEntry& e = kv.second;
      if (kv.first == own) continue;
      // A node on its way in takes nothing before its input frame: every node's first frame to it is that one,
      // whether or not the delay grew over its start, so a frame number damaged into another is never taken.
      if (e.inputArmed && static_cast<int32_t>(e.inputFrame - frame) > 0) continue;
      if (e.leaveArmed && static_cast<int32_t>(e.leaveFrame - frame) < 0) continue;
      targets.push_back(kv.first);
    }
  }
  if (targets.empty()) return;
  const std::string payload = MakePlainMessage(kSysFrameData, packet);
  NET_LOCK(agents, list_.mAgentMapCS);
  for (uint8_t id : targets) {
    if (auto agent = list_.GetAgent(id)) agent->SendSystem(payload);
  }
}

void CFrameSync::StoreFrameData(uint8_t nodeId, const stFramePacket& packet) {
  NET_LOCK(recv, mRecvFrameDataCS);
  {
    std::lock_guard<std::mutex> lock(frameLock_);
    // A frame already complete keeps what it was completed with; frames far ahead cannot be run soon.
    if (complete_.count(packet.frame) != 0) return;
    if (haveTaken_ && static_cast<int32_t>(packet.frame - lastTaken_) <= 0) return;
    if (haveTaken_ && static_cast<int32_t>(packet.frame - lastTaken_) > kMaxFramesAhead) return;
  }
  if (receiving_.count(packet.frame) == 0 && receiving_.size() >= static_cast<size_t>(kMaxFramesAhead)) return;
  receiving_[packet.frame][nodeId] = packet;
  MoveIfComplete(packet.frame);
}

bool CFrameSync::MoveIfComplete(uint32_t frame) {
  auto it = receiving_.find(frame);
  if (it == receiving_.end()) return false;
  size_t expected = 0, present = 0;
  {
    NET_LOCK(nodes, mFrameSyncNodeListCS);
    for (const auto& kv : nodes_) {
      if (!Expected(kv.second, frame)) continue;
      ++expected;
      auto p = it->second.find(kv.first);
      if (p == it->second.end()) continue;
      if (kv.first == 1) {
        // The host's control entries alone do not complete a frame: its data packet of the frame follows.
        const auto& e = p->second.entries;
        if (std::none_of(e.begin(), e.end(), [](const stFrameData& d) { return d.kind >= 0; })) continue;
      }
      ++present;
    }
  }
  // With nobody expected (no node list yet) there is nothing to run.
  if (expected == 0 || present < expected) return false;
  {
    std::lock_guard<std::mutex> lock(frameLock_);
    complete_[frame] = {std::move(it->second), false};
  }
  receiving_.erase(it);
  frameCv_.notify_all();
  return true;
}

void CFrameSync::RecountReceiving() {
  NET_LOCK(recv, mRecvFrameDataCS);
  std::vector<uint32_t> frames;
  frames.reserve(receiving_.size());
  for (const auto& kv : receiving_) frames.push_back(kv.first);
  for (uint32_t f : frames) MoveIfComplete(f);
}

void CFrameSync::WakeWaiter() {
  { std::lock_guard<std::mutex> lock(frameLock_); }
  frameCv_.notify_all();
}

bool CFrameSync::HasHostControlEntries(uint32_t frame) {
  NET_LOCK(recv, mRecvFrameDataCS);
  const auto it = receiving_.find(frame);
  if (it == receiving_.end()) return false;
  const auto host = it->second.find(1);
  if (host == it->second.end()) return false;
  const auto& e = host->second.entries;
  return std::any_of(e.begin(), e.end(), [](const stFrameData& d) { return d.kind < 0; });
}

void CFrameSync::SetOwnLeaveFrame(uint32_t frame) {
  {
    std::lock_guard<std::mutex> lock(frameLock_);
    ownLeaveFrame_.store(frame);
    ownLeaveArmed_.store(true);
  }
  frameCv_.notify_all();
}

bool CFrameSync::TakeFrame(uint32_t frame, FrameResult* out) {
  std::unique_lock<std::mutex> lock(frameLock_);
  struct stWaitMark {
    std::atomic<bool>& waiting;
    ~stWaitMark() { waiting.store(false); }
  } mark{waiting_};
  for (;;) {
    if (ownLeaveArmed_.load() && Reached(ownLeaveFrame_.load(), frame)) return false;
    auto it = complete_.find(frame);
    if (it != complete_.end()) {
      it->second.taken = true;
      *out = it->second.result;
      break;
    }
    if (net_.stopFlag.load() || left_.load()) return false;
    if (abandonWait && abandonWait()) return false;
    if (!waiting_.load()) {
      waitFrame_.store(frame);
      waitSinceMs_.store(net_.NowMs());
      waiting_.store(true);
    }
    // A slice, not one long wait: a stop that comes without a wake-up (a signal) is still seen.
    frameCv_.wait_for(lock, std::chrono::milliseconds(20));
  }
  // Frames stored before the first take were held wherever they lay: beyond the window they go now.
  const int32_t delay = inputDelay_.load();
  for (auto it = complete_.begin(); it != complete_.end();) {
    const int32_t behind = static_cast<int32_t>(frame - it->first);
    it = behind > delay || behind < -kMaxFramesAhead ? complete_.erase(it) : std::next(it);
  }
  haveTaken_ = true;
  lastTaken_ = frame;
  return true;
}

bool CFrameSync::GetFrameData(FrameResult* out) {
  frameMissing_.store(false);
  if (!started_.load() || left_.load() || !framesReady_.load()) return false;
  const uint32_t frame = counter_.Frame();
  if (catchUp_) {
    // Every frame from the input frame on, the one just before the current frame included: its control
    // entries (a start announcement) must be applied here as on every other copy.
    for (uint32_t f = catchUpFrame_; static_cast<int32_t>(f - frame) < 0; ++f) {
      // The starts and leaves of these frames happen among their entries as on every other copy: a start
      // seen only now would come after the same node's enter mark.
      UpdateNodeEvents(f);
      if (Skipped(f)) {
        catchUpFrame_ = f + 1;
        continue;
      }
      FrameResult r;
      if (!TakeFrame(f, &r)) {
        out->clear();
        frameMissing_.store(true);
        return false;
      }
      // A catch-up cut short by a failed wait goes on from here: the frames before are held already.
      catchUpFrame_ = f + 1;
      UpdateNodeEvents(f);  // a leave agreed while this copy waited for the frame (see below)
      ApplyFrameEntries(&r);
      if (left_.load()) {
        out->clear();
        return false;
      }
      // Only the current frame can be returned: every earlier one goes with the start data. Whether that is
      // complete is asked once the catch-up is over, so no frame comes after the hand-over.
      if (newcomerCatchUp_ || startDataPending_) heldFrames_.push_back(std::move(r));
    }
    UpdateNodeEvents(frame);
    catchUp_ = false;
    catchUpFrame_ = 0;
    const bool newcomer = newcomerCatchUp_;
    newcomerCatchUp_ = false;
    if (startDataPending_) {
      CompleteStartData();
    } else if (newcomer && !heldFrames_.empty()) {
      HandHeldFrames(nullptr, 0);  // a start without start data
    }
  }
  if (Skipped(frame)) {
    out->clear();
    return false;
  }
  if (!TakeFrame(frame, out)) {
    out->clear();
    frameMissing_.store(!left_.load());
    // A frame that carries the host's control entries (a joiner's start data, a leave) is taken later all the
    // same, before the next one: skipped, they would act on no copy, and a joiner would wait for its start
    // data for good, or a copy whose wait was abandoned on its way out would miss its own leave.
    if (!left_.load() && !net_.stopFlag.load() && HasHostControlEntries(frame)) {
      catchUp_ = true;
      catchUpFrame_ = frame;
    }
    return false;
  }
  // A force close's leave frame can come while this copy waits for that very frame, after its step already
  // looked at the frame's leaves: the node must still go in this frame, as on a copy that stepped later.
  UpdateNodeEvents(frame);
  ApplyFrameEntries(out);
  if (left_.load()) {
    out->clear();
    return false;
  }
  StartDataStep(out);
  {
    // Frames before the one taken can never be taken: what never completed there goes, and so does what was
    // stored beyond the window before the first take, which the store refuses from now on.
    NET_LOCK(recv, mRecvFrameDataCS);
    for (auto it = receiving_.begin(); it != receiving_.end();) {
      const int32_t ahead = static_cast<int32_t>(it->first - frame);
      it = ahead <= 0 || ahead > kMaxFramesAhead ? receiving_.erase(it) : std::next(it);
    }
  }
  return !out->empty();
}

void CFrameSync::StartDataStep(FrameResult* out) {
  if (!startDataPending_ || !list_.HostAgent()) return;
  heldFrames_.push_back(std::move(*out));
  out->clear();
  CompleteStartData();
}

void CFrameSync::CompleteStartData() {
  auto host = list_.HostAgent();
  if (!host) return;
  std::shared_ptr<std::vector<uint8_t>> data;
  uint32_t size = 0;
  if (!host->TakeCompletedStream(startStreamId_, &data, &size)) return;
  startDataPending_ = false;
  HandHeldFrames(data ? data->data() : nullptr, size);
  net_.PostEvent(net_.ownNodeId.load(), 3);
}

void CFrameSync::HandHeldFrames(const uint8_t* data, uint32_t size) {
  if (net_.frameDataReceived) net_.frameDataReceived(data, size, heldFrames_);
  heldFrames_.clear();
}

void CFrameSync::ApplyFrameEntries(FrameResult* result) {
  const uint8_t own = net_.ownNodeId.load();
  for (auto& kv : *result) {
    const uint8_t node = kv.first;
    std::vector<stFrameData> kept;
    for (stFrameData& e : kv.second.entries) {
      if (e.kind >= 0) {
        kept.push_back(std::move(e));
        continue;
      }
      const auto kind = static_cast<uint8_t>(e.kind);
      // Only the host steers the lock-step; any node may mark its own entry into play.
      if (kind < 251 || (e.kind != kKindEnter && node != 1)) continue;
      try {
        switch (e.kind) {
          case kKindNodeAdded: {
            const stNodeAdded a = DecodePlain<stNodeAdded>(e.data.data(), e.data.size());
            bool added;
            {
              NET_LOCK(nodes, mFrameSyncNodeListCS);
              stNodeEntry entry;
              static_cast<stSyncNode&>(entry) = a.entry;
              ArmPendingLeave(a.nodeId, entry);
              added = nodes_.emplace(a.nodeId, entry).second;
            }
            // A copy whose clock runs ahead of the frames it has run (a joiner catching up) may have sent
            // frames from the newcomer's input frame on before it knew the newcomer; without them the newcomer
            // waits for ever.
            if (added && a.nodeId != own) ResendOwnFrames(a.nodeId, a.entry.inputFrame);
            ScheduleDelayChange(a.entry.startFrame, a.newInputDelay);
            break;
          }
          case kKindRemove:
            SetLeaveFrame(DecodePlain<stByteRecord>(e.data.data(), e.data.size()).value, std::nullopt);
            break;
          case kKindEnter: {
            net_.PostEvent(node, 4);
            NET_LOCK(nodes, mFrameSyncNodeListCS);
            auto it = nodes_.find(node);
            if (it != nodes_.end()) it->second.inGame = true;
            break;
          }
          case kKindStart:
            if (DecodePlain<stByteRecord>(e.data.data(), e.data.size()).value == own) net_.PostEvent(own, 3);
            break;
          case kKindStartData: {
            const stStartData s = DecodePlain<stStartData>(e.data.data(), e.data.size());
            if (s.nodeId == own) {
              startDataPending_ = true;
              startStreamId_ = s.streamId;
            } else if (net_.isHost) {
              if (auto agent = net_.GetAgent(s.nodeId)) agent->AnnounceStream(s.streamId);
            }
            break;
          }
          default:
            break;
        }
      } catch (...) {
        // A control entry that does not decode changes nothing.
      }
    }
    kv.second.entries = std::move(kept);
  }
  NET_LOCK(nodes, mFrameSyncNodeListCS);
  for (auto it = result->begin(); it != result->end();) {
    // Whether the node counts in the frame is judged on what the game runs alone, as every copy judges it.
    size_t run = 0;
    bool data = false;
    for (const stFrameData& e : it->second.entries) {
      if (e.kind > kKindHeartbeat && net_.runsKind && !net_.runsKind(e.kind)) continue;
      ++run;
      data = data || !e.data.empty();
    }
    const bool drop = nodes_.count(it->first) == 0 || run == 0 || (run == 1 && !data);
    it = drop ? result->erase(it) : std::next(it);
  }
}

void CFrameSync::ScheduleDelayChange(uint32_t startFrame, uint32_t newDelay) {
  const uint32_t now = counter_.Frame();
  const uint32_t oldDelay = static_cast<uint32_t>(inputDelay_.load());
  // No copy runs these frames: the delay grows past them at the start frame.
  const uint32_t skipFrom = startFrame + oldDelay;
  const uint32_t skipTo = startFrame + newDelay;
  SetSkipRange(skipFrom, skipTo);
  if (!Reached(startFrame, now)) {
    delayChangePending_ = true;
    delayChangeFrame_ = startFrame;
    delayChangeValue_ = newDelay;
    // In step with the others this is the new delay + 10 frames, the countdown ending at the first
    // skipped frame; a copy catching up applies the entry later than they do and counts less.
    stallCountdown_ = static_cast<int32_t>(skipFrom - now);
    skipCountdown_ = static_cast<int32_t>(newDelay - oldDelay);
    return;
  }
  // A copy catching up is past the start frame already: the delay changes now, and the frames that it
  // will no longer send at the old delay get heartbeats. The skipped frames still to come are not taken.
  delayChangePending_ = false;
  if (newDelay != oldDelay) {
    net_.PostEvent(net_.ownNodeId.load(), 7);
    inputDelay_.store(static_cast<int32_t>(newDelay));
    for (uint32_t f = now + oldDelay + 1; static_cast<int32_t>(f - (now + newDelay)) <= 0; ++f) {
      AddFrameData(kKindHeartbeat, {}, f);
    }
  }
  const uint32_t next = now + 1;
  const uint32_t first = static_cast<int32_t>(skipFrom - next) > 0 ? skipFrom : next;
  if (static_cast<int32_t>(skipTo - first) > 0) {
    stallCountdown_ = static_cast<int32_t>(first - now);
    skipCountdown_ = static_cast<int32_t>(skipTo - first);
  } else {
    stallCountdown_ = skipCountdown_ = -1;
  }
}

bool CFrameSync::AllInGame() {
  NET_LOCK(nodes, mFrameSyncNodeListCS);
  return std::all_of(nodes_.begin(), nodes_.end(), [](const auto& kv) { return kv.second.inGame; });
}

void CFrameSync::ResendOwnFrames(uint8_t nodeId, uint32_t fromFrame) {
  const uint8_t own = net_.ownNodeId.load();
  std::vector<stFramePacket> sent;
  {
    NET_LOCK(recv, mRecvFrameDataCS);
    const auto collect = [&](const FrameResult& r) {
      auto p = r.find(own);
      if (p != r.end() && static_cast<int32_t>(p->second.frame - fromFrame) >= 0) sent.push_back(p->second);
    };
    for (const auto& kv : receiving_) collect(kv.second);
    std::lock_guard<std::mutex> lock(frameLock_);
    for (const auto& kv : complete_) collect(kv.second.result);
  }
  if (sent.empty()) return;
  std::sort(sent.begin(), sent.end(), [fromFrame](const stFramePacket& x, const stFramePacket& y) {
    return static_cast<int32_t>(x.frame - fromFrame) < static_cast<int32_t>(y.frame - fromFrame);
  });
  NET_LOCK(agents, list_.mAgentMapCS);
  auto agent = list_.GetAgent(nodeId);
  if (!agent) return;
  for (const stFramePacket& packet : sent) agent->SendSystem(MakePlainMessage(kSysFrameData, packet));
}

bool CFrameSync::EnterGame() {
  if (inGame_.load() || !started_.load() || left_.load() || !maySend_.load()) return false;
  inGame_.store(true);
  const uint32_t at = counter_.Frame() + static_cast<uint32_t>(inputDelay_.load()) + (stepped_ ? 1u : 0u);
  AddFrameData(kKindEnter, {}, at);
  return true;
}

bool CFrameSync::Leave() {
  if (leaveRequested_.exchange(true)) return false;
  if (!started_.load()) return false;
  WakeWaiter();
  if (net_.stopFlag.load()) return false;
  if (net_.isHost) {
    QueueLeave(net_.ownNodeId.load());
  } else if (auto host = list_.HostAgent()) {
    host->SendSystem(std::string(1, static_cast<char>(kSysLeave)));
  }
  return true;
}

// ---- the transport and the agent list ----

void CFrameSync::StartAsHost() {
  stNodeEntry entry;
  entry.inGame = true;
  AddNode(1, entry);
  started_.store(true);
  maySend_.store(true);
  framesReady_.store(true);
  inGame_.store(true);
}

void CFrameSync::AddNode(uint8_t nodeId, const stSyncNode& entry) {
  NET_LOCK(nodes, mFrameSyncNodeListCS);
  stNodeEntry& e = nodes_[nodeId];
  static_cast<stSyncNode&>(e) = entry;
}

void CFrameSync::Reset() {
  counter_.Reset();
  {
    NET_LOCK(lock, mFrameDataCS);
    localStore_.clear();
  }
  haveOwnTagKey_ = false;
  WipeSecret(&ownTagKey_);
  {
    NET_LOCK(recv, mRecvFrameDataCS);
    receiving_.clear();
    std::lock_guard<std::mutex> lock(frameLock_);
    complete_.clear();
    haveTaken_ = false;
    lastTaken_ = 0;
  }
  {
    NET_LOCK(nodes, mFrameSyncNodeListCS);
    nodes_.clear();
    pendingLeaves_.clear();
  }
  inputDelay_.store(0);
  started_.store(false);
  maySend_.store(false);
  framesReady_.store(false);
  listPending_.store(false);
  haveHostLead_.store(false);
  hostLead_.store(0);
  {
    NET_LOCK_AS(lock, mListMessageCS, "mSyncQueueCS");
    listMessage_.reset();
  }
  removalRuns_.store(false);
  removalMs_.store(0);
  ownLeaveArmed_.store(false);
  delayChangePending_ = false;
  delayChangeFrame_ = delayChangeValue_ = 0;
  stallCountdown_ = skipCountdown_ = -1;
  SetSkipRange(0, 0);
  {
    NET_LOCK_AS(lock, mJoinQueueCS, "mSyncQueueCS");
    joinQueue_.clear();
  }
  {
    NET_LOCK_AS(lock, mLeaveQueueCS, "mSyncQueueCS");
    leaveQueue_.clear();
  }
  leaveRequested_.store(false);
  left_.store(false);
  joinInProgress_ = stepped_ = catchUp_ = newcomerCatchUp_ = false;
  inGame_.store(false);
  catchUpFrame_ = 0;
  startDataPending_ = false;
  startStreamId_ = 0;
  heldFrames_.clear();
  frameMissing_.store(false);
}

void CFrameSync::QueueJoin(uint8_t nodeId, uint32_t roundTripMs) {
  NET_LOCK_AS(lock, mJoinQueueCS, "mSyncQueueCS");
  joinQueue_.emplace_back(nodeId, roundTripMs);
}

void CFrameSync::DropQueuedJoin(uint8_t nodeId) {
  NET_LOCK_AS(lock, mJoinQueueCS, "mSyncQueueCS");
  joinQueue_.erase(std::remove_if(joinQueue_.begin(), joinQueue_.end(),
                                  [nodeId](const std::pair<uint8_t, uint32_t>& j) { return j.first == nodeId; }),
                   joinQueue_.end());
}

void CFrameSync::QueueLeave(uint8_t nodeId) {
  NET_LOCK_AS(lock, mLeaveQueueCS, "mSyncQueueCS");
  leaveQueue_.push_back(nodeId);
}

void CFrameSync::AddNodeAddedEntry(uint8_t nodeId, const stSyncNode& entry, uint32_t delay, uint32_t frame) {
  AddFrameData(kKindNodeAdded, EncodePlain(stNodeAdded{nodeId, entry, delay}), frame);
}

void CFrameSync::SendNodeList(uint8_t nodeId, uint32_t startFrame, uint32_t delay) {
  stSyncNodeListMessage m;
  m.frame = startFrame;
  m.inputDelay = delay;
  {
    NET_LOCK(nodes, mFrameSyncNodeListCS);
    for (const auto& kv : nodes_) m.nodes[kv.first] = kv.second;
  }
  auto agent = list_.GetAgent(nodeId);
  if (!agent) return;
  // Bounded by the nodes, not the delay: it fits one message of any link, and a list cut short could not be
  // played.
  const std::string payload = MakeCompressedMessage(kSysFrameSyncList, m);
  if ((!FitsMessage(payload.size(), EncodePlain(m).size(), agent->MessageRoom()) || !agent->SendSystem(payload)) &&
      net_.warnLine) {
    net_.warnLine("network: the node list could not be sent to node " + std::to_string(nodeId));
  }
}

void CFrameSync::ProcessQueues(uint32_t frame) {
  const auto delay = static_cast<uint32_t>(inputDelay_.load());
  if (net_.isHost) {
    std::optional<uint8_t> leaver;
    {
      NET_LOCK_AS(lock, mLeaveQueueCS, "mSyncQueueCS");
      if (!leaveQueue_.empty()) {
        leaver = leaveQueue_.front();
        leaveQueue_.pop_front();
      }
    }
    if (leaver) {
      uint32_t leaveFrame = frame + delay;
      {
        // Not before a newcomer's input frame: it runs no frame before that one, and would miss the removal
        // there, waiting for the leaver's frames for good.
        NET_LOCK(nodes, mFrameSyncNodeListCS);
        for (const auto& kv : nodes_) {
          const stNodeEntry& e = kv.second;
          if (e.inputArmed && static_cast<int32_t>(e.inputFrame - leaveFrame) > 0) leaveFrame = e.inputFrame;
        }
      }
      SetLeaveFrame(*leaver, leaveFrame);
      AddFrameData(kKindRemove, ByteData(*leaver), leaveFrame);
    }
    // One newcomer at a time, and only once the last one is in play: a node whose enter mark fell between a
    // newcomer's start and input frames would be in play on every copy but that newcomer, and one that fell
    // on the frames a growing delay skips would be in play on none.
    if (!joinInProgress_ && AllInGame()) {
      std::optional<std::pair<uint8_t, uint32_t>> joiner;
      for (;;) {
        std::pair<uint8_t, uint32_t> next;
        {
          NET_LOCK_AS(lock, mJoinQueueCS, "mSyncQueueCS");
          if (joinQueue_.empty()) break;
          next = joinQueue_.front();
          joinQueue_.pop_front();
        }
        NET_LOCK(nodes, mFrameSyncNodeListCS);
        if (nodes_.count(next.first) == 0) {
          joiner = next;
          break;
        }
      }
      if (joiner) {
        joinInProgress_ = true;
        // Half the round trip in frames, rounded up; the delay must cover it.
        const uint32_t h = static_cast<uint32_t>((static_cast<uint64_t>(joiner->second) * 30 + 999) / 1000);
        const uint32_t d = std::max(delay, h + 1);
        stSyncNode entry;
        entry.startFrame = frame + d + 10;
        entry.startArmed = true;
        entry.inputFrame = frame + 2 * d + 10;
        entry.inputArmed = true;
        AddNodeAddedEntry(joiner->first, entry, d, frame + delay);
        AddNode(joiner->first, entry);
        SendNodeList(joiner->first, entry.startFrame, d);
      }
    }
  }
  if (!listPending_.load()) return;
  std::shared_ptr<const stSyncNodeListMessage> message;
  {
    NET_LOCK_AS(lock, mListMessageCS, "mSyncQueueCS");
    message = listMessage_;
  }
  if (!message) return;
  if (haveHostLead_.load()) {
    // Off by a frame or so is the round trip's jitter, and does no harm.
    const auto lead = static_cast<int64_t>(std::llround(hostLead_.load()));
    if (lead >= 2 || lead <= -2) {
      counter_.ShiftFrames(lead);
      frame = counter_.Frame();
    }
  }
  if (!WithinWindow(message->frame, frame)) {
    // Frames this far away are not held by any store, and owing them would queue a heartbeat for each.
    NET_LOCK_AS(lock, mListMessageCS, "mSyncQueueCS");
    if (listMessage_ == message) listMessage_.reset();
    listPending_.store(false);
    return;
  }
  {
    NET_LOCK(nodes, mFrameSyncNodeListCS);
    nodes_.clear();
    for (const auto& kv : message->nodes) {
      stNodeEntry& e = nodes_[kv.first];
      static_cast<stSyncNode&>(e) = kv.second;
      ArmPendingLeave(kv.first, e);
    }
  }
  inputDelay_.store(static_cast<int32_t>(message->inputDelay));
  const uint8_t own = net_.ownNodeId.load();
  net_.PostEvent(own, 7);
  UpdateNodeEvents(counter_.Frame());
  const auto newDelay = static_cast<uint32_t>(inputDelay_.load());
  // The frames this copy owed since its start: heartbeats, so nobody waits for them.
  if (static_cast<int32_t>(message->frame - frame) <= 0) {
    for (uint32_t f = message->frame + newDelay; static_cast<int32_t>(f - (frame + newDelay)) <= 0; ++f) {
      AddFrameData(kKindHeartbeat, {}, f);
    }
  }
  {
    auto it = message->nodes.find(own);
    if (it != message->nodes.end() && it->second.inputArmed &&
        static_cast<int32_t>(frame - it->second.inputFrame) > 0) {
      catchUp_ = newcomerCatchUp_ = true;
      catchUpFrame_ = it->second.inputFrame;
    }
  }
  {
    NET_LOCK_AS(lock, mListMessageCS, "mSyncQueueCS");
    if (listMessage_ == message) listMessage_.reset();
  }
  listPending_.store(false);
  // Frames that arrived before the list could not be counted against it.
  RecountReceiving();
}

void CFrameSync::OnSyncMessage(CAgent& from, const stMessageHeader& /*header*/, uint8_t code, const uint8_t* body,
                               size_t size) {
  const bool connected = from.State() == kAgentConnected;
  switch (code) {
    case kSysFrameData:
      if (connected) {
        stHashKey key;
        const bool check = net_.isHost && from.FrameTagKey(false, &key);
        OnFrameDataMessage(from.nodeId, body, size, check ? &key : nullptr);
        WipeSecret(&key);
      }
      break;
    case kSysFrameSyncList:
      if (connected) OnNodeListMessage(from.nodeId, body, size);
      break;
    case kSysLeave:
      if (connected) OnLeaveRequest(from.nodeId);
      break;
    case kSysForceCloseQuery:
      if (size >= 1) OnForceCloseQuery(from, body[0]);
      break;
    case kSysForceCloseAnswer:
      if (net_.isHost) OnForceCloseReply(from.nodeId, body, size);
      break;
    case kSysForceCloseResult:
      OnForceCloseResult(body, size);
      break;
    case kSysLagReport:
      list_.OnFrameLag(body, size);
      break;
    default:
      break;
  }
}

void CFrameSync::OnFrameDataMessage(uint8_t sender, const uint8_t* body, size_t size, const stHashKey* tagKey) {
  stFramePacket packet;
  if (!CheckFrameData(sender, body, size, &packet)) return;
  if (tagKey && !TagHolds(*tagKey, sender, packet, net_.runsKind)) return;
  StoreFrameData(sender, packet);
}

void CFrameSync::OnNodeListMessage(uint8_t sender, const uint8_t* body, size_t size) {
  if (sender != 1) return;
  std::shared_ptr<const stSyncNodeListMessage> message;
  try {
    message = std::make_shared<const stSyncNodeListMessage>(DecodeCompressed<stSyncNodeListMessage>(body, size));
  } catch (...) {
    return;
  }
  if (!CheckNodeList(*message)) return;
  {
    NET_LOCK_AS(lock, mListMessageCS, "mSyncQueueCS");
    listMessage_ = std::move(message);
  }
  if (!started_.exchange(true) && net_.logLine) {
    net_.logLine("network: the host's node list came; this copy is in the lock-step as node " +
                 std::to_string(net_.ownNodeId.load()));
  }
}

void CFrameSync::NoteHostLead(double frames) {
  // A copy level with the host drifts by a few frames; a newcomer counting on while the host stood still leads
  // by a few hundred. Beyond the window no frame of the host's could be run from here, however far it moved.
  if (!std::isfinite(frames) || std::fabs(frames) > kMaxFramesAhead) return;
  hostLead_.store(frames);
  haveHostLead_.store(true);
}

void CFrameSync::OnLeaveRequest(uint8_t sender) {
  if (net_.isHost) QueueLeave(sender);
}

// ---- the node list ----

void CFrameSync::SetLeaveFrame(uint8_t nodeId, std::optional<uint32_t> leaveFrame) {
  uint8_t forceClosed = 0;
  {
    NET_LOCK(agents, list_.mAgentMapCS);
    NET_LOCK(nodes, mFrameSyncNodeListCS);
    auto it = nodes_.find(nodeId);
    if (it == nodes_.end()) return;
    if (leaveFrame) {
      it->second.leaveArmed = true;
      it->second.leaveFrame = *leaveFrame;
      return;
    }
    forceClosed = it->second.forceClosed;
    nodes_.erase(it);
  }
  NodeRemoved(nodeId, forceClosed);
  RecountReceiving();
}

void CFrameSync::NodeRemoved(uint8_t nodeId, uint8_t forceClosed) {
  const uint8_t own = net_.ownNodeId.load();
  if (nodeId == own) {
    left_.store(true);
    if (!list_.goodbye.exchange(true) && !net_.stopFlag.load()) list_.SayGoodbye();
  } else if (nodeId == 1) {
    left_.store(true);
  } else if (net_.isHost && forceClosed != 0) {
    list_.CloseNode(nodeId);
  }
  net_.PostEvent(nodeId, 5);
  if (left_.load()) WakeWaiter();
}

std::map<uint8_t, CFrameSync::stSyncNode> CFrameSync::NodeList() {
  std::map<uint8_t, stSyncNode> out;
  NET_LOCK(nodes, mFrameSyncNodeListCS);
  for (const auto& kv : nodes_) out[kv.first] = kv.second;
  return out;
}

bool CFrameSync::IsNodeForceClosed(uint8_t nodeId) {
  NET_LOCK(nodes, mFrameSyncNodeListCS);
  auto it = nodes_.find(nodeId);
  return it != nodes_.end() && it->second.forceClosed != 0;
}

size_t CFrameSync::StoredFrameCount() {
  NET_LOCK(recv, mRecvFrameDataCS);
  std::lock_guard<std::mutex> lock(frameLock_);
  return receiving_.size() + complete_.size();
}

}  // namespace Network
