#pragma once
// A save folder in a fresh temporary directory, the default key map, and devices the scenes read, driven
// frame by frame: a frame sets the held keys and pad state, the frame's key event, evaluates the buttons
// and runs the scene's update.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "src/scenes/CKeyConfigManager.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/GamePorts.h"
#include "src/shell/ITask.h"
#include "src/shell/InputDevices.h"
#include "src/shell/KeyMap.h"
#include "src/shell/SaveData.h"
#include "src/shell/SoundRequest.h"
#include "tests/src/shell/RecordingPorts.h"

namespace scene_test {

inline int32_t& FrameKey() {
  static int32_t key = 0;
  return key;
}
inline int32_t ReadFrameKey() { return FrameKey(); }
inline std::vector<int32_t>& Sounds() {
  static std::vector<int32_t> sounds;
  return sounds;
}
inline void RecordSound(int32_t id) { Sounds().push_back(id); }

// A music module that starts and plays nothing, keeping the files it was asked for.
inline std::vector<std::string>& MusicFiles() {
  static std::vector<std::string> files;
  return files;
}
inline bool MusicInit() { return true; }
inline IMusicPlayer* MusicCreate(const char* file, int) {
  MusicFiles().push_back(file);
  return nullptr;
}
inline IMusicPlayer* MusicChain(const char* const*, int, int) { return nullptr; }
inline void MusicCommit() {}
inline void MusicRoot(int, const char*, const char*) {}
inline void MusicEnd() {}
inline const stMusicModuleExports* SilentModule() {
  static const stMusicModuleExports module{&MusicInit, &MusicCreate, &MusicChain, &MusicCommit, &MusicRoot, &MusicEnd};
  return &module;
}

// DirectInput codes used by the tests.
constexpr int kEsc = 1, kF1 = 59, kF12 = 88, kW = 17, kS = 31, kA = 30, kD = 32, kJ = 36, kK = 37, kL = 38,
              kU = 22, kP = 25, kZ = 44, kUp = 200, kDown = 208, kLeft = 203, kRight = 205, kReturn = 28;

// Idle tasks for the scenes a scene under test leads to, so that its requests for them are accepted; a scene
// that already has an entry keeps it.
inline void StandInScenes(std::initializer_list<SceneId> scenes) {
  for (SceneId scene : scenes) {
    if (!CMainTaskManager::HasScene(scene)) {
      CMainTaskManager::SetSceneCreator(scene, [scene] { return std::make_shared<ITask>(static_cast<int32_t>(scene)); });
    }
  }
}

// The front end's scenes (network play is not built, so it is not among them).
inline void StandInFrontEnd() {
  StandInScenes({SceneId::FirstBoot, SceneId::UpdateConfirm, SceneId::Title, SceneId::StageSelect, SceneId::Ingame});
}

class SceneInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-scenes-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    SetSaveFolder(dir_);
    SetSaveFileOps(nullptr);
    DestroySaveData();
    SetDefaultKeyMap();
    SystemKeyboardFlag() = 0;
    ResetButtonStates();
    SetInputDevices(&devices_);
    FrameKey() = 0;
    Sounds().clear();
    GamePorts::Reset();
    GamePorts::SetKeyEvents(std::make_shared<porttest::CCallingKeyEvents>(&ReadFrameKey));
    GamePorts::SetSounds(std::make_shared<porttest::CCallingSounds>(&RecordSound));
  }
  void TearDown() override {
    GamePorts::Reset();
    GamePorts::SetSounds(nullptr);
    GamePorts::SetKeyEvents(nullptr);
    SetInputDevices(nullptr);
    ResetButtonStates();
    SetDefaultKeyMap();
    DestroySaveData();
    SetSaveFolder("");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // One frame with the devices as they are and `key` as the frame's key event.
  void Frame(int32_t key = 0) {
    FrameKey() = key;
    UpdateButtonStates();
    update_();
  }
  // A key pressed for one frame and released in the next.
  void Tap(int key) {
    devices_.keys[key] = 1;
    Frame(key);
    devices_.keys[key] = 0;
    Frame(0);
  }
  void TapKeys(std::initializer_list<int> keys) {
    for (int key : keys) Tap(key);
  }
  // A pad button pressed for one frame and released in the next.
  void TapPad(int pad, int button) {
    devices_.pads[pad].buttons[button] = 1;
    Frame();
    devices_.pads[pad].buttons[button] = 0;
    Frame();
  }
  // The pad's hat pushed for one frame and centred in the next.
  void TapHat(int pad, int degrees) {
    devices_.pads[pad].hat = degrees;
    Frame();
    devices_.pads[pad].hat = -1;
    Frame();
  }
  void PlugPad(int pad) {
    devices_.padPresent[pad] = true;
    devices_.pads[pad].hat = -1;
  }

  std::string KeyMapFile() const {
    std::ifstream in(KeyMapPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool HasKeyMapFile() const { return std::filesystem::exists(KeyMapPath()); }

  std::string dir_;
  CDeviceSnapshot devices_;
  std::function<void()> update_ = [] {};
};

// "KeyMap.ini" with every player on the defaults except player 1's block.
inline std::string KeyMapText(const std::string& player1) {
  const std::string defaults =
      "PADNO=0\r\nKEYBOARD=1\r\nOK=0\r\nCANCEL=1\r\nSPECIAL=0\r\nJUMP=1\r\nDASH=2\r\nCURSOL=3\r\nPAUSE=6\r\n"
      "KEY_UP=200\r\nKEY_DOWN=208\r\nKEY_RIGHT=205\r\nKEY_LEFT=203\r\nKEY_OK=44\r\nKEY_CANCEL=45\r\n"
      "KEY_SPECIAL=44\r\nKEY_JUMP=45\r\nKEY_DASH=46\r\nKEY_CURSOL=47\r\nKEY_PAUSE=30\r\n";
  std::string text = "[SYSTEM]\r\nKEYBOARD=0\r\n[PLAYER1]\r\n" + player1;
  for (int n = 2; n <= 4; ++n) text += "[PLAYER" + std::to_string(n) + "]\r\n" + defaults;
  return text;
}

// Player 1 on W S A D: J OK, K cancel, L dash, K jump, J special, U communication, P pause (pad defaults).
constexpr char kPlayer1Wasd[] =
    "PADNO=0\r\nKEYBOARD=1\r\nOK=0\r\nCANCEL=1\r\nSPECIAL=0\r\nJUMP=1\r\nDASH=2\r\nCURSOL=3\r\nPAUSE=6\r\n"
    "KEY_UP=17\r\nKEY_DOWN=31\r\nKEY_RIGHT=32\r\nKEY_LEFT=30\r\nKEY_OK=36\r\nKEY_CANCEL=37\r\n"
    "KEY_SPECIAL=36\r\nKEY_JUMP=37\r\nKEY_DASH=38\r\nKEY_CURSOL=22\r\nKEY_PAUSE=25\r\n";

}  // namespace scene_test
