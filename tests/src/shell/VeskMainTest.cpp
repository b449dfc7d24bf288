// The game's Init, Main and message hook, booted in this process on the sample data, headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/file/VeskFile.h"
#include "engine/sound/VeskSound.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/DebugMenu.h"
#include "src/shell/GamePorts.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/KeyMap.h"
#include "src/shell/SaveData.h"
#include "src/shell/VeskMain.h"
#include "tests/engine/app/EngineFixture.h"
#include "tests/engine/core/TempDir.h"
#include "tests/src/shell/RecordingPorts.h"

namespace {

const std::string kSample = std::string(KV_GENERATED_DIR) + "/sample";

// A scene that only records that it ran.
class CProbeScene : public ITask {
 public:
  explicit CProbeScene(int32_t id) : ITask(id) {}
};

class VeskMainTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    GamePorts::Reset();
    DestroySaveData();
    env.clock = fake;
    env.video = video;
    env.messageBox = boxes;
    env.lockFolder = saves.Path().string();
    env.nullAudio = true;
    options.headless = true;
    options.programDir = kSample;
    options.saveDir = saves.Path().string();
    options.frames = 3;
    SetMainTrace([this](const char* step) { steps.push_back(step); });
    content->onRegisterScenes = [this] {
      for (int id = 1; id < kSceneCount; ++id) {
        CMainTaskManager::SetSceneCreator(static_cast<SceneId>(id), [this, id] {
          started.push_back(static_cast<SceneId>(id));
          return std::make_shared<CProbeScene>(id);
        });
      }
    };
    GamePorts::SetContent(content);
  }
  void TearDown() override {
    SetMainTrace(nullptr);
    CMainTaskManager::ClearSceneCreators();
    GamePorts::Reset();
    DestroySaveData();
    SetSaveFolder("");
    EngineFixture::TearDown();
  }

  int Boot() {
    char arg0[] = "kovelin";
    char* argv[] = {arg0, nullptr};
    return Vesk::Boot(1, argv, GameCallbacks(1, argv), options, env);
  }
  size_t StepAt(const std::string& name) const {
    return static_cast<size_t>(std::find(steps.begin(), steps.end(), name) - steps.begin());
  }

  CTempDir saves;
  Vesk::stBootEnvironment env;
  Vesk::stLaunchOptions options;
  // Set-up steps and port calls, in one list.
  std::shared_ptr<porttest::Marks> marks = std::make_shared<porttest::Marks>();
  std::vector<std::string>& steps = *marks;
  std::shared_ptr<porttest::CRecordingContent> content = std::make_shared<porttest::CRecordingContent>(marks);
  std::vector<SceneId> started;
};

TEST_F(VeskMainTest, SetUpAndShutDownRunInTheirOrderAroundThePorts) {
  // Each port call leaves a mark in the same trace, so its place among the steps shows.
  GamePorts::SetVersionCheck(std::make_shared<porttest::CRecordingVersionCheck>(marks));
  GamePorts::SetTalkManager(std::make_shared<porttest::CRecordingTalkManager>(marks));
  GamePorts::SetNetworkPlay(std::make_shared<porttest::CRecordingNetworkPlay>(marks));
  GamePorts::SetPortMapping(std::make_shared<porttest::CRecordingPortMapping>(marks));

  ASSERT_EQ(Boot(), 0);
  EXPECT_TRUE(boxes->Boxes().empty());
  const std::vector<std::string> order = {
      "hand-over", "+hand-over", "engine settings", "title data", "tables", "save folder", "save data", "version",
      "+version", "+update check", "sound settings", "main task manager", "engine", "ports", "seed", "priority",
      "input devices", "render states", "camera", "fade", "game font", "font sprites", "dialog font", "save data",
      "sound effects", "music", "key map", "talk manager", "+talk", "stage-select map", "+map", "stage catalogue",
      "+stages", "images", "draw-request queue", "+queue", "run state", "+run", "scenes", "+scenes", "first scene",
      "network game", "+network", "pressed keys",
      // shut-down
      "close network game", "-network", "port mapping", "-upnp", "global save", "draw-request queue", "-queue",
      "images", "stage catalogue", "-stages", "talk manager", "-talk", "music", "sound effects", "run state", "-run",
      "main task manager"};
  EXPECT_EQ(steps, order);
  EXPECT_EQ(content->frameEvents, 3);
  EXPECT_EQ(content->hashes, 3);
  // Everything the game made is gone again.
  EXPECT_EQ(CMainTaskManager::GetInstance(), nullptr);
  EXPECT_EQ(GetGameCamera(), -1);
}

// The first scene: first boot without a save (and the save is not written until it has finished), else
// the update confirmation when the update check is on, else the title.
TEST_F(VeskMainTest, FirstSceneFollowsTheSaves) {
  struct stCase {
    const char* name;
    int updateCheck;  // -1: no save at all
    SceneId first;
  };
  const stCase cases[] = {{"no save", -1, SceneId::FirstBoot},
                          {"update check on", 1, SceneId::UpdateConfirm},
                          {"update check off", 0, SceneId::Title}};
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(saves.Path());
    std::filesystem::create_directories(saves.Path());
    if (c.updateCheck >= 0) {
      SetSaveFolder(saves.Path().string());
      stSaveData& data = CreateSaveData();
      ResetSaveData(data);
      data.global.updateCheck = static_cast<uint8_t>(c.updateCheck);
      ASSERT_EQ(WriteGlobalSave(data), 0);
      DestroySaveData();
    }
    started.clear();
    ASSERT_EQ(Boot(), 0);
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.front(), c.first);
    EXPECT_EQ(FirstBootFlag(), c.updateCheck < 0);
    // Without a save, the first-boot scene has not finished: nothing may be written at the end.
    EXPECT_EQ(std::filesystem::exists(saves.Path() / "globalsave.dat"), c.updateCheck >= 0);
  }
}

// A save slot and KeyMap.ini found damaged beside a whole backup: the game goes on from the backups, keeps
// the damaged files aside, and says so in a box each before any scene is made.
TEST_F(VeskMainTest, DamagedFilesBesideAWholeBackupAreToldBeforeTheFirstScene) {
  namespace fs = std::filesystem;
  SetSaveFolder(saves.Path().string());
  stSaveData& data = CreateSaveData();
  ResetSaveData(data);
  data.global.updateCheck = 0;
  ASSERT_EQ(WriteGlobalSave(data), 0);
  data.slots[0].coins[0] = 6;
  ASSERT_EQ(WriteSlotSave(0, data), 0);
  data.slots[0].coins[0] = 7;
  ASSERT_EQ(WriteSlotSave(0, data), 0);  // save00.dat (7 coins) and its backup (6)
  SetDefaultKeyMap();
  ASSERT_EQ(WriteKeyMap(), 0);
  KeyMaps()[0].keys[4] = 57;
  ASSERT_EQ(WriteKeyMap(), 0);  // KeyMap.ini (OK on space) and its backup (OK on Z)
  DestroySaveData();
  const fs::path slot = saves.Path() / "save00.dat", keys = saves.Path() / "KeyMap.ini";
  fs::resize_file(slot, 100);
  fs::resize_file(keys, 100);

  size_t boxesBeforeScenes = 0;
  content->onCreateRunState = [&] { boxesBeforeScenes = boxes->Boxes().size(); };
  ASSERT_EQ(Boot(), 0);
  ASSERT_EQ(boxes->Boxes().size(), 2u);
  EXPECT_EQ(boxesBeforeScenes, 2u);
  const std::string slotText = boxes->Boxes()[0].text, keysText = boxes->Boxes()[1].text;
  EXPECT_EQ(boxes->Boxes()[0].caption, "Save data");
  EXPECT_NE(slotText.find(slot.string() + " was damaged"), std::string::npos) << slotText;
  EXPECT_NE(slotText.find("goes on from its copy " + slot.string() + ".bak, as it was before the last save"),
            std::string::npos)
      << slotText;
  EXPECT_NE(slotText.find("moved to " + slot.string() + ".damaged-1"), std::string::npos) << slotText;
  EXPECT_NE(keysText.find(keys.string() + " was damaged"), std::string::npos) << keysText;
  EXPECT_NE(keysText.find("moved to " + keys.string() + ".damaged-1"), std::string::npos) << keysText;
  EXPECT_EQ(fs::file_size(slot.string() + ".damaged-1"), 100u);
  EXPECT_EQ(fs::file_size(keys.string() + ".damaged-1"), 100u);
  EXPECT_EQ(KeyMaps()[0].keys[4], 44) << "the backup's keys";
  EXPECT_NE(slotText.find(" was damaged (cut short: 100 of its 2600 bytes)"), std::string::npos) << slotText;
  EXPECT_NE(keysText.find(" was damaged (cut short: it ends inside a line)"), std::string::npos) << keysText;
  // The log keeps what the boxes said.
  std::ifstream logFile(saves.Path() / "kovelin-log.html", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find(slotText), std::string::npos) << log;
  EXPECT_NE(log.find(keysText), std::string::npos) << log;
  // The game put the backup in place of the slot file again.
  SetSaveFolder(saves.Path().string());
  stSaveData read{};
  ResetSaveData(read);
  ASSERT_EQ(ReadSlotSaves(read), 0);
  EXPECT_EQ(read.slots[0].coins[0], 6);
}

// Fonts, images and sounds of the sample data are in their slots during play.
TEST_F(VeskMainTest, SetUpFillsTheSlotsFromTheSampleData) {
  bool checked = false;
  content->onCreateRunState = [&checked] {
    checked = true;
    for (int slot = 0; slot < 5; ++slot) EXPECT_NE(FontSlot(slot), nullptr) << "font slot " << slot;
    for (int slot : {0, 3, 4, 7, 15, 27, 31, 53, 54, 61}) {
      const stImageSlot* s = GetImageSlot(slot);
      ASSERT_NE(s, nullptr);
      EXPECT_NE(s->texture, nullptr) << "image slot " << slot;
      EXPECT_NE(s->sprite, nullptr) << "image slot " << slot;
    }
    EXPECT_EQ(GetImageSlot(60)->texture, nullptr);  // no shield icon here
    EXPECT_NE(GetImageSlot(60)->sprite, nullptr);
    EXPECT_GE(GetDialogFont(), 0);
    EXPECT_GE(GetGameCamera(), 0);
  };
  ASSERT_EQ(Boot(), 0);
  EXPECT_TRUE(checked);
  // Everything released: no slot keeps a texture.
  for (int slot = 0; slot < 62; ++slot) {
    const stImageSlot* s = GetImageSlot(slot);
    if (s) {
      EXPECT_EQ(s->texture, nullptr) << "image slot " << slot;
    }
  }
}

// The screen stays covered from the first frame until a scene fades in.
TEST_F(VeskMainTest, TheScreenStartsCovered) {
  CSceneRequest seen;
  content->onFrameEvents = [&seen] { seen = *GetSceneRequest(); };
  ASSERT_EQ(Boot(), 0);
  EXPECT_EQ(seen.kind, CSceneRequest::kCover);
  EXPECT_TRUE(seen.done);
}

TEST(PressedKeysTest, KeyDownMarksTheTableUntilTheFrameEnds) {
  for (int k = 0; k < kPressedKeyCount; ++k) PressedKeys()[k] = 0;
  UserMessageProc(0x0100, 0x41, 0);   // WM_KEYDOWN 'A'
  UserMessageProc(0x0101, 0x42, 0);   // WM_KEYUP is not a press
  UserMessageProc(0x0100, 255, 0);    // outside the table
  UserMessageProc(0x0100, ~uintptr_t{0}, 0);
  EXPECT_TRUE(WasKeyPressed(0x41));
  EXPECT_FALSE(WasKeyPressed(0x42));
  EXPECT_FALSE(WasKeyPressed(255));
  EXPECT_FALSE(WasKeyPressed(-1));
  PressedKeys()[0x41] = 0;
}

// --- The debug menu and the pack test -------------------------------------------------------------

TEST(DebugMenuTest, TreeAndActions) {
  const stDebugMenuEntry& root = DebugMenuRoot();
  EXPECT_STREQ(root.label, "トップメニュー");
  const stDebugMenuEntry* game = root.child;
  ASSERT_NE(game, nullptr);
  EXPECT_STREQ(game->label, "ゲーム起動");
  EXPECT_STREQ(game->runningLabel, "ゲーム起動中");
  ASSERT_NE(game->next, nullptr);
  EXPECT_STREQ(game->next->label, "パックテスト");
  ASSERT_NE(game->next->next, nullptr);
  const stDebugMenuEntry* deeper = game->next->next;
  ASSERT_NE(deeper->child, nullptr);
  EXPECT_STREQ(deeper->child->label, "２つ目のメニュー");
  ASSERT_NE(deeper->child->next, nullptr);
  EXPECT_EQ(deeper->child->next->start, nullptr);

  CMainTaskManager* tasks = CMainTaskManager::CreateInstance();
  CMainTaskManager::SetSceneCreator(SceneId::Title, [] { return std::make_shared<ITask>(3); });
  game->start();
  EXPECT_EQ(tasks->GetRequestedScene(), SceneId::Title);
  game->stop();
  EXPECT_EQ(tasks->GetRequestedScene(), SceneId::None);
  CMainTaskManager::DestroyInstance();
  CMainTaskManager::ClearSceneCreators();

  game->next->start();
  TestPack* first = GetTestPack();
  ASSERT_NE(first, nullptr);
  game->next->start();
  EXPECT_EQ(GetTestPack(), first);  // one at a time
  game->next->stop();
  EXPECT_EQ(GetTestPack(), nullptr);
}

class PackFileTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir.Path() / "data" / "stage"); }
  void TearDown() override { VeskFile::Finalize(); }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir.Path() / "data" / name, std::ios::binary) << bytes;
  }
  // The slot's folder is listed when it is bound: after the files are in place.
  void Bind() {
    ASSERT_TRUE(VeskFile::Initialize(dir.Path().string().c_str()));
    VeskFile::SetPackFile(1, "data", "data.bin");
  }
  CTempDir dir;
};

TEST_F(PackFileTest, PrintsTheTextFormOrSaysWhyNot) {
  struct stCase {
    const char* name;
    std::string bytes;
    bool ok;
    const char* printed;  // the text form, or the start of the reason
  };
  const stCase cases[] = {
      // [1, "ab", {"k": -1}]
      {"good", std::string("\x93\x01\xa2" "ab\x81\xa1k\xff", 9), true, "[1,\"ab\",{\"k\":-1}]\n"},
      {"cut short", std::string("\x93\x01\xa2" "a", 4), false, "stage/cut short.dsm: not a MessagePack object"},
      {"trailing bytes", std::string("\x01\x02", 2), false, "stage/trailing bytes.dsm: 1 bytes after the object"},
      // An array that claims four billion elements in a file of six bytes is refused before allocating.
      {"huge count", std::string("\xdd\xff\xff\xff\xff\x01", 6), false, "stage/huge count.dsm: not a MessagePack"},
  };
  for (const stCase& c : cases) Put(std::string("stage/") + c.name + ".dsm", c.bytes);
  Bind();
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("stage/") + c.name + ".dsm";
    std::ostringstream out, err;
    EXPECT_EQ(PrintPackFile(name.c_str(), out, err), c.ok);
    const std::string got = c.ok ? out.str() : err.str();
    EXPECT_EQ(got.compare(0, std::string(c.printed).size(), c.printed), 0) << got;
  }
  std::ostringstream out, err;
  EXPECT_TRUE(PrintPackFile("stage/missing.dsm", out, err));  // a missing file prints nothing
  EXPECT_EQ(out.str() + err.str(), "");
}

}  // namespace
