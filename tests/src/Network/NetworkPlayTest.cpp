// The network frame over a transport that is not connected: the input packet, how a frame's data reaches the
// players and the talk buttons, the transport's events, the skip rule and the frame's steps while waiting.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/VeskLaunchOptions.h"
#include "engine/core/VeskLog.h"
#include "engine/core/VeskRunStatus.h"
#include "engine/text/VeskEncoding.h"
#include "platform/net/UdpSocket.h"
#include "src/Network/CNet/CNetGlue.h"
#include "src/Network/CNetworkService.h"
#include "tests/engine/core/TempDir.h"
#include "tests/src/Network/NetworkPlayTestSupport.h"

namespace {

using netplaytest::stCopy;
using Network::stFrameData;
using Network::stFramePacket;

stFramePacket Packet(std::vector<stFrameData> entries) { return stFramePacket{100, std::move(entries)}; }

std::string HostBytes(uint64_t buttons, uint8_t talkBase) {
  uint8_t talk[kTalkButtonCount];
  for (int i = 0; i < kTalkButtonCount; ++i) talk[i] = static_cast<uint8_t>(talkBase + i);
  return stNetInputPacket::Build(buttons, &talk);
}

class NetworkPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net.ownNodeId.store(2);
    c.run.network = 1;
    Network::SetNodeSlot(c.run, 1, 0);
    Network::SetNodeSlot(c.run, 2, 1);
    Network::SetNodeSlot(c.run, 4, 3);
  }
  Network::CNet net;
  stCopy c{net};
};

TEST(NetInputPacketTest, ButtonsAreOneLittleEndianNumberAndOnlyTheHostAddsTheTalkBytes) {
  const stButtonState s{0x1234, 0x5678, 0x9ABC, 0xDEF0};
  const uint64_t packed = PackButtons(s);
  EXPECT_EQ(packed, 0x123456789ABCDEF0ull);
  const stButtonState back = UnpackButtons(packed);
  EXPECT_EQ(std::vector<uint16_t>({back.idle, back.pressed, back.held, back.released}),
            std::vector<uint16_t>({0x1234, 0x5678, 0x9ABC, 0xDEF0}));

  const std::string client = stNetInputPacket::Build(packed, nullptr);
  EXPECT_EQ(client, std::string("\xF0\xDE\xBC\x9A\x78\x56\x34\x12", 8));
  const std::string host = HostBytes(packed, 0x40);
  ASSERT_EQ(host.size(), 22u);
  EXPECT_EQ(host.substr(0, 8), client);
  EXPECT_EQ(host[8], '\0');
  EXPECT_EQ(static_cast<uint8_t>(host[9]), 0x40);
  EXPECT_EQ(static_cast<uint8_t>(host[21]), 0x4C);
}

// Each case: one node's entries in a frame, whether a node is joining, and what reaches the slots and the
// talk manager.
TEST_F(NetworkPlayTest, FrameInputReachesTheNodesSlotAndTheHostsTalkBytesTheTalkManager) {
  struct Case {
    const char* name;
    uint8_t node;
    std::vector<stFrameData> entries;
    bool joining;
    int slot;           // where the buttons land, -1 nowhere
    uint64_t expected;  // the value there
    bool talkSet;
  };
  const uint64_t v = 0x0001000200040008ull;
  const Case cases[] = {
      {"client in slot 1", 2, {{1, stNetInputPacket::Build(v, nullptr)}}, false, 1, v, false},
      {"host, talk bytes", 1, {{1, HostBytes(v, 7)}}, false, 0, v, true},
      {"host while a node joins", 1, {{1, HostBytes(v, 7)}}, true, 0, 0, true},
      {"a joining node's own bits still count", 2, {{1, stNetInputPacket::Build(v, nullptr)}}, true, 1, v, false},
      {"host sending 8 bytes only", 1, {{1, stNetInputPacket::Build(v, nullptr)}}, false, 0, v, false},
      {"node without a slot", 3, {{1, stNetInputPacket::Build(v, nullptr)}}, false, -1, 0, false},
      {"short entry", 4, {{1, std::string(7, '\x01')}}, false, -1, 0, false},
      {"heartbeat only", 4, {{0, ""}}, false, -1, 0, false},
      {"input after a heartbeat", 4, {{0, ""}, {1, stNetInputPacket::Build(v, nullptr)}}, false, 3, v, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (stButtonState& b : c.buttons) b = UnpackButtons(0xFFFFFFFFFFFFFFFFull);
    c.talk = netplaytest::CFakeTalk{};
    if (k.joining) c.play.HandleNetEvent({9, 2});
    c.play.ApplyFrameInput(k.node, Packet(k.entries));
    if (k.joining) c.play.HandleNetEvent({9, 5});
    for (int s = 0; s < kMaxPlayers; ++s) {
      EXPECT_EQ(PackButtons(c.buttons[s]), s == k.slot ? k.expected : 0xFFFFFFFFFFFFFFFFull) << "slot " << s;
    }
    EXPECT_EQ(c.talk.networkSets, k.talkSet ? 1 : 0);
    if (k.talkSet) {
      EXPECT_EQ(c.talk.network[0], 7);
      EXPECT_EQ(c.talk.network[12], 19);
    }
  }
}

// Only the host's seed entry of the frame reseeds, and only a whole one.
TEST_F(NetworkPlayTest, TheHostsSeedEntryReseedsInTheFrameItIsIn) {
  const std::string seed("\x78\x56\x34\x12", 4);
  Network::FrameResult frame;
  frame[1] = Packet({{1, HostBytes(0, 0)}, {kFrameKindSeed, seed}});
  frame[2] = Packet({{1, stNetInputPacket::Build(0, nullptr)}, {kFrameKindSeed, std::string("\x01\0\0\0", 4)}});
  c.play.ApplyAllFrameInput(frame);
  EXPECT_EQ(c.host->seeds, std::vector<uint32_t>{0x12345678u});
  frame[1] = Packet({{1, HostBytes(0, 0)}, {kFrameKindSeed, seed.substr(0, 3)}});
  c.play.ApplyAllFrameInput(frame);
  EXPECT_EQ(c.host->seeds.size(), 1u);
}

// Every copy applies the host's stage choice of a frame, a whole one, while its map waits.
TEST_F(NetworkPlayTest, TheHostsStageEntryChoosesTheStageOnEveryCopy) {
  struct Case {
    const char* name;
    uint8_t node;
    std::string entry;
    bool waiting;
    std::vector<std::pair<int32_t, int32_t>> chosen;
  };
  const Case cases[] = {
      {"from the host", 1, std::string("\x03\x02", 2), true, {{3, 2}}},
      {"the map busy", 1, std::string("\x03\x02", 2), false, {}},
      {"from another node", 2, std::string("\x03\x02", 2), true, {}},
      {"one byte", 1, std::string("\x03", 1), true, {}},
      {"three bytes", 1, std::string("\x03\x02\x01", 3), true, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.host->chosenStages.clear();
    c.host->stageSelectWaiting = k.waiting;
    Network::FrameResult frame;
    frame[1] = Packet({{1, HostBytes(0, 0)}});
    frame[2] = Packet({{1, stNetInputPacket::Build(0, nullptr)}});
    frame[k.node].entries.push_back({kFrameKindStage, k.entry});
    c.play.ApplyAllFrameInput(frame);
    EXPECT_EQ(c.host->chosenStages, k.chosen);
  }
}

// A node's entry reseeds every copy with the value the host announced for it, once, and starts the stage
// select afresh (asked for from another scene).
TEST_F(NetworkPlayTest, ANodesEntryReseedsWithItsAnnouncedValueAndRestartsTheStageSelect) {
  struct Case {
    const char* name;
    SceneId current;
    bool announced;
    int restarts;
    std::vector<SceneId> requested;
  };
  const Case cases[] = {
      {"on the map", SceneId::StageSelect, true, 1, {}},
      {"in a stage", SceneId::Ingame, true, 0, {SceneId::StageSelect}},
      {"without a value", SceneId::StageSelect, false, 1, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.host->seeds.clear();
    c.host->scenes.clear();
    c.host->restarts = 0;
    c.host->current = k.current;
    c.run.nodeSeeds.clear();
    if (k.announced) c.run.nodeSeeds[4] = 0xC0FFEEu;
    c.run.nodeSeeds[3] = 5;  // another node's value waits for that node
    c.play.HandleNetEvent({4, 4});
    EXPECT_EQ(c.host->seeds, k.announced ? std::vector<uint32_t>{0xC0FFEEu} : std::vector<uint32_t>{});
    EXPECT_EQ(c.host->restarts, k.restarts);
    EXPECT_EQ(c.host->scenes, k.requested);
    EXPECT_EQ(c.run.nodeSeeds, (std::map<uint16_t, uint32_t>{{3, 5}}));
    c.play.HandleNetEvent({4, 4});  // the value was taken
    EXPECT_EQ(c.host->seeds.size(), k.announced ? 1u : 0u);
  }
}

TEST_F(NetworkPlayTest, ReadyStartAndStartCompleteFollowTheOwnNodeAndJoiningNodes) {
  c.run.networkPhase = CIngameConstant::kNetScreens;
  c.play.HandleNetEvent({1, 1});
  EXPECT_EQ(c.run.networkPhase, CIngameConstant::kNetScreens) << "another node's ready";
  EXPECT_EQ(c.run.playerReady[0], 1);
  c.play.HandleNetEvent({2, 1});
  EXPECT_EQ(c.run.networkPhase, CIngameConstant::kNetReady);
  EXPECT_EQ(c.run.playerReady[1], 1);

  c.play.HandleNetEvent({1, 2});
  EXPECT_TRUE(c.play.Joining());
  EXPECT_EQ(c.run.networkPhase, CIngameConstant::kNetReady);
  c.play.HandleNetEvent({2, 2});
  EXPECT_EQ(c.run.networkPhase, CIngameConstant::kNetStarting);

  c.play.HandleNetEvent({1, 3});
  EXPECT_FALSE(c.play.StartCompleted()) << "only this copy's own start counts";
  c.play.HandleNetEvent({2, 3});
  EXPECT_TRUE(c.play.StartCompleted());
}

TEST_F(NetworkPlayTest, ANodeThatEntersTakesSlot0sLivesAndCoinsAndTheOwnEntryFinishesTheJoin) {
  c.run.lives[0] = 5;
  c.run.coins[0] = 42;
  c.run.present[3] = 0;
  c.run.playerReady[3] = 1;
  c.run.addingNodes.insert(4);
  c.play.HandleNetEvent({4, 2});
  c.play.HandleNetEvent({2, 2});
  c.play.HandleNetEvent({4, 4});
  EXPECT_FALSE(c.run.IsAddingNode(4));
  EXPECT_EQ(c.run.nodeEntered, 1);
  EXPECT_EQ(c.run.present[3], 1);
  EXPECT_EQ(c.run.playerReady[3], 0);
  EXPECT_EQ(c.run.lives[3], 5);
  EXPECT_EQ(c.run.coins[3], 42);
  EXPECT_TRUE(c.play.Joining()) << "node 2 still joins";

  net.userName = u"me";
  c.play.HandleNetEvent({2, 4});
  EXPECT_FALSE(c.play.Joining());
  EXPECT_EQ(c.run.ownSlot, 1);
  EXPECT_EQ(c.run.playerName[1], "me");
  EXPECT_EQ(c.run.networkPhase, CIngameConstant::kNetPlaying);
}

// A nudge counted from the entry waits for this copy's own entry, whenever that comes; one at a fixed frame
// does not.
TEST_F(NetworkPlayTest, ANudgeAfterTheEntryCountsFromTheOwnEntryFrame) {
  c.play.NudgeAt(3, true);
  c.play.RecordFrameHash(3, 1);
  c.play.HandleNetEvent({4, 4});  // another node's entry
  c.play.RecordFrameHash(3, 1);
  EXPECT_EQ(c.host->nudges, 0);
  const uint32_t entry = net.FrameSync().CurrentFrame();
  c.play.HandleNetEvent({2, 4});
  c.play.RecordFrameHash(entry + 2, 1);
  EXPECT_EQ(c.host->nudges, 0);
  c.play.RecordFrameHash(entry + 3, 1);
  EXPECT_EQ(c.host->nudges, 1);
  c.play.HandleNetEvent({2, 4});
  c.play.RecordFrameHash(entry + 6, 1);
  EXPECT_EQ(c.host->nudges, 1) << "once";

  c.play.NudgeAt(5, false);
  c.play.RecordFrameHash(5, 1);
  EXPECT_EQ(c.host->nudges, 2);
}

TEST_F(NetworkPlayTest, ALeavingNodeFreesItsSlotAndItsPlayerRetires) {
  c.run.present[3] = c.run.playerReady[3] = 1;
  c.play.HandleNetEvent({4, 2});
  c.play.HandleNetEvent({4, 5});
  EXPECT_EQ(c.run.present[3], 0);
  EXPECT_EQ(c.run.playerReady[3], 0);
  EXPECT_EQ(c.run.GetPlayerSlot(4), -1);
  EXPECT_EQ(c.run.slotTaken[3], 0);
  EXPECT_EQ(c.host->retired, std::vector<int32_t>{3});
  EXPECT_FALSE(c.play.Joining());
  c.play.HandleNetEvent({9, 5});  // no slot: nothing to retire
  EXPECT_EQ(c.host->retired.size(), 1u);
}

std::string LogOf(const std::function<void()>& body) {
  CTempDir dir;
  VeskLog::Reset();
  VeskLog::SetFolder(dir.Path().string());
  EXPECT_TRUE(VeskLog::SetFileName("net.html"));
  EXPECT_TRUE(VeskLog::Open());
  body();
  VeskLog::Close();
  std::ifstream in(dir.Path() / "net.html", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  VeskLog::Reset();
  return log;
}

// A player who leaves, by choice or lost, is named over play for a while and in the log; the others play on.
TEST_F(NetworkPlayTest, APlayerWhoLeavesIsNamedOverPlayAndInTheLog) {
  for (int slot : {0, 1, 3}) c.run.present[slot] = 1;
  c.run.playerName[3] = "Pemlow";
  const std::string log = LogOf([&] { c.play.HandleNetEvent({4, 5}); });
  EXPECT_NE(log.find("network: player 4 (node 4) left the game; play goes on"), std::string::npos) << log;
  EXPECT_EQ(c.play.Notices(), std::vector<std::string>{"Pemlowさんがゲームから抜けました。"});
  EXPECT_TRUE(c.play.PendingEndMessage().empty());
  EXPECT_TRUE(c.host->scenes.empty()) << "play goes on";
  EXPECT_EQ(c.host->retired, std::vector<int32_t>{3});

  // Drawn over every frame from then on, until its time is up (the leave came between two frames here).
  c.run.networkPhase = CIngameConstant::kNetScreens;
  for (uint32_t i = 0; i < CNetworkPlay::kNoticeFrames + 5; ++i) c.play.RunFrame();
  ASSERT_EQ(c.host->noticesDrawn.size(), CNetworkPlay::kNoticeFrames - 1);
  EXPECT_EQ(c.host->noticesDrawn.back(), std::vector<std::string>{"Pemlowさんがゲームから抜けました。"});
  EXPECT_TRUE(c.play.Notices().empty());
  EXPECT_TRUE(c.host->endMessages.empty());
}

TEST_F(NetworkPlayTest, WhoIsToldOfALeave) {
  for (int slot : {0, 1, 3}) c.run.present[slot] = 1;
  // A node that never entered play (no slot in play): no news.
  c.run.present[3] = 0;
  c.play.HandleNetEvent({4, 5});
  c.play.HandleNetEvent({9, 5});
  EXPECT_TRUE(c.play.Notices().empty());
  // Two at once, one without a name: both are named, the nameless one by its number.
  Network::SetNodeSlot(c.run, 4, 3);
  Network::SetNodeSlot(c.run, 5, 2);
  c.run.present[2] = c.run.present[3] = 1;
  c.run.playerName[2] = "Orvie";
  c.play.HandleNetEvent({4, 5});
  c.play.HandleNetEvent({5, 5});
  EXPECT_EQ(c.play.Notices(),
            (std::vector<std::string>{"プレイヤー4さんがゲームから抜けました。", "Orvieさんがゲームから抜けました。"}));
  // This copy's own leave: the goodbyes of the others after it are no news.
  Network::SetNodeSlot(c.run, 6, 2);
  c.run.present[2] = 1;
  c.play.HandleNetEvent({2, 5});
  c.play.HandleNetEvent({6, 5});
  EXPECT_EQ(c.play.Notices().size(), 2u);
  EXPECT_TRUE(c.play.PendingEndMessage().empty());
}

// A reason the host closed this copy for, and what the copy says of it: in English in its log, in Japanese in
// its box.
struct stCloseCase {
  uint8_t code;
  const char* logged;
  const char* boxUtf8;
};

// The host closed this started copy for `code`: the game ends it this frame. `log`: what that frame logged.
void EndClosedFor(stCopy& c, Network::CNet& net, uint8_t code, std::string* log) {
  c.host->endMessages.clear();
  ASSERT_TRUE(net.Start());
  net.refusedFor.store(code);
  net.stopFlag.store(true);
  c.run.lobby = 0;
  *log = LogOf([&] { c.play.RunFrame(); });
  ASSERT_TRUE(c.play.ClosedThisFrame());
}

// A join the host refused ends at the title with its reason: in English in the log and on standard error, in
// Japanese (Shift-JIS, as every box of the game) in a box; a reason this copy does not know by its number.
TEST_F(NetworkPlayTest, ARefusedJoinIsToldWhy) {
  const stCloseCase cases[] = {
      {Network::kRefusedRequest, "its request could not be read",
       u8"ホストに参加を断られました。\n参加の申し込みをホストが読み取れませんでした。"},
      {Network::kRefusedVersion, "the host runs another version of the game",
       u8"ホストに参加を断られました。\nホストとゲームのバージョンが違います。"},
      {Network::kRefusedRoom, "the lobby room's key is another",
       u8"ホストに参加を断られました。\nロビーで選んだ部屋とホストの部屋が違います。"},
      {Network::kRefusedFull, "the game has no free player slot",
       u8"ホストに参加を断られました。\nプレイヤーの空きがありません。"},
      {Network::kRefusedTooSlow, "it was not in play within the time a newcomer has",
       u8"ホストに参加を断られました。\n決められた時間内にゲームに加われませんでした。"},
      {10, "reason code 10", u8"ホストに参加を断られました。\n（理由コード 10）"},
      {255, "reason code 255", u8"ホストに参加を断られました。\n（理由コード 255）"},
  };
  for (const stCloseCase& k : cases) {
    SCOPED_TRACE(k.logged);
    std::string log;
    ASSERT_NO_FATAL_FAILURE(EndClosedFor(c, net, k.code, &log));
    EXPECT_EQ(Network::RefusalText(k.code), k.logged);
    EXPECT_NE(log.find(std::string("network: the host refused this copy's join: ") + k.logged), std::string::npos)
        << log;
    ASSERT_EQ(c.host->endMessages.size(), 1u);
    const std::string& box = c.host->endMessages[0];
    EXPECT_EQ(box, VeskEncoding::Utf8ToSjis(k.boxUtf8));
    EXPECT_EQ(box.find(k.logged), std::string::npos) << "no English inside the box";
    EXPECT_EQ(net.refusedFor.load(), Network::kRefusedNone) << "told once";
  }
}

// A copy the host removed from the game is told why in its log (English) and its box (Japanese), never that the
// host left: for a silent one, that its link went silent.
TEST_F(NetworkPlayTest, ACopyTheHostRemovedIsToldWhy) {
  const stCloseCase cases[] = {
      {Network::kRemovedSilent,
       "its link went silent: nothing came from it for as long as the game waits on a player's link",
       u8"ホストによってネットワーク対戦から外されました。\nこのコピーからの通信が途絶えたため、ほかのプレイヤーが待てませんでした。"},
      {Network::kRemovedOwing, "its frames stopped coming for as long as the game waits on a player",
       u8"ホストによってネットワーク対戦から外されました。\nこのコピーのデータが届かなくなったため、ほかのプレイヤーが待てませんでした。"},
      {Network::kRemovedNoAnswer,
       "it did not answer in time, or not believably, when asked which frames of a lost player it ran",
       u8"ホストによってネットワーク対戦から外されました。\n抜けたプレイヤーについての問い合わせに、時間内に正しく答えられませんでした。"},
  };
  for (const stCloseCase& k : cases) {
    SCOPED_TRACE(k.logged);
    std::string log;
    ASSERT_NO_FATAL_FAILURE(EndClosedFor(c, net, k.code, &log));
    EXPECT_EQ(Network::RefusalText(k.code), k.logged);
    EXPECT_NE(log.find(std::string("network: the host removed this copy from the game: ") + k.logged),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("left the game"), std::string::npos) << log;
    ASSERT_EQ(c.host->endMessages.size(), 1u);
    EXPECT_EQ(c.host->endMessages[0], VeskEncoding::Utf8ToSjis(k.boxUtf8));
  }
}

// A copy in play that the host closes because another player's input put it out of step is told so, as the cause
// of its end: no join failed (the run goes on at the title), and the host's closed link is not told as its leave.
TEST_F(NetworkPlayTest, ACopyPutOutOfStepIsToldWhy) {
  ASSERT_TRUE(net.Start());
  Network::SetNodeSlot(c.run, 1, 0);
  c.run.present[0] = 1;
  c.run.networkPhase = CIngameConstant::kNetPlaying;
  net.refusedFor.store(Network::kRefusedOutOfStep);
  net.hostGone.store(true);
  net.stopFlag.store(true);
  c.run.lobby = 0;
  const std::string log = LogOf([&] { c.play.RunFrame(); });
  ASSERT_TRUE(c.play.ClosedThisFrame());
  EXPECT_NE(log.find("network: the host closed this copy: another player sent this copy different input; it could "
                     "not stay in step"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("refused"), std::string::npos) << log;
  EXPECT_EQ(log.find("left the game"), std::string::npos) << log;
  ASSERT_EQ(c.host->endMessages.size(), 1u);
  EXPECT_EQ(
      c.host->endMessages[0],
      VeskEncoding::Utf8ToSjis(
          u8"ほかのプレイヤーから違う入力が届いたため、ゲームの進行をそろえられず、ネットワーク対戦を終了しました。"));
  EXPECT_EQ(net.refusedFor.load(), Network::kRefusedNone) << "told once";
}

// While the host has the join wait, the screen says so over its frames, with the reason and the place in line
// when it has one; the line goes once the join is answered.
TEST_F(NetworkPlayTest, AJoinThatWaitsShowsWhyAndItsPlaceOverTheScreen) {
  struct Case {
    uint32_t wait;
    const char* line;
  };
  const Case cases[] = {
      {uint32_t{Network::kJoinWaitSlots} << 16 | 2, "ホストの順番待ちです（2番目）。プレイヤーの空きを待っています。"},
      {uint32_t{Network::kJoinWaitNetwork} << 16, "ホストの順番待ちです。同じネットワークからの参加が進んでいます。"},
      {uint32_t{Network::kJoinWaitPenalty} << 16,
       "ホストの順番待ちです。同じネットワークのプレイヤーがゲームを止めたため、しばらく待っています。"},
      {uint32_t{Network::kJoinWaitBrake} << 16 | 3,
       "ホストの順番待ちです（3番目）。参加したばかりのプレイヤーがゲームを止めたため、しばらく待っています。"},
      {uint32_t{Network::kJoinWaitUnfinished} << 16,
       "ホストの順番待ちです。同じネットワークのプレイヤーが時間内に参加を終えなかったため、しばらく待っています。"},
      {uint32_t{Network::kJoinWaitFreshFirst} << 16 | 4,
       "ホストの順番待ちです（4番目）。同じネットワークのプレイヤーが最近切断されたため、ほかのプレイヤーの参加を先にし"
       "ています。"},
      {uint32_t{10} << 16 | 1, "ホストの順番待ちです（1番目）。（理由コード 10）"},
  };
  ASSERT_TRUE(net.Start());
  ASSERT_TRUE(net.ConnectToHost("127.0.0.1", 9, false));
  net.joinWaitSinceMs.store(net.NowMs());  // a wait that began now: far from its bound
  for (const Case& k : cases) {
    net.joinWait.store(k.wait);
    EXPECT_EQ(c.play.Notices(), std::vector<std::string>{k.line});
  }
  // Drawn over the frames of the entry screens (a frame that runs late may skip its drawing).
  c.run.networkPhase = CIngameConstant::kNetScreens;
  for (int i = 0; i < 30 && c.host->noticesDrawn.empty(); ++i) c.play.RunFrame();
  ASSERT_FALSE(c.host->noticesDrawn.empty());
  EXPECT_EQ(c.host->noticesDrawn.back(), std::vector<std::string>{std::end(cases)[-1].line});
  net.joinWait.store(0);  // answered with the host's key: the join goes on through its handshake
  EXPECT_EQ(c.play.Notices(), std::vector<std::string>{"ホスト（127.0.0.1:9）に参加しています…"});
  net.Close();
}

// A join that gave up waiting ends at the title as a refused one does: why in English in the log and on standard
// error, in Japanese in the box, whose second line says what the wait came to (never the wait line's "waiting").
TEST_F(NetworkPlayTest, AJoinThatGaveUpWaitingIsToldWhy) {
  struct Case {
    uint8_t reason;
    const char* logged;
    const char* boxLine;
  };
  const Case cases[] = {
      {Network::kJoinWaitNetwork, "another join from its network is under way",
       "同じネットワークからの参加が終わりませんでした。"},
      {Network::kJoinWaitHandshakes, "as many joins as the host takes at once are under way",
       "ほかのプレイヤーの参加が終わりませんでした。"},
      {Network::kJoinWaitSlots, "every player slot is held, one by a copy leaving, silent or joining",
       "プレイヤーの空きができませんでした。"},
      {Network::kJoinWaitTurn, "joins that came before it wait", "先に来たプレイヤーの参加が終わりませんでした。"},
      {Network::kJoinWaitLineFull, "the line of waiting joins is full", "順番待ちの列がいっぱいのままでした。"},
      {Network::kJoinWaitPenalty, "a copy from its network stood the game still lately",
       "同じネットワークのプレイヤーがゲームを止めたため、しばらくのあいだ参加が制限されています。"},
      {Network::kJoinWaitBrake, "newcomers stood the game still lately, and joins wait a while",
       "参加したばかりのプレイヤーがゲームを止めたため、しばらくのあいだ参加が制限されています。"},
      {Network::kJoinWaitUnfinished, "a copy from its network did not finish its join in time lately",
       "同じネットワークのプレイヤーが時間内に参加を終えなかったため、しばらくのあいだ参加が制限されています。"},
      {Network::kJoinWaitFreshFirst,
       "copies from its network were closed lately, and joins from other networks go first",
       "ほかのネットワークからの参加が先になり、順番が来ませんでした。"},
      {10, "reason code 10", "（理由コード 10）"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.logged);
    c.host->endMessages.clear();
    ASSERT_TRUE(net.Start());
    net.gaveUpWaiting.store(k.reason);
    net.stopFlag.store(true);
    c.run.lobby = 0;
    const std::string log = LogOf([&] { c.play.RunFrame(); });
    ASSERT_TRUE(c.play.ClosedThisFrame());
    EXPECT_NE(log.find(std::string("network: this copy gave up its join: the host had it wait 60 s (") + k.logged),
              std::string::npos)
        << log;
    ASSERT_EQ(c.host->endMessages.size(), 1u);
    EXPECT_EQ(c.host->endMessages[0],
              std::string("ホストの順番待ちが長く続いたため、参加をあきらめました。\n") + k.boxLine);
    EXPECT_EQ(c.host->endMessages[0].find("待っています"), std::string::npos);
    EXPECT_EQ(net.gaveUpWaiting.load(), 0) << "told once";
  }
}

// A join whose host never answered, answered only with refusals this copy cannot read (a host of another version),
// or stopped answering before it was in play, ends at the title as a refused one does, naming the address it
// tried; once in play the host's silence is its leaving, which is told otherwise.
TEST_F(NetworkPlayTest, AJoinWhoseHostFellSilentIsToldWithTheAddressItTried) {
  struct Case {
    const char* name;
    uint8_t silence;
    int32_t phase;
    const char* logged;  // empty: no line of the join's end
    const char* box;     // empty: no box
  };
  const Case cases[] = {
      {"never answered", Network::CNet::kHostNeverAnswered, CIngameConstant::kNetScreens,
       "network: the host at 127.0.0.1:9 never answered this copy's join (nothing usable came for 4 s)",
       "ホストに参加できませんでした。\nホスト（127.0.0.1:9）から応答がありませんでした。"},
      {"only refusals it cannot read", Network::CNet::kHostOtherFormat, CIngameConstant::kNetScreens,
       "network: the host at 127.0.0.1:9 answered this copy's join only with refusals it cannot read; the host may "
       "run another version of the game (nothing usable came for 4 s)",
       "ホストに参加できませんでした。\nホスト（127.0.0.1:9）は別のバージョンのゲームかもしれません。"},
      {"stopped answering, ready", Network::CNet::kHostFellSilent, CIngameConstant::kNetReady,
       "network: the host at 127.0.0.1:9 stopped answering this copy's join (nothing usable came for 4 s)",
       "ホストに参加できませんでした。\nホスト（127.0.0.1:9）からの応答が途絶えました。"},
      {"in play", Network::CNet::kHostFellSilent, CIngameConstant::kNetPlaying, "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.host->endMessages.clear();
    ASSERT_TRUE(net.Start());
    ASSERT_TRUE(net.ConnectToHost("127.0.0.1", 9, false));
    net.hostSilence.store(k.silence);
    net.stopFlag.store(true);
    c.run.lobby = 0;
    c.run.networkPhase = k.phase;
    const std::string log = LogOf([&] { c.play.RunFrame(); });
    ASSERT_TRUE(c.play.ClosedThisFrame());
    EXPECT_EQ(net.hostSilence.load(), Network::CNet::kHostAnswered) << "told once";
    if (k.logged[0] == '\0') {
      EXPECT_EQ(log.find("answer"), std::string::npos) << log;
      EXPECT_TRUE(c.host->endMessages.empty());
      continue;
    }
    EXPECT_NE(log.find(k.logged), std::string::npos) << log;
    EXPECT_EQ(c.host->endMessages, std::vector<std::string>{k.box});
  }
}

// A newcomer that is ready waits for the host's stage select, where it is let in: the screen says so until it is let
// in, the log once. The host has no such wait.
TEST_F(NetworkPlayTest, AReadyNewcomerIsToldItWaitsForTheHostsStageSelect) {
  const std::vector<std::string> line = {"参加の準備ができました。ホストがステージ選択に戻るのを待っています。"};
  ASSERT_TRUE(net.Start());
  ASSERT_TRUE(net.ConnectToHost("127.0.0.1", 9, false));
  c.run.networkPhase = CIngameConstant::kNetScreens;
  EXPECT_EQ(c.play.Notices(), std::vector<std::string>{"ホスト（127.0.0.1:9）に参加しています…"}) << "not ready yet";
  const std::string log = LogOf([&] {
    c.play.HandleNetEvent({2, 1});
    c.play.HandleNetEvent({2, 1});  // its announcement again
  });
  const std::string said = "network: this copy is ready; it waits for the host's stage select";
  ASSERT_NE(log.find(said), std::string::npos) << log;
  EXPECT_EQ(log.find(said), log.rfind(said)) << "said once";
  EXPECT_EQ(c.play.Notices(), line);
  for (int i = 0; i < 30 && c.host->noticesDrawn.empty(); ++i) c.play.RunFrame();
  ASSERT_FALSE(c.host->noticesDrawn.empty()) << "drawn over the frames it waits";
  EXPECT_EQ(c.host->noticesDrawn.back(), line);
  c.play.HandleNetEvent({2, 2});  // let in
  EXPECT_TRUE(c.play.Notices().empty());
  net.isHost = true;
  c.run.networkPhase = CIngameConstant::kNetReady;
  EXPECT_TRUE(c.play.Notices().empty());
  net.isHost = false;
  net.Close();
}

// A join says where it goes from its first frame until the host answers it: the wait line, the ready line or play
// then take over, and a join that ended (refused, given up, never answered) says nothing more over the screen. A
// host joins nobody; the lobby's entry screen shows a picture of its own while it joins.
TEST_F(NetworkPlayTest, AJoinSaysWhereItGoesUntilTheHostAnswersIt) {
  const std::vector<std::string> joining = {"ホスト（127.0.0.1:9）に参加しています…"};
  ASSERT_TRUE(net.Start());
  ASSERT_TRUE(net.ConnectToHost("127.0.0.1", 9, false));
  c.run.networkPhase = CIngameConstant::kNetScreens;
  c.host->current = SceneId::Title;
  c.play.RunFrame();
  ASSERT_EQ(c.host->noticesDrawn.size(), 1u) << "drawn from the first frame";
  EXPECT_EQ(c.host->noticesDrawn[0], joining);

  struct stCase {
    const char* name;
    std::function<void()> change;  // from a join on its way
    std::vector<std::string> lines;
  };
  const stCase cases[] = {
      {"on its way", [] {}, joining},
      {"the host has it wait in line",
       [&] { net.joinWait.store(uint32_t{Network::kJoinWaitTurn} << 16 | 1); },
       {"ホストの順番待ちです（1番目）。先に来たプレイヤーの参加を待っています。"}},
      {"ready",
       [&] { c.run.networkPhase = CIngameConstant::kNetReady; },
       {"参加の準備ができました。ホストがステージ選択に戻るのを待っています。"}},
      {"in play", [&] { c.run.networkPhase = CIngameConstant::kNetPlaying; }, {}},
      {"ended: refused, given up or never answered", [&] { net.stopFlag.store(true); }, {}},
      {"the host", [&] { net.isHost = true; }, {}},
      {"in the lobby's entry screen", [&] { c.host->current = SceneId::NetWorkEntry; }, {}},
  };
  for (const stCase& k : cases) {
    SCOPED_TRACE(k.name);
    net.joinWaitSinceMs.store(net.NowMs());
    k.change();
    EXPECT_EQ(c.play.Notices(), k.lines);
    net.joinWait.store(0);
    c.run.networkPhase = CIngameConstant::kNetScreens;
    net.stopFlag.store(false);
    net.isHost = false;
    c.host->current = SceneId::Title;
  }
  net.Close();
}

// A network game asked for on the command line that cannot start is said in English (the log, which echoes errors on
// standard error), shown in a box in the game's language with the port and the system's reason, as every start that
// fails is, and ends the run with a failed start's exit code.
TEST_F(NetworkPlayTest, ACommandLineGameThatCannotStartIsShownInABoxAndEndsTheRun) {
  NetSocket::CUdpSocket taken;
  ASSERT_TRUE(taken.Open(0, false));
  const std::string port = std::to_string(taken.LocalPort());
  for (const bool host : {true, false}) {
    SCOPED_TRACE(host ? "--host on a port in use" : "--join from a --net-port in use");
    Vesk::stLaunchOptions o;
    if (host) {
      o.host = true;
      o.hostPort = taken.LocalPort();
    } else {
      o.joinHost = "127.0.0.1";
      o.joinPort = 9;
      o.netPort = taken.LocalPort();
    }
    Vesk::SetLaunchOptions(o);
    Vesk::ResetRunStatus();
    c.host->startFailures.clear();
    const std::string log = LogOf([&] { EXPECT_FALSE(c.play.StartFromCommandLine()); });
    EXPECT_NE(log.find("the network could not start (no UDP socket on port " + port + ": Address already in use)"),
              std::string::npos)
        << log;
    EXPECT_EQ(c.host->startFailures, std::vector<std::string>{"ネットワーク対戦を始められませんでした。\nUDPポート" +
                                                              port + "を使えません（Address already in use）。"});
    EXPECT_EQ(Vesk::RunFailureExitCode(), 1);
    EXPECT_TRUE(Vesk::IsStopRequested());
    EXPECT_EQ(c.play.Notices(), std::vector<std::string>{}) << "no join on its way";
  }
  Vesk::SetLaunchOptions(Vesk::stLaunchOptions());
  Vesk::ResetRunStatus();
}

// The host leaving ends the game on a client: back at the title the player is told why, in a box.
TEST_F(NetworkPlayTest, TheHostLeavingEndsTheGameAndThePlayerIsToldWhy) {
  for (int slot : {0, 1}) c.run.present[slot] = 1;
  c.run.playerName[0] = "Kettra";
  const std::string log = LogOf([&] { c.play.HandleNetEvent({1, 5}); });
  EXPECT_NE(log.find("network: the host, player 1 (node 1), left the game; the game ends"), std::string::npos) << log;
  EXPECT_TRUE(c.play.Notices().empty()) << "the game is over: no news over play";
  EXPECT_EQ(c.play.PendingEndMessage(), "ホストのKettraさんが抜けたため、ネットワーク対戦を終了しました。");
  EXPECT_TRUE(c.host->endMessages.empty()) << "not while the transport runs";

  ASSERT_TRUE(net.Start());
  net.stopFlag.store(true);
  c.run.lobby = 0;
  c.play.RunFrame();
  ASSERT_TRUE(c.play.ClosedThisFrame());
  EXPECT_EQ(c.host->scenes, std::vector<SceneId>{SceneId::Title});
  EXPECT_EQ(c.host->endMessages,
            std::vector<std::string>{"ホストのKettraさんが抜けたため、ネットワーク対戦を終了しました。"});
  EXPECT_TRUE(c.play.PendingEndMessage().empty());
}

// A copy behind its host hears the host's link end before it runs the frame the host left at: it says so as
// one that ran that frame does. A copy not yet in play had nobody to lose.
TEST(NetworkPlayHostGone, AHostWhoseLinkEndsBeforeItsLeaveFrameIsSaidToHaveLeft) {
  for (const bool inPlay : {true, false}) {
    SCOPED_TRACE(inPlay ? "in play" : "joining");
    Network::CNet net;
    stCopy c{net};
    net.ownNodeId.store(2);
    c.run.network = 1;
    Network::SetNodeSlot(c.run, 1, 0);
    Network::SetNodeSlot(c.run, 2, 1);
    c.run.present[0] = inPlay ? 1 : 0;
    c.run.present[1] = 1;
    c.run.playerName[0] = "Kettra";
    ASSERT_TRUE(net.Start());
    net.hostGone.store(true);
    net.stopFlag.store(true);
    c.run.lobby = 0;
    const std::string log = LogOf([&] { c.play.RunFrame(); });
    ASSERT_TRUE(c.play.ClosedThisFrame());
    EXPECT_EQ(log.find("network: the host, player 1 (node 1), left the game; the game ends") != std::string::npos,
              inPlay)
        << log;
    EXPECT_EQ(c.host->endMessages,
              inPlay ? std::vector<std::string>{"ホストのKettraさんが抜けたため、ネットワーク対戦を終了しました。"}
                     : std::vector<std::string>{});
    EXPECT_FALSE(net.hostGone.load()) << "told once";
  }
}

// A game the player ends (the transport closes with nothing to tell) shows no box.
TEST_F(NetworkPlayTest, AGameThePlayerEndedShowsNoBox) {
  ASSERT_TRUE(net.Start());
  net.stopFlag.store(true);
  c.play.HandleNetEvent({2, 5});
  c.play.RunFrame();
  ASSERT_TRUE(c.play.ClosedThisFrame());
  EXPECT_TRUE(c.host->endMessages.empty());
}

// Copies that went apart: this one leaves, and at the title the player learns with whom and why.
TEST_F(NetworkPlayTest, ADesyncIsToldWithTheOtherPlayersName) {
  for (int slot : {0, 1, 3}) c.run.present[slot] = 1;
  c.run.playerName[3] = "Pemlow";
  c.play.RecordFrameHash(10, 0x1111);
  std::string entry(12, '\0');
  entry[0] = 10;
  entry[4] = 0x22;  // another hash for frame 10
  c.play.ApplyFrameInput(4, Packet({{kFrameKindStateHash, entry}}));
  // Without the other's line hashes the frame alone is reported, a little later.
  for (uint32_t f = 11; c.host->desyncs.empty() && f < 400; ++f) c.play.RecordFrameHash(f, 0x1111);
  ASSERT_EQ(c.host->desyncs.size(), 1u);
  EXPECT_EQ(c.play.PendingEndMessage(),
            "Pemlowさんとのあいだでゲームの状態がずれたため、ネットワーク対戦を終了しました。");
  // The others' goodbyes while this copy leaves are no news.
  c.play.HandleNetEvent({1, 5});
  EXPECT_TRUE(c.play.Notices().empty());
  EXPECT_EQ(c.play.PendingEndMessage(),
            "Pemlowさんとのあいだでゲームの状態がずれたため、ネットワーク対戦を終了しました。");

  ASSERT_TRUE(net.Start());
  net.stopFlag.store(true);
  c.play.RunFrame();
  ASSERT_TRUE(c.play.ClosedThisFrame());
  EXPECT_EQ(
      c.host->endMessages,
      std::vector<std::string>{"Pemlowさんとのあいだでゲームの状態がずれたため、ネットワーク対戦を終了しました。"});
}

TEST_F(NetworkPlayTest, ALostNodeIsDroppedOnlyWhileItIsBeingAdded) {
  c.run.playerReady[3] = c.run.playerReady[0] = 1;
  c.run.addingNodes.insert(4);
  c.play.HandleNetEvent({4, 6});
  EXPECT_EQ(c.run.playerReady[3], 0);
  EXPECT_EQ(c.run.GetPlayerSlot(4), -1);
  EXPECT_FALSE(c.run.IsAddingNode(4));
  c.play.HandleNetEvent({1, 6});
  EXPECT_EQ(c.run.GetPlayerSlot(1), 0);
  EXPECT_EQ(c.run.playerReady[0], 1);
}

TEST_F(NetworkPlayTest, TheTitleShowsNatAndDelayAndOtherKindsChangeNothing) {
  net.ownNodeInfo.natType = 3;
  c.play.HandleNetEvent({2, 7});
  EXPECT_EQ(c.host->title, "NAT(3) Delay(0)");
  const std::string before = c.run.DumpState();
  for (int32_t kind : {0, 8, -1, 253}) c.play.HandleNetEvent({2, kind});
  EXPECT_EQ(c.run.DumpState(), before);
  EXPECT_FALSE(c.play.Joining());
  EXPECT_FALSE(c.play.StartCompleted());
}

// With an input delay of 1 or more nothing is ever skipped; with 0 the local rule holds (11 skips, a draw).
TEST(NetworkSkipTest, LatenessSkipsOnlyWithoutInputDelay) {
  struct Case {
    int32_t delay;
    bool late;
    std::string draws;  // one character a frame
  };
  const std::string everyTwelfth = "1" + std::string(11, '0') + "1" + std::string(11, '0') + "1" + std::string(5, '0');
  const std::string all(30, '1');
  const Case cases[] = {{0, true, everyTwelfth}, {0, false, all}, {1, true, all}, {3, true, all}};
  for (const Case& k : cases) {
    uint32_t s = 0;
    std::string got;
    for (size_t i = 0; i < k.draws.size(); ++i) got += CNetworkPlay::DecideNetworkDraw(k.late, k.delay, &s) ? '1' : '0';
    EXPECT_EQ(got, k.draws) << "delay " << k.delay << (k.late ? " late" : " on time");
  }
}

// Without a frame (the transport does not run its lock-step) the entry screens still run and draw on the
// local player's buttons; cancel leaves; in play nothing runs or draws while waiting.
TEST_F(NetworkPlayTest, WaitingRunsOnlyTheEntryScreensAndCancelLeaves) {
  c.run.networkPhase = CIngameConstant::kNetScreens;
  c.host->onLocalButtons = [&] { c.buttons[0] = UnpackButtons(PackButtons({0, BUTTON_CANCEL, 0, 0})); };
  c.buttons[2] = UnpackButtons(0x55);
  c.play.RunFrame();
  EXPECT_EQ(c.frame.log, (std::vector<std::string>{"time", "fade", "update", "draw", "switch", "present", "sounds"}));
  EXPECT_EQ(c.host->scenes, std::vector<SceneId>{SceneId::NetWorkClose});
  for (const stButtonState& b : c.buttons) EXPECT_EQ(PackButtons(b), 0u);
  EXPECT_EQ(c.talk.useNetwork, 1);

  c.run.networkPhase = CIngameConstant::kNetPlaying;
  c.frame.log.clear();
  c.host->scenes.clear();
  c.play.RunFrame();
  EXPECT_EQ(c.frame.log, (std::vector<std::string>{"time", "switch", "sounds"}));
  EXPECT_TRUE(c.host->scenes.empty());
  EXPECT_EQ(c.talk.useNetwork, 1) << "the talks are switched once";
}

// A copy that skips draws skips them while it waits to be let in too: one frame in twelve is drawn, on time
// or not (a headless guest drawing every waiting frame slowed every copy on its machine).
TEST_F(NetworkPlayTest, SkippingDrawsHoldsWhileWaitingToBeLetIn) {
  c.run.networkPhase = CIngameConstant::kNetStarting;
  c.play.SetAlwaysLate(true);
  int draws = 0, updates = 0;
  for (int i = 0; i < 36; ++i) {
    c.frame.log.clear();
    c.frame.delay = i % 2;
    c.play.RunFrame();
    for (const std::string& step : c.frame.log) {
      draws += step == "draw" ? 1 : 0;
      updates += step == "update" ? 1 : 0;
    }
  }
  EXPECT_EQ(draws, 3);
  EXPECT_EQ(updates, 36) << "the entry screens still run every frame";
}

TEST_F(NetworkPlayTest, AnOnTimeFrameIsPresentedOnlyWhenItsDueTimeIsNear) {
  c.run.networkPhase = CIngameConstant::kNetScreens;
  c.host->presentDue = false;
  c.play.RunFrame();
  EXPECT_EQ(c.frame.log, (std::vector<std::string>{"time", "fade", "update", "draw", "switch", "sounds"}));
  c.frame.log.clear();
  c.host->presentDue = true;
  c.play.RunFrame();
  EXPECT_EQ(c.frame.log, (std::vector<std::string>{"time", "fade", "update", "draw", "switch", "present", "sounds"}));
  c.frame.log.clear();
  c.host->presentDue = false;
  c.frame.delay = 1;
  c.play.RunFrame();  // late: a late drawing is always presented
  EXPECT_EQ(c.frame.log, (std::vector<std::string>{"time", "fade", "update", "draw", "switch", "present", "sounds"}));
}

// The transport shut its connection: closed, back to the title with one local player and local talk input.
TEST_F(NetworkPlayTest, AClosedConnectionEndsNetworkPlay) {
  ASSERT_TRUE(net.Start());
  net.stopFlag.store(true);
  c.run.lobby = 0;
  c.run.networkPhase = CIngameConstant::kNetPlaying;
  c.run.playerCount = 3;
  for (int i = 0; i < kRunPlayers; ++i) c.run.present[i] = c.run.playerReady[i] = 1;
  c.play.RunFrame();
  EXPECT_TRUE(c.play.ClosedThisFrame());
  EXPECT_FALSE(net.IsRunning());
  EXPECT_EQ(c.run.network, 0);
  EXPECT_FALSE(c.play.IsActive());
  EXPECT_EQ(c.run.networkPhase, CIngameConstant::kNetNone);
  EXPECT_EQ(c.run.playerCount, 1);
  EXPECT_EQ(std::vector<uint8_t>(c.run.present, c.run.present + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(c.run.playerReady, c.run.playerReady + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(c.run.GetPlayerSlot(2), -1);
  EXPECT_EQ(c.talk.useLocal, 1);
  EXPECT_EQ(c.host->scenes, std::vector<SceneId>{SceneId::Title});
}

TEST_F(NetworkPlayTest, WithALobbyRoomTheCloseWaitsForTheCloseScene) {
  ASSERT_TRUE(net.Start());
  net.stopFlag.store(true);
  c.run.lobby = 1;
  c.host->current = SceneId::StageSelect;
  for (int i = 0; i < kRunPlayers; ++i) c.run.present[i] = i != 2;
  c.play.RunFrame();
  EXPECT_FALSE(c.play.ClosedThisFrame());
  EXPECT_TRUE(net.IsRunning());
  EXPECT_EQ(Network::CNetworkService::GetInstance().Lobby().clientCount.load(), 3) << "the room's occupied slots";
  c.host->current = SceneId::NetWorkClose;
  c.play.RunFrame();
  EXPECT_TRUE(c.play.ClosedThisFrame());
}

// Shut-down's close never waits past its limit, whatever the transport does; asked to stop (a signal, the
// window's close), the program says goodbye in less time, so that the whole of it ends within 2 s.
TEST_F(NetworkPlayTest, CloseGameIsBoundedAndClosesTheTransport) {
  struct stStopRequest {
    explicit stStopRequest(bool on) {
      if (on) Vesk::RequestStop();
    }
    ~stStopRequest() { Vesk::ResetRunStatus(); }
  };
  for (const bool stopRequested : {false, true}) {
    SCOPED_TRACE(stopRequested ? "asked to stop" : "at the end of a run");
    const stStopRequest stop(stopRequested);
    const uint32_t limit = stopRequested ? CNetworkPlay::kStopCloseWaitMs : CNetworkPlay::kCloseWaitMs;
    c.run.network = 1;
    c.talk.useLocal = 0;
    const uint32_t t0 = c.host->now;
    ASSERT_TRUE(net.Start());
    c.play.CloseGame();
    EXPECT_FALSE(net.IsRunning());
    EXPECT_EQ(c.run.network, 0);
    EXPECT_LE(c.host->now - t0, limit + 2 * CNetworkPlay::kCloseStepMs);
    EXPECT_GT(c.host->now - t0, limit) << "nobody answers the goodbye: the close waited its limit";
    EXPECT_EQ(net.FrameSync().abandonWait(), stopRequested) << "the close's limit is gone with it";
    EXPECT_EQ(c.talk.useLocal, 1);
  }
  c.talk.useLocal = 0;
  c.play.CloseGame();  // network play is off: nothing
  EXPECT_EQ(c.talk.useLocal, 0);
}

bool g_closeWaiting = false;
bool FakeCloseProbe() { return g_closeWaiting; }

// The network frame waits for its frame until it comes, unless the program is asked to stop or its window is
// closed (the close waits for the message pump, which ends the run); a close seen there shortens the goodbye
// as a stop does.
TEST_F(NetworkPlayTest, AStopRequestOrTheWindowsCloseEndsTheWaitForAFrame) {
  struct stCase {
    const char* what;
    bool stop;
    bool close;
  };
  ASSERT_TRUE(net.FrameSync().abandonWait);
  for (const stCase& w : {stCase{"nothing", false, false}, stCase{"a stop request", true, false},
                          stCase{"the window's close", false, true}}) {
    SCOPED_TRACE(w.what);
    Vesk::ResetRunStatus();
    Vesk::SetCloseProbe(FakeCloseProbe);
    g_closeWaiting = w.close;
    if (w.stop) Vesk::RequestStop();
    EXPECT_EQ(net.FrameSync().abandonWait(), w.stop || w.close);
  }
  c.run.network = 1;
  const uint32_t t0 = c.host->now;
  ASSERT_TRUE(net.Start());
  c.play.CloseGame();
  EXPECT_LE(c.host->now - t0, CNetworkPlay::kStopCloseWaitMs + 2 * CNetworkPlay::kCloseStepMs);
  g_closeWaiting = false;
  Vesk::ResetRunStatus();
}

// A frame owed too long: the host says whom it closes; a client leaves, says why in the log, and at the title
// in a box, naming the host or the other player.
TEST_F(NetworkPlayTest, AFrameOwedTooLongIsToldAsTheReasonOfTheEnd) {
  Network::SetNodeSlot(c.run, 3, 2);
  for (int slot : {0, 1, 2}) c.run.present[slot] = 1;
  c.run.playerName[0] = "Kettra";
  c.run.playerName[2] = "Pemlow";
  struct stCase {
    const char* what;
    bool host;
    uint8_t node;
    const char* logged;
    const char* told;
  };
  for (const stCase& w :
       {stCase{"the host", true, 3, "network: player 3 (node 3) sent no data for frame 77 though its link lives", ""},
        stCase{"a client, owed by the host", false, 1, "network: the host (node 1) sent no data for frame 77 in 10 s",
               "ホストのKettraさんからデータが届かなくなったため、ネットワーク対戦を終了しました。"},
        stCase{"a client, owed by another", false, 3, "network: another player (node 3) sent no data for frame 77",
               "Pemlowさんからデータが届かなくなったため、ネットワーク対戦を終了しました。"}}) {
    SCOPED_TRACE(w.what);
    net.isHost = w.host;
    Network::stNetEvent e;
    e.nodeId = w.node;
    e.kind = 8;
    e.frame = 77;
    const std::string log = LogOf([&] { c.play.HandleNetEvent(e); });
    EXPECT_NE(log.find(w.logged), std::string::npos) << log;
    EXPECT_EQ(c.play.PendingEndMessage(), w.told);
  }
  net.isHost = false;
  ASSERT_TRUE(net.Start());
  net.stopFlag.store(true);
  c.play.RunFrame();
  ASSERT_TRUE(c.play.ClosedThisFrame());
  EXPECT_EQ(c.host->endMessages,
            std::vector<std::string>{"Pemlowさんからデータが届かなくなったため、ネットワーク対戦を終了しました。"});
}

}  // namespace

namespace {

// A host alone on a running transport: its lock-step runs every frame at once (input delay 0), so the frames
// its own entries go out in are the frames they are applied in.
class NetworkPlayHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net.isHost = true;
    ASSERT_TRUE(net.Start());
    // Alone, the host completes every frame at once: one it cannot take is a fault, not a wait.
    net.FrameSync().abandonWait = [] { return true; };
    c.run.network = 1;
    c.run.networkPhase = CIngameConstant::kNetPlaying;
    Network::SetNodeSlot(c.run, 1, 0);
    for (int i = 0; i < kRunPlayers; ++i) c.run.present[i] = i == 0;
    c.host->onFrameRun = [this] {
      if (c.host->chosenStages.size() > chosenAt.size()) chosenAt.push_back(net.FrameSync().CurrentFrame());
    };
  }
  void TearDown() override { net.Close(); }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) c.play.RunFrame();
  }

  Network::CNet net;
  stCopy c{net};
  std::vector<uint32_t> chosenAt;  // the frames the stage was chosen in
};

TEST_F(NetworkPlayHostTest, TheAutoStageGoesOutOnceThePlayersAreInAndTheMapWaits) {
  c.play.SetAutoStage(2, 3, 2);
  Run(5);
  EXPECT_TRUE(chosenAt.empty()) << "one player of two";
  c.run.present[2] = 1;
  c.host->stageSelectWaiting = false;
  Run(5);
  EXPECT_TRUE(chosenAt.empty()) << "the map is busy";
  c.host->stageSelectWaiting = true;
  c.play.HandleNetEvent({5, 2});
  ASSERT_TRUE(c.play.Joining());
  Run(5);
  EXPECT_TRUE(chosenAt.empty()) << "a node joins";
  c.play.HandleNetEvent({5, 5});
  ASSERT_FALSE(c.play.Joining());
  Run(1);
  ASSERT_EQ(chosenAt.size(), 1u);
  EXPECT_EQ(c.host->chosenStages.front(), (std::pair<int32_t, int32_t>{2, 3}));

  // A choice the map took changes the scene; one it ignored is offered again after the retry interval.
  Run(130);
  ASSERT_EQ(chosenAt.size(), 3u);
  EXPECT_EQ(chosenAt[1] - chosenAt[0], 60u);
  EXPECT_EQ(chosenAt[2] - chosenAt[1], 60u);
  // After a stage, back on the map: at once.
  c.host->current = SceneId::Ingame;
  Run(3);
  EXPECT_EQ(chosenAt.size(), 3u);
  c.host->current = SceneId::StageSelect;
  Run(1);
  EXPECT_EQ(chosenAt.size(), 4u);
}

TEST_F(NetworkPlayHostTest, NoAutoStageWithoutAStage) {
  c.play.SetAutoStage(0, 0, 1);
  Run(5);
  c.play.SetAutoStage(1, 0, 1);
  Run(5);
  EXPECT_TRUE(chosenAt.empty());
}

// Only frames this copy ran in play count as shared: not while it waits in the entry screens, not the frame
// it enters in (its screen is restarted at its end), not a frame the lock-step did not complete.
TEST_F(NetworkPlayHostTest, OnlyFramesRunInPlayAreReported) {
  uint32_t frame = 0;
  EXPECT_FALSE(c.play.TakeFrameRun(&frame));
  Run(1);
  ASSERT_TRUE(c.play.TakeFrameRun(&frame));
  EXPECT_EQ(frame, net.FrameSync().CurrentFrame());
  EXPECT_FALSE(c.play.TakeFrameRun(&frame)) << "taken once";

  c.run.networkPhase = CIngameConstant::kNetScreens;
  Run(1);
  EXPECT_FALSE(c.play.TakeFrameRun(&frame));

  c.run.networkPhase = CIngameConstant::kNetStarting;
  net.PostEvent(1, 4);
  Run(1);
  EXPECT_EQ(c.run.networkPhase, CIngameConstant::kNetPlaying);
  EXPECT_FALSE(c.play.TakeFrameRun(&frame)) << "the entry frame";
  Run(1);
  ASSERT_TRUE(c.play.TakeFrameRun(&frame));
  EXPECT_EQ(frame, net.FrameSync().CurrentFrame());

  Network::CNet idle;  // no lock-step: no frame completes
  stCopy waiting{idle};
  waiting.run.network = 1;
  waiting.run.networkPhase = CIngameConstant::kNetPlaying;
  waiting.play.RunFrame();
  EXPECT_FALSE(waiting.play.TakeFrameRun(&frame));
}

}  // namespace
