#include "src/Network/CNetworkPlay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/app/VeskMessageBox.h"
#include "engine/core/VeskFrame.h"
#include "engine/core/VeskLaunchOptions.h"
#include "engine/core/VeskLog.h"
#include "engine/core/VeskRunStatus.h"
#include "engine/core/VeskSettings.h"
#include "engine/math/VeskMath.h"
#include "engine/text/VeskEncoding.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CNetText.h"
#include "src/Network/CNetGameStart.h"
#include "src/Network/CNetworkService.h"
#include "src/Network/INetworkStageSelect.h"
#include "src/shell/CFrameLoop.h"
#include "src/shell/SaveData.h"
#include "src/shell/TextBand.h"
#include "src/shell/VeskMain.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CIngameTask.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/IngameStates.h"

namespace {

constexpr int kHostNode = 1;
// The exit code of a headless run whose copies went apart.
constexpr int kExitDesync = 4;
constexpr uint32_t kMaxSkipRun = 12;

// What the player is told, in the game's language; %s is a player's name.
constexpr const char* kPlayerLeftText = "%sさんがゲームから抜けました。";
constexpr const char* kHostLeftText = "ホストの%sさんが抜けたため、ネットワーク対戦を終了しました。";
constexpr const char* kDesyncText = "%sさんとのあいだでゲームの状態がずれたため、ネットワーク対戦を終了しました。";
constexpr const char* kHostOwesText = "ホストの%sさんからデータが届かなくなったため、ネットワーク対戦を終了しました。";
constexpr const char* kPlayerOwesText = "%sさんからデータが届かなくなったため、ネットワーク対戦を終了しました。";
constexpr const char* kRefusedText = "ホストに参加を断られました。";
constexpr const char* kOutOfStepText =
    "ほかのプレイヤーから違う入力が届いたため、ゲームの進行をそろえられず、ネットワーク対戦を終了しました。";
// The line under kRefusedText for each reason a host gives; a host of a later version may give one not here.
struct stReasonLine {
  uint8_t code;
  const char* text;
};
constexpr stReasonLine kRefusalLines[] = {
    {Network::kRefusedRequest, "参加の申し込みをホストが読み取れませんでした。"},
    {Network::kRefusedVersion, "ホストとゲームのバージョンが違います。"},
    {Network::kRefusedRoom, "ロビーで選んだ部屋とホストの部屋が違います。"},
    {Network::kRefusedFull, "プレイヤーの空きがありません。"},
    {Network::kRefusedTooSlow, "決められた時間内にゲームに加われませんでした。"},
};
// A copy the host removed from the game: the box's head, and the line under it for each cause.
constexpr const char* kRemovedText = "ホストによってネットワーク対戦から外されました。";
constexpr stReasonLine kRemovalLines[] = {
    {Network::kRemovedSilent, "このコピーからの通信が途絶えたため、ほかのプレイヤーが待てませんでした。"},
    {Network::kRemovedOwing, "このコピーのデータが届かなくなったため、ほかのプレイヤーが待てませんでした。"},
    {Network::kRemovedNoAnswer, "抜けたプレイヤーについての問い合わせに、時間内に正しく答えられませんでした。"},
};
constexpr const char* kRefusalCodeText = "（理由コード %u）";
// A join the host has wait: a line under the time while it waits, and the box once it gave up.
constexpr const char* kWaitPlaceText = "ホストの順番待ちです（%u番目）。";
constexpr const char* kWaitText = "ホストの順番待ちです。";
constexpr const char* kGaveUpText = "ホストの順番待ちが長く続いたため、参加をあきらめました。";
constexpr stReasonLine kWaitLines[] = {
    {Network::kJoinWaitNetwork, "同じネットワークからの参加が進んでいます。"},
    {Network::kJoinWaitHandshakes, "ほかのプレイヤーの参加が進んでいます。"},
    {Network::kJoinWaitSlots, "プレイヤーの空きを待っています。"},
    {Network::kJoinWaitTurn, "先に来たプレイヤーの参加を待っています。"},
    {Network::kJoinWaitLineFull, "順番待ちの列がいっぱいです。"},
    {Network::kJoinWaitPenalty, "同じネットワークのプレイヤーがゲームを止めたため、しばらく待っています。"},
    {Network::kJoinWaitBrake, "参加したばかりのプレイヤーがゲームを止めたため、しばらく待っています。"},
    {Network::kJoinWaitUnfinished,
     "同じネットワークのプレイヤーが時間内に参加を終えなかったため、しばらく待っています。"},
    {Network::kJoinWaitFreshFirst,
     "同じネットワークのプレイヤーが最近切断されたため、ほかのプレイヤーの参加を先にしています。"},
};
// The box's line under kGaveUpText: what the wait came to, not what a wait in progress says.
constexpr stReasonLine kGaveUpLines[] = {
    {Network::kJoinWaitNetwork, "同じネットワークからの参加が終わりませんでした。"},
    {Network::kJoinWaitHandshakes, "ほかのプレイヤーの参加が終わりませんでした。"},
    {Network::kJoinWaitSlots, "プレイヤーの空きができませんでした。"},
    {Network::kJoinWaitTurn, "先に来たプレイヤーの参加が終わりませんでした。"},
    {Network::kJoinWaitLineFull, "順番待ちの列がいっぱいのままでした。"},
    {Network::kJoinWaitPenalty,
     "同じネットワークのプレイヤーがゲームを止めたため、しばらくのあいだ参加が制限されています。"},
    {Network::kJoinWaitBrake,
     "参加したばかりのプレイヤーがゲームを止めたため、しばらくのあいだ参加が制限されています。"},
    {Network::kJoinWaitUnfinished,
     "同じネットワークのプレイヤーが時間内に参加を終えなかったため、しばらくのあいだ参加が制限されています。"},
    {Network::kJoinWaitFreshFirst, "ほかのネットワークからの参加が先になり、順番が来ませんでした。"},
};
// A join whose host went silent before it got into play; %s is the host's address.
constexpr const char* kNotJoinedText = "ホストに参加できませんでした。";
constexpr const char* kNoAnswerText = "ホスト（%s）から応答がありませんでした。";
constexpr const char* kAnswersStoppedText = "ホスト（%s）からの応答が途絶えました。";
constexpr const char* kOtherVersionText = "ホスト（%s）は別のバージョンのゲームかもしれません。";
// A join on its way, before the host has it wait or lets it in; %s is the host's address.
constexpr const char* kJoiningText = "ホスト（%s）に参加しています…";
// A newcomer that is ready waits for the host's stage select, where newcomers are let into play.
constexpr const char* kStageSelectWaitText = "参加の準備ができました。ホストがステージ選択に戻るのを待っています。";
constexpr const char* kEndCaption = "ネットワーク対戦";
constexpr const char* kPlayerNumberText = "プレイヤー%d";
constexpr const char* kSomeoneText = "ほかのプレイヤー";

// The exit code of a network game that could not start, and of a headless run whose join ended before play
// (refused, given up, no answer from the host).
constexpr int kExitNotStarted = 1;
constexpr int kExitJoinFailed = kExitNotStarted;

// The news band: a dark strip across the screen under the time, in the message font.
constexpr float kNoticeTop = 64.0f;  // below the time

// Where the news band goes over `scene`. The title's menu and logo take its top (a joining copy waits there
// when it was started with --join): there the band keeps to the free space under the menu, left of the
// figures, its lines wrapped to fit.
stTextBand NoticeBand(SceneId scene) {
  stTextBand band;
  band.top = kNoticeTop;
  if (scene == SceneId::Title) {
    band.top = 420.0f;
    band.width = 530.0f;
    band.textLeft = 20;
  }
  return band;
}

std::string WithName(const char* format, const std::string& name) {
  char text[256];
  std::snprintf(text, sizeof text, format, name.c_str());
  return text;
}

// The line of `lines` for `code`; one it does not know (a later version's), by its number.
template <size_t N>
std::string ReasonLine(const stReasonLine (&lines)[N], uint8_t code) {
  for (const stReasonLine& line : lines) {
    if (line.code == code) return line.text;
  }
  char text[64];
  std::snprintf(text, sizeof text, kRefusalCodeText, unsigned{code});
  return text;
}

std::string RefusedBoxText(uint8_t code) {
  return Network::IsRemoval(code) ? std::string(kRemovedText) + "\n" + ReasonLine(kRemovalLines, code)
                                  : std::string(kRefusedText) + "\n" + ReasonLine(kRefusalLines, code);
}

std::string WaitLineText(uint32_t wait) {
  const uint16_t place = static_cast<uint16_t>(wait);
  char head[128];
  if (place != 0) {
    std::snprintf(head, sizeof head, kWaitPlaceText, unsigned{place});
  } else {
    std::snprintf(head, sizeof head, "%s", kWaitText);
  }
  return head + ReasonLine(kWaitLines, static_cast<uint8_t>(wait >> 16));
}

INetworkStageSelect* StageSelect() {
  CMainTaskManager* tasks = CMainTaskManager::CreateInstance();
  if (tasks->GetCurrentScene() != SceneId::StageSelect) return nullptr;
  return dynamic_cast<INetworkStageSelect*>(tasks->GetSceneTask(SceneId::StageSelect));
}

// A lobby host's stand-in ends the game after this many frames of play in all: pause, the menu's last entry (the
// title), which takes every copy through the network close.
constexpr uint32_t kLobbyLeaveFrame = 1200;
// It reads the state before each press and presses once every this many lock-step frames, longer than any
// input delay: a press still on its way is not doubled, and one that was lost (a stall, a death or a talk
// when it came) is made again.
constexpr uint32_t kLeaveStep = 32;

uint16_t LeaveThroughPauseMenu(uint32_t lockstepFrame) {
  if (lockstepFrame % kLeaveStep != 0 || !CIngameStateManager::HasInstance()) return 0;
  const std::shared_ptr<IBaseState> state = CIngameStateManager::GetInstance()->GetCurrentState();
  if (const auto* pause = dynamic_cast<const CStateIngamePause*>(state.get())) {
    if (pause->IsLeaving()) return 0;
    return pause->GetChoice() == CStateIngamePause::kTitle ? BUTTON_OK : BUTTON_DOWN;
  }
  return dynamic_cast<const CStateIngameAction*>(state.get()) ? BUTTON_PAUSE : 0;
}

// A stand-in player for scripted network runs: it confirms its character, and in play runs right with a
// jump now and then, turning back for a moment every ten seconds. `playFrame` counts the frames of play
// over every visit: a stage that ends early (cleared, lost) and starts again does not hold the leave off.
uint16_t BotButtonsDown(uint32_t tick, uint32_t playFrame, uint32_t lockstepFrame) {
  CMainTaskManager* tasks = CMainTaskManager::CreateInstance();
  const SceneId scene = tasks->GetCurrentScene();
  if (scene == SceneId::StageSelect) {
    const INetworkStageSelect* select = StageSelect();
    return select && !select->IsWaitingOnMap() && tick % 16 == 0 ? BUTTON_OK : 0;
  }
  if (scene != SceneId::Ingame) return 0;
  if (Vesk::GetLaunchOptions().lobby == Vesk::stLaunchOptions::eLobbyRole::Host && playFrame >= kLobbyLeaveFrame) {
    return LeaveThroughPauseMenu(lockstepFrame);
  }
  uint16_t down = tick % 600 < 60 ? BUTTON_LEFT : BUTTON_RIGHT;
  if (tick % 45 < 15) down |= BUTTON_JUMP;
  if (tick % 240 < 120) down |= BUTTON_DASH;
  return down;
}

class CGameNetworkFrameHost : public INetworkFrameHost {
 public:
  void UpdateLocalButtonState() override {
    ::UpdateLocalButtonState();
    if (!Vesk::GetLaunchOptions().bot) return;
    const bool playing = CMainTaskManager::CreateInstance()->GetCurrentScene() == SceneId::Ingame;
    const uint16_t down = BotButtonsDown(tick_++, playFrame_, Network::CNet::GetInstance().FrameSync().CurrentFrame());
    if (playing) ++playFrame_;
    stButtonState& s = ButtonStates()[0];
    s.pressed = down & ~botDown_;
    s.held = down & botDown_;
    s.released = ~down & botDown_;
    s.idle = ~down & ~botDown_;
    botDown_ = down;
  }
  bool StageSelectWaiting() override {
    const INetworkStageSelect* select = StageSelect();
    return select && select->IsWaitingOnMap();
  }
  void NudgeState() override {
    CActPlayer* player = CPlayerMonitor::HasInstance() ? CPlayerMonitor::GetInstance()->GetPlayer(0) : nullptr;
    if (player) {
      player->SetPosition(player->GetX() + 1.0f, player->GetY());
    } else {
      VeskMath::Rand();  // outside play: the random source moves off instead
    }
  }
  std::string DumpFrame(uint32_t frame) override { return ::DumpFrame(frame); }
  void ReportDesync(const std::string& text) override {
    if (Vesk::GetLaunchOptions().headless) {
      Vesk::ReportRunFailure("network: " + text, kExitDesync);
      return;
    }
    VeskLog::WriteError("network: %s; leaving the game", text.c_str());
    VeskLog::WriteLineEnd();
    Network::CNet::GetInstance().Disconnect();
  }
  bool ChooseStage(int32_t world, int32_t stage) override {
    INetworkStageSelect* select = StageSelect();
    return select && select->ChooseStage(world, stage);
  }
  bool PresentDue() override { return Vesk::GetTime() < static_cast<int64_t>(Vesk::GetCounterFrequency() / 10000); }
  void RequestScene(SceneId scene) override { CMainTaskManager::CreateInstance()->RequestScene(scene); }
  void RestartScene() override { CMainTaskManager::CreateInstance()->RequestSceneRestart(); }
  SceneId CurrentScene() override { return CMainTaskManager::CreateInstance()->GetCurrentScene(); }
  void SetTitleText(const std::string& text) override {
    const std::u16string wide(text.begin(), text.end());  // ASCII only
    Vesk::SetTitleText(wide.c_str());
  }
  // Every float operation goes through SSE with the project's fixed flags: nothing of the x87 to reset.
  void ResetFloatUnit() override {}
  void ApplyGameFloat() override { SetGameFloatControl(); }
  void RetirePlayer(int32_t slot) override {
    if (!CPlayerMonitor::HasInstance()) return;
    if (CActPlayer* player = CPlayerMonitor::GetInstance()->GetPlayer(slot)) player->Retire();
  }
  void SetRandSeed(uint32_t seed) override { VeskMath::SetRandSeed(seed); }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  uint32_t NowMs() override {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  void DrawNotices(const std::vector<std::string>& lines) override { DrawTextBand(NoticeBand(CurrentScene()), lines); }
  void ShowEndMessage(const std::string& text) override {
    Vesk::MessageBox(MB_OK | MB_ICONWARNING, kEndCaption, "%s", text.c_str());
  }
  void ShowStartFailure(const std::string& text) override {
    Vesk::MessageBox(MB_OK | MB_ICONERROR, kEndCaption, "%s", text.c_str());
  }

 private:
  uint32_t tick_ = 0;
  uint32_t playFrame_ = 0;
  uint16_t botDown_ = 0;
};

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kRunPlayers; }

std::string AgentName(Network::CNet& net, uint8_t nodeId, bool* found) {
  auto agent = net.GetAgent(nodeId);
  *found = agent != nullptr;
  return agent ? VeskEncoding::Utf8ToSjis(Network::ConvertToUtf8(agent->peerUserName)) : std::string();
}

}  // namespace

std::string stNetInputPacket::Build(uint64_t buttons, const uint8_t (*talk)[kTalkButtonCount]) {
  std::string out(talk ? kHostSize : kButtonBytes, '\0');
  for (size_t i = 0; i < kButtonBytes; ++i) out[i] = static_cast<char>(buttons >> (8 * i));
  if (talk) {
    for (int i = 0; i < kTalkButtonCount; ++i) out[9 + i] = static_cast<char>((*talk)[i]);
  }
  return out;
}

uint64_t PackButtons(const stButtonState& s) {
  return uint64_t{s.idle} << 48 | uint64_t{s.pressed} << 32 | uint64_t{s.held} << 16 | s.released;
}

stButtonState UnpackButtons(uint64_t v) {
  stButtonState s;
  s.idle = static_cast<uint16_t>(v >> 48);
  s.pressed = static_cast<uint16_t>(v >> 32);
  s.held = static_cast<uint16_t>(v >> 16);
  s.released = static_cast<uint16_t>(v);
  return s;
}

std::shared_ptr<INetworkFrameHost> MakeGameNetworkFrameHost() { return std::make_shared<CGameNetworkFrameHost>(); }

CNetworkPlay::CNetworkPlay(Network::CNet& net, IFrameHost& frame, std::shared_ptr<INetworkFrameHost> host,
                           stNetworkPlayState state)
    : net_(net), frame_(frame), host_(std::move(host)), state_(state) {
  // What this game reads into its state of another node's frame: a copy that got other entries (the desync
  // check's, kinds it does not know) from a node runs the same game as the rest.
  net_.runsKind = [](int8_t kind) {
    return kind == Network::CFrameSync::kKindInput || kind == kFrameKindSeed || kind == kFrameKindStage;
  };
  // A frame is waited for until it comes (the host force-closes a node that is gone or owes it too long),
  // except when the program is asked to stop or its window is closed: either must end a copy that waits on a
  // peer, and the close then says goodbye within the stop's limit. The window's close stays queued for the
  // message pump, which ends the frame loop.
  net_.FrameSync().abandonWait = [closing = closing_] {
    if (Vesk::IsStopRequested()) return true;
    if (!Vesk::IsCloseWaiting()) return false;
    closing->store(true);
    return true;
  };
}

CIngameConstant& CNetworkPlay::Run() { return state_.run ? *state_.run : *CIngameConstant::GetInstance(); }
stButtonState* CNetworkPlay::Buttons() { return state_.buttons ? state_.buttons : ButtonStates(); }
ITalkManager& CNetworkPlay::Talk() { return state_.talk ? *state_.talk : GamePorts::TalkManager(); }

bool CNetworkPlay::IsActive() { return Run().network != 0; }

bool CNetworkPlay::DecideNetworkDraw(bool late, int32_t delay, uint32_t* skipCounter) {
  uint32_t& s = *skipCounter;
  const uint32_t d = delay > 0 ? static_cast<uint32_t>(delay) : 0u;
  if (late && s > d && s < d + kMaxSkipRun) {
    ++s;
    return false;
  }
  if (s == 0) {
    s = 1;
  } else if (s >= d + kMaxSkipRun) {
    s = d + 1;
  } else {
    s = 0;
  }
  return true;
}

void CNetworkPlay::SendLocalInput(uint64_t buttons) {
  Network::CFrameSync& sync = net_.FrameSync();
  if (!sync.CanSendInput()) return;
  uint8_t talk[kTalkButtonCount] = {};
  const bool host = net_.isHost;
  if (host) Talk().ReadLocalInput(talk);
  const uint32_t at = sync.CurrentFrame() + static_cast<uint32_t>(sync.InputDelay());
  sync.AddFrameData(Network::CFrameSync::kKindInput, stNetInputPacket::Build(buttons, host ? &talk : nullptr), at);
  std::string check = desync_.HashEntry();
  if (!check.empty()) sync.AddFrameData(kFrameKindStateHash, std::move(check), at);
  check = desync_.LineHashEntry();
  if (!check.empty()) sync.AddFrameData(kFrameKindLineHashes, std::move(check), at);
  if (!host) return;
  std::optional<uint32_t> seed;
  {
    std::lock_guard<std::mutex> lock(seedLock_);
    seed.swap(seedToShare_);
  }
  if (seed) {
    std::string bytes(4, '\0');
    for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>(*seed >> (8 * i));
    sync.AddFrameData(kFrameKindSeed, bytes, at);
  }
  ShareAutoStage();
}

void CNetworkPlay::SetAutoStage(int32_t world, int32_t stage, int32_t players) {
  auto_ = stAutoStage{};
  auto_.world = world;
  auto_.stage = stage;
  auto_.players = players;
  auto_.armed = world > 0 && stage > 0;
}

void CNetworkPlay::ShareAutoStage() {
  if (!auto_.armed) return;
  if (host_->CurrentScene() != SceneId::StageSelect) {
    auto_.sentAt = 0;  // chosen again after the next return to the map
    return;
  }
  Network::CFrameSync& sync = net_.FrameSync();
  const uint32_t now = sync.CurrentFrame() + 1;
  // A choice that found the map busy (a node entering) is ignored by every copy alike: offer it again once
  // it has surely been applied.
  const uint32_t retryFrames = static_cast<uint32_t>(sync.InputDelay()) + 60;
  if (auto_.sentAt != 0 && now - auto_.sentAt < retryFrames) return;
  if (Joining() || !host_->StageSelectWaiting()) return;
  CIngameConstant& run = Run();
  int32_t inPlay = 0;
  for (int i = 0; i < kRunPlayers; ++i) inPlay += run.present[i] ? 1 : 0;
  // Nor while a copy is still on its way in: it is let in only while the map waits.
  if (inPlay < auto_.players || static_cast<int32_t>(net_.AgentList().CountNodes()) >= inPlay) return;
  const std::string bytes{static_cast<char>(auto_.world), static_cast<char>(auto_.stage)};
  sync.AddFrameData(kFrameKindStage, bytes, sync.CurrentFrame() + static_cast<uint32_t>(sync.InputDelay()));
  auto_.sentAt = now;
}

bool CNetworkPlay::TakeFrameRun(uint32_t* frame) {
  if (!frameRun_) return false;
  *frame = *frameRun_;
  frameRun_.reset();
  return true;
}

void CNetworkPlay::RecordFrameHash(uint32_t frame, uint64_t hash) {
  desync_.RecordFrame(frame, hash, host_->DumpFrame(frame));
  if (desyncAt_ && *desyncAt_ == frame) {
    desyncAt_.reset();
    host_->NudgeState();
  }
  if (!desync_.Found() || desyncReported_) return;
  // The line comparison needs the other copy's answer; without one the frame alone is reported.
  constexpr uint32_t kLineAnswerFrames = 120;
  if (++desyncFoundAt_ == 1) {
    VeskLog::WriteError("network: %s", desync_.ReportText().c_str());
    VeskLog::WriteLineEnd();
  }
  if (desync_.Report().complete || desyncFoundAt_ > kLineAnswerFrames) {
    desyncReported_ = true;
    const int32_t slot = Run().GetPlayerSlot(desync_.Report().node);
    endMessage_ = WithName(kDesyncText, ValidSlot(slot) ? PlayerLabel(slot) : std::string(kSomeoneText));
    leaving_ = true;
    host_->ReportDesync(desync_.ReportText());
  }
}

void CNetworkPlay::NudgeAt(uint32_t frame, bool afterEntry) {
  desyncAt_.reset();
  desyncAfterEntry_.reset();
  (afterEntry ? desyncAfterEntry_ : desyncAt_) = frame;
}

void CNetworkPlay::ResetDesyncCheck() {
  desync_.Reset();
  desyncFoundAt_ = 0;
  desyncReported_ = false;
}

bool CNetworkPlay::StartFromCommandLine() {
  const Vesk::stLaunchOptions& o = Vesk::GetLaunchOptions();
  if (o.lobby != Vesk::stLaunchOptions::eLobbyRole::None) {
    // The network screens start the game; the run's choices wait for it.
    const bool host = o.lobby == Vesk::stLaunchOptions::eLobbyRole::Host;
    if (o.bot && menuBotFactory_) SetPlayerOneStandIn(menuBotFactory_(host));
    if (host) SetAutoStage(o.stageWorld, o.stageNumber, o.netPlayers);
    if (o.desyncGiven) NudgeAt(o.desyncAt, o.desyncAfterEntry);
    SetAlwaysLate(o.skipDraws);
    if (o.headless) PaceHeadless();
    return true;
  }
  if (!o.host && o.joinHost.empty()) return true;
  const std::string name = !o.netName.empty() ? o.netName : (o.host ? "host" : "guest");
  const std::u16string wide(name.begin(), name.end());  // ASCII
  std::string error;
  std::string boxText;
  bool started = false;
  if (o.headless) PaceHeadless();
  if (o.host) {
    started = NetGameStart::StartHosting(net_, Run(), o.hostPort, wide, &error, &boxText);
    if (started) {
      SetAutoStage(o.stageWorld, o.stageNumber, o.netPlayers);
      host_->RequestScene(SceneId::StageSelect);
    }
  } else {
    started = NetGameStart::StartJoining(net_, Run(), o.joinHost, o.joinPort, o.netPort, wide, &error, &boxText);
  }
  if (!started) {
    // As a start that fails: said in English (the log echoes errors on standard error), then the box, then the end.
    VeskLog::StartLine();
    VeskLog::WriteError("%s", error.c_str());
    VeskLog::WriteLineEnd();
    host_->ShowStartFailure(boxText);
    Vesk::EndRunFailed(kExitNotStarted);
    return false;
  }
  if (o.desyncGiven) NudgeAt(o.desyncAt, o.desyncAfterEntry);
  SetAlwaysLate(o.skipDraws);
  if (o.host) {
    VeskLog::Write("network: hosting on UDP port %u", static_cast<unsigned>(net_.LocalPort()));
  } else {
    VeskLog::Write("network: joining %s from UDP port %u",
                   Network::CNet::EndpointToText(o.joinHost, o.joinPort).c_str(),
                   static_cast<unsigned>(net_.LocalPort()));
  }
  VeskLog::WriteLineEnd();
  return true;
}

void CNetworkPlay::PaceHeadless() {
  paceMs_ = kHeadlessPaceMs;
  // The engine's clock is a fake one here: the lock-step's frame time follows the frames this copy runs.
  net_.FrameSync().Counter().SetClock(Network::MakeSteppedNetFrameClock(kHeadlessPaceMs));
}

void CNetworkPlay::AdmitNewNodes() {
  if (net_.isHost && Run().network) net_.AgentList().AdmitNewNodes();
}

void CNetworkPlay::ShareRandomSeed(uint32_t seed) {
  std::lock_guard<std::mutex> lock(seedLock_);
  seedToShare_ = seed;
}

void CNetworkPlay::RunFrame() {
  CIngameConstant& run = Run();
  Network::CFrameSync& sync = net_.FrameSync();
  run.nodeEntered = 0;
  drawn_ = CFrameLoop::kNotDrawn;
  startCompleted_ = false;
  closedThisFrame_ = false;
  if (!talkNetworkInput_) {
    Talk().UseNetworkInput();
    talkNetworkInput_ = true;
  }

  frame_.TickPlayTime();
  for (stNotice& n : notices_) --n.framesLeft;
  notices_.erase(std::remove_if(notices_.begin(), notices_.end(), [](const stNotice& n) { return n.framesLeft == 0; }),
                 notices_.end());
  sync.Update();
  host_->UpdateLocalButtonState();
  // While a node joins, this copy's buttons reach nobody: the joiner cannot have seen the frames before.
  const uint64_t buttons = Joining() ? 0 : PackButtons(Buttons()[0]);
  SendLocalInput(buttons);

  std::vector<Network::stNetEvent> events;
  frameData_.clear();
  // A newcomer's entry frame still runs its own screen (all copies start a fresh one at its end): its
  // frames count as shared from the next one.
  const bool wasPlaying = run.networkPhase == CIngameConstant::kNetPlaying;
  const bool complete = net_.ExchangeFrame(&events, &frameData_);
  for (const Network::stNetEvent& e : events) HandleNetEvent(e);
  ReportRelayedLinks();

  const bool closed = net_.IsRunning() && net_.stopFlag.load();
  // A host's room stays open in the lobby until the close scene has sent its close request: the copy
  // keeps stepping until then.
  const bool lobbyPending = run.lobby != 0 && (host_->CurrentScene() != SceneId::NetWorkClose ||
                                               !Network::CNetworkService::GetInstance().RoomCloser().IsFinished());
  if (run.lobby != 0) StoreClientCount(run);
  if (closed && !lobbyPending) {
    EndClosedGame(run);
  } else if (startCompleted_) {
    // The start data is in: enter play at a frame every copy agrees on, from the stage select.
    sync.EnterGame();
    ResetDesyncCheck();
    host_->RequestScene(SceneId::StageSelect);
  } else if (complete) {
    ApplyAllFrameInput(frameData_);
    if (wasPlaying && run.networkPhase == CIngameConstant::kNetPlaying) frameRun_ = sync.CurrentFrame();
    host_->ResetFloatUnit();
    frame_.UpdateSceneRequest();
    frame_.UpdateTasks();
    const bool late = frame_.GetDelayFrameCount() > 0;
    if (alwaysLate_) {
      // As the local frame with --skip-draws: one frame in twelve is drawn.
      if (skipCounter_++ % 12 == 0) DrawFrame(true);
    } else if (DecideNetworkDraw(late, sync.InputDelay(), &skipCounter_)) {
      DrawFrame(late);
    }
  } else if (run.networkPhase >= CIngameConstant::kNetScreens && run.networkPhase <= CIngameConstant::kNetStarting) {
    // Waiting in the entry screens: they still run on the local player's buttons, and cancel leaves.
    if (Buttons()[0].pressed & BUTTON_CANCEL) host_->RequestScene(SceneId::NetWorkClose);
    for (int p = 0; p < kMaxPlayers; ++p) Buttons()[p] = stButtonState{};
    frame_.UpdateSceneRequest();
    frame_.UpdateTasks();
    const bool late = frame_.GetDelayFrameCount() > 0;
    if (alwaysLate_) {
      if (skipCounter_++ % 12 == 0) DrawFrame(true);
    } else if (DecideDraw(late, &skipCounter_)) {
      DrawFrame(late);
    }
  }

  frame_.SwitchScene();
  if (drawn_ == CFrameLoop::kDrawnLate || (drawn_ == CFrameLoop::kDrawnOnTime && host_->PresentDue())) {
    frame_.Present();
  }
  frame_.UpdateSoundEffects();
  frameData_.clear();
  if (paceMs_ != 0) PaceFrame();
}

void CNetworkPlay::PaceFrame() {
  // The lock-step clock counts frames: a copy running free would count far ahead of the others while it
  // waits to be let in. Headless copies keep one fixed pace instead of the real frame rate.
  const uint32_t now = host_->NowMs();
  if (paceDue_ == 0 || static_cast<int32_t>(now - paceDue_) > 100) paceDue_ = now;
  paceDue_ += paceMs_;
  const int32_t wait = static_cast<int32_t>(paceDue_ - now);
  if (wait > 0) host_->SleepMs(static_cast<uint32_t>(wait));
}

void CNetworkPlay::DrawFrame(bool late) {
  if (!frame_.BeginScene()) return;
  frame_.DrawFrame();
  const std::vector<std::string> notices = Notices();
  if (!notices.empty()) host_->DrawNotices(notices);
  frame_.EndScene();
  drawn_ = late ? CFrameLoop::kDrawnLate : CFrameLoop::kDrawnOnTime;
}

void CNetworkPlay::ReportRelayedLinks() {
  if (++linkCheckFrames_ % 60 != 0) return;
  CIngameConstant& run = Run();
  std::vector<uint16_t> nodes;
  {
    NET_LOCK_AS(info, run.networkInfoLock, "NetworkInfoCS");
    for (const auto& kv : run.nodeSlots) nodes.push_back(kv.first);
  }
  for (const uint16_t id : nodes) {
    if (id > 255 || relayedReported_.count(id) != 0) continue;
    const std::shared_ptr<Network::CAgent> agent = net_.GetAgent(static_cast<uint8_t>(id));
    if (!agent || agent->relayed.load() == 0) continue;
    relayedReported_.insert(id);
    VeskLog::Write("network: node %u is reached through the host's relay", static_cast<unsigned>(id));
    VeskLog::WriteLineEnd();
  }
}

void CNetworkPlay::SayJoinFailure(const std::string& line) {
  // Headless, nobody reads the box: the run ends, as one whose network game could not start.
  if (Vesk::GetLaunchOptions().headless) {
    Vesk::ReportRunFailure(line, kExitJoinFailed);
    return;
  }
  VeskLog::WriteError("%s", line.c_str());
  VeskLog::WriteLineEnd();
}

void CNetworkPlay::EndClosedGame(CIngameConstant& run) {
  const uint8_t refused = net_.refusedFor.exchange(Network::kRefusedNone);
  if (refused == Network::kRefusedOutOfStep && endMessage_.empty()) {
    // Not a join that failed: the copy was in play, and another's lie took its game.
    VeskLog::WriteError("network: the host closed this copy: %s", Network::RefusalText(refused).c_str());
    VeskLog::WriteLineEnd();
    endMessage_ = kOutOfStepText;
  } else if (refused != Network::kRefusedNone && endMessage_.empty()) {
    if (Network::IsRemoval(refused)) {
      // In play, the game ends as when the host leaves: said, not a failed start.
      VeskLog::WriteError("network: the host removed this copy from the game: %s",
                          Network::RefusalText(refused).c_str());
      VeskLog::WriteLineEnd();
    } else {
      SayJoinFailure("network: the host refused this copy's join: " + Network::RefusalText(refused));
    }
    endMessage_ = RefusedBoxText(refused);
  }
  const uint8_t gaveUp = net_.gaveUpWaiting.exchange(0);
  if (gaveUp != 0 && endMessage_.empty()) {
    SayJoinFailure("network: this copy gave up its join: the host had it wait " +
                   std::to_string(Network::CAgentList::kJoinWaitMs / 1000) + " s (" + Network::JoinWaitText(gaveUp) +
                   ")");
    endMessage_ = std::string(kGaveUpText) + "\n" + ReasonLine(kGaveUpLines, gaveUp);
  }
  // Silence once in play is the host leaving, told as such; before it, the join failed.
  const uint8_t silence = net_.hostSilence.exchange(Network::CNet::kHostAnswered);
  if (silence != Network::CNet::kHostAnswered && endMessage_.empty() &&
      run.networkPhase < CIngameConstant::kNetPlaying) {
    const std::string& where = net_.HostAddressText();
    const bool never = silence == Network::CNet::kHostNeverAnswered;
    const std::string forSeconds =
        " (nothing usable came for " + std::to_string(Network::CAgentList::kSilenceMs / 1000) + " s)";
    if (silence == Network::CNet::kHostOtherFormat) {
      SayJoinFailure("network: the host at " + where +
                     " answered this copy's join only with refusals it cannot read; the host may run another version "
                     "of the game" +
                     forSeconds);
      endMessage_ = std::string(kNotJoinedText) + "\n" + WithName(kOtherVersionText, where);
    } else {
      SayJoinFailure("network: the host at " + where +
                     (never ? " never answered this copy's join" : " stopped answering this copy's join") + forSeconds);
      endMessage_ = std::string(kNotJoinedText) + "\n" + WithName(never ? kNoAnswerText : kAnswersStoppedText, where);
    }
  }
  // A copy behind its host hears the host's link end before it runs the frame the host left at: it says so
  // all the same, as one that ran that frame does.
  if (net_.hostGone.exchange(false) && endMessage_.empty()) {
    const int32_t slot = run.GetPlayerSlot(kHostNode);
    const bool wasPlaying = ValidSlot(slot) && run.present[slot] != 0;
    TellPlayerLeft(kHostNode, slot, wasPlaying, ValidSlot(slot) ? PlayerLabel(slot) : std::string());
  }
  VeskLog::Write("network: the game closed; back to the title");
  VeskLog::WriteLineEnd();
  relayedReported_.clear();
  net_.Close();
  ResetDesyncCheck();
  closedThisFrame_ = true;
  run.network = 0;
  run.networkPhase = CIngameConstant::kNetNone;
  joining_.clear();
  run.ClearNetworkNodes();
  Talk().UseLocalInput();
  talkNetworkInput_ = false;
  run.playerCount = 1;
  for (int i = 0; i < kRunPlayers; ++i) run.present[i] = run.playerReady[i] = 0;
  run.present[0] = 1;
  host_->RequestScene(SceneId::Title);
  notices_.clear();
  leaving_ = false;
  if (!endMessage_.empty()) {
    const std::string text = std::move(endMessage_);
    endMessage_.clear();
    host_->ShowEndMessage(text);
  }
}

std::vector<std::string> CNetworkPlay::Notices() const {
  std::vector<std::string> lines;
  // While the host has this copy's join wait, the player sees why, and its place in line.
  const bool running = net_.IsRunning() && !net_.stopFlag.load();
  const uint32_t wait = running ? net_.joinWait.load() : 0;
  if (wait != 0) lines.push_back(WaitLineText(wait));
  const CIngameConstant& run = state_.run ? *state_.run : *CIngameConstant::GetInstance();
  // From the join's first frame, through its handshake, until it is ready: a host that never answers takes seconds
  // to be given up on. The lobby's entry screen shows its own picture of the join.
  if (running && !net_.isHost && wait == 0 && run.networkPhase == CIngameConstant::kNetScreens &&
      host_->CurrentScene() != SceneId::NetWorkEntry) {
    lines.push_back(WithName(kJoiningText, net_.HostAddressText()));
  }
  // Ready, it waits to be let in, which the host does only at its stage select.
  if (running && !net_.isHost && run.networkPhase == CIngameConstant::kNetReady) {
    lines.push_back(kStageSelectWaitText);
  }
  for (const stNotice& n : notices_) lines.push_back(n.text);
  return lines;
}

std::string CNetworkPlay::PlayerLabel(int32_t slot) {
  CIngameConstant& run = Run();
  std::string name;
  {
    NET_LOCK_AS(info, run.networkInfoLock, "NetworkInfoCS");
    name = run.playerName[slot];
  }
  if (!name.empty()) return name;
  char text[32];
  std::snprintf(text, sizeof text, kPlayerNumberText, static_cast<int>(slot + 1));
  return text;
}

void CNetworkPlay::TellPlayerLeft(uint8_t nodeId, int32_t slot, bool wasPlaying, const std::string& who) {
  if (nodeId == net_.ownNodeId.load()) {
    leaving_ = true;
    return;
  }
  // A copy that never entered play left nobody behind; one leaving itself hears of the others' goodbyes.
  if (leaving_ || !wasPlaying) return;
  if (nodeId == kHostNode && !net_.isHost) {
    VeskLog::Write("network: the host, player %d (node %u), left the game; the game ends", static_cast<int>(slot + 1),
                   static_cast<unsigned>(nodeId));
    VeskLog::WriteLineEnd();
    endMessage_ = WithName(kHostLeftText, who);
    leaving_ = true;
    return;
  }
  VeskLog::Write("network: player %d (node %u) left the game; play goes on", static_cast<int>(slot + 1),
                 static_cast<unsigned>(nodeId));
  VeskLog::WriteLineEnd();
  notices_.push_back({WithName(kPlayerLeftText, who), kNoticeFrames});
}

void CNetworkPlay::ApplyAllFrameInput(const Network::FrameResult& frame) {
  for (const auto& kv : frame) ApplyFrameInput(kv.first, kv.second);
  auto host = frame.find(kHostNode);
  if (host == frame.end()) return;
  ApplyHostEntries(host->second);
}

void CNetworkPlay::ApplyHostEntries(const Network::stFramePacket& packet) {
  for (const Network::stFrameData& e : packet.entries) {
    const auto* b = reinterpret_cast<const uint8_t*>(e.data.data());
    if (e.kind == kFrameKindSeed && e.data.size() == 4) {
      host_->SetRandSeed(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
    } else if (e.kind == kFrameKindStage && e.data.size() == 2 && host_->StageSelectWaiting()) {
      if (host_->ChooseStage(b[0], b[1])) continue;
      const std::string line = "network: stage " + std::to_string(b[0]) + "-" + std::to_string(b[1]);
      if (!net_.isHost || !auto_.armed) {
        VeskLog::WriteError("%s cannot be chosen on this map", line.c_str());
        continue;
      }
      // The map waits, so the stage is not open on this save: asking again would never get further.
      auto_.armed = false;
      Vesk::ReportRunFailure(line + " is on the map but not open on this save; the host ends", kExitNotStarted);
    }
  }
}

void CNetworkPlay::ApplyFrameInput(uint8_t nodeId, const Network::stFramePacket& packet) {
  if (nodeId != net_.ownNodeId.load()) {
    for (const Network::stFrameData& e : packet.entries) {
      if (e.kind == kFrameKindStateHash) desync_.OnHashEntry(nodeId, e.data);
      if (e.kind == kFrameKindLineHashes) desync_.OnLineHashEntry(nodeId, e.data);
    }
  }
  const int32_t slot = Run().GetPlayerSlot(nodeId);
  const Network::stFrameData* entry = nullptr;
  for (const Network::stFrameData& e : packet.entries) {
    if (e.kind == Network::CFrameSync::kKindInput) {
      entry = &e;
      break;
    }
  }
  if (!entry || entry->data.size() < stNetInputPacket::kButtonBytes) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(entry->data.data());
  uint64_t value = 0;
  for (size_t i = 0; i < stNetInputPacket::kButtonBytes; ++i) value |= uint64_t{bytes[i]} << (8 * i);
  if (nodeId == kHostNode && entry->data.size() >= stNetInputPacket::kHostSize) {
    if (Joining()) value = 0;
    uint8_t talk[kTalkButtonCount];
    for (int i = 0; i < kTalkButtonCount; ++i) talk[i] = bytes[9 + i];
    Talk().SetNetworkInput(talk);
  }
  if (ValidSlot(slot)) Buttons()[slot] = UnpackButtons(value);
}

void CNetworkPlay::RegisterPresentNode(uint8_t nodeId) {
  // The agent map is locked before the node table, never under it: one order for every thread.
  bool hasAgent = false;
  const std::string name = AgentName(net_, nodeId, &hasAgent);
  CIngameConstant& run = Run();
  const int32_t slot = run.GetPlayerSlot(nodeId);
  if (!ValidSlot(slot)) return;
  run.present[slot] = 1;
  if (hasAgent) run.playerName[slot] = name;
}

void CNetworkPlay::RegisterAllPresentNodes(const Network::FrameResult& frame) {
  for (const auto& kv : frame) RegisterPresentNode(kv.first);
}

void CNetworkPlay::HandleNetEvent(const Network::stNetEvent& e) {
  CIngameConstant& run = Run();
  const bool own = e.nodeId == net_.ownNodeId.load();
  switch (e.kind) {
    case 1: {
      if (own && !net_.isHost && run.networkPhase < CIngameConstant::kNetReady) {
        VeskLog::Write("network: this copy is ready; it waits for the host's stage select, where it is let into play");
        VeskLog::WriteLineEnd();
      }
      if (own) run.networkPhase = CIngameConstant::kNetReady;
      const int32_t slot = run.GetPlayerSlot(e.nodeId);
      if (ValidSlot(slot)) run.playerReady[slot] = 1;
      break;
    }
    case 2:
      if (own) run.networkPhase = CIngameConstant::kNetStarting;
      joining_.insert(e.nodeId);
      break;
    case 3:
      // Raised for this copy only: its start data is in.
      if (own) startCompleted_ = true;
      break;
    case 4: {
      run.RemoveAddingNode(e.nodeId);
      run.nodeEntered = 1;
      // The value the host announced with the node, applied by every copy in this same frame.
      uint32_t seed = 0;
      if (run.TakeNodeSeed(e.nodeId, &seed)) host_->SetRandSeed(seed);
      // The newcomer's screen and per-run state began apart from the others' (its own fade and counters, no
      // stage played yet): every copy starts a fresh stage select from the same per-run state in this frame,
      // so all run the same from here on.
      run.ResetForNodeEntry();
      if (host_->CurrentScene() == SceneId::StageSelect) {
        host_->RestartScene();
      } else {
        host_->RequestScene(SceneId::StageSelect);
      }
      const int32_t slot = run.GetPlayerSlot(e.nodeId);
      if (ValidSlot(slot)) {
        run.present[slot] = 1;
        run.playerReady[slot] = 0;
        run.lives[slot] = run.lives[0];
        run.coins[slot] = run.coins[0];
        stSaveData& save = GetSaveData();
        if (save.currentSlot >= 0 && save.currentSlot < kSaveSlotCount) {
          save.slots[save.currentSlot].lives[slot] = run.lives[0];
          save.slots[save.currentSlot].coins[slot] = run.coins[0];
        }
        bool hasAgent = false;
        const std::string name = AgentName(net_, e.nodeId, &hasAgent);
        if (hasAgent) run.playerName[slot] = name;
      }
      if (own) {
        RegisterAllPresentNodes(frameData_);
        const std::string ownName = VeskEncoding::Utf8ToSjis(Network::ConvertToUtf8(net_.userName));
        NET_LOCK_AS(info, run.networkInfoLock, "NetworkInfoCS");
        run.ownSlot = slot;
        if (ValidSlot(slot)) run.playerName[slot] = ownName;
        run.networkPhase = CIngameConstant::kNetPlaying;
        if (desyncAfterEntry_) {
          desyncAt_ = net_.FrameSync().CurrentFrame() + *desyncAfterEntry_;
          desyncAfterEntry_.reset();
          VeskLog::Write("network: this copy's state is nudged after lock-step frame %u",
                         static_cast<unsigned>(*desyncAt_));
          VeskLog::WriteLineEnd();
        }
      }
      joining_.erase(e.nodeId);
      host_->ApplyGameFloat();
      break;
    }
    case 5: {
      const int32_t slot = run.GetPlayerSlot(e.nodeId);
      const bool wasPlaying = ValidSlot(slot) && run.present[slot] != 0;
      const std::string who = ValidSlot(slot) ? PlayerLabel(slot) : std::string();
      if (ValidSlot(slot)) {
        run.present[slot] = 0;
        run.playerReady[slot] = 0;
        // Its last buttons would stay held on the copies that saw them, but not on one that joins later.
        Buttons()[slot] = stButtonState{};
      }
      run.RemoveNetworkNode(e.nodeId);
      if (ValidSlot(slot)) host_->RetirePlayer(slot);
      joining_.erase(e.nodeId);
      TellPlayerLeft(e.nodeId, slot, wasPlaying, who);
      break;
    }
    case 6:
      if (run.IsAddingNode(e.nodeId)) {
        const int32_t slot = run.GetPlayerSlot(e.nodeId);
        if (ValidSlot(slot)) run.playerReady[slot] = 0;
        run.RemoveNetworkNode(e.nodeId);
        run.RemoveAddingNode(e.nodeId);
      }
      break;
    case 8: {
      // Treated like silence (the transport acts): the host force-closes the node, a client leaves.
      const int32_t slot = run.GetPlayerSlot(e.nodeId);
      const bool hostOwes = e.nodeId == kHostNode;
      const unsigned seconds = Network::CFrameSync::kOwedFrameMs / 1000;
      if (net_.isHost) {
        // How long it had (a newcomer has less) is in the transport's own line.
        VeskLog::WriteError(
            "network: player %d (node %u) sent no data for frame %u though its link lives; "
            "it is closed as a silent one",
            static_cast<int>(slot + 1), static_cast<unsigned>(e.nodeId), static_cast<unsigned>(e.frame));
        VeskLog::WriteLineEnd();
        break;
      }
      VeskLog::WriteError(
          "network: %s (node %u) sent no data for frame %u in %u s though its link lives; "
          "leaving the game",
          hostOwes ? "the host" : "another player", static_cast<unsigned>(e.nodeId), static_cast<unsigned>(e.frame),
          seconds);
      VeskLog::WriteLineEnd();
      const std::string who = ValidSlot(slot) ? PlayerLabel(slot) : std::string(kSomeoneText);
      endMessage_ = WithName(hostOwes ? kHostOwesText : kPlayerOwesText, who);
      leaving_ = true;
      break;
    }
    case 7: {
      char text[64];
      std::snprintf(text, sizeof text, "NAT(%d) Delay(%u)", net_.ownNodeInfo.natType,
                    static_cast<unsigned>(net_.FrameSync().InputDelay()));
      host_->SetTitleText(text);
      break;
    }
    default:
      break;
  }
}

void CNetworkPlay::StoreClientCount(CIngameConstant& run) {
  int32_t players = 0;
  for (int i = 0; i < kRunPlayers; ++i) players += run.present[i] ? 1 : 0;
  Network::CNetworkService::GetInstance().Lobby().clientCount.store(players);
}

void CNetworkPlay::CloseGame() {
  CloseNetworkGame();
  // The lobby must not list a room nobody hosts any more (the gateway's mapping is the port mapping's).
  if (Network::CNetworkService::HasInstance()) Network::CNetworkService::GetInstance().RoomRegister().Stop();
}

void CNetworkPlay::CloseNetworkGame() {
  CIngameConstant& run = Run();
  if (!run.network) return;
  net_.Disconnect();
  Network::CFrameSync& sync = net_.FrameSync();
  // Asked to stop (a signal, the window's close during a frame wait), the program must end soon: it says
  // goodbye in less time.
  const uint32_t limit = Vesk::IsStopRequested() || closing_->load() ? kStopCloseWaitMs : kCloseWaitMs;
  const uint32_t t0 = host_->NowMs();
  // A frame wait must not outlast the close's own limit; the stop request that ended play does not end it.
  std::function<bool()> abandon = std::move(sync.abandonWait);
  sync.abandonWait = [this, t0, limit] { return host_->NowMs() - t0 > limit; };
  for (;;) {
    const uint32_t spent = host_->NowMs() - t0;
    if (net_.stopFlag.load() || !net_.IsRunning() || spent > limit) break;
    sync.Update();
    SendLocalInput(0);
    std::vector<Network::stNetEvent> events;
    Network::FrameResult frame;
    net_.ExchangeFrame(&events, &frame);
    if (net_.stopFlag.load()) {
      run.networkPhase = CIngameConstant::kNetNone;
      break;
    }
    host_->SleepMs(kCloseStepMs);
  }
  sync.abandonWait = std::move(abandon);
  net_.Close();
  run.network = 0;
  Talk().UseLocalInput();
  talkNetworkInput_ = false;
}
