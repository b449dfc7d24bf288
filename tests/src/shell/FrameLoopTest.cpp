#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/shell/CFrameLoop.h"

namespace {

using Log = std::vector<std::string>;

// Records every call; the delay it reports is scripted: `delayBefore` at the drop step, `delayAfter`
// when the loop asks again after the update (the update itself may have made the frame late).
class CRecordingHost : public IFrameHost {
 public:
  void ClearFrameEvents() override { log.push_back("events"); }
  bool IsNetworkPlay() override { return network; }
  void RunNetworkFrame() override { log.push_back("network"); }
  int64_t GetDelayFrameCount() override { return asked++ == 0 ? delayBefore : delayAfter; }
  uint32_t GetFrameRate() override { return rate; }
  void AddFrameCount(int64_t frames) override { log.push_back("drop" + std::to_string(frames)); }
  void UpdateButtonStates() override { log.push_back("buttons"); }
  void TickPlayTime() override { log.push_back("time"); }
  void UpdateSceneRequest() override { log.push_back("fade"); }
  void UpdateTasks() override { log.push_back("update"); }
  bool BeginScene() override {
    log.push_back("begin");
    return beginSucceeds;
  }
  void DrawFrame() override { log.push_back("draw"); }
  void EndScene() override { log.push_back("end"); }
  void SwitchScene() override { log.push_back("switch"); }
  void Present() override { log.push_back("present"); }
  void UpdateSoundEffects() override { log.push_back("sounds"); }
  void ClearPressedKeys() override { log.push_back("keys"); }

  void NextFrame() {
    log.clear();
    asked = 0;
  }

  Log log;
  bool network = false;
  bool beginSucceeds = true;
  int64_t delayBefore = 0;
  int64_t delayAfter = 0;
  uint32_t rate = 60;
  int asked = 0;
};

TEST(FrameLoopTest, OnTimeFrameRunsEveryStepInOrder) {
  CRecordingHost host;
  CFrameLoop loop(host);
  loop.Step();
  EXPECT_EQ(host.log, (Log{"events", "buttons", "time", "fade", "update", "begin", "draw", "end", "switch", "present",
                           "sounds", "keys"}));
  EXPECT_EQ(loop.LastDrawn(), CFrameLoop::kDrawnLate);
}

TEST(FrameLoopTest, LateFramesAreDroppedBeforeTheUpdate) {
  struct stCase {
    int64_t delay;
    uint32_t rate;
    bool dropped;
  };
  const stCase cases[] = {{12, 60, true}, {1, 60, true}, {0, 60, false}, {-3, 60, false}, {12, 0, false}};
  for (const stCase& c : cases) {
    CRecordingHost host;
    host.delayBefore = c.delay;
    host.rate = c.rate;
    CFrameLoop loop(host);
    loop.Step();
    const bool dropped = host.log.size() > 1 && host.log[1] == "drop" + std::to_string(c.delay);
    EXPECT_EQ(dropped, c.dropped) << "delay " << c.delay << " rate " << c.rate;
    EXPECT_EQ(host.log[dropped ? 2 : 1], "buttons");
  }
}

// A machine that stays late, or a run told to draw as one (--skip-draws) on time: the update runs every
// frame, a frame is drawn, then at most 11 are not. Only real lateness drops frames from the clock.
TEST(FrameLoopTest, WhileLateDrawingIsSkippedAtMostElevenFramesInARow) {
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "always late" : "late by the clock");
    CRecordingHost host;
    host.delayAfter = forced ? 0 : 1;
    CFrameLoop loop(host);
    loop.SetAlwaysLate(forced);
    std::string pattern;
    for (int frame = 0; frame < 30; ++frame) {
      host.NextFrame();
      loop.Step();
      EXPECT_NE(std::find(host.log.begin(), host.log.end(), "update"), host.log.end());
      EXPECT_EQ(host.log[1], "buttons") << "nothing dropped";
      const bool drawn = std::find(host.log.begin(), host.log.end(), "present") != host.log.end();
      EXPECT_EQ(drawn, std::find(host.log.begin(), host.log.end(), "draw") != host.log.end());
      pattern += drawn ? 'D' : '.';
    }
    EXPECT_EQ(pattern, "D...........D...........D.....");
  }
}

TEST(FrameLoopTest, SkipRule) {
  struct stCase {
    bool late;
    uint32_t before;
    bool draw;
    uint32_t after;
  };
  const stCase cases[] = {
      {true, 0, true, 1},  {true, 1, false, 2}, {true, 11, false, 12}, {true, 12, true, 1},  {true, 40, true, 1},
      {false, 0, true, 1}, {false, 1, true, 0}, {false, 11, true, 0},  {false, 12, true, 1},
  };
  for (const stCase& c : cases) {
    uint32_t s = c.before;
    EXPECT_EQ(DecideDraw(c.late, &s), c.draw) << "late " << c.late << " s " << c.before;
    EXPECT_EQ(s, c.after) << "late " << c.late << " s " << c.before;
  }
}

TEST(FrameLoopTest, FailedBeginSkipsDrawingAndPresentButNotTheRest) {
  CRecordingHost host;
  host.beginSucceeds = false;
  CFrameLoop loop(host);
  loop.Step();
  EXPECT_EQ(host.log, (Log{"events", "buttons", "time", "fade", "update", "begin", "switch", "sounds", "keys"}));
  EXPECT_EQ(loop.LastDrawn(), CFrameLoop::kNotDrawn);
}

// The network frame takes the place of the simulation and drawing, but the pressed keys of the frame are
// still forgotten: else a key pressed once would count in every later frame of network play.
TEST(FrameLoopTest, NetworkPlayReplacesTheLocalFrameButStillClearsPressedKeys) {
  CRecordingHost host;
  host.network = true;
  host.delayBefore = 5;
  CFrameLoop loop(host);
  loop.Step();
  EXPECT_EQ(host.log, (Log{"events", "network", "keys"}));
}

}  // namespace
