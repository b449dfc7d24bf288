// Three copies of the network frame over loopback transports, each on its own game thread over its own
// per-run state, buttons and talk manager: once a joiner is in play it applies the same buttons and talk
// bytes in the same frames as the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <sstream>
#include <thread>

#include "src/Network/CNet/CNetGlue.h"
#include "src/shell/SaveData.h"
#include "tests/src/Network/NetLoopback.h"
#include "tests/src/Network/NetworkPlayTestSupport.h"

namespace {

using Network::test::Node;

struct stGame {
  explicit stGame(Node& n) : node(n), copy(n.net) {}
  ~stGame() { Stop(); }
  Node& node;
  netplaytest::stCopy copy;
  std::thread thread;
  std::atomic<bool> run{true};
  std::atomic<int> recorded{0};
  std::mutex lock;
  std::map<uint32_t, std::string> frames;  // frame -> every slot's buttons and the talk bytes applied in it
  // The state after the last frame recorded (the local player's buttons overwrite slot 0 between frames).
  stButtonState lastButtons[kMaxPlayers];
  uint8_t lastTalk[kTalkButtonCount] = {};
  int32_t lastPhase = 0;
  int32_t lastOwnSlot = -1;
  bool lastJoining = true;
  size_t seedsSeen = 0;

  void Start(const std::vector<uint8_t>& ids) {
    Network::CNet& net = node.net;
    copy.run.network = 1;
    copy.run.networkPhase = CIngameConstant::kNetScreens;
    for (uint8_t id : ids) Network::SetNodeSlot(copy.run, id, id - 1);
    for (int i = 0; i < kTalkButtonCount; ++i) copy.talk.local[i] = static_cast<uint8_t>(0x20 + i);
    const uint8_t own = net.ownNodeId.load();
    copy.host->onLocalButtons = [this, &net, own] {
      const uint32_t f = net.FrameSync().CurrentFrame();
      copy.buttons[0] = {0, static_cast<uint16_t>(own), static_cast<uint16_t>((f * 7 + own) & 0x7FF), 0};
    };
    // The stage select's part: the host admits joining nodes.
    copy.frame.onUpdateTasks = [&net] {
      if (net.isHost) net.AgentList().AdmitNewNodes();
    };
    copy.host->onFrameRun = [this, &net] { Record(net.FrameSync().CurrentFrame()); };
    node.driveFrames = false;
    thread = std::thread([this] {
      while (run.load()) {
        copy.play.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    });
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

 private:
  // Called with the frame's input applied. A joiner's frames count once it is in play.
  void Record(uint32_t frame) {
    const bool inPlay = node.net.isHost || copy.run.networkPhase == CIngameConstant::kNetPlaying;
    if (!inPlay) return;
    std::ostringstream s;
    for (const stButtonState& b : copy.buttons) s << std::hex << PackButtons(b) << ",";
    for (uint8_t t : copy.talk.network) s << int(t) << ".";
    // A seed shows in the frame that applied it.
    if (copy.host->seeds.size() > seedsSeen) {
      s << "seed" << copy.host->seeds.back();
      seedsSeen = copy.host->seeds.size();
    }
    std::lock_guard<std::mutex> l(lock);
    frames[frame] = s.str();
    std::copy(copy.buttons, copy.buttons + kMaxPlayers, lastButtons);
    std::copy(copy.talk.network, copy.talk.network + kTalkButtonCount, lastTalk);
    lastPhase = copy.run.networkPhase;
    lastOwnSlot = copy.run.ownSlot;
    lastJoining = copy.play.Joining();
    recorded.fetch_add(1);
  }
};

// Every frame the joiner ran in play, the host ran too with the same data, and none between was left out.
::testing::AssertionResult SameFramesAs(stGame& host, stGame& joiner, size_t atLeast) {
  const auto fh = host.Frames(), fj = joiner.Frames();
  if (fj.size() < atLeast) return ::testing::AssertionFailure() << "only " << fj.size() << " frames in play";
  const uint32_t hi = std::min(fh.rbegin()->first, fj.rbegin()->first);
  size_t common = 0;
  for (auto it = fh.lower_bound(fj.begin()->first); it != fh.end() && it->first <= hi; ++it) {
    auto o = fj.find(it->first);
    if (o == fj.end()) return ::testing::AssertionFailure() << "frame " << it->first << " not run by the joiner";
    if (o->second != it->second) {
      return ::testing::AssertionFailure() << "frame " << it->first << ": " << it->second << " / " << o->second;
    }
    ++common;
  }
  if (common < atLeast) return ::testing::AssertionFailure() << "only " << common << " frames in common";
  return ::testing::AssertionSuccess();
}

TEST(NetworkPlayLoopback, ThreeCopiesApplyTheSameInputInTheSameFrames) {
  const uint64_t breaches = Network::LockOrderViolations();
  Node host(true), a(false), b(false);
  ASSERT_TRUE(host.started && a.started && b.started);
  std::vector<Node*> all{&host, &a, &b};
  ASSERT_TRUE(Network::test::Join(host, a, all));
  ASSERT_TRUE(Network::test::Join(host, b, all));
  const std::vector<uint8_t> ids{1, a.net.ownNodeId.load(), b.net.ownNodeId.load()};
  ASSERT_LE(ids[2], 4) << "node ids index the four slots here";
  // The copies share this process's save record, which each real copy has to itself: it is made before their
  // threads, with no slot in use, so that they only read it.
  DestroySaveData();
  ResetSaveData(GetSaveData());
  stGame gh(host), ga(a), gb(b);
  for (stGame* g : {&gh, &ga, &gb}) g->Start(ids);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const auto runUntil = [&](int frames) {
    while ((ga.recorded.load() < frames || gb.recorded.load() < frames) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  runUntil(60);
  gh.copy.play.ShareRandomSeed(20061);
  runUntil(120);
  for (stGame* g : {&gh, &ga, &gb}) g->run.store(false);
  for (stGame* g : {&gh, &ga, &gb}) g->Stop();
  DestroySaveData();

  EXPECT_TRUE(SameFramesAs(gh, ga, 100));
  EXPECT_TRUE(SameFramesAs(gh, gb, 100));
  // The node ids as given at the join: a transport may give its own up once the host has stopped.
  const std::pair<stGame*, uint8_t> joiners[] = {{&ga, ids[1]}, {&gb, ids[2]}};
  for (const auto& [g, id] : joiners) {
    EXPECT_EQ(g->lastPhase, CIngameConstant::kNetPlaying);
    EXPECT_EQ(g->lastOwnSlot, id - 1);
    ASSERT_FALSE(g->copy.host->scenes.empty());
    EXPECT_EQ(g->copy.host->scenes.front(), SceneId::StageSelect) << "a completed start goes to the stage select";
    EXPECT_FALSE(g->lastJoining);
  }
  // Every node's buttons (its id as the pressed set) and the host's talk bytes reached the joiner.
  for (int s = 0; s < 3; ++s) EXPECT_EQ(ga.lastButtons[s].pressed, ids[s]) << "slot " << s;
  for (stGame* g : {&gh, &ga, &gb}) EXPECT_EQ(g->copy.host->seeds, std::vector<uint32_t>{20061});
  EXPECT_EQ(ga.lastTalk[0], 0x20);
  EXPECT_EQ(ga.lastTalk[12], 0x2C);
  EXPECT_EQ(Network::LockOrderViolations(), breaches);
}

}  // namespace
