// What the scene's limits reach in the talk layer's own calls: a text longer than any message box is refused
// before it is laid out, a laid-out message counts against the memory cap and its bytes against the budget,
// and the watchdog's clock stands still while images load.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/os/CFakeClock.h"
#include "src/talk/KovelinADVDrawLayer.h"
#include "tests/src/talk/TalkLayerFixture.h"

namespace {

// Each image takes `loadTicks` of the clock to load: a slow disk, or a busy machine.
class CSlowLoads : public CRecordingDraw {
 public:
  CTexture* LoadTexture(const char* path) override {
    clock->Advance(loadTicks);
    return CRecordingDraw::LoadTexture(path);
  }
  std::shared_ptr<CFakeClock> clock;
  uint64_t loadTicks = 0;
};

constexpr uint64_t kMs = 1000000;  // clock ticks (nanoseconds)

class TalkLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    draw->clock = clock;
    host().SetSink([this](const std::string& text) { output += text; });
    host().SetClock(clock);
    ASSERT_TRUE(layer.CreateDrawLayer(std::make_unique<KovelinADVDrawLayer>(layer.GetDrawFunctionLayer(), &layer)))
        << output;
  }
  CScriptHost& host() { return layer.GetScriptHost(); }
  // Starts a scene and runs its first resume.
  CScriptHost::eResume Run(const std::string& code) {
    output.clear();
    EXPECT_TRUE(host().StartSceneFromString(code, "=scene"));
    return host().ResumeScene();
  }

  // The clock stands still but where a test moves it.
  std::shared_ptr<CFakeClock> clock = std::make_shared<CFakeClock>(CFakeClock::kDefaultStart, 0);
  std::shared_ptr<CSlowLoads> draw = std::make_shared<CSlowLoads>();
  CTestLayer layer{draw, std::make_shared<CFakeFont>(), std::make_shared<InputFunctionLayer>(nullptr)};
  std::string output;
};

// `long` holds 65536 bytes: the most a text may have.
const char* const kLong = "local long = 'a' for i = 1, 16 do long = long .. long end ";

TEST_F(TalkLimits, ATextLongerThanAnyMessageBoxIsRefusedBeforeItIsLaidOut) {
  struct stCase {
    std::string call;
    const char* error;  // empty: shown
  } cases[] = {
      {"g_ADVObject:messageNoName(long, nil)", ""},
      {"g_ADVObject:messageNoName(long .. 'a', nil)", "the message is 65537 bytes long: more than the 65536"},
      {"g_ADVObject:message('someone', long .. 'a', nil)", "the message is 65537 bytes long"},
      {"g_ADVObject:messageWithVoice('someone', long .. 'a', 1, nil)", "the message is 65537 bytes long"},
      {"g_ADVObject:setSelectMessage({'yes', long .. 'a'})", "a choice is 65537 bytes long"},
      {"g_ADVObject:regChara('someone', 'chara/someone', long .. 'a')", "the display name is 65537 bytes long"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.call);
    const size_t history = layer.GetHistory().size();
    const CScriptHost::eResume r = Run(std::string(kLong) + c.call);
    if (*c.error == '\0') {
      EXPECT_EQ(r, CScriptHost::RESUME_YIELDED) << output;
      EXPECT_GT(host().GetObjectBytes(), size_t(65536));
      continue;
    }
    EXPECT_EQ(r, CScriptHost::RESUME_FAILED);
    EXPECT_NE(output.find(std::string("ERROR: ") + c.error), std::string::npos) << output.substr(0, 300);
    EXPECT_EQ(host().GetObjectBytes(), 0u) << "nothing of the refused text was laid out";
    EXPECT_EQ(layer.GetHistory().size(), history);
  }
}

TEST_F(TalkLimits, ALaidOutMessageCountsAgainstTheCapAndItsBytesAgainstTheBudget) {
  struct stCase {
    const char* name;
    size_t cap;
    int budget;
    const char* error;
  } cases[] = {
      {"layout past the cap", size_t(1) << 20, CScriptHost::kDefaultInstructionBudget, "ERROR: not enough memory"},
      {"bytes past the budget", CScriptHost::kDefaultMemoryLimit, 200000,
       "the script ran more than 200000 instructions without yielding"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    host().SetMemoryLimit(c.cap);
    host().SetInstructionBudget(c.budget);
    // 16384 bytes: a few hundred thousand instructions' work, and a few megabytes of draw objects.
    const std::string code = "local text = 'a' for i = 1, 14 do text = text .. text end ";
    // Failed in the call itself: the scene does not yield with the message shown.
    EXPECT_EQ(Run(code + "g_ADVObject:messageNoName(text, nil)"), CScriptHost::RESUME_FAILED);
    EXPECT_NE(output.find(c.error), std::string::npos) << output.substr(0, 300);
    // The same text in small pieces, each its own frame, plays through.
    host().SetMemoryLimit(CScriptHost::kDefaultMemoryLimit);
    host().SetInstructionBudget(CScriptHost::kDefaultInstructionBudget);
    layer.Reset();
    EXPECT_EQ(host().GetObjectBytes(), 0u);
    host().SetMemoryLimit(c.cap);
    host().SetInstructionBudget(c.budget);
    EXPECT_TRUE(
        host().StartSceneFromString("for i = 1, 16 do g_ADVObject:messageNoName(string_part, nil) end", "=scene"));
    lua_pushstring(host().GetState(), std::string(1024, 'a').c_str());
    lua_setglobal(host().GetState(), "string_part");
    output.clear();
    for (int frame = 0; frame < 16; ++frame) {
      EXPECT_EQ(host().ResumeScene(), CScriptHost::RESUME_YIELDED) << output;
      layer.GetDrawFunctionLayer()->Update(false);  // the frame lets go of the message replaced
    }
    EXPECT_EQ(host().ResumeScene(), CScriptHost::RESUME_FINISHED) << output;
    layer.Reset();
  }
  host().SetMemoryLimit(CScriptHost::kDefaultMemoryLimit);
  host().SetInstructionBudget(CScriptHost::kDefaultInstructionBudget);
}

// Start scripts that load many portraits, and a scene that loads more, on a disk that takes seconds: the
// loading is no script's work, and the watchdog does not count it.
TEST_F(TalkLimits, LoadingImagesDoesNotRunTheWatchdogsClock) {
  draw->loadTicks = 700 * kMs;
  const size_t before = draw->loads.size();
  layer.startChunks = {{"@lib.lua", "for i = 1, 12 do g_ADVObject:createCache('talk/chara/p' .. i .. '.png') end"}};
  ASSERT_TRUE(layer.RunStartScripts()) << output;
  EXPECT_EQ(Run("for i = 1, 12 do\n"
                "  g_ADVObject:drawImage(1, 'talk/bg/b' .. i .. '.png', CADVPoint(0, 0), CADVRect(0, 0, 4, 4), false)\n"
                "  g_ADVObject:CreateImage('talk/face/f' .. i .. '.png')\n"
                "end\n"
                "for i = 1, 1000 do end\n"
                "g_ADVObject:wait(1)"),
            CScriptHost::RESUME_YIELDED)
      << output;
  EXPECT_EQ(draw->loads.size() - before, 36u);
  EXPECT_EQ(host().GetWatchdogTrips(), 0);
}

}  // namespace
