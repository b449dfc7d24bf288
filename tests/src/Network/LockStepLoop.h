#pragma once
// Game threads over loopback transports: each runs the network frame loop (Update, input, frame step, frame
// data) and records every frame it ran with data, so copies can be compared frame by frame.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "tests/src/Network/NetLoopback.h"

namespace Network {
namespace test {

// Polls `done` until it holds (true) or `seconds` pass (false): the copies' own threads do the work meanwhile.
inline bool WaitFor(const std::function<bool()>& done, int seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// The milliseconds a game frame of a Player takes (a game thread that is not slowed).
constexpr uint32_t kPlayerFrameMs = 3;

struct Player {
  // Each copy keeps its own pace on the stepped clock, as a headless game does: a copy whose game thread
  // stands still or runs slow counts fewer frames than its host, and is put level with it when let in.
  explicit Player(Node& n) : node(n) {
    node.net.FrameSync().Counter().SetClock(MakeSteppedNetFrameClock(kPlayerFrameMs));
  }
  ~Player() { Stop(); }
  Node& node;
  std::thread thread;
  std::atomic<bool> run{true};
  std::atomic<bool> leave{false};
  std::atomic<uint32_t> frame{0};
  std::atomic<int> taken{0};
  std::mutex lock;
  std::map<uint32_t, std::string> frames;               // frame -> every node's input in it
  std::set<std::tuple<uint32_t, uint8_t, int>> events;  // {frame, node, kind} of kinds 2 to 5 and 8
  std::set<uint8_t> joining;                            // started and not entered, as the game counts them
  // frame -> the nodes counted as joining when its input was applied (the game then zeroes the host's buttons):
  // what decides the input applied must be the same on every copy in every frame.
  std::map<uint32_t, std::string> joiningAt;
  // When this copy enters play, asked after each frame step as the game does (unset: as soon as it may send,
  // before the step). Set before Start.
  std::function<bool(CFrameSync&)> enterWhen;
  // Called on this copy's game thread after each frame, with the frame run. Set before Start.
  std::function<void(uint32_t)> afterFrame;
  // The host admits the nodes that are ready (cleared: their joins wait).
  std::atomic<bool> admit{true};
  // The game thread stands still (a copy stalled, or busy for a while); its transport goes on.
  std::atomic<bool> paused{false};
  // A slow copy (a busy or slow computer): its game thread runs `runMs` and then stands still `stallMs`, over
  // and over, and each of its frames does its work `workTimes` times over. Set before Start.
  struct stSlow {
    uint32_t runMs = 0;
    uint32_t stallMs = 0;
    uint32_t workTimes = 1;
  } slow;
  // Bytes of noise added to each input, so that a few frames of it fill a link's packet. Set before Start.
  size_t inputBytes = 0;

  void Start() {
    node.driveFrames = false;
    thread = std::thread([this] { Loop(); });
  }
  void Stop() {
    run.store(false);
    node.net.stopFlag.store(true);  // a frame wait ends at once
    if (thread.joinable()) thread.join();
  }
  std::map<uint32_t, std::string> Frames() {
    std::lock_guard<std::mutex> l(lock);
    return frames;
  }
  std::set<std::tuple<uint32_t, uint8_t, int>> Events() {
    std::lock_guard<std::mutex> l(lock);
    return events;
  }
  std::set<uint8_t> Joining() {
    std::lock_guard<std::mutex> l(lock);
    return joining;
  }
  std::map<uint32_t, std::string> JoiningAt() {
    std::lock_guard<std::mutex> l(lock);
    return joiningAt;
  }
  // Frames taken while the start data was awaited, handed over with it: recorded as if run then.
  void RecordHeld(const std::vector<FrameResult>& held) {
    std::lock_guard<std::mutex> l(lock);
    for (const FrameResult& r : held) {
      if (!r.empty()) frames[r.begin()->second.frame] = Serialize(r);
    }
  }

 private:
  // What the game runs of the frame: entries of kinds the transport says it does not run are left out.
  std::string Serialize(const FrameResult& result) const {
    std::ostringstream s;
    const auto& runs = node.net.runsKind;
    for (const auto& kv : result) {
      for (const stFrameData& e : kv.second.entries) {
        if (e.kind <= 0 || !runs || runs(e.kind)) s << int(kv.first) << ":" << e.data << ";";
      }
    }
    return s.str();
  }
  void Loop() {
    CNet& net = node.net;
    CFrameSync& fs = net.FrameSync();
    const uint8_t id = net.ownNodeId.load();
    auto runUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(slow.runMs);
    while (run.load() && !fs.Left()) {
      if (paused.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (slow.stallMs != 0 && std::chrono::steady_clock::now() >= runUntil) {
        std::this_thread::sleep_for(std::chrono::milliseconds(slow.stallMs));  // the stall itself
        runUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(slow.runMs);
      }
      for (uint32_t i = 1; i < slow.workTimes; ++i) Busy(fs);
      fs.Update();
      if (net.isHost && admit.load()) net.AgentList().AdmitNewNodes();
      if (!enterWhen && !fs.InGame() && fs.MaySend()) fs.EnterGame();
      const uint32_t f = fs.CurrentFrame();
      const uint32_t at = f + static_cast<uint32_t>(fs.InputDelay());
      if (fs.CanSendInput()) fs.AddFrameData(1, std::to_string(id) + "@" + std::to_string(at) + Noise(at), at);
      if (leave.exchange(false)) net.Disconnect();
      FrameResult out;
      const bool got = net.StepFrame(&out);
      // The frame run: a newcomer's step can put it level with its host, past the frame it began.
      const uint32_t ran = fs.CurrentFrame();
      if (enterWhen && !fs.InGame() && enterWhen(fs)) fs.EnterGame();
      {
        std::lock_guard<std::mutex> l(lock);
        if (got) {
          frames[ran] = Serialize(out);
          taken.fetch_add(1);
        }
        for (const stNetEvent& e : net.TakeEvents()) {
          if ((e.kind >= 2 && e.kind <= 5) || e.kind == 8) events.insert({ran, e.nodeId, e.kind});
          if (e.kind == 2) joining.insert(e.nodeId);
          if (e.kind == 4 || e.kind == 5) joining.erase(e.nodeId);
        }
        // As the game does: the frame's events first, then its input.
        if (got) {
          std::string ids;
          for (uint8_t j : joining) ids += std::to_string(j) + ",";
          joiningAt[ran] = ids;
        }
      }
      frame.store(ran);
      if (afterFrame) afterFrame(ran);
      std::this_thread::sleep_for(std::chrono::milliseconds(kPlayerFrameMs));
    }
  }
  // Letters that do not compress, the same for a frame on every run.
  std::string Noise(uint32_t frame) const {
    std::string noise;
    uint32_t x = frame * 2654435761u + 1;
    for (size_t i = 0; i < inputBytes; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      noise += static_cast<char>('!' + x % 90);
    }
    return noise;
  }
  // A frame's worth of work that changes nothing: a read of the node list, and a frame's pause.
  static void Busy(CFrameSync& fs) {
    (void)fs.NodeList();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPlayerFrameMs));
  }
};

// Every frame that both ran within the range both covered holds the same data on both.
inline ::testing::AssertionResult SameFrames(const std::map<uint32_t, std::string>& fa,
                                             const std::map<uint32_t, std::string>& fb, size_t atLeast) {
  if (fa.empty() || fb.empty()) return ::testing::AssertionFailure() << "no frames";
  const uint32_t lo = std::max(fa.begin()->first, fb.begin()->first);
  const uint32_t hi = std::min(fa.rbegin()->first, fb.rbegin()->first);
  size_t common = 0;
  for (auto it = fa.lower_bound(lo); it != fa.end() && it->first <= hi; ++it) {
    auto o = fb.find(it->first);
    if (o == fb.end()) return ::testing::AssertionFailure() << "frame " << it->first << " ran on one copy only";
    if (o->second != it->second) {
      return ::testing::AssertionFailure() << "frame " << it->first << ": " << it->second << " / " << o->second;
    }
    ++common;
  }
  for (auto it = fb.lower_bound(lo); it != fb.end() && it->first <= hi; ++it) {
    if (fa.count(it->first) == 0)
      return ::testing::AssertionFailure() << "frame " << it->first << " ran on one copy only";
  }
  if (common < atLeast) return ::testing::AssertionFailure() << "only " << common << " frames in common";
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SameFrames(Player& a, Player& b, size_t atLeast) {
  return SameFrames(a.Frames(), b.Frames(), atLeast);
}

// The frame at which `p` removed node `id` (event 5), if it did.
inline std::optional<uint32_t> RemovedAt(Player& p, uint8_t id) {
  for (const auto& e : p.Events()) {
    if (std::get<1>(e) == id && std::get<2>(e) == 5) return std::get<0>(e);
  }
  return std::nullopt;
}

}  // namespace test
}  // namespace Network
