// What scripts reach through g_ADVObject: every name bound, the calls that suspend the scene and the input
// that resumes them, what each plain call changes, the choices' checks, and argument matching.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "src/talk/IMessageStructure.h"
#include "tests/src/talk/TalkLayerFixture.h"

namespace {

using Calls = std::vector<std::string>;

// The tests hand Lua text to Run, then look at script globals, the layer, the fake draw layer's
// recorded calls and the reported output. The global `step` tells how far the script got: 0 while
// it is suspended or after it failed on the way, 1 once all calls have returned.
class ScriptApi : public TalkLayerFixture {
 protected:
  // Runs a scene that does `calls` then sets step = 1; the frame it starts in.
  void Run(const std::string& calls) { Start("step = 0\n" + calls + "\nstep = 1\n"); }
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: an "ERROR: " further into the output does not count.
  bool Failed() const { return output.rfind("ERROR: ", 0) == 0; }
};

TEST_F(ScriptApi, EveryNameIsBoundOnTheGlobalObject) {
  // The script collects the unbound names in one string instead of calling them, so a single
  // failure lists all that are missing. Looking up an unbound name must give nil here, not raise
  // an error.
  Run("local names = {'message', 'messageWithVoice', 'messageNoName', 'active', 'inactive', 'deleteChara',\n"
      "  'deleteAllChara', 'regChara', 'drawBG', 'wait', 'stopFast', 'drawImage', 'setSelectMessage',\n"
      "  'getSelectResult', 'clearSelectMessage', 'changeBGM', 'playSE', 'CreateImage', 'ReleaseImage',\n"
      "  'createCache', 'getCharDrawObjByPos', 'setMirror'}\n"
      "missing = ''\n"
      "for _, name in ipairs(names) do\n"
      "  if type(g_ADVObject[name]) ~= 'function' then missing = missing .. name .. ' ' end\n"
      "end\n"
      "kind = type(g_ADVObject)\n");
  EXPECT_EQ(Text("missing"), "");
  EXPECT_EQ(Text("kind"), "userdata");
  EXPECT_EQ(output, "");
}

TEST_F(ScriptApi, SuspendingCallsWaitForTheirInput) {
  struct stCase {
    const char* call;
    // Each set holds the keys of one frame; an empty set is a frame without input, which still
    // counts as a frame.
    std::vector<std::set<int>> resume;  // the frames after the start; the scene goes on in the last
  };
  // wait(0) still suspends, and one frame without input ends it. The choice takes three frames:
  // DOWN to select something, since nothing is selected at first, one with no key, then OK to
  // confirm.
  const stCase cases[] = {
      {"g_ADVObject:active('a', 0, nil) g_ADVObject:message('a', 'text', nil)", {{OK}}},
      {"g_ADVObject:active('a', 0, nil) g_ADVObject:message('a', 'text', 2)", {{OK}}},
      {"g_ADVObject:active('a', 0, nil) g_ADVObject:messageWithVoice('a', 'text', 3, nil)", {{OK}}},
      {"g_ADVObject:messageNoName('text', nil)", {{OK}}},
      {"g_ADVObject:messageNoName('text', 1)", {{OK}}},
      {"g_ADVObject:wait(0)", {{}}},
      {"g_ADVObject:setSelectMessage({'a', 'b'})", {{DOWN}, {}, {OK}}},
  };
  for (const stCase& c : cases) {
    Run(c.call);
    EXPECT_EQ(Number("step"), 0) << c.call;
    for (size_t i = 0; i < c.resume.size(); ++i) {
      // Checked before every frame, so resuming too early fails as well as not resuming at all.
      // For the choice, `step` must be 0 before frames 0, 1 and 2, and 1 only after the last.
      EXPECT_EQ(Number("step"), 0) << c.call << ", frame " << i;
      Frame(c.resume[i]);
    }
    EXPECT_EQ(Number("step"), 1) << c.call;
    EXPECT_TRUE(layer.IsFinished()) << c.call;
  }
  EXPECT_EQ(output, "");
}

TEST_F(ScriptApi, WaitSetsTheFramesAndAnAdvanceANegativeCountIsNone) {
  for (int frames : {5, 0, -3}) {
    Run("g_ADVObject:wait(" + std::to_string(frames) + ")");
    // 5 stays 5, 0 stays 0 and -3 becomes 0. The pending advance is expected for all three, so a
    // count of zero or less still suspends the scene.
    EXPECT_EQ(layer.GetWaitFrames(), frames < 0 ? 0 : frames);
    EXPECT_TRUE(layer.advancePending_);
  }
}

TEST_F(ScriptApi, PlainCallsReachTheLayerTheDrawLayerAndTheHooks) {
  // The closing wait(1) keeps the scene suspended during the checks below, before an ending scene
  // could change what they read. The doubled escapes reach Lua as single backslashes in the path,
  // unlike the slashes given to createCache. ReleaseImage must also take nil.
  Run("g_ADVObject:drawBG(3)\n"
      "g_ADVObject:changeBGM(7)\n"
      "g_ADVObject:playSE(9)\n"
      "g_ADVObject:setMirror(2, true)\n"
      "mirrorAfterReset = 0\n"
      "g_ADVObject:createCache('talk/bg/a.png')\n"
      "local image = g_ADVObject:CreateImage('talk\\\\bg\\\\a.png')\n"
      "imageKind = type(image)\n"
      "g_ADVObject:ReleaseImage(image)\n"
      "g_ADVObject:ReleaseImage(nil)\n"
      "g_ADVObject:stopFast()\n"
      "g_ADVObject:wait(1)\n");
  EXPECT_EQ(output, "");
  // Reset and ShowWindow come from starting the scene; only DrawBG 3 comes from the script.
  EXPECT_EQ(fake->Take(), (Calls{"Reset", "ShowWindow", "DrawBG 3"}));
  EXPECT_EQ(layer.hooks, (Calls{"BGM 7", "SE 9"}));
  EXPECT_TRUE(layer.GetMirror(2));
  EXPECT_FALSE(layer.GetMirror(1));
  EXPECT_TRUE(layer.skipStopped_);
  EXPECT_EQ(Text("imageKind"), "userdata");
}

TEST_F(ScriptApi, DrawImageAddsAnImageUnderTheKeyAndHandsItToTheScript) {
  Run("local image = g_ADVObject:drawImage(5, 'talk/bg/a.png', CADVPoint(10, 20), CADVRect(0, 0, 40, 30), true)\n"
      "image:SetAlpha(128)\n");
  EXPECT_EQ(output, "");
  // The script never suspends, so it has already ended here: the image outlives the scene that
  // made it.
  EXPECT_EQ(layer.GetDrawFunctionLayer()->GetCount(), 2u);  // with the probe
  draw->draws.clear();
  layer.Draw();
  // Stops the test before draws[0] would be read from an empty list.
  ASSERT_EQ(draw->draws.size(), 1u);
  const CRecordingDraw::stDraw& d = draw->draws[0];
  EXPECT_EQ(d.destination.p.Px, 10);
  EXPECT_EQ(d.destination.p.Py, 20);
  EXPECT_EQ(d.destination.Sx, 40);
  EXPECT_EQ(d.destination.Sy, 30);
  // SetAlpha(128) changes only the top byte: 128 is 0x80, and the white below it stays.
  EXPECT_EQ(d.color, 0x80FFFFFFu);
  EXPECT_TRUE(d.mirror);
  // Erasing goes by key: 4 matches nothing and leaves both objects, while 5 removes the image and
  // leaves the probe.
  layer.EraseDrawObjects(4);
  EXPECT_EQ(layer.GetDrawFunctionLayer()->GetCount(), 2u);
  layer.EraseDrawObjects(5);
  EXPECT_EQ(layer.GetDrawFunctionLayer()->GetCount(), 1u);
}

TEST_F(ScriptApi, GetCharDrawObjByPosGivesThePortraitShownThereOrNil) {
  // The test keeps a shared pointer to the portrait, so alpha 7 set through the script's handle
  // shows up on this very object.
  fake->portraits[1] =
      std::make_shared<ImageDrawObject>(nullptr, CADVRect(0, 0, 8, 8), CADVPoint(0, 0), 0xFFFFFFFFu, false);
  Run("g_ADVObject:getCharDrawObjByPos(1):SetAlpha(7)\n"
      "empty = g_ADVObject:getCharDrawObjByPos(2) == nil\n"
      "outside = g_ADVObject:getCharDrawObjByPos(9) == nil\n"
      "if empty and outside then both = 1 end\n");
  EXPECT_EQ(output, "");
  EXPECT_EQ(fake->portraits[1]->GetAlpha(), 7);
  EXPECT_EQ(Number("both"), 1);
}

TEST_F(ScriptApi, SetSelectMessageTakesOneToFourTextsAndRefusesTheRest) {
  struct stCase {
    const char* list;
    int mode;
    int count;
    Calls calls;        // after the start's Reset and ShowWindow
    const char* error;  // null: the scene is suspended
  };
  // There are three outcomes. A list of two or four texts opens the choice. A value that is no
  // table, or a table holding a non-string, suspends the scene in message mode without an error;
  // 42 is turned down even before ResetSelect. An empty list or five texts raise an error that
  // ends the scene.
  const stCase cases[] = {
      {"{'a', 'b'}", BasicADVLayer::MODE_CHOICE, 2, {"ResetSelect", "ShowSelectMessage a b"}, nullptr},
      {"{'a', 'b', 'c', 'd'}", BasicADVLayer::MODE_CHOICE, 4, {"ResetSelect", "ShowSelectMessage a b c d"}, nullptr},
      {"42", BasicADVLayer::MODE_MESSAGE, 0, {}, nullptr},
      {"{1, 2}", BasicADVLayer::MODE_MESSAGE, 0, {"ResetSelect"}, nullptr},
      {"{'a', 2}", BasicADVLayer::MODE_MESSAGE, 0, {"ResetSelect"}, nullptr},
      {"{}", BasicADVLayer::MODE_MESSAGE, 0, {"ResetSelect"}, "setSelectMessage: no choices"},
      {"{'a', 'b', 'c', 'd', 'e'}",
       BasicADVLayer::MODE_MESSAGE,
       0,
       {"ResetSelect"},
       "setSelectMessage: more than 4 choices"},
  };
  for (const stCase& c : cases) {
    output.clear();
    // Cleared by hand so that a count left by an earlier case, such as the 4 of the second, cannot
    // show up in the cases that expect 0.
    layer.choiceCount_ = 0;
    Run(std::string("g_ADVObject:setSelectMessage(") + c.list + ")");
    Calls calls = fake->Take();
    // The erase below needs the two calls of the scene's start to be there; with fewer it would
    // run past the end.
    ASSERT_GE(calls.size(), 2u) << c.list;
    calls.erase(calls.begin(), calls.begin() + 2);
    if (c.error != nullptr) {
      EXPECT_TRUE(layer.IsFinished()) << c.list;
      EXPECT_NE(output.find(c.error), std::string::npos) << c.list << ": " << output;
      ASSERT_FALSE(calls.empty()) << c.list;
      // A failing scene ends with one more Reset. It is taken off so that the table lists only
      // what the call itself caused.
      EXPECT_EQ(calls.back(), "Reset") << c.list;
      calls.pop_back();
    } else {
      EXPECT_FALSE(layer.IsFinished()) << c.list;
      EXPECT_EQ(Number("step"), 0) << c.list << " suspends the scene";
      EXPECT_EQ(output, "") << c.list;
      EXPECT_EQ(layer.GetInputMode(), c.mode) << c.list;
      EXPECT_EQ(layer.GetChoiceCount(), c.count) << c.list;
      EXPECT_EQ(layer.GetSelection(), -1) << c.list;
    }
    EXPECT_EQ(calls, c.calls) << c.list;
  }
}

// A draw layer whose choices carry broken markup.
class CBrokenChoices : public CFakeADVDrawLayer {
 public:
  using CFakeADVDrawLayer::CFakeADVDrawLayer;
  void ShowSelectMessage(const std::vector<std::string>& texts) override {
    // The call is recorded before the throw. The throw does not depend on the texts, so any choice
    // shown through this class fails.
    CFakeADVDrawLayer::ShowSelectMessage(texts);
    throw CMarkupError("an unclosed tag");
  }
};

TEST_F(ScriptApi, BrokenMarkupInAChoiceLeavesTheChoiceModeAndTheSceneGoesOn) {
  auto drawLayer = std::make_unique<CBrokenChoices>(layer.GetDrawFunctionLayer(), &layer);
  // The raw pointer has to be taken before the move, which leaves the unique_ptr empty. From then
  // on the layer owns the object and `fake` only observes it.
  fake = drawLayer.get();
  ASSERT_TRUE(layer.CreateDrawLayer(std::move(drawLayer)));
  Run("g_ADVObject:setSelectMessage({'a', '<b'})\n"
      "result = g_ADVObject:getSelectResult()\n");
  EXPECT_EQ(output, "");
  EXPECT_FALSE(layer.IsFinished());
  EXPECT_EQ(layer.GetInputMode(), BasicADVLayer::MODE_CHOICE);
  EXPECT_EQ(layer.GetChoiceCount(), 2);
  // getSelectResult runs only after the scene resumes, so a set `result` proves that the choice
  // still answers input after the throw.
  Press(UP);
  Press(OK);
  EXPECT_EQ(Number("result"), 1);
}

TEST_F(ScriptApi, ArgumentsMustMatchASignature) {
  struct stCase {
    const char* call;
    bool accepted;
  };
  // Optional arguments must still be passed, as nil: active('a', nil, nil) matches, active('a')
  // does not. Types are not converted, so setMirror refuses 1 for a boolean, and ReleaseImage
  // refuses an object of another class. Calling stopFast with a dot leaves out the object itself.
  const stCase cases[] = {
      {"g_ADVObject:active('a', 1, nil) g_ADVObject:active('a', nil, nil)", true},
      {"g_ADVObject:active('a', 1, 2)", true},
      {"g_ADVObject:active('a')", false},
      {"g_ADVObject:inactive('a', 1, 0)", true},
      {"g_ADVObject:deleteChara('a')", true},
      {"g_ADVObject:deleteAllChara()", true},
      {"g_ADVObject:regChara('a', 'talk/chara/a/', 'A')", true},
      {"g_ADVObject:regChara('a', 'talk/chara/a/')", false},
      {"g_ADVObject:deleteChara(nil)", false},
      {"g_ADVObject:message(nil, 'text', nil)", false},
      {"g_ADVObject:messageNoName('text')", false},
      {"g_ADVObject:wait('ten')", false},
      {"g_ADVObject:setMirror(1, 1)", false},
      {"g_ADVObject:drawImage(1, 'a.png', CADVRect(), CADVRect(), false)", false},
      {"g_ADVObject:ReleaseImage(CADVPoint())", false},
      {"g_ADVObject.stopFast()", false},
  };
  for (const stCase& c : cases) {
    // Failed looks at the start of the output, so text left by an earlier case would decide this
    // one.
    output.clear();
    Run(c.call);
    EXPECT_EQ(Failed(), !c.accepted) << c.call << ": " << output;
    // A refused call raises a Lua error, which ends the scene before `step = 1` is reached.
    EXPECT_EQ(Number("step"), c.accepted ? 1 : 0) << c.call;
    EXPECT_TRUE(layer.IsFinished()) << c.call;
  }
}

TEST_F(ScriptApi, TheStartScriptsSeeTheLayerButCannotSuspend) {
  layer.startChunks = {{"@lib.lua", "g_ADVObject:setMirror(3, true)"}};
  EXPECT_TRUE(layer.RunStartScripts()) << output;
  EXPECT_TRUE(layer.GetMirror(3));
  // Start scripts do not run in a coroutine, so there is nothing for wait to yield from and the
  // call fails. That failure closes the whole Lua state, which the last check confirms.
  layer.startChunks = {{"@lib.lua", "g_ADVObject:wait(1)"}};
  EXPECT_FALSE(layer.RunStartScripts());
  EXPECT_FALSE(layer.GetScriptHost().HasState());
}

}  // namespace
