// The talk manager: the talk table, the bindings of player 1's keys and pad, --skip-talks hashing as the
// absent talk system did, and whole sample scenes begun, played by buttons given as network input, and
// ended, over the real physical layers and the generated sample data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "engine/file/VeskFile.h"
#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/graphics/VeskTexture.h"
#include "engine/input/VeskInput.h"
#include "platform/input/scripted/CInputScript.h"
#include "platform/input/scripted/CScriptedInputProvider.h"
#include "src/shell/GamePorts.h"
#include "src/shell/KeyMap.h"
#include "src/shell/StateHash.h"
#include "src/talk/BasicADVLayer.h"
#include "src/talk/CAdvMan.h"
#include "tests/engine/graphics/Vesk3DTestUtil.h"

namespace {

TEST(TalkTable, NumbersToScenes) {
  const struct {
    int32_t number;
    const char* script;
  } cases[] = {
      {0, "talk/script/talk00_01.lua"},
      {1, "talk/script/talk01_01.lua"},
      {4, "talk/script/talk02_01.lua"},
      {12, "talk/script/talk03_01.lua"},
      {17, "talk/script/talk04_01.lua"},
      {23, "talk/script/talk05_03.lua"},
      {24, "talk/script/talk02_09.lua"},
      {25, "talk/script/talk05_04.lua"},
      {26, "talk/script/talk05_05.lua"},
      {-1, nullptr},
      {27, nullptr},
      {INT32_MIN, nullptr},
  };
  for (const auto& c : cases) {
    const char* got = CAdvMan::ScriptPath(c.number);
    if (c.script == nullptr) {
      EXPECT_EQ(got, nullptr) << c.number;
    } else {
      ASSERT_NE(got, nullptr) << c.number;
      EXPECT_STREQ(got, c.script) << c.number;
    }
  }
}

class CPhysical : public IInputPhysicalLayer {
 public:
  bool AddPad(int pad) override {
    pads.insert(pad);
    return true;
  }
  void RemovePad(int pad) override { pads.erase(pad); }
  void ClearPads() override { pads.clear(); }
  void SetDefaultPad(int) override {}
  void Update() override {}
  bool IsButtonDown(uint8_t button, int) override { return buttons.count(button) != 0; }
  bool IsDirection(int direction, int) override { return directions.count(direction) != 0; }
  bool IsKeyDown(uint8_t key) override { return keys.count(key) != 0; }
  bool PollPad(int) override { return true; }
  std::set<int> pads, buttons, directions, keys;
};

// Which logical buttons are down while only `press` is held.
std::set<int> DownWith(InputFunctionLayer& input, CPhysical& physical, std::set<int>* held, int press) {
  held->insert(press);
  input.Update();
  std::set<int> down;
  for (int b = 0; b < kTalkButtonCount; ++b) {
    if (input.CheckState(b, InputFunctionLayer::STATE_DOWN)) down.insert(b);
  }
  held->erase(press);
  input.Update();
  (void)physical;
  return down;
}

TEST(TalkKeys, KeyboardAndPadBindingsOfPlayerOne) {
  stPlayerKeyMap player = DefaultPlayerKeyMap();
  player.useKeyboard = 1;
  player.padNo = 2;
  const uint8_t keys[] = {200, 208, 203, 205, 44, 45, 30, 31, 32, 33, 1};  // up down left right ok cancel .. pause
  std::memcpy(player.keys, keys, sizeof keys);
  auto physical = std::make_shared<CPhysical>();
  InputFunctionLayer input(physical);
  input.AddKey(9, 99);  // an old binding goes
  CAdvMan::BindKeys(player, input, *physical);
  EXPECT_EQ(physical->pads, (std::set<int>{2}));
  const struct {
    int key;
    std::set<int> down;
  } keyboard[] = {
      {200, {0, 11}}, {208, {1}}, {205, {2}}, {203, {3}}, {44, {4}}, {45, {6}},
      {1, {7}},       {57, {6}},  {29, {7}},  {157, {7}}, {99, {}},  {30, {}},
  };
  for (const auto& c : keyboard) EXPECT_EQ(DownWith(input, *physical, &physical->keys, c.key), c.down) << c.key;

  player.useKeyboard = 0;
  player.padButtons[0] = 3;  // OK
  player.padButtons[1] = 4;  // cancel
  player.padButtons[6] = 9;  // pause
  CAdvMan::BindKeys(player, input, *physical);
  const struct {
    int button;
    std::set<int> down;
  } pad[] = {{3, {4}}, {4, {5, 6}}, {9, {7}}};
  for (const auto& c : pad) EXPECT_EQ(DownWith(input, *physical, &physical->buttons, c.button), c.down) << c.button;
  // The history button follows up (the direction), and the fixed keys stay.
  EXPECT_EQ(DownWith(input, *physical, &physical->directions, IInputPhysicalLayer::DIR_UP), (std::set<int>{0, 11}));
  EXPECT_EQ(DownWith(input, *physical, &physical->keys, 200), (std::set<int>{}));
  EXPECT_EQ(DownWith(input, *physical, &physical->keys, 57), (std::set<int>{6}));
}

uint64_t Hash(const ITalkManager& talk) {
  CStateHash hash;
  talk.HashState(hash);
  return hash.Value();
}

// Scripted runs recorded without talks must hash the same with --skip-talks.
TEST(TalkSkip, EndsAtOnceAndHashesAsTheAbsentTalkSystem) {
  GamePorts::Reset();
  ITalkManager& absent = GamePorts::TalkManager();
  CAdvMan skipping([] { return true; });
  skipping.Create();
  EXPECT_EQ(skipping.GetLayer(), nullptr);
  EXPECT_EQ(Hash(skipping), Hash(absent));
  for (int32_t number : {3, 26}) {
    absent.Begin(number);
    skipping.Begin(number);
    EXPECT_EQ(Hash(skipping), Hash(absent));
    absent.Update();
    skipping.Update();
    EXPECT_TRUE(absent.IsFinished());
    EXPECT_TRUE(skipping.IsFinished());
    EXPECT_EQ(Hash(skipping), Hash(absent));
  }
  skipping.Destroy();
  GamePorts::Reset();
}

// The real talk system over the sample data.
class TalkManager : public Vesk3DTest {
 protected:
  void SetUp() override {
    Vesk3DTest::SetUp();
    Start();
    ASSERT_TRUE(VeskFile::Initialize((std::string(KV_GENERATED_DIR) + "/sample").c_str()));
    VeskFile::SetPackFile(1, "data", "data.bin");
    ASSERT_TRUE(VeskTexture::Initialize());
    ASSERT_TRUE(VeskSprite::Initialize());
    ASSERT_TRUE(VeskFontSprite::Initialize());
    CInputScript script;
    std::string error;
    ASSERT_TRUE(CInputScript::Parse("", &script, &error)) << error;
    VeskInput::ResetInstance();
    VeskInput::SetProvider(std::make_shared<CScriptedInputProvider>(script));
    ASSERT_TRUE(VeskInput::Initialize());
    SetDefaultKeyMap();
    talk.Create();
    ASSERT_NE(talk.GetLayer(), nullptr);
  }
  void TearDown() override {
    talk.Destroy();
    VeskInput::ResetInstance();
    VeskFontSprite::Finalize();
    VeskSprite::Finalize();
    VeskTexture::Finalize();
    VeskFile::Finalize();
    Vesk3DTest::TearDown();
  }

  // Plays the begun talk by network input: OK, then down, each pressed for a frame every fourth frame (so
  // messages advance and a choice gets its first entry, then is decided), drawn every frame. The frames
  // it took, or -1 past `limit`.
  int PlayToTheEnd(int limit) {
    uint8_t idle[kTalkButtonCount], ok[kTalkButtonCount], down[kTalkButtonCount];
    for (int b = 0; b < kTalkButtonCount; ++b) idle[b] = ok[b] = down[b] = 0x21;
    ok[4] = down[1] = 0x52;
    for (int frame = 1; frame <= limit; ++frame) {
      talk.SetNetworkInput(frame % 4 == 0 ? ok : frame % 4 == 2 ? down : idle);
      talk.Update();
      talk.Draw();
      mostHistory = std::max(mostHistory, talk.GetLayer()->GetHistory().size());
      if (talk.IsFinished()) return frame;
    }
    return -1;
  }

  CAdvMan talk;
  size_t mostHistory = 0;  // the longest backlog seen while playing (the end of a scene empties it)
};

TEST_F(TalkManager, FinishedUntilBegunThenRunsUntilTheScriptEnds) {
  EXPECT_TRUE(talk.IsFinished());
  talk.UseNetworkInput();
  ASSERT_NE(talk.GetNetworkInputFunctionLayer(), nullptr);
  EXPECT_EQ(talk.GetLayer()->GetInputFunctionLayer(), talk.GetNetworkInputFunctionLayer());
  talk.Begin(1);
  EXPECT_FALSE(talk.IsFinished());
  const int frames = PlayToTheEnd(3000);
  EXPECT_GT(frames, 10);
  EXPECT_GE(mostHistory, 3u);
  EXPECT_TRUE(talk.GetLayer()->GetHistory().empty());
  talk.UseLocalInput();
  EXPECT_EQ(talk.GetNetworkInputFunctionLayer(), nullptr);
  EXPECT_EQ(talk.GetLayer()->GetInputFunctionLayer(), talk.GetInputFunctionLayer());
}

TEST_F(TalkManager, EverySampleSceneEnds) {
  talk.UseNetworkInput();
  for (int32_t number = 0; number < CAdvMan::kTalkCount; ++number) {
    talk.Begin(number);
    EXPECT_GT(PlayToTheEnd(6000), 0) << "talk " << number;
  }
}

TEST_F(TalkManager, NumbersOutsideTheTableEndAtOnce) {
  for (int32_t number : {-1, 27, 1000}) {
    talk.Begin(number);
    talk.Update();
    EXPECT_TRUE(talk.IsFinished()) << number;
  }
}

// Shut-down releases the layer before the pools; a second start-up works on fresh pools.
TEST_F(TalkManager, DestroyThenCreateAgain) {
  talk.UseNetworkInput();
  talk.Begin(0);
  talk.Update();
  talk.Destroy();
  EXPECT_EQ(talk.GetLayer(), nullptr);
  EXPECT_TRUE(talk.IsFinished());
  talk.Create();
  ASSERT_NE(talk.GetLayer(), nullptr);
  talk.UseNetworkInput();
  talk.Begin(0);
  EXPECT_GT(PlayToTheEnd(3000), 0);
}

}  // namespace
