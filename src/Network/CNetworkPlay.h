#pragma once
// Network play's frame: while the per-run state's network flag is set the frame loop runs this in place of
// its local frame. Every copy sends its local player's buttons for a frame a fixed number of frames ahead and
// runs a frame only with every node's data for it, so all copies apply the same inputs in the same frames.
// Also keeps the per-run state's node tables as the transport reports nodes that get ready, enter, leave or
// are lost, and closes the network game at shut-down.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/Network/CDesyncCheck.h"
#include "src/Network/CNet/CNet.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/GamePorts.h"

class IFrameHost;
class CIngameConstant;

// The data a node adds for a frame (frame-data kind 1): its local player's buttons packed as one little-
// endian u64 (idle << 48 | pressed << 32 | held << 16 | released), a zero byte, and on the host the 13
// talk-button state bytes. The host always sends all 22 bytes, a talk running or not: every copy then reads
// the talk buttons from one place.
// The host's shared random seed travels as a frame-data entry of its own beside the input: {u32 LE seed}.
constexpr int8_t kFrameKindSeed = 2;
// The host's choice of a stage for a game started from the command line: {u8 world, u8 stage}, applied by
// every copy in the frame that carries it.
constexpr int8_t kFrameKindStage = 5;

struct stNetInputPacket {
  static constexpr size_t kButtonBytes = 8;
  static constexpr size_t kHostSize = 9 + kTalkButtonCount;
  static std::string Build(uint64_t buttons, const uint8_t (*talk)[kTalkButtonCount]);
};

uint64_t PackButtons(const stButtonState& state);
stButtonState UnpackButtons(uint64_t value);

// What the network frame needs besides the local frame's steps (IFrameHost).
class INetworkFrameHost {
 public:
  virtual ~INetworkFrameHost() = default;
  // Only the local player's buttons, into slot 0.
  virtual void UpdateLocalButtonState() = 0;
  // An on-time frame is presented only when the next frame's due time is near.
  virtual bool PresentDue() = 0;
  virtual void RequestScene(SceneId scene) = 0;
  // The current scene starts again from its beginning at the end of the frame.
  virtual void RestartScene() = 0;
  virtual SceneId CurrentScene() = 0;
  virtual void SetTitleText(const std::string& text) = 0;
  // For testing the desync check: this copy's state moves off the others'.
  virtual void NudgeState() = 0;
  // The text behind frame `frame`'s hash, one line per part and per actor.
  virtual std::string DumpFrame(uint32_t frame) = 0;
  // The copies went apart: `text` says where. Headless the run ends; with a window the copy leaves.
  virtual void ReportDesync(const std::string& text) = 0;
  // The floating-point state the simulation expects, before a frame and after a node entered.
  virtual void ResetFloatUnit() = 0;
  virtual void ApplyGameFloat() = 0;
  // A player that left the game stops for good (its actor, when a stage runs).
  virtual void RetirePlayer(int32_t slot) = 0;
  // The game's random source, reseeded at a frame every copy agrees on.
  virtual void SetRandSeed(uint32_t seed) = 0;
  // The stage select shows its map and takes a choice.
  virtual bool StageSelectWaiting() = 0;
  // The stage select starts `world`-`stage` as if player 1 had walked to it; false when it cannot.
  virtual bool ChooseStage(int32_t world, int32_t stage) = 0;
  virtual void SleepMs(uint32_t ms) = 0;
  virtual uint32_t NowMs() = 0;
  // Draws lines of news for the player (Shift-JIS, oldest first) over the frame just drawn, before the
  // frame's end. Play goes on under them.
  virtual void DrawNotices(const std::vector<std::string>& lines) = 0;
  // Tells the player why the network game ended (Shift-JIS), in a box the player closes. Called only once
  // the transport is closed, so no other copy waits on this one meanwhile.
  virtual void ShowEndMessage(const std::string& text) = 0;
  // Tells the player why the network game asked for on the command line could not start (Shift-JIS), in a box
  // the player closes; without a display its text is kept in the log.
  virtual void ShowStartFailure(const std::string& text) = 0;
};

// The engine's and the game's own. With --bot a simple stand-in plays the local player (scripted network
// runs).
std::shared_ptr<INetworkFrameHost> MakeGameNetworkFrameHost();

// The game state one network frame works on; null members mean the game's own singletons. Tests give each
// copy of the game in one process its own.
struct stNetworkPlayState {
  CIngameConstant* run = nullptr;
  stButtonState* buttons = nullptr;  // kMaxPlayers records
  ITalkManager* talk = nullptr;
};

class CNetworkPlay : public INetworkPlay {
 public:
  // How long shut-down waits for the transport to close after saying goodbye; when the program was asked to
  // stop (a signal, the window's close seen while a frame was awaited), the shorter limit: the whole program
  // then ends within 2 s.
  static constexpr uint32_t kCloseWaitMs = 4000;
  static constexpr uint32_t kStopCloseWaitMs = 1500;
  static constexpr uint32_t kCloseStepMs = 16;
  // A headless network game's frame pace (the window's is the display's).
  static constexpr uint32_t kHeadlessPaceMs = 4;

  CNetworkPlay(Network::CNet& net, IFrameHost& frame, std::shared_ptr<INetworkFrameHost> host,
               stNetworkPlayState state = {});

  // INetworkPlay: active while the per-run state's network flag is set.
  bool IsActive() override;
  void RunFrame() override;
  void CloseGame() override;
  bool TakeFrameRun(uint32_t* frame) override;
  void RecordFrameHash(uint32_t frame, uint64_t hash) override;
  void AdmitNewNodes() override;
  bool StartFromCommandLine() override;

  // Host, a game started from the command line: once `players` players are in play and the stage select
  // waits, every copy starts `world`-`stage` (again after each return to the stage select).
  void SetAutoStage(int32_t world, int32_t stage, int32_t players);
  // Makes the stand-in that takes player 1 through the menus for --bot --lobby (true: it hosts).
  void SetMenuBotFactory(std::function<std::function<uint16_t()>(bool host)> factory) {
    menuBotFactory_ = std::move(factory);
  }

  // The pieces of a frame (tests call them one by one).
  // Node 1's talk bytes go to the talk manager; a node's buttons to its player slot.
  void ApplyAllFrameInput(const Network::FrameResult& frame);
  void ApplyFrameInput(uint8_t nodeId, const Network::stFramePacket& packet);
  void HandleNetEvent(const Network::stNetEvent& event);
  // Host, any thread: every copy reseeds its random source with `seed` in the same frame, the first one this
  // copy sends input for after the call. A seed set directly from a network thread would land in a
  // different frame on each copy.
  void ShareRandomSeed(uint32_t seed);
  void RegisterAllPresentNodes(const Network::FrameResult& frame);
  void RegisterPresentNode(uint8_t nodeId);
  // The skip rule of the network frame with input delay `delay`; true means draw.
  static bool DecideNetworkDraw(bool late, int32_t delay, uint32_t* skipCounter);

  // For testing the desync check: the state is nudged after lock-step frame `frame`, or with `afterEntry`
  // `frame` frames after this copy entered play (the frame chosen is named in the log).
  void NudgeAt(uint32_t frame, bool afterEntry);
  // Draws as a machine that is always late, one frame in twelve, in play and while waiting (--skip-draws).
  void SetAlwaysLate(bool on) { alwaysLate_ = on; }
  bool Joining() const { return !joining_.empty(); }
  const CDesyncCheck& DesyncCheck() const { return desync_; }
  // The transport said this copy's start is complete (its event 3) in the last frame.
  bool StartCompleted() const { return startCompleted_; }
  uint32_t SkipCounter() const { return skipCounter_; }
  // The transport went down during the frame: it is closed, and play is back to one local player.
  bool ClosedThisFrame() const { return closedThisFrame_; }
  // Names in the log, once each, the nodes this copy reaches through the host's relay (checked once a second).
  void ReportRelayedLinks();
  // The lines of news over play now: a player who left (by choice or lost), each for kNoticeFrames frames;
  // while the host has this copy's join wait, why and its place in line, first; while a ready newcomer waits
  // for the host's stage select, that.
  std::vector<std::string> Notices() const;
  // What the player is told once the network game has closed (empty: it ended as the player chose).
  const std::string& PendingEndMessage() const { return endMessage_; }
  static constexpr uint32_t kNoticeFrames = 240;

 private:
  CIngameConstant& Run();
  stButtonState* Buttons();
  ITalkManager& Talk();
  void SendLocalInput(uint64_t buttons);
  void EndClosedGame(CIngameConstant& run);
  // Why a join ended before play, in English: the log and standard error; headless, the run ends with it.
  void SayJoinFailure(const std::string& line);
  void DrawFrame(bool late);
  void ShareAutoStage();
  void ApplyHostEntries(const Network::stFramePacket& packet);
  void ResetDesyncCheck();
  void PaceFrame();
  // Headless: a fixed pace, and a lock-step clock that follows it.
  void PaceHeadless();
  // The lobby's player count of the own room: the occupied player slots.
  void StoreClientCount(CIngameConstant& run);
  void CloseNetworkGame();
  // Node `nodeId`, in slot `slot` (invalid: none) and named `who`, left the lock-step.
  void TellPlayerLeft(uint8_t nodeId, int32_t slot, bool wasPlaying, const std::string& who);
  // The player's name for the player, or "player N" when the copy never told its name.
  std::string PlayerLabel(int32_t slot);

  std::mutex seedLock_;
  std::optional<uint32_t> seedToShare_;

  struct stAutoStage {
    int32_t world = 0;
    int32_t stage = 0;
    int32_t players = 0;
    bool armed = false;
    uint32_t sentAt = 0;
  } auto_;
  std::optional<uint32_t> frameRun_;
  std::optional<uint32_t> desyncAt_;
  std::optional<uint32_t> desyncAfterEntry_;
  bool alwaysLate_ = false;
  uint32_t paceMs_ = 0;
  std::function<std::function<uint16_t()>(bool host)> menuBotFactory_;
  uint32_t paceDue_ = 0;  // --skip-draws: drawn as a machine that is always late
  CDesyncCheck desync_{true};
  uint32_t desyncFoundAt_ = 0;  // frames recorded since a desync was found, 0 none
  bool desyncReported_ = false;

  Network::CNet& net_;
  IFrameHost& frame_;
  std::shared_ptr<INetworkFrameHost> host_;
  stNetworkPlayState state_;
  std::set<uint8_t> joining_;
  std::set<uint16_t> relayedReported_;  // nodes whose relayed link the log has named
  uint32_t linkCheckFrames_ = 0;
  Network::FrameResult frameData_;
  bool startCompleted_ = false;
  bool talkNetworkInput_ = false;
  bool closedThisFrame_ = false;
  uint8_t drawn_ = 0;
  uint32_t skipCounter_ = 0;
  struct stNotice {
    std::string text;
    uint32_t framesLeft;
  };
  std::vector<stNotice> notices_;
  std::string endMessage_;
  // This copy is on its way out (its own leave, or a desync): the others' leaves are no news then.
  bool leaving_ = false;
  // The window's close ended a frame wait; shared with the frame sync's wait, which may outlive this object.
  std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
};
