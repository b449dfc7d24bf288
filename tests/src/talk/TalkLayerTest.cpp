// The talk layer frame by frame: what each button means in the message, choice and history modes, how
// reveals, waits, hiding, auto and skip decide when the scene script goes on, and how scenes start, end,
// fail and reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/src/talk/TalkLayerFixture.h"

namespace {

using Calls = std::vector<std::string>;

// Runs short Lua scenes through a talk layer and checks where the script stands after each frame.
// Start queues a scene and runs one update; Frame and Press then decide which buttons are down on
// each following update. Results come back through Lua globals such as step, through the calls the
// fake draw layer recorded, and through the flush flags of the probe object. Take hands over the
// recorded calls and starts afresh, so it is called just before an action whose calls are to be
// compared. The countdown field of the fake draw layer stands for the reveal still to run, and the
// tests set it by hand.
class TalkLayer : public TalkLayerFixture {};

// Speakers must stand on the stage.
const std::string kPlaceA = "g_ADVObject:active('a', 0, nil)\n";

// Each message call suspends the scene, so step tells how far it got: 1 at the first message, 2 at
// the second, 3 once it has run to its end.
const std::string kTwoMessages = kPlaceA +
                                 "step = 1\n"
                                 "g_ADVObject:message('a', 'one', nil)\n"
                                 "step = 2\n"
                                 "g_ADVObject:message('a', 'two', nil)\n"
                                 "step = 3\n";

// One OK has two meanings, chosen by the reveal countdown: above 0 it completes the reveal and
// leaves the script where it is, at 0 it resumes the script.
TEST_F(TalkLayer, OkWhileRevealingShowsAllAndStopsAutoThenTheNextOkContinues) {
  Start(kTwoMessages);
  ASSERT_EQ(Number("step"), 1);
  fake->countdown = 10;
  layer.GetTextParam().autoMode = true;
  Frame();
  EXPECT_EQ(Number("step"), 1) << "auto mode waits for the reveal";
  EXPECT_FALSE(probe->flushes.back());

  Press(OK);
  // Press runs the OK frame and then one frame with nothing down, so the flag of the OK frame is
  // the last but one.
  EXPECT_TRUE(probe->flushes.end()[-2]) << "the OK frame flushes every draw object";
  EXPECT_FALSE(probe->flushes.back());
  EXPECT_FALSE(layer.GetTextParam().autoMode);
  EXPECT_EQ(Number("step"), 1);

  fake->countdown = 0;
  Press(OK);
  EXPECT_EQ(Number("step"), 2);
  Press(OK);
  EXPECT_EQ(Number("step"), 3);
  EXPECT_TRUE(layer.IsFinished());
  EXPECT_EQ(output, "");
}

// A wait of n holds the scene for n updates and resumes it on the next: wait(3) counts down on
// updates 1 to 3 and step becomes 1 on update 4. A negative count acts like 0 and resumes on
// update 1.
TEST_F(TalkLayer, AWaitOfNFramesResumesOnTheUpdateAfterThem) {
  for (int n : {0, 1, 3, -2}) {
    // Lua globals outlive a scene, so step has to go back to 0 here; otherwise the 1 left by the
    // previous pass would look like an immediate resume.
    Start("step = 0\ng_ADVObject:wait(" + std::to_string(n) + ")\nstep = 1\n");
    ASSERT_FALSE(layer.IsFinished());
    int resumedAt = 0;
    // The limit of 10 updates ends the loop even if the scene never resumes; resumedAt then stays
    // 0 and the comparison fails.
    for (int update = 1; update <= 10 && resumedAt == 0; ++update) {
      Frame();
      if (Number("step") == 1) resumedAt = update;
    }
    EXPECT_EQ(resumedAt, (n < 0 ? 0 : n) + 1) << "wait(" << n << ")";
    EXPECT_TRUE(layer.IsFinished());
  }
}

// Cutting the wait and resuming are two separate frames: with OK down on frame 1, the script moves
// on frame 2.
TEST_F(TalkLayer, OkSkipOrHistoryCutAWaitAndTheScriptGoesOnTheFrameAfter) {
  struct stCase {
    const char* name;
    std::vector<std::set<int>> frames;
    size_t resumedOn;  // index into frames
  };
  const stCase cases[] = {
      {"OK", {{}, {OK}, {}, {}}, 2},
      {"skip held", {{SKIP}, {SKIP}, {SKIP}, {SKIP}}, 2},  // the first frame is a press, not a hold
      {"history", {{HISTORY}, {}, {}}, 1},
      {"nothing", {{}, {}, {}, {}}, 99},
  };
  for (const stCase& c : cases) {
    Start("step = 0\ng_ADVObject:wait(100)\nstep = 1\n");
    // 99 lies beyond every index in the table and means that the script did not resume within the
    // listed frames.
    size_t resumedOn = 99;
    for (size_t i = 0; i < c.frames.size() && resumedOn == 99; ++i) {
      Frame(c.frames[i]);
      if (Number("step") == 1) resumedOn = i;
    }
    EXPECT_EQ(resumedOn, c.resumedOn) << c.name;
    // The last case is still inside its wait of 100, so the scene is ended by hand; the empty
    // frame after it lets go of a button the case left down.
    layer.Reset();
    Frame();
  }
}

TEST_F(TalkLayer, AHiddenWindowFreezesTheSceneAndOkOnlyShowsItAgain) {
  Start(kPlaceA +
        "g_ADVObject:message('a', 'one', nil)\n"
        "g_ADVObject:wait(5)\n"
        "step = 1\n");
  // The hide button is ignored for the first 30 updates after a start, so 31 empty ones go by
  // before it is used.
  for (int i = 0; i < 31; ++i) Frame();
  ASSERT_TRUE(layer.IsReady());
  // With no release frame after it, the OK frame has just reached wait(5) and nothing is counted
  // down yet.
  Press(OK, 0);
  ASSERT_EQ(layer.GetWaitFrames(), 5);
  fake->Take();

  Frame({HIDE});  // this frame's count-down happens before the hide
  EXPECT_TRUE(layer.IsWindowHidden());
  EXPECT_EQ(fake->Take(), Calls{"HideWindow"});
  const size_t updates = probe->flushes.size();
  for (int i = 0; i < 10; ++i) Frame({SKIP});
  // The hide frame itself took 5 down to 4; the ten hidden frames took nothing.
  EXPECT_EQ(layer.GetWaitFrames(), 4);
  EXPECT_EQ(probe->flushes.size(), updates) << "nothing animates while hidden";
  EXPECT_FALSE(layer.IsSkipHeld());

  Frame({OK});
  EXPECT_FALSE(layer.IsWindowHidden());
  EXPECT_EQ(fake->Take(), Calls{"UnhideWindow"});
  EXPECT_EQ(layer.GetWaitFrames(), 4) << "OK shows the window without cutting the wait";
  EXPECT_EQ(probe->flushes.size(), updates + 1);
  // The remaining 4 frames run out here, and the script resumes only on the update after them.
  // Until then step is unset, which Number reports as -1.
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(Number("step"), -1);
  Frame();
  EXPECT_EQ(Number("step"), 1);

  // The hide button toggles as well.
  Start(kPlaceA + "g_ADVObject:message('a', 'one', nil)\n");
  for (int i = 0; i < 31; ++i) Frame();
  fake->Take();
  // Each Press includes a release frame, so the second one counts as a new press and shows the
  // window again.
  Press(HIDE);
  Press(HIDE);
  EXPECT_FALSE(layer.IsWindowHidden());
  EXPECT_EQ(fake->Take(), (Calls{"HideWindow", "UnhideWindow"}));
}

TEST_F(TalkLayer, TheHideButtonWaitsThirtyFramesAfterAStartAndForAPendingStart) {
  for (int pressOn : {1, 30, 31}) {
    Start(kPlaceA + "g_ADVObject:message('a', 'one', nil)\n");
    // Runs pressOn - 1 empty updates, so the hide button goes down exactly on update pressOn: 30
    // is still refused, 31 is accepted.
    for (int i = 1; i < pressOn; ++i) Frame();
    fake->Take();
    Frame({HIDE});
    EXPECT_EQ(layer.IsWindowHidden(), pressOn > 30) << "pressed on update " << pressOn << " after the start";
    Frame();
  }
  // Ready from the last scene, but a new start is pending in this very frame.
  ASSERT_TRUE(layer.IsReady());
  // BeginScene only requests the start; the next update carries it out. That update also has the
  // hide button down, and the start must win although the previous scene was ready.
  layer.BeginScene("talk/script/scene.lua");
  Frame({HIDE});
  EXPECT_FALSE(layer.IsWindowHidden());
  EXPECT_FALSE(layer.IsReady());
}

TEST_F(TalkLayer, ChoicesMoveWrapAndAreDecidedOnlyWithASelection) {
  // getSelectResult holds the script until a choice is decided. The wait(0) puts one frame between
  // the decision and the clearing, which lets the test see choice mode still on after the result
  // has arrived.
  Start(
      "g_ADVObject:setSelectMessage({'a', 'b', 'c'})\n"
      "result = g_ADVObject:getSelectResult()\n"
      "g_ADVObject:wait(0)\n"
      "g_ADVObject:clearSelectMessage()\n"
      "after = g_ADVObject:getSelectResult()\n"
      "g_ADVObject:wait(100)\n");
  EXPECT_EQ(fake->Take(), (Calls{"Reset", "ShowWindow", "ResetSelect", "ShowSelectMessage a b c"}));
  EXPECT_EQ(layer.GetInputMode(), BasicADVLayer::MODE_CHOICE);
  EXPECT_EQ(layer.GetChoiceCount(), 3);

  Press(OK);
  EXPECT_EQ(Number("result"), -1) << "OK without a selection does nothing";
  EXPECT_EQ(fake->Take(), Calls{});
  Press(UP);
  EXPECT_EQ(fake->Take(), Calls{"HighlightSelect 2"}) << "up from nothing selects the last";
  Press(DOWN);
  EXPECT_EQ(fake->Take(), (Calls{"UnhighlightSelect 2", "HighlightSelect 0"}));
  Press(DOWN);
  EXPECT_EQ(fake->Take(), (Calls{"UnhighlightSelect 0", "HighlightSelect 1"}));
  // One sound per move and none for the OK without a selection.
  EXPECT_EQ(layer.hooks, (Calls{"SE 0", "SE 0", "SE 0"}));
  Press(HIDE);
  EXPECT_FALSE(layer.IsWindowHidden());

  Frame({OK});
  EXPECT_EQ(layer.hooks.back(), "SE 0");
  // The result is a zero-based index: the selection went from none to 2, to 0, to 1, which is 'b'.
  EXPECT_EQ(Number("result"), 1);
  EXPECT_EQ(layer.GetInputMode(), BasicADVLayer::MODE_CHOICE) << "until the script clears the choices";
  Frame();
  EXPECT_EQ(Number("after"), -1) << "clearing forgets the selection";
  EXPECT_EQ(layer.GetInputMode(), BasicADVLayer::MODE_MESSAGE);
}

TEST_F(TalkLayer, MoveSelectionWrapsAndNeverSelectsAChoiceThatIsNotThere) {
  struct stCase {
    int count, selection;
    bool down;
    int expected;
    Calls calls;
  };
  // From no selection, up goes to the last choice and down to the first. A single selected choice
  // wraps onto itself and makes no draw calls, and with a count of 0 the selection stays -1.
  const stCase cases[] = {
      {3, -1, false, 2, {"HighlightSelect 2"}},
      {3, -1, true, 0, {"HighlightSelect 0"}},
      {3, 2, true, 0, {"UnhighlightSelect 2", "HighlightSelect 0"}},
      {3, 0, false, 2, {"UnhighlightSelect 0", "HighlightSelect 2"}},
      {3, 1, true, 2, {"UnhighlightSelect 1", "HighlightSelect 2"}},
      {1, 0, true, 0, {}},
      {1, -1, false, 0, {"HighlightSelect 0"}},
      {0, -1, true, -1, {}},
      {0, -1, false, -1, {}},
  };
  for (const stCase& c : cases) {
    layer.choiceCount_ = c.count;
    layer.selection_ = c.selection;
    layer.MoveSelection(c.down);
    EXPECT_EQ(layer.GetSelection(), c.expected) << c.count << " choices from " << c.selection;
    EXPECT_EQ(fake->Take(), c.calls) << c.count << " choices from " << c.selection;
  }
}

TEST_F(TalkLayer, AnEmptyChoiceModeNeitherSelectsNorContinues) {
  Start(kTwoMessages);
  // Forces choice mode with no choices while the script waits at a message. OK must not fall
  // through to the message handling, or step would become 2.
  layer.inputMode_ = BasicADVLayer::MODE_CHOICE;
  layer.choiceCount_ = 0;
  fake->Take();
  Press(UP);
  Press(DOWN);
  Press(OK);
  EXPECT_EQ(layer.GetSelection(), -1);
  EXPECT_EQ(fake->Take(), Calls{});
  EXPECT_EQ(Number("step"), 1);
}

// stopFast blocks skip until the button has been up once. While it is still held, the message is
// not flushed, and an OK pressed together with it has no effect either.
TEST_F(TalkLayer, AfterStopFastSkipDoesNothingUntilReleasedAndOkIsIgnoredMeanwhile) {
  input->SetRepeat(SKIP, 5, 5);
  Start(
      "g_ADVObject:active('a', 0, nil)\n"
      "g_ADVObject:stopFast()\n"
      "g_ADVObject:message('a', 'one', nil)\n"
      "step = 1\n"
      "g_ADVObject:message('a', 'two', nil)\n");
  fake->countdown = 10;
  Frame({SKIP});
  Frame({SKIP});
  EXPECT_TRUE(layer.IsSkipHeld());
  Frame({SKIP, OK});
  // Covers every frame since the fixture was set up, including the one with OK down.
  for (bool flushed : probe->flushes) EXPECT_FALSE(flushed);

  Frame();  // released once
  // The first frame down is a press; only the second counts as a hold and flushes the message.
  Frame({SKIP});
  Frame({SKIP});
  EXPECT_TRUE(probe->flushes.back()) << "skip shows the message again";
  fake->countdown = 0;
  // Continuing needs a repeat of the held button, not just the hold, so up to ten frames are
  // allowed for one to come.
  for (int i = 0; i < 10 && Number("step") != 1; ++i) Frame({SKIP});
  EXPECT_EQ(Number("step"), 1) << "and continues on a repeat";
}

TEST_F(TalkLayer, AutoModeContinuesEveryShownMessage) {
  Start(kTwoMessages);
  Press(AUTO, 0);
  EXPECT_TRUE(layer.GetTextParam().autoMode);
  EXPECT_EQ(Number("step"), 1) << "the toggling frame does not advance";
  // Auto mode waits as long as the countdown is above 0. Once it is 0, each update continues one
  // message, so step goes to 2 and then 3 on successive frames.
  fake->countdown = 3;
  Frame();
  EXPECT_EQ(Number("step"), 1);
  fake->countdown = 0;
  Frame();
  EXPECT_EQ(Number("step"), 2);
  Frame();
  EXPECT_EQ(Number("step"), 3);
}

// Tries each closing button from both message and choice mode, six passes in all.
TEST_F(TalkLayer, TheHistoryScrollsAndClosesBackToTheModeBeforeIt) {
  for (int close : {OK, CANCEL, HISTORY}) {
    for (int before : {BasicADVLayer::MODE_MESSAGE, BasicADVLayer::MODE_CHOICE}) {
      Start(kTwoMessages);
      layer.inputMode_ = before;
      layer.choiceCount_ = 2;
      fake->Take();
      layer.hooks.clear();
      Frame({HISTORY});
      EXPECT_EQ(fake->Take(), (Calls{"OpenHistory", "DrawHistory"}));
      // Opening the history over a message flushes the draw objects, so the reveal is completed;
      // over choices nothing is flushed.
      EXPECT_EQ(probe->flushes.back(), before == BasicADVLayer::MODE_MESSAGE);
      EXPECT_EQ(layer.GetInputMode(), BasicADVLayer::MODE_HISTORY);
      Frame({UP});
      Frame({DOWN});
      Frame({SKIP});
      // Up passes 0 and down passes 1, each followed by a redraw of the entries; the skip frame
      // adds no call.
      EXPECT_EQ(fake->Take(), (Calls{"ScrollHistory 0", "DrawHistory", "ScrollHistory 1", "DrawHistory"}));
      Frame({close});
      EXPECT_EQ(fake->Take(), Calls{"CloseHistory"});
      EXPECT_EQ(layer.hooks, Calls{"Hook8"});
      EXPECT_EQ(layer.GetInputMode(), before);
      // The closing OK is used up by the history. If message mode saw it too, step would become 2.
      EXPECT_EQ(Number("step"), 1) << "closing the history does not continue the script";
    }
  }
}

TEST_F(TalkLayer, AScriptThatReturnsAtOnceFinishesInTheFrameItStarts) {
  const int hooksBefore = layer.hook0;
  Start("step = 1\n");
  EXPECT_TRUE(layer.IsFinished());
  EXPECT_EQ(Number("step"), 1);
  // BeginScene makes the first Reset, the starting update shows the window, and the end of the
  // script makes the second Reset.
  EXPECT_EQ(fake->Take(), (Calls{"Reset", "ShowWindow", "Reset"}));
  EXPECT_FALSE(layer.GetScriptHost().IsSceneRunning());
  EXPECT_EQ(layer.hook0, hooksBefore + 1);
  Frame();
  EXPECT_EQ(layer.hook0, hooksBefore + 2) << "hook 0 runs every frame, finished or not";
}

TEST_F(TalkLayer, AStartWhileTheDrawLayerIsBusyCallsHookEight) {
  fake->countdown = 5;
  Start(kPlaceA + "g_ADVObject:message('a', 'one', nil)\n");
  EXPECT_EQ(layer.hooks, (Calls{"Hook8", "Hook8"}));  // the start, then the first resume
}

TEST_F(TalkLayer, ScriptErrorsAreReportedAndEndTheScene) {
  // The error comes after the message, so it is raised only when OK resumes the script.
  Start(kPlaceA + "g_ADVObject:message('a', 'one', nil)\nerror('the scene broke')\n");
  EXPECT_FALSE(layer.IsFinished());
  Press(OK);
  EXPECT_TRUE(layer.IsFinished());
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // output begins with the prefix.
  EXPECT_EQ(output.rfind("ERROR: ", 0), 0u) << output;
  EXPECT_NE(output.find("the scene broke"), std::string::npos) << output;
}

TEST_F(TalkLayer, ReloadRunsTheStartScriptsAnewAndRestartsTheScene) {
  Start(kPlaceA + "runs = (runs or 0) + 1\ng_ADVObject:message('a', 'one', nil)\nstep = 1\n");
  lua_State* old = layer.GetScriptHost().GetState();
  // Puts a global straight into the current Lua state. If the reload kept that state, leftover
  // would still be 7 and runs would reach 2.
  lua_pushnumber(old, 7);
  lua_setglobal(old, "leftover");
  ASSERT_EQ(layer.startLoads, 1);
  fake->Take();

  Frame({RELOAD});
  EXPECT_EQ(layer.startLoads, 2);
  EXPECT_FALSE(layer.IsFinished());
  EXPECT_EQ(Number("leftover"), -1) << "a new state";
  EXPECT_EQ(Number("runs"), 1);
  const Calls calls = fake->Take();
  // Compares only the first two calls; the min keeps the range within the list if fewer were
  // recorded.
  EXPECT_EQ(Calls(calls.begin(), calls.begin() + std::min<size_t>(2, calls.size())), (Calls{"Reset", "ShowWindow"}));
  Press(OK);
  EXPECT_EQ(Number("step"), 1);

  // Start scripts that fail now: no start, the scene stays finished.
  Start(kPlaceA + "g_ADVObject:message('a', 'one', nil)\n");
  layer.startChunks = {{"@lib.lua", "error('lib is broken')"}};
  Frame({RELOAD});
  EXPECT_TRUE(layer.IsFinished());
  EXPECT_FALSE(layer.GetScriptHost().HasState());
  EXPECT_NE(output.find("lib is broken"), std::string::npos) << output;
}

// Without a coroutine to run, the talk must end: the owner waits for finished.
TEST_F(TalkLayer, ASceneThatCannotStartEndsTheTalkWithItsMessage) {
  struct stCase {
    const char* name;
    bool startScriptsFail;
    const char* source;  // null: no such file
    const char* message;
  };
  const stCase cases[] = {
      {"missing", false, nullptr, "cannot fopen talk/script/none.lua"},
      {"not compiling", false, "this is not lua", "talk/script/none.lua:1:"},
      {"no Lua state", true, "step = 1", "lib is broken"},
  };
  for (const stCase& c : cases) {
    output.clear();
    layer.startChunks = {{"@lib.lua", c.startScriptsFail ? "error('lib is broken')" : ""}};
    EXPECT_EQ(layer.RunStartScripts(), !c.startScriptsFail);
    // Removes the source the previous case stored under this path, so that a null source really
    // means a missing scene.
    layer.scenes.erase("talk/script/none.lua");
    if (c.source != nullptr) layer.scenes["talk/script/none.lua"] = c.source;
    layer.BeginScene("talk/script/none.lua");
    // Drops the Reset already made by BeginScene, leaving only the calls of the failing start
    // itself.
    fake->Take();
    Frame();
    EXPECT_TRUE(layer.IsFinished()) << c.name;
    // The request is used up even though the start failed, so the next update does not try again.
    EXPECT_FALSE(layer.IsStartRequested()) << c.name;
    EXPECT_FALSE(layer.GetScriptHost().IsSceneRunning()) << c.name;
    EXPECT_EQ(fake->Take(), (Calls{"ShowWindow", "Reset"})) << c.name;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.name << ": " << output;
  }
}

TEST_F(TalkLayer, ResetEndsTheSceneAndClearsItsState) {
  Start(kPlaceA + "runs = (runs or 0) + 1\ng_ADVObject:message('a', 'one', nil)\nstep = 1\n");
  for (int i = 0; i < 31; ++i) Frame();
  Press(HIDE);
  // From here on the state is set by hand to values that differ from those after a reset, so each
  // check below shows a real change.
  layer.GetTextParam().autoMode = true;
  layer.inputMode_ = BasicADVLayer::MODE_CHOICE;
  layer.choiceCount_ = 3;
  layer.selection_ = 1;
  layer.advancePending_ = true;
  layer.skipStopped_ = true;
  layer.placements_.push_back(stCharaPlacement{});
  layer.SetMirror(2, true);
  // The history keeps the newest record first and holds 20: after 21 additions it runs from "21"
  // down to "2".
  for (int i = 1; i <= 21; ++i) {
    stHistoryRecord record;
    record.text = std::to_string(i);
    layer.AddHistory(record);
  }
  ASSERT_EQ(layer.GetHistory().size(), ADVLayer::kHistorySize);
  EXPECT_EQ(layer.GetHistory().front().text, "21");
  EXPECT_EQ(layer.GetHistory().back().text, "2") << "the 21st message drops the first";

  layer.Reset();
  EXPECT_TRUE(layer.IsFinished());
  EXPECT_FALSE(layer.GetScriptHost().IsSceneRunning()) << "no coroutine left to resume";
  EXPECT_FALSE(layer.IsWindowHidden());
  EXPECT_EQ(layer.GetInputMode(), BasicADVLayer::MODE_MESSAGE);
  EXPECT_EQ(layer.GetSelection(), -1);
  EXPECT_FALSE(layer.advancePending_);
  EXPECT_FALSE(layer.skipStopped_);
  EXPECT_TRUE(layer.GetHistory().empty());
  EXPECT_TRUE(layer.placements_.empty());
  EXPECT_TRUE(layer.mirrors_.empty());
  EXPECT_TRUE(layer.GetTextParam().autoMode) << "auto mode outlives a reset";
  // Code that reads the count after a reset still sees the old 3, even though the mode is back to
  // messages and the selection is -1.
  EXPECT_EQ(layer.GetChoiceCount(), 3) << "and so does the choice count";

  Press(OK);
  EXPECT_EQ(Number("step"), -1) << "the old scene never resumes";
  Start(kPlaceA + "runs = (runs or 0) + 1\ng_ADVObject:message('a', 'one', nil)\nstep = 1\n");
  // Reset ends the coroutine but keeps the Lua state, so runs goes on from 1 to 2; a reload would
  // begin again at 1.
  EXPECT_EQ(Number("runs"), 2);
  Press(OK);
  EXPECT_EQ(Number("step"), 1);
}

}  // namespace
