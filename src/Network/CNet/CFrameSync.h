#pragma once
// The lock-step of network play. Every copy runs the same frames; for each frame every node sends the list of
// its entries (input, heartbeat, control) a fixed number of frames ahead (the input delay), and a copy runs
// frame F only when it holds the lists of every node expected in F. Joins, starts, leaves and the removal of a
// silent node travel as control entries inside the same stream, so every copy applies them in the same frame.
//
// The game thread, once a frame: Update; AddFrameData(kind 1, input, CurrentFrame() + InputDelay()) while
// CanSendInput(); CNet::StepFrame (the frame step, the tick wake-up and GetFrameData).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/Network/CNet/CAgent.h"
#include "platform/os/KeyedHash.h"
#include "src/Network/CNet/CNetCodec.h"
#include "src/shell/CNamedScopedLock.h"

namespace Network {

class CAgentList;
class CNet;
struct stMessageHeader;

// Every node's data of one frame, by node id.
using FrameResult = std::map<uint8_t, stFramePacket>;

// The engine frame clock as the lock-step sees it. The default is the engine's own (Vesk); tests drive one
// of their own. Every call may come from any network thread.
class INetFrameClock {
 public:
  virtual ~INetFrameClock() = default;
  // Whole frames the program is behind its schedule; 0 on time ("late" is a value above 0).
  virtual int64_t GetDelayFrameCount() = 0;
  virtual uint32_t GetFrameRate() = 0;
  virtual uint64_t GetBaseCounter() = 0;
  virtual uint64_t GetCounterFrequency() = 0;
  virtual uint64_t GetFrameCount() = 0;
  // The engine frame of a counter value, the ticks into it and the base counter.
  virtual void GetFrameTime(uint64_t counter, uint64_t* frame, uint64_t* remainder, uint64_t* base) = 0;
  virtual void AdjustTime(int64_t delta) = 0;
  virtual void AddFrameCount(int64_t n) = 0;
  virtual uint32_t NowMs() = 0;
  // The lock-step stepped: the frame that begins now is `slot` on this clock's count (the frame number plus
  // the lag). A clock that keeps its own schedule ignores it.
  virtual void OnStep(uint64_t slot) { (void)slot; }
};

// The engine's frame clock (Vesk::FrameClock).
std::shared_ptr<INetFrameClock> MakeEngineNetFrameClock();
// A copy whose frames keep no schedule of the engine's (headless runs: the engine's clock is a fake one, and
// the game paces itself every `periodMs` of real time): the frame time is the frame the copy runs now, and how
// far into its period it is, on the steady clock the transport stamps packets with. A newcomer then sets its
// frame number to the host's, however long the host has run.
std::shared_ptr<INetFrameClock> MakeSteppedNetFrameClock(uint32_t periodMs);

// The network frame number kept against the engine frame clock, with the host's lag reports and the
// client's clock corrections.
class CFrameCounter {
 public:
  explicit CFrameCounter(std::shared_ptr<INetFrameClock> clock) : clock_(std::move(clock)) {}

  // One step of the game frame: applies queued lag and a pending correction, then counts the frame.
  uint32_t Step();
  // False while the counter has not stepped once.
  bool GetFrameTime(uint64_t counter, uint32_t* frame, uint64_t* remainder, uint32_t* base);
  // Frames the host ran late (0 to CFrameSync::kMaxFramesAhead; other values are ignored).
  void AddLag(int64_t frames);
  void SetClockOffset(int64_t whole, double fraction);
  // A correction of more than CFrameSync::kMaxFramesAhead whole frames is ignored.
  void AddClockOffset(int64_t whole, double fraction);
  // Moves the frame number back by `frames` (forward when negative), the frame time with it.
  void ShiftFrames(int64_t frames);
  void Reset();

  bool Started();
  uint32_t Frame();
  int64_t AccumulatedLag();
  // The game thread's view of the clock; SetClock on the game thread, or before it runs.
  INetFrameClock& Clock() { return *clock_; }
  void SetClock(std::shared_ptr<INetFrameClock> clock);

 private:
  std::shared_ptr<INetFrameClock> clock_;
  CNetCS mFrameCountCS;
  bool started_ = false;
  int64_t baseCounter_ = 0;
  int64_t startFrameCount_ = 0;
  int64_t frameNumber_ = 0;
  int64_t accumulatedLag_ = 0;
  uint32_t lastStepMs_ = 0;
  bool correctionPending_ = false;
  double correction_ = 0;
  CNetCS mClientLagFrameListCS;
  // The lag and corrections the next step moves the clock by, within the frame window either way.
  int64_t pendingLag_ = 0;
  // Under both locks: adds to the pending and accumulated lag what the window leaves room for.
  void TakeLag(int64_t frames);
};

class CFrameSync {
 public:
  using stSyncNode = Network::stSyncNode;
  using stSyncNodeListMessage = Network::stSyncNodeListMessage;

  // Control kinds as the signed kind byte reads them.
  static constexpr int8_t kKindHeartbeat = 0;
  static constexpr int8_t kKindInput = 1;
  static constexpr int8_t kKindStartData = -5;  // 251
  static constexpr int8_t kKindStart = -4;      // 252
  static constexpr int8_t kKindEnter = -3;      // 253
  static constexpr int8_t kKindRemove = -2;     // 254
  static constexpr int8_t kKindNodeAdded = -1;  // 255

  // Frames further ahead of the last taken one than this are refused: a peer cannot fill the store.
  static constexpr int32_t kMaxFramesAhead = 4096;
  // A frame of the node list that is not armed.
  static constexpr uint32_t kNoFrame = 0xFFFFFFFFu;
  // A frame the game thread waits for this long, far above any real lateness, never comes though the link
  // lives (a copy whose game thread hangs, a peer's bug): it is treated like silence. The host force-closes
  // the nodes that owe it; a client leaves when the host owes it, and kOwedGraceMs later when only other
  // nodes do (the host, waiting on them too, closes them first).
  static constexpr uint32_t kOwedFrameMs = 10000;
  static constexpr uint32_t kOwedGraceMs = 3000;

  CFrameSync(CNet& net, CAgentList& list);
  CFrameSync(const CFrameSync&) = delete;
  CFrameSync& operator=(const CFrameSync&) = delete;

  // ---- the game loop (game thread) ----
  void Update();
  void AddFrameData(int8_t kind, std::string data, uint32_t frame);
  // Under the agent map lock (CAgentList::StepFrame).
  void StepFrame();
  // Takes the current frame (waiting for it), applies its control entries; true when a node has data in it.
  // Every copy must run every frame with the same inputs, so a frame is never given up for lateness alone. A
  // node that is gone, or owes the frame for kOwedFrameMs, is force-closed by the host, which completes the
  // frame; a stopped transport (a client whose host is gone or owes the frame), this copy's leave or
  // abandonWait end the wait without the frame. A newcomer past its input frame when its node list comes takes
  // the frames before the current one first, and hands them to the frame-data callback with its start data.
  bool GetFrameData(FrameResult* out);
  bool EnterGame();
  bool Leave();
  // True when the last GetFrameData could not take its frame (stopped, or the wait was abandoned).
  bool FrameMissing() const { return frameMissing_.load(); }

  // ---- the transport and the agent list ----
  void StartAsHost();
  void Reset();
  void QueueJoin(uint8_t nodeId, uint32_t roundTripMs);
  void QueueLeave(uint8_t nodeId);
  // Host: a node whose agent is gone is not let in from the join queue (nobody would send its frames or close it).
  void DropQueuedJoin(uint8_t nodeId);
  // System messages 9, 10, 11, 18, 19 from an agent (the host-only ones already checked).
  void OnSyncMessage(CAgent& from, const stMessageHeader& header, uint8_t code, const uint8_t* body, size_t size);
  // The host checks a client's tag under the key of the link it came on (`tagKey`; none: not checked): a packet
  // whose tag does not hold is dropped, so what the host runs of a node is what the node sent.
  void OnFrameDataMessage(uint8_t sender, const uint8_t* body, size_t size, const stHashKey* tagKey = nullptr);
  // Whether a frame-data message from `sender` can be used: its body decodes into *packet; every entry has a
  // kind that exists (0 to 127, 251 to 255), a heartbeat and an enter mark carry nothing, and only node 1 sends
  // the other control entries, each of which decodes (StoreFrameData then drops a frame run already or more
  // than kMaxFramesAhead ahead). A message that fails is dropped alone: its packet, checked whole by the
  // transport, came from a copy of the game.
  bool CheckFrameData(uint8_t sender, const uint8_t* body, size_t size, stFramePacket* packet);
  // Whether every entry of a packet from `sender` may act (see CheckFrameData); a node-added entry's frames lie
  // within the frame window of the packet's frame, and its delay within the window.
  static bool CheckEntries(uint8_t sender, const stFramePacket& packet);
  // Whether the host's node list can be played: its delay and every armed frame within the frame window of its
  // frame (the joiner's start frame).
  static bool CheckNodeList(const stSyncNodeListMessage& list);
  // Tick thread: true when the game thread has waited `limitMs` or more for a frame (`nowMs` on the
  // transport's clock), with that frame, how long it waited and the nodes expected in it whose data is missing.
  bool OwedFrame(uint32_t nowMs, uint32_t* frame, uint32_t* waitedMs, std::vector<uint8_t>* owing,
                 uint32_t limitMs = kOwedFrameMs);
  // The game thread waits for a frame now.
  bool Waiting() const { return waiting_.load(); }
  void OnNodeListMessage(uint8_t sender, const uint8_t* body, size_t size);
  void OnLeaveRequest(uint8_t sender);
  void SetListPending() { listPending_.store(true); }
  // Client, receive thread: by how many frames this copy's clock runs ahead of the host's (behind: negative),
  // as the host's last packet showed. A copy that has not started yet is put level with the host when its node
  // list is applied: counting its own frames while it waited, it may be far from the host's.
  void NoteHostLead(double frames);
  // Wakes a game thread waiting for a frame (the transport stops).
  void WakeWaiter();

  // ---- force close of a silent node (host: tick thread) ----
  // How long the host waits for each copy's answer, and for each next part of it: kForceCloseAnswerMs, and the
  // round trips of that copy's link the question and the answer take (AnswerTrips); the whole answer, at most
  // twice that from the question. A copy that has not answered by then stands the game still as a silent one
  // would: it is reported by UpdateForceClose, and the removal goes on without it.
  static constexpr uint32_t kForceCloseAnswerMs = 4000;
  // The question goes out behind the messages queued toward that copy (`queuedTrips` round trips of them), and
  // the answer behind as many of its own, for the game sends alike both ways; then the answer may take a packet
  // or two. At most kMaxAnswerTrips: a mute copy holds a removal up no longer than that on the slowest link.
  static constexpr uint32_t kMaxAnswerTrips = 8;
  static constexpr uint32_t AnswerTrips(uint32_t queuedTrips) {
    return 2 + 2 * queuedTrips < kMaxAnswerTrips ? 2 + 2 * queuedTrips : kMaxAnswerTrips;
  }
  // The most parts an answer or a result comes in. An honest answer names at most the frames its copy keeps
  // (its input delay and one: 62 at the largest delay a 2 s round trip sets), at worst one frame a part; a
  // result adds the frames the host fills.
  static constexpr uint16_t kMaxListParts = 256;
  // What the host found of a copy in a removal. kStoodStill: its answer was refused, or did not come in time; it
  // is closed as a stand-still. kOutOfStep: it ran packets of the lost node that the host's result does not hold
  // (the lost node sent copies different input): it cannot stay in step and is closed, told why, charged
  // nothing. kLied: `replier` is the lost node itself, which sent two copies different tagged packets of one
  // frame.
  enum class eFault : uint8_t { kStoodStill, kOutOfStep, kLied };
  struct stReplierFault {
    uint8_t replier = 0;
    uint8_t lostNode = 0;
    std::string why;
    eFault fault = eFault::kStoodStill;
  };
  bool ForceClose(uint8_t nodeId);
  // Finishes every force close whose repliers have answered, gone, or been found at fault; returns those found
  // at fault since the last call (each once), for the agent list to close.
  std::vector<stReplierFault> UpdateForceClose();
  std::vector<stFramePacket> CollectNodeFrames(uint8_t nodeId);
  // A removal stands the game still on every copy, from the host's question (on a client: from hearing it) to its
  // result: frames owed meanwhile are the lost node's debt alone. Whether one stands it still now, and in
  // `sinceMs` (on the transport's clock) when it began, or when the last one ended; false with `sinceMs` 0 when
  // none ran since the last Reset.
  bool RemovalStandsStill(uint32_t* sinceMs) const;
  // Once a removal ended on the host, its result reaches every copy and their frames come back behind what
  // queued on their links meanwhile: this many round trips of the slowest link.
  static constexpr uint32_t kResumeTrips = 4;
  // The longest a removal can stand the game still from its question: the longest answer on the slowest link
  // (twice its bound, for one sent in parts, slowly), and the result's way back.
  static constexpr uint32_t kLongestRemovalMs =
      2 * CAgent::BoundMs(kForceCloseAnswerMs, CAgent::kMaxReportedRoundTrip, kMaxAnswerTrips) +
      CAgent::kMaxReportedRoundTrip;
  void OnForceCloseQuery(CAgent& from, uint8_t lostNode);
  // Host: one part of a copy's answer (system message 27, its body); the answer counts once its last part is in.
  void OnForceCloseReply(uint8_t replier, const uint8_t* body, size_t size);
  // A copy: one part of the host's result (system message 19, its body); applied once its last part is in.
  void OnForceCloseResult(const uint8_t* body, size_t size);
  // The messages of an answer or a result for a link whose messages carry `room` bytes, under the size rule,
  // every frame in one of them; empty when a frame alone cannot go.
  static std::vector<std::string> AnswerParts(uint8_t lostNode, const std::vector<stFramePacket>& frames, size_t room);
  static std::vector<std::string> ResultParts(uint8_t lostNode, const std::vector<stFramePacket>& frames,
                                              uint32_t leaveFrame, size_t room);
  // The lost node leaves at `leaveFrame` on every copy (kNoFrame: the host's list no longer holds it, and the
  // leave agreed before stands). One out of the frame window is dropped with the rest of the result.
  void ApplyForceCloseResult(uint8_t lostNode, const std::vector<stFramePacket>& frames, uint32_t leaveFrame);
  // One packet per frame (the first met), ordered by each frame's signed distance from the first one.
  static std::vector<stFramePacket> MergeNodeFrames(const std::vector<std::vector<stFramePacket>>& lists);
  // What a copy's answer about the lost node's frames must be to be believed: frames in order without gaps
  // (but the skipped frames [skipFrom, skipTo)), none before the lost node's input frame, none past what the host
  // has sent (hostFrame + delay), and each packet one the lost node could have sent. Frames at or after an armed
  // leave frame are dropped first: no copy expects the node there, though one that has not yet run the host's
  // remove entry may hold its packets. Empty when it holds; else why not.
  static std::string CheckForceCloseAnswer(uint8_t lostNode, const stSyncNode& lost, std::vector<stFramePacket>* frames,
                                           uint32_t hostFrame, uint32_t delay, uint32_t skipFrom, uint32_t skipTo);
  // The repliers that ran a packet of the lost node other than the one the result keeps for its frame: the one
  // `own` (the host) ran, else the first met in node order. Only what the game runs is compared. Every answer is
  // checked already (its tags hold): a difference is the lost node's doing.
  static std::set<uint8_t> OutOfStepRepliers(const std::map<uint8_t, std::vector<stFramePacket>>& answers, uint8_t own,
                                             const std::function<bool(int8_t)>& runsKind = nullptr);

  // ---- what a copy runs of a packet, and its tag ----
  // The entries that feed the game's state (kinds `runsKind` names, unset: all; heartbeats and control entries
  // always), in order, as bytes.
  static std::string RunContent(const stFramePacket& packet, const std::function<bool(int8_t)>& runsKind);
  // The tag node `node` gives `packet` under `key`: kTagSize bytes of a keyed hash of its frame, the node and
  // what the game runs of it.
  static constexpr size_t kTagSize = 8;
  static std::string FrameTag(const stHashKey& key, uint8_t node, const stFramePacket& packet,
                              const std::function<bool(int8_t)>& runsKind);
  static bool TagHolds(const stHashKey& key, uint8_t node, const stFramePacket& packet,
                       const std::function<bool(int8_t)>& runsKind);

  // ---- the node list ----
  void SetLeaveFrame(uint8_t nodeId, std::optional<uint32_t> leaveFrame);
  // Client: the host removed this copy, which leaves at `frame`: no frame from it on is taken (the others run them
  // without this copy), though their packets came before the word did.
  void SetOwnLeaveFrame(uint32_t frame);
  void StoreFrameData(uint8_t nodeId, const stFramePacket& packet);

  // ---- read by the game ----
  bool Started() const { return started_.load(); }
  bool Left() const { return left_.load(); }
  bool MaySend() const { return maySend_.load(); }
  bool FramesReady() const { return framesReady_.load(); }
  bool InGame() const { return inGame_.load(); }
  int32_t InputDelay() const { return inputDelay_.load(); }
  uint32_t CurrentFrame() { return counter_.Frame(); }
  // The game adds its input this frame.
  bool CanSendInput() const { return Started() && !Left() && MaySend() && InGame(); }
  CFrameCounter& Counter() { return counter_; }
  std::map<uint8_t, stSyncNode> NodeList();
  bool IsNodeForceClosed(uint8_t nodeId);
  // Frames held by the stores (bounded: see kMaxFramesAhead and the discard after each taken frame).
  size_t StoredFrameCount();

  // The game's reason to stop waiting for a frame, asked every 20 ms of a wait on the game thread (and once
  // before it): the program is asked to stop, its window is closed, a close runs out of time. Unset: only a
  // stopped transport or this copy's leave end a wait. It must not take the lock-step's locks.
  std::function<bool()> abandonWait;

 private:
  struct stNodeEntry : stSyncNode {
    uint8_t forceClosed = 0;
  };
  struct stCompleteFrame {
    FrameResult result;
    bool taken = false;
  };
  // The parts of one list come in so far: the next one must be part `next` of `count`.
  struct stListParts {
    uint16_t next = 0;
    uint16_t count = 0;
    std::vector<stFramePacket> frames;
    // Takes the part (index of count, its frames); false when it does not follow the parts before. Complete
    // once next == count.
    bool Take(uint16_t index, uint16_t partCount, std::vector<stFramePacket>&& partFrames);
    bool Complete() const { return count != 0 && next == count; }
  };
  struct stForceCloseReply {
    bool answered = false;
    stListParts parts;
    // When the host asked, or last took a part of the answer: an answer's time runs from there.
    uint32_t heardMs = 0;
    // Its answer was refused, or did not come in time (`why`): it no longer holds the record up.
    bool atFault = false;
    bool reported = false;
    std::string why;
    std::vector<stFramePacket> frames;
    uint32_t boundMs = kForceCloseAnswerMs;  // from the question
  };
  struct stForceCloseRecord {
    // The lost node's tag key, from its link with the host: answers are checked under it.
    bool tagKeyed = false;
    stHashKey tagKey;
    std::vector<uint8_t> repliers;
    std::map<uint8_t, stForceCloseReply> replies;
    uint32_t askedMs = 0;
  };
  enum class eNodeAction { kStartData, kStart, kStarted, kRemoved };

  static bool Reached(uint32_t target, uint32_t frame) { return static_cast<int32_t>(target - frame) <= 0; }
  static bool WithinWindow(uint32_t a, uint32_t b) {
    const int32_t d = static_cast<int32_t>(a - b);
    return d >= -kMaxFramesAhead && d <= kMaxFramesAhead;
  }
  static bool Expected(const stSyncNode& n, uint32_t frame);
  void AddNode(uint8_t nodeId, const stSyncNode& entry);
  void AddNodeAddedEntry(uint8_t nodeId, const stSyncNode& entry, uint32_t delay, uint32_t frame);
  void SendNodeList(uint8_t nodeId, uint32_t startFrame, uint32_t delay);
  void ProcessQueues(uint32_t frame);
  // The starts, input frames and leaves that frame `frame` reaches.
  void UpdateNodeEvents(uint32_t frame);
  void NodeRemoved(uint8_t nodeId, uint8_t forceClosed);
  void SendLocalFrame(uint32_t frame, const std::vector<stFrameData>& entries);
  // A kind-255 entry's delay change: at its start frame, or at once on a copy catching up past it.
  void ScheduleDelayChange(uint32_t startFrame, uint32_t newDelay);
  // The frames [from, to) of the last delay change: no copy runs them.
  struct stSkipRange {
    uint32_t from = 0;
    uint32_t to = 0;
  };
  stSkipRange SkipRange() const {
    const uint64_t r = skipRange_.load();
    return {static_cast<uint32_t>(r >> 32), static_cast<uint32_t>(r)};
  }
  void SetSkipRange(uint32_t from, uint32_t to) { skipRange_.store(uint64_t{from} << 32 | to); }
  // True for a frame that no copy runs (the last delay change grew past it).
  bool Skipped(uint32_t frame) const {
    const stSkipRange skip = SkipRange();
    return InRange(frame, skip.from, skip.to);
  }
  // Whether `frame` lies in [from, to), across the frame number's wrap.
  static bool InRange(uint32_t frame, uint32_t from, uint32_t to) {
    return static_cast<int32_t>(frame - from) >= 0 && static_cast<int32_t>(frame - to) < 0;
  }
  // Host: every node in the list has entered play (a newcomer is admitted only then).
  bool AllInGame();
  // Sends a node this copy's frames from `fromFrame` on that already went out before it was in the node list.
  void ResendOwnFrames(uint8_t nodeId, uint32_t fromFrame);
  // Under mRecvFrameDataCS: moves the frame to the complete store when every expected node has data.
  bool MoveIfComplete(uint32_t frame);
  // Counts every frame of the receiving store again (the node list changed).
  void RecountReceiving();
  bool TakeFrame(uint32_t frame, FrameResult* out);
  // Whether the host's packet of a frame not yet complete holds control entries.
  bool HasHostControlEntries(uint32_t frame);
  void ApplyFrameEntries(FrameResult* result);
  // Holds a taken frame while the start data is awaited, and hands the held frames on once it is in.
  void StartDataStep(FrameResult* out);
  void CompleteStartData();
  // To the game's frame-data callback (no bytes: a newcomer without start data that caught up on frames).
  void HandHeldFrames(const uint8_t* data, uint32_t size);
  void FinishForceClose(uint8_t lostNode, const stForceCloseRecord& record, std::vector<stReplierFault>* faults);
  // Empty packets for the frames after `lastRun` up to the last one listed that the lost node is expected in and
  // nobody holds: left out, every copy would wait for them for good.
  void FillUnheldFrames(const stSyncNode& lost, uint32_t lastRun, std::vector<stFramePacket>* frames) const;
  static uint32_t AgreedLeaveFrame(const stNodeEntry& lost, const std::vector<stFramePacket>& frames);
  // Under mFrameSyncNodeListCS, as node `id` comes into the list: the leave frame named for it before, if any.
  void ArmPendingLeave(uint8_t id, stNodeEntry& entry);

  CNet& net_;
  CAgentList& list_;
  std::atomic<bool> started_{false};
  CFrameCounter counter_;
  std::atomic<int32_t> inputDelay_{0};

  CNetCS mFrameDataCS;
  std::map<uint32_t, std::vector<stFrameData>> localStore_;
  // A client's key for the tags of its own packets (game thread), taken from its link with the host once it has
  // keys.
  bool haveOwnTagKey_ = false;
  stHashKey ownTagKey_;

  CNetCS mRecvFrameDataCS;
  std::unordered_map<uint32_t, FrameResult> receiving_;

  CNetCS mFrameSyncNodeListCS;
  std::map<uint8_t, stNodeEntry> nodes_;
  // Leave frames the host named for nodes this copy had not listed yet (the force close's result overtook the
  // node-added entry or the node list): armed when the node comes in.
  std::map<uint8_t, uint32_t> pendingLeaves_;

  // Taken inside mRecvFrameDataCS when both are held; the only wait of the lock-step.
  std::mutex frameLock_;
  std::condition_variable frameCv_;
  std::unordered_map<uint32_t, stCompleteFrame> complete_;
  bool haveTaken_ = false;
  uint32_t lastTaken_ = 0;

  std::atomic<bool> maySend_{false};
  std::atomic<bool> framesReady_{false};

  CNetCS mJoinQueueCS;  // both queue locks carry the name mSyncQueueCS
  std::deque<std::pair<uint8_t, uint32_t>> joinQueue_;
  CNetCS mLeaveQueueCS;
  std::deque<uint8_t> leaveQueue_;

  std::atomic<bool> listPending_{false};
  std::atomic<bool> haveHostLead_{false};
  std::atomic<double> hostLead_{0};
  CNetCS mListMessageCS;  // the held message pointer; ranks as mSyncQueueCS
  std::shared_ptr<const stSyncNodeListMessage> listMessage_;

  int32_t stallCountdown_ = -1;
  int32_t skipCountdown_ = -1;
  // The skip range, from in the high half: set on the game thread, read by the force close on others too.
  std::atomic<uint64_t> skipRange_{0};
  bool delayChangePending_ = false;
  uint32_t delayChangeFrame_ = 0;
  uint32_t delayChangeValue_ = 0;
  std::atomic<bool> leaveRequested_{false};
  std::atomic<bool> left_{false};
  bool joinInProgress_ = false;
  std::atomic<bool> inGame_{false};  // the game thread's; others (a close, a test) ask it too
  bool stepped_ = false;
  bool catchUp_ = false;
  // The catch-up of a newcomer past its input frame (not a frame re-taken after a wait was given up): every
  // frame it takes is held.
  bool newcomerCatchUp_ = false;
  uint32_t catchUpFrame_ = 0;
  bool startDataPending_ = false;
  uint16_t startStreamId_ = 0;
  std::vector<FrameResult> heldFrames_;
  std::atomic<bool> frameMissing_{false};
  // The game thread's wait, written under frameLock_ and read under it by the tick thread (Waiting() alone
  // reads without it).
  std::atomic<bool> waiting_{false};
  std::atomic<uint32_t> waitFrame_{0};
  std::atomic<uint32_t> waitSinceMs_{0};

  CNetCS mForceCloseSyncMapCS;
  std::map<uint8_t, stForceCloseRecord> forceClose_;
  std::atomic<bool> removalRuns_{false};
  std::atomic<bool> ownLeaveArmed_{false};
  std::atomic<uint32_t> ownLeaveFrame_{0};
  std::atomic<uint32_t> removalMs_{0};
  // A removal began (this copy was asked, or the host asked) or ended (its result applied) now.
  void NoteRemoval(bool runs);
  // A copy: the parts of the host's results come in so far, by lost node, and the leave frame they carry.
  std::map<uint8_t, std::pair<stListParts, uint32_t>> resultParts_;
};

}  // namespace Network
