// The port table: null objects that keep the game going, say once what a player would miss, and are named
// until something is wired.
#include "src/shell/GamePorts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VeskLog.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/SoundRequest.h"
#include "src/shell/StateHash.h"
#include "src/stage/CStageInfo.h"  // a placement, for the hint bubbles port
#include "tests/engine/core/TempDir.h"
#include "tests/src/shell/RecordingPorts.h"

namespace {

// Drives the process-wide GamePorts table, first with nothing wired and then with the recording
// parts of RecordingPorts.h. The fixture resets the table around each test, because wired parts
// and the memory of what was already said outlast a test body. Logged() turns what a callback
// writes to the engine log into a string and Count() finds how often a phrase stands in it; the
// message tests rest on that pair. This list is what Unwired() must return when nothing is wired,
// so its order counts as well as its names.
const std::vector<std::string> kAllPorts = {
    "talk manager", "network play",  "port mapping", "bullet pool", "in-game state requests", "version check",
    "game content", "sound requests", "fade painter", "hint bubbles", "music module", "key events",
    "stage titles"};

class GamePortsTest : public ::testing::Test {
 protected:
  // Reset here as well as in TearDown, so a test starts unwired even if something earlier in the
  // process left a part in the table.
  void SetUp() override { GamePorts::Reset(); }
  void TearDown() override {
    GamePorts::Reset();
    VeskLog::Reset();
  }
  // What `run` writes to the engine log.
  std::string Logged(const std::function<void()>& run) {
    VeskLog::Reset();
    VeskLog::SetFolder(logDir_.Path().string());
    // EXPECT, not ASSERT: the fatal macros return without a value and do not compile in a function
    // that returns a string. After a failure here `run` is still called.
    EXPECT_TRUE(VeskLog::SetFileName("ports.html"));
    EXPECT_TRUE(VeskLog::Open());
    run();
    // The log is closed before the file is read, so the counts come from a finished file.
    VeskLog::Close();
    VeskLog::Reset();
    return ReadFile(logDir_.Path() / "ports.html");
  }
  // The search resumes one character after each match, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  // Members are destroyed after TearDown, so the log is reset while this folder object still
  // exists.
  CTempDir logDir_;
};

// Every operation of every null object is safe to call, and answers so that the game goes on.
TEST_F(GamePortsTest, NullObjectsAnswerSoThatTheGameGoesOn) {
  EXPECT_EQ(GamePorts::Unwired(), kAllPorts);
  CStateHash hash;
  // Baseline for the last check of the test, taken before anything can be added to `hash`.
  const uint64_t empty = hash.Value();
  ITalkManager& talk = GamePorts::TalkManager();
  talk.Create();
  talk.ApplyKeyConfig();
  talk.Begin(3);
  talk.Update();
  EXPECT_TRUE(talk.IsFinished()) << "a talk nobody runs is over at once";
  talk.Draw();
  // The talk gets a hash of its own because it does add state; put into `hash`, that would break
  // the final comparison with `empty`.
  CStateHash talkHash;
  talk.HashState(talkHash);
  EXPECT_NE(talkHash.Value(), empty) << "the talk asked for is the null talk's state";
  talk.Destroy();
  EXPECT_FALSE(GamePorts::NetworkPlay().IsActive());
  GamePorts::NetworkPlay().RunFrame();
  GamePorts::NetworkPlay().CloseGame();
  GamePorts::PortMapping().Close();
  IBulletPool& bullets = GamePorts::BulletPool();
  bullets.Init();
  EXPECT_EQ(bullets.CreateBullet({0, 1, 1.0f, 60}, 0.0f, 0.0f, 0), nullptr);
  bullets.Recycle();
  bullets.Release();
  GamePorts::IngameStates().Request("CStateIngameClear");
  // A writable array, since argv takes char* and a string literal is const. As in main, a null
  // ends the list and is not counted in argc.
  char arg0[] = "kovelin";
  char* argv[] = {arg0, nullptr};
  EXPECT_TRUE(GamePorts::VersionCheck().HandOver(1, argv)) << "the game starts";
  GamePorts::VersionCheck().InitLocalVersion();
  GamePorts::VersionCheck().StartUpdateCheck();
  GamePorts::VersionCheck().Stop();
  IGameContent& content = GamePorts::Content();
  content.LoadStageSelectMap();
  content.LoadStageCatalogue();
  content.CreateDrawRequestQueue();
  content.CreateRunState();
  content.RegisterScenes();
  content.ClearFrameEvents();
  content.HashSimulation(hash);
  EXPECT_EQ(content.DumpSimulation(), "");
  content.DeleteRunState();
  content.ReleaseDrawRequestQueue();
  content.ReleaseStageCatalogue();
  GamePorts::Sounds().Request(kSoundAccept);
  GamePorts::FadePainter().Paint(stFadeQuad{});
  EXPECT_EQ(GamePorts::HintBubbles().Create(CObjectChip{}, 20.0f, 20.0f), nullptr) << "no bubble";
  EXPECT_EQ(GamePorts::MusicModule().Exports(), nullptr) << "no module: the music is silent";
  EXPECT_EQ(GamePorts::KeyEvents().ReadFrameKeyEvent(), 0) << "no key event";
  // Start values that a lookup would overwrite: finding both unchanged shows that a failed Find
  // leaves its outputs alone.
  int32_t number = -1;
  const char* title = nullptr;
  EXPECT_FALSE(GamePorts::StageTitles().Find(1, 1, &number, &title)) << "the stage is unknown";
  EXPECT_EQ(number, -1);
  EXPECT_EQ(title, nullptr);
  EXPECT_EQ(hash.Value(), empty) << "null objects add nothing to the frame hash";
}

// A null object that drops something a player would miss says so once (per name for state requests),
// however often it is asked; a fresh null object says it again.
TEST_F(GamePortsTest, NullObjectsSayOnceWhatTheyDrop) {
  // `ask` makes one request that gets dropped; `line` is a phrase found only in the message
  // expected for it.
  struct stCase {
    const char* name;
    std::function<void()> ask;
    const char* line;
  };
  const stCase cases[] = {
      {"talk", [] { GamePorts::TalkManager().Begin(7); }, "no talk manager is wired"},
      {"bullet", [] { GamePorts::BulletPool().CreateBullet({0, 2}, 0.0f, 0.0f, 0); }, "no bullet pool is wired"},
      {"state", [] { GamePorts::IngameStates().Request("CStateIngameClear"); }, "\"CStateIngameClear\""},
      {"update check", [] { GamePorts::VersionCheck().StartUpdateCheck(); }, "no version check is wired"},
      {"sound", [] { GamePorts::Sounds().Request(kSoundCursor); }, "no sound bank is wired"},
      {"fade", [] { GamePorts::FadePainter().Paint(stFadeQuad{}); }, "no fade painter is wired"},
      {"hint", [] { GamePorts::HintBubbles().Create(CObjectChip{}, 0.0f, 0.0f); }, "no hint bubble maker is wired"},
      {"music", [] { GamePorts::MusicModule().Exports(); }, "no music module is wired"},
      {"key", [] { GamePorts::KeyEvents().ReadFrameKeyEvent(); }, "no key events are wired"},
      {"title", [] {
         int32_t number = 0;
         const char* title = nullptr;
         GamePorts::StageTitles().Find(2, 3, &number, &title);
       },
       "no stage titles are wired"},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh null objects for each case, so nothing said in an earlier case keeps this one silent.
    GamePorts::Reset();
    EXPECT_EQ(Count(Logged([&c] {
                      for (int i = 0; i < 3; ++i) c.ask();
                    }),
                    c.line),
              1u);
    GamePorts::Reset();
    // One request after a reset must be logged again. Logged() reuses the same file name, so the
    // count of 1 also needs Open to start the file anew: appended to the first log, it would be 2.
    EXPECT_EQ(Count(Logged(c.ask), c.line), 1u);
  }
  GamePorts::Reset();
  const std::string two = Logged([] {
    GamePorts::IngameStates().Request("CStateIngameClear");
    GamePorts::IngameStates().Request("CStateIngameMapMove");
    GamePorts::IngameStates().Request("CStateIngameClear");
  });
  // Three requests but two names: the repeated "CStateIngameClear" adds no line.
  EXPECT_EQ(Count(two, "no state manager listens"), 2u);
}

// Wiring a port takes it off the list and hands its calls to the part; null puts a null object back.
TEST_F(GamePortsTest, WiringReplacesTheNullObjectAndNullPutsItBack) {
  auto marks = std::make_shared<porttest::Marks>();
  GamePorts::SetTalkManager(std::make_shared<porttest::CRecordingTalkManager>(marks));
  GamePorts::SetPortMapping(std::make_shared<porttest::CRecordingPortMapping>(marks));
  GamePorts::TalkManager().Begin(4);
  GamePorts::PortMapping().Close();
  // Both recorders share one list, so this also checks the order of the calls across the two
  // ports.
  EXPECT_EQ(*marks, (porttest::Marks{"talk 4", "-upnp"}));
  std::vector<std::string> rest = kAllPorts;
  // The higher index goes first. With the talk manager erased before it, port mapping would move
  // to index 1 and this line would remove the bullet pool.
  rest.erase(rest.begin() + 2);  // port mapping
  rest.erase(rest.begin());      // talk manager
  EXPECT_EQ(GamePorts::Unwired(), rest);
  EXPECT_FALSE(GamePorts::TalkManager().IsFinished());
  GamePorts::SetTalkManager(nullptr);
  EXPECT_TRUE(GamePorts::TalkManager().IsFinished());
  // The port returns to its old place at the front of the list, not to the end.
  EXPECT_EQ(GamePorts::Unwired().front(), "talk manager");
}

// Each port is named while it holds its null object, and only then.
TEST_F(GamePortsTest, StartUpLogsOneLinePerUnwiredPort) {
  const std::string all = Logged(GamePorts::LogUnwired);
  EXPECT_EQ(Count(all, "port not wired: "), kAllPorts.size());
  // The prefix and the space after the name pin the match to that port's own line, whatever other
  // text mentions the name.
  for (const std::string& name : kAllPorts) EXPECT_EQ(Count(all, "port not wired: " + name + " "), 1u) << name;

  GamePorts::SetContent(std::make_shared<porttest::CRecordingContent>(std::make_shared<porttest::Marks>()));
  GamePorts::SetSounds(std::make_shared<porttest::CCallingSounds>([](int32_t) {}));
  GamePorts::SetStageTitles(std::make_shared<porttest::CCallingStageTitles>(
      [](int32_t, int32_t, int32_t*, const char**) { return false; }));
  const std::string log = Logged(GamePorts::LogUnwired);
  EXPECT_EQ(Count(log, "port not wired: "), kAllPorts.size() - 3);
  // Searches for the bare name, so a wired port may not appear anywhere in the log, not even
  // within another port's line.
  for (const char* wired : {"game content", "sound requests", "stage titles"}) EXPECT_EQ(Count(log, wired), 0u);
  EXPECT_EQ(Count(log, "port not wired: fade painter "), 1u);
}

}  // namespace
