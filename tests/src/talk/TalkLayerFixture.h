#pragma once
// A talk layer over the fake font and draw layers and a real InputFunctionLayer whose keys the test holds
// down: logical button b is key b + 1. Start scripts and scenes come from strings; a scene path without
// a string falls through to the data folders (where there is nothing, so it is missing).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/talk/BasicADVLayer.h"
#include "src/talk/InputFunctionLayer.h"
#include "tests/src/talk/FakeADVDrawLayer.h"
#include "tests/src/talk/TalkFakes.h"

class CHeldKeys : public IInputPhysicalLayer {
 public:
  bool AddPad(int) override { return true; }
  void RemovePad(int) override {}
  void ClearPads() override {}
  void SetDefaultPad(int) override {}
  void Update() override {}
  bool IsButtonDown(uint8_t, int) override { return false; }
  bool IsDirection(int, int) override { return false; }
  bool IsKeyDown(uint8_t key) override { return keys.count(key) != 0; }
  bool PollPad(int) override { return true; }
  std::set<uint8_t> keys;
};

class CTestLayer : public BasicADVLayer {
 public:
  using BasicADVLayer::BasicADVLayer;

  void OnHook0() override { ++hook0; }
  void OnHook8() override { hooks.push_back("Hook8"); }
  void OnPlaySE(int sound) override { hooks.push_back("SE " + std::to_string(sound)); }
  void OnChangeBGM(int music) override { hooks.push_back("BGM " + std::to_string(music)); }

  bool LoadStartScripts(const CScriptHost::Registrar& registerApi) override {
    ++startLoads;
    return host_.RunStartChunks(startChunks, registerApi);
  }
  bool LoadScene(const std::string& path) override {
    const auto it = scenes.find(path);
    if (it == scenes.end()) return BasicADVLayer::LoadScene(path);
    return host_.StartSceneFromString(it->second, "@" + path);
  }

  using BasicADVLayer::advancePending_;
  using BasicADVLayer::choiceCount_;
  using BasicADVLayer::inputMode_;
  using BasicADVLayer::mirrors_;
  using BasicADVLayer::placements_;
  using BasicADVLayer::selection_;
  using BasicADVLayer::skipStopped_;

  std::vector<std::pair<std::string, std::string>> startChunks{{"@lib.lua", "libLoaded = true"}};
  std::map<std::string, std::string> scenes;
  int startLoads = 0;
  int hook0 = 0;
  std::vector<std::string> hooks;
};

// Counts the frames it is updated and which of them were flushed.
class CProbeObject : public NullDrawObject {
 public:
  void Update(bool skip) override {
    flushes.push_back(skip);
    NullDrawObject::Update(skip);
  }
  std::vector<bool> flushes;
};

class TalkLayerFixture : public ::testing::Test {
 protected:
  enum : int { UP = 0, DOWN = 1, OK = 4, CANCEL = 5, HIDE = 6, SKIP = 7, AUTO = 10, HISTORY = 11, RELOAD = 12 };

  void SetUp() override {
    for (int b = 0; b < InputFunctionLayer::kButtonCount; ++b) input->AddKey(b, uint8_t(b + 1));
    layer.GetScriptHost().SetSink([this](const std::string& text) { output += text; });
    auto drawLayer = std::make_unique<CFakeADVDrawLayer>(layer.GetDrawFunctionLayer(), &layer);
    fake = drawLayer.get();
    ASSERT_TRUE(layer.CreateDrawLayer(std::move(drawLayer))) << output;
    layer.GetDrawFunctionLayer()->Add(1000, probe);
    fake->Take();
  }

  // One frame with exactly these buttons down.
  void Frame(std::set<int> down = {}) {
    keys->keys.clear();
    for (int b : down) keys->keys.insert(uint8_t(b + 1));
    layer.Update();
  }
  // A press: one frame down, then `after` frames with nothing down.
  void Press(int button, int after = 1) {
    Frame({button});
    for (int i = 0; i < after; ++i) Frame();
  }
  // Starts the scene with this source at the next update, and runs that update.
  void Start(const std::string& source, const std::string& path = "talk/script/scene.lua") {
    layer.scenes[path] = source;
    layer.BeginScene(path);
    Frame();
  }

  // A global of the scene's Lua state: its number, or -1 when it is no number.
  double Number(const char* name) {
    lua_State* L = layer.GetScriptHost().GetState();
    if (L == nullptr) return -1;
    lua_getglobal(L, name);
    const double value = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : -1;
    lua_pop(L, 1);
    return value;
  }
  std::string Text(const char* name) {
    lua_State* L = layer.GetScriptHost().GetState();
    if (L == nullptr) return "";
    lua_getglobal(L, name);
    const std::string value = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return value;
  }

  std::shared_ptr<CHeldKeys> keys = std::make_shared<CHeldKeys>();
  std::shared_ptr<InputFunctionLayer> input = std::make_shared<InputFunctionLayer>(keys);
  std::shared_ptr<CFakeFont> font = std::make_shared<CFakeFont>();
  std::shared_ptr<CRecordingDraw> draw = std::make_shared<CRecordingDraw>();
  CTestLayer layer{draw, font, input};
  CFakeADVDrawLayer* fake = nullptr;
  std::shared_ptr<CProbeObject> probe = std::make_shared<CProbeObject>();
  std::string output;
};
