#pragma once
// The in-game scene run in-process: stages generated into a temporary program folder, a test player whose
// lives, defeat and events a test controls and reads, and a frame step that does what the game's frame loop
// does around the scene's task (the fade's tick, player 1's buttons, update, draw inside a scene).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <msgpack.hpp>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/GamePorts.h"
#include "src/shell/SaveData.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CIngameTask.h"
#include "src/stage/IngameStateRequest.h"
#include "tests/engine/file/FileTestUtil.h"
#include "tests/src/stage/ActTestSupport.h"
#include "tests/src/stage/DrawQueueTestSupport.h"

namespace ingametest {

struct stPlace {
  int32_t kind, column, row;
};

struct stMap {
  int32_t id = 0;
  int32_t width = 30;
  int32_t height = 12;
  int32_t background = 0;
  int32_t timeLimit = 0;  // seconds
  std::vector<stPlace> places{{300, 2, 9}};
};

// A stage file as the stage tools write it: a floor of solid tiles on the last two rows.
inline kvtest::Bytes EncodeStage(const std::vector<stMap>& maps) {
  msgpack::sbuffer buffer;
  msgpack::packer<msgpack::sbuffer> pk(buffer);
  auto text = [&pk](const std::string& s) {
    pk.pack_v4raw(static_cast<uint32_t>(s.size()));
    pk.pack_v4raw_body(s.data(), static_cast<uint32_t>(s.size()));
  };
  // msgpack-c writes an integral double as an integer; the stage reader wants the float.
  auto zero = [&buffer] { buffer.write("\xcb\0\0\0\0\0\0\0\0", 9); };
  pk.pack_array(5);
  pk.pack_array(static_cast<uint32_t>(maps.size()));
  for (const stMap& m : maps) {
    pk.pack_array(13);
    text("");
    pk.pack(int32_t{0});  // music
    pk.pack(m.background);
    pk.pack(m.height);
    pk.pack(m.id);
    pk.pack_array(static_cast<uint32_t>(m.width * m.height));
    for (int32_t i = 0; i < m.width * m.height; ++i) {
      pk.pack_array(1);
      pk.pack(i / m.width >= m.height - 2 ? int32_t{4} : int32_t{0});
    }
    pk.pack(int32_t{0});
    text("");
    pk.pack_array(static_cast<uint32_t>(m.places.size()));
    for (const stPlace& p : m.places) {
      pk.pack_array(13);
      pk.pack(int32_t{0});
      pk.pack(int32_t{0});
      pk.pack(int32_t{0});
      pk.pack(p.kind);
      for (int f = 0; f < 4; ++f) zero();
      pk.pack(int32_t{0});
      pk.pack(int32_t{0});
      pk.pack(int32_t{0});
      pk.pack(p.column);
      pk.pack(p.row);
    }
    pk.pack(int32_t{0});  // scroll angle
    pk.pack(int32_t{0});  // scroll speed
    pk.pack(m.timeLimit);
    pk.pack(m.width);
  }
  pk.pack(int32_t{1});
  text("");
  text("test");
  pk.pack(int32_t{0});
  return kvtest::Bytes(buffer.data(), buffer.data() + buffer.size());
}

// A player the test drives: out when told (or started dead), counting what the stage does to it.
class CTestPlayer : public CActPlayer {
 public:
  bool IsDead() override { return out; }
  void OnEvent(int32_t code) override {
    if (code == kEventStartDead) out = true;
    events.push_back(code);
  }
  void PreUpdate() override { ++preUpdates; }
  void Update() override { ++updates; }
  void PostUpdate() override { ++postUpdates; }
  void AfterCollision() override { ++afterCollisions; }
  int32_t CountEvents(int32_t code) const {
    int32_t n = 0;
    for (int32_t e : events) n += e == code;
    return n;
  }

  bool out = false;
  std::vector<int32_t> events;
  int32_t preUpdates = 0, updates = 0, postUpdates = 0, afterCollisions = 0;
};

// A scene that stands for the stage select and the title when the scene is left.
class CIdleTask : public ITask {
 public:
  CIdleTask() : ITask(0) {}
};

class IngameFixture : public drawtest::DrawFixture {
 protected:
  void SetUp() override {
    drawtest::DrawFixture::SetUp();
    Prepare();
  }
  // A fresh scene for the next case of a table: everything but the device set up again.
  void Restart() {
    Reset();
    VeskFile::Finalize();
    Prepare();
  }
  void Prepare() {
    Reset();
    CBGMManager::SetModuleLoader(&acttest::NoMusicModule);
    CActMap::RegisterEntries();
    CActPlayerFactory::Entries().RegisterRange(300, 303, [this]() -> std::shared_ptr<CActPlayer> {
      auto p = std::make_shared<CTestPlayer>();
      made_.push_back(p);
      return p;
    });
    ASSERT_FALSE(dir_.Path().empty());
    WriteStage(1, 1, {stMap{}});
    ASSERT_TRUE(VeskFile::Initialize(dir_.Path().c_str()));
    VeskFile::SetPackFile(1, "data", "data.bin");
    SetSaveFolder(dir_.Path() + "/save");
    ASSERT_TRUE(CreateSaveFolder());
    ResetSaveData(GetSaveData());
    CMainTaskManager::CreateInstance();
    for (SceneId scene : {SceneId::StageSelect, SceneId::Title, SceneId::NetWorkClose}) {
      CMainTaskManager::SetSceneCreator(scene, [] { return std::make_shared<CIdleTask>(); });
    }
  }
  void TearDown() override {
    task_.reset();
    Reset();
    VeskFile::Finalize();
    SetSaveFolder("");
    CBGMManager::SetModuleLoader(nullptr);
    drawtest::DrawFixture::TearDown();
  }
  static void Reset() {
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    DestroyIngameSingletons();
    acttest::ResetStage();
    // The ports as the game wires them; a test may put its own in.
    GamePorts::Reset();
    GamePorts::SetIngameStates(MakeIngameStateForwarder());
    DeleteSceneRequest();
    ResetButtonStates();
    DestroySaveData();
  }

  void WriteStage(int32_t world, int32_t stage, const std::vector<stMap>& maps) {
    kvtest::WriteBytes(dir_.Path() + "/data/stage/" + std::to_string(world) + "_" + std::to_string(stage) + ".dsm",
                       EncodeStage(maps));
  }

  // A local game of `players` from save slot 0, entering stage world-stage as the stage select does.
  void StartGame(int32_t players, int32_t world = 1, int32_t stage = 1) {
    GetSaveData().currentSlot = 0;
    for (int i = 0; i < kSavePlayerCount; ++i) GetSaveData().slots[0].lives[i] = 5;
    CIngameConstant* run = CIngameConstant::GetInstance();
    run->ResetPlayers();
    run->playerCount = players;
    run->LoadFromSaveSlot();
    run->position = stStagePosition{};
    run->position.world = world;
    run->position.stage = stage;
    run->startFixed = 0;
    task_ = std::make_shared<CIngameTask>(0);
  }

  // One frame of the game's loop around the scene's task.
  void Frame(uint16_t pressed = 0, bool draw = false) {
    UpdateSceneRequest();
    ButtonStates()[0].pressed = pressed;
    task_->Update();
    if (draw) {
      ASSERT_TRUE(Vesk3D::BeginScene());
      task_->Draw();
      Vesk3D::EndScene();
    }
    ButtonStates()[0].pressed = 0;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Frames until the named state is on top (at most `limit`); false when it never was.
  bool RunUntil(const std::string& state, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (StateName() == state) return true;
      Frame();
    }
    return StateName() == state;
  }
  static std::string StateName() {
    return CIngameStateManager::HasInstance() ? CIngameStateManager::GetInstance()->GetCurrentStateName() : "";
  }
  static void Ask(const char* state) { CIngameStateManager::GetInstance()->ChangeState(state, 0.0f); }
  static CIngameConstant& Run() { return *CIngameConstant::GetInstance(); }
  static SceneId RequestedScene() { return CMainTaskManager::GetInstance()->GetRequestedScene(); }
  // The players of the current load, by player number.
  std::vector<CTestPlayer*> Players() const {
    std::vector<CTestPlayer*> out;
    CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
    for (int32_t i = 0; i < monitor->GetPlayerCount(); ++i)
      out.push_back(static_cast<CTestPlayer*>(monitor->GetPlayer(i)));
    return out;
  }

  kvtest::TempDir dir_;
  std::shared_ptr<CIngameTask> task_;
  std::vector<std::weak_ptr<CTestPlayer>> made_;
};

}  // namespace ingametest
