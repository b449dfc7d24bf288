/*
 * Test doubles for the game's port interfaces, in two kinds. The recording ones append a short
 * text to one list they share through a shared_ptr, so calls on different ports fall into a single
 * order, and the list lives on after the doubles are gone. A leading "+" marks something brought
 * up, "-" something taken down. The list pointer is used without a test, so it must not be null.
 * The calling ones keep no list: they forward each call to a std::function given at construction,
 * and an empty one throws std::bad_function_call when called.
 */
#pragma once
// Port stand-ins for tests: each call leaves its name in a shared list of marks, so a test sees both which
// calls a part made and where among its other steps.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/shell/GamePorts.h"

namespace porttest {

using Marks = std::vector<std::string>;

// IsFinished, HashState, DumpState, ReadLocalInput and SetNetworkInput leave no mark, so an
// expected list must not count on them.
class CRecordingTalkManager : public ITalkManager {
 public:
  explicit CRecordingTalkManager(std::shared_ptr<Marks> marks) : marks_(std::move(marks)) {}
  void Create() override { Mark("+talk"); }
  void Destroy() override { Mark("-talk"); }
  void ApplyKeyConfig() override { Mark("talk keys"); }
  // The number becomes part of the mark: Begin(12) leaves "talk 12", so a test can tell which talk
  // was started.
  void Begin(int32_t talkNumber) override { Mark("talk " + std::to_string(talkNumber)); }
  void Update() override { Mark("talk update"); }
  bool IsFinished() override { return finished; }
  void Draw() override { Mark("talk draw"); }
  // Feeds nothing into the hash, so this double cannot make two state hashes differ.
  void HashState(CStateHash&) const override {}
  std::string DumpState() const override { return "talk recording"; }
  void UseNetworkInput() override { Mark("talk network input"); }
  void UseLocalInput() override { Mark("talk local input"); }
  // The array reference fixes the length at kTalkButtonCount, so every state is overwritten with 0
  // and the caller sees no leftover values.
  void ReadLocalInput(uint8_t (&states)[kTalkButtonCount]) override {
    for (uint8_t& s : states) s = 0;
  }
  void SetNetworkInput(const uint8_t (&)[kTalkButtonCount]) override {}

  // Set by the test to end a talk. Neither Begin nor Update changes it, so true carries over into
  // the next talk until the test clears it.
  bool finished = false;

 private:
  void Mark(std::string m) { marks_->push_back(std::move(m)); }
  std::shared_ptr<Marks> marks_;
};

class CRecordingNetworkPlay : public INetworkPlay {
 public:
  explicit CRecordingNetworkPlay(std::shared_ptr<Marks> marks) : marks_(std::move(marks)) {}
  bool IsActive() override { return false; }
  void RunFrame() override { marks_->push_back("network frame"); }
  void CloseGame() override { marks_->push_back("-network"); }
  // Returns false without writing through the pointer, so the caller's variable keeps its earlier
  // value.
  bool TakeFrameRun(uint32_t*) override { return false; }
  void RecordFrameHash(uint32_t, uint64_t) override {}
  void AdmitNewNodes() override {}
  // Reports success, yet IsActive stays false afterwards: starting does not switch this double to
  // active play.
  bool StartFromCommandLine() override {
    marks_->push_back("+network");
    return true;
  }

 private:
  std::shared_ptr<Marks> marks_;
};

class CRecordingPortMapping : public IPortMapping {
 public:
  explicit CRecordingPortMapping(std::shared_ptr<Marks> marks) : marks_(std::move(marks)) {}
  void Close() override { marks_->push_back("-upnp"); }

 private:
  std::shared_ptr<Marks> marks_;
};

class CRecordingVersionCheck : public IVersionCheck {
 public:
  explicit CRecordingVersionCheck(std::shared_ptr<Marks> marks) : marks_(std::move(marks)) {}
  // Returns true whatever the arguments are; the mark is the only trace of the call.
  bool HandOver(int, char**) override {
    marks_->push_back("+hand-over");
    return true;
  }
  void InitLocalVersion() override { marks_->push_back("+version"); }
  void StartUpdateCheck() override { marks_->push_back("+update check"); }
  void Stop() override { marks_->push_back("-version"); }

 private:
  std::shared_ptr<Marks> marks_;
};

// The frame's calls (events, hash, dump) are counted, not marked: they come every frame.
class CRecordingContent : public IGameContent {
 public:
  explicit CRecordingContent(std::shared_ptr<Marks> marks) : marks_(std::move(marks)) {}
  void LoadStageSelectMap() override { Mark("+map"); }
  void LoadStageCatalogue() override { Mark("+stages"); }
  void ReleaseStageCatalogue() override { Mark("-stages"); }
  void CreateDrawRequestQueue() override { Mark("+queue"); }
  void ReleaseDrawRequestQueue() override { Mark("-queue"); }
  // The mark goes in before the hook runs, so marks left by the hook follow "+run". RegisterScenes
  // keeps the same order with "+scenes".
  void CreateRunState() override {
    Mark("+run");
    if (onCreateRunState) onCreateRunState();
  }
  void DeleteRunState() override { Mark("-run"); }
  void RegisterScenes() override {
    Mark("+scenes");
    if (onRegisterScenes) onRegisterScenes();
  }
  // Counts first, so the hook already sees the current call included: frameEvents is 1 during the
  // first call.
  void ClearFrameEvents() override {
    ++frameEvents;
    if (onFrameEvents) onFrameEvents();
  }
  void HashSimulation(CStateHash&) override { ++hashes; }
  std::string DumpSimulation() override { return std::string(); }

  // The three hooks are optional; an empty one is skipped.
  std::function<void()> onCreateRunState;
  std::function<void()> onRegisterScenes;
  std::function<void()> onFrameEvents;
  int frameEvents = 0;
  int hashes = 0;

 private:
  void Mark(std::string m) { marks_->push_back(std::move(m)); }
  std::shared_ptr<Marks> marks_;
};

// Hands every in-game state request to a function.
class CCallingIngameStates : public IIngameStateRequests {
 public:
  explicit CCallingIngameStates(std::function<void(const char*)> call) : call_(std::move(call)) {}
  // The pointer is passed on as it came, so a function that keeps names should copy the text.
  void Request(const char* name) override { call_(name); }

 private:
  std::function<void(const char*)> call_;
};

// Hands every sound request to a function.
class CCallingSounds : public ISoundRequests {
 public:
  explicit CCallingSounds(std::function<void(int32_t)> call) : call_(std::move(call)) {}
  void Request(int32_t soundId) override { call_(soundId); }

 private:
  std::function<void(int32_t)> call_;
};

// Hands every fade square to a function.
class CCallingFadePainter : public IFadePainter {
 public:
  explicit CCallingFadePainter(std::function<void(const stFadeQuad&)> call) : call_(std::move(call)) {}
  void Paint(const stFadeQuad& quad) override { call_(quad); }

 private:
  std::function<void(const stFadeQuad&)> call_;
};

// Makes every hint bubble through a function.
class CCallingHintBubbles : public IHintBubbles {
 public:
  using Call = std::function<std::shared_ptr<ITask>(const CObjectChip&, float, float)>;
  explicit CCallingHintBubbles(Call call) : call_(std::move(call)) {}
  // The function's result goes back unchanged, a null pointer included.
  std::shared_ptr<ITask> Create(const CObjectChip& placement, float x, float y) override {
    return call_(placement, x, y);
  }

 private:
  Call call_;
};

// Reads every frame's key event from a function.
class CCallingKeyEvents : public IKeyEvents {
 public:
  explicit CCallingKeyEvents(std::function<int32_t()> call) : call_(std::move(call)) {}
  // Calls the function once per read, so a function that steps through a script advances one entry
  // each time.
  int32_t ReadFrameKeyEvent() override { return call_(); }

 private:
  std::function<int32_t()> call_;
};

// Looks every stage title up through a function.
class CCallingStageTitles : public IStageTitles {
 public:
  using Call = std::function<bool(int32_t world, int32_t stage, int32_t* number, const char** title)>;
  explicit CCallingStageTitles(Call call) : call_(std::move(call)) {}
  // Only the function can fill number and title; nothing is preset here, so on false they hold
  // whatever it left in them.
  bool Find(int32_t world, int32_t stage, int32_t* number, const char** title) override {
    return call_(world, stage, number, title);
  }

 private:
  Call call_;
};

}  // namespace porttest
