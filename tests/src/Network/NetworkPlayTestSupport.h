/*
 * Test doubles that let a CNetworkPlay run without the rest of the game. A test scripts the
 * answers through public fields and callbacks, lets the play object call the fakes through their
 * interfaces, then reads what was called from the vectors and counters. Time is simulated as well:
 * the clock moves only when it is read or slept on. stCopy ties one set of fakes to one play
 * object; the fakes hold no static data, so two copies in a process do not mix their records.
 */
#pragma once
// Stand-ins for the game around one network frame: the local frame's steps (recorded), the network frame's
// extras, the talk manager and a per-run state of its own, so several copies can share one process.
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "src/Network/CNetworkPlay.h"
#include "src/shell/CFrameLoop.h"
#include "src/stage/CIngameConstant.h"

namespace netplaytest {

struct stRunState : CIngameConstant {};

// The order of the entries in log is the order of the steps. RunNetworkFrame, AddFrameCount,
// BeginScene and EndScene leave no entry, so an expected log must not list them.
class CRecordingFrame : public IFrameHost {
 public:
  std::vector<std::string> log;
  int64_t delay = 0;
  std::function<void()> onUpdateTasks;
  void ClearFrameEvents() override { log.push_back("events"); }
  bool IsNetworkPlay() override { return true; }
  void RunNetworkFrame() override {}
  int64_t GetDelayFrameCount() override { return delay; }
  uint32_t GetFrameRate() override { return 60; }
  void AddFrameCount(int64_t) override {}
  void UpdateButtonStates() override { log.push_back("buttons"); }
  void TickPlayTime() override { log.push_back("time"); }
  void UpdateSceneRequest() override { log.push_back("fade"); }
  // The entry is written before the callback runs, so whatever the callback logs stands after
  // "update".
  void UpdateTasks() override {
    log.push_back("update");
    if (onUpdateTasks) onUpdateTasks();
  }
  bool BeginScene() override { return true; }
  void DrawFrame() override { log.push_back("draw"); }
  void EndScene() override {}
  void SwitchScene() override { log.push_back("switch"); }
  void Present() override { log.push_back("present"); }
  void UpdateSoundEffects() override { log.push_back("sounds"); }
  void ClearPressedKeys() override { log.push_back("keys"); }
};

// Requests to the host are appended or counted rather than carried out. RequestScene, for example,
// leaves current as it is, so a test that needs the scene to change has to set current itself.
class CFakeNetworkHost : public INetworkFrameHost {
 public:
  std::function<void()> onLocalButtons;
  std::function<void()> onFrameRun;  // a frame with every node's data was applied
  std::vector<SceneId> scenes;
  std::vector<int32_t> retired;
  std::string title;
  SceneId current = SceneId::StageSelect;
  bool presentDue = true;
  uint32_t now = 0;
  void UpdateLocalButtonState() override {
    if (onLocalButtons) onLocalButtons();
  }
  bool PresentDue() override { return presentDue; }
  void RequestScene(SceneId scene) override { scenes.push_back(scene); }
  int restarts = 0;
  void RestartScene() override { ++restarts; }
  SceneId CurrentScene() override { return current; }
  void SetTitleText(const std::string& text) override { title = text; }
  // onFrameRun hangs on this call and so fires once for each reset of the float unit.
  void ResetFloatUnit() override {
    if (onFrameRun) onFrameRun();
  }
  void ApplyGameFloat() override {}
  void RetirePlayer(int32_t slot) override { retired.push_back(slot); }
  std::vector<uint32_t> seeds;
  void SetRandSeed(uint32_t seed) override { seeds.push_back(seed); }
  bool stageSelectWaiting = true;
  std::vector<std::pair<int32_t, int32_t>> chosenStages;
  bool StageSelectWaiting() override { return stageSelectWaiting; }
  int nudges = 0;
  void NudgeState() override { ++nudges; }
  std::function<std::string(uint32_t)> dump;
  std::string DumpFrame(uint32_t frame) override { return dump ? dump(frame) : std::string(); }
  std::vector<std::string> desyncs;
  void ReportDesync(const std::string& text) override { desyncs.push_back(text); }
  // Accepts any stage, valid or not; the test judges the recorded pair.
  bool ChooseStage(int32_t world, int32_t stage) override {
    chosenStages.emplace_back(world, stage);
    return true;
  }
  // Adds to the clock without really waiting, so long time-outs cost a test no time.
  void SleepMs(uint32_t ms) override { now += ms; }
  // Each reading moves the clock on by 1 ms, so a loop that only polls the time still reaches its
  // deadline. From 0: a reading gives 0, SleepMs(10) makes it 11, and the next reading gives 11.
  uint32_t NowMs() override { return now++; }
  std::vector<std::vector<std::string>> noticesDrawn;  // one entry a frame drawn with news over it
  void DrawNotices(const std::vector<std::string>& lines) override { noticesDrawn.push_back(lines); }
  std::vector<std::string> endMessages;
  void ShowEndMessage(const std::string& text) override { endMessages.push_back(text); }
  std::vector<std::string> startFailures;
  void ShowStartFailure(const std::string& text) override { startFailures.push_back(text); }
};

class CFakeTalk : public ITalkManager {
 public:
  uint8_t local[kTalkButtonCount] = {};
  uint8_t network[kTalkButtonCount] = {};
  int networkSets = 0;
  int useNetwork = 0;
  int useLocal = 0;
  void Create() override {}
  void Destroy() override {}
  void ApplyKeyConfig() override {}
  void Begin(int32_t) override {}
  void Update() override {}
  bool IsFinished() override { return true; }
  void Draw() override {}
  void HashState(CStateHash&) const override {}
  std::string DumpState() const override { return {}; }
  void UseNetworkInput() override { ++useNetwork; }
  void UseLocalInput() override { ++useLocal; }
  // states is a reference to an array of the same length as local, so sizeof local fills it
  // exactly.
  void ReadLocalInput(uint8_t (&states)[kTalkButtonCount]) override { std::memcpy(states, local, sizeof local); }
  void SetNetworkInput(const uint8_t (&states)[kTalkButtonCount]) override {
    std::memcpy(network, states, sizeof network);
    ++networkSets;
  }
};

// One copy of the game's state around a network play object.
struct stCopy {
  // play receives the addresses of run and talk, the buttons array and the frame of this same
  // object. Members are built in the order they are declared, so play must stay last: it is built
  // after all it uses and destroyed before it.
  explicit stCopy(Network::CNet& net)
      : host(std::make_shared<CFakeNetworkHost>()), play(net, frame, host, {&run, buttons, &talk}) {}
  stRunState run;
  stButtonState buttons[kMaxPlayers];
  CFakeTalk talk;
  CRecordingFrame frame;
  std::shared_ptr<CFakeNetworkHost> host;
  CNetworkPlay play;
};

}  // namespace netplaytest
