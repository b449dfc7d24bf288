/*
 * Gives each clear-state test a freshly reset stage and catches its side effects in two lists.
 * SetUp points the save code at a new folder before it drops and refills the save data, then
 * installs ports that pass sounds and state requests to Sounds() and Requests(). A test calls
 * SetPlayers to fill the run state and the player monitor, sets the OK button with PressOk and
 * reads the lists. TearDown undoes this, with the base fixture last.
 */
#pragma once
// Shared by the clear-state tests: fresh stage singletons, the save folder in a temporary directory with the
// default records and slot 1 in use, the sounds and state requests recorded, and players registered with
// the monitor.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/ButtonState.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/SaveData.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CBgManager.h"
#include "src/stage/CIndiManager.h"
#include "src/stage/IngameStateRequest.h"
#include "tests/src/shell/RecordingPorts.h"
#include "tests/src/stage/ActTestSupport.h"

namespace cleartest {

// A function-local static because the ports take plain function pointers, which carry no state.
// The list outlives a test, so SetUp empties it.
inline std::vector<int32_t>& Sounds() {
  static std::vector<int32_t> sounds;
  return sounds;
}
inline std::vector<std::string>& Requests() {
  static std::vector<std::string> requests;
  return requests;
}
inline void NoteSound(int32_t id) { Sounds().push_back(id); }
inline void NoteRequest(const char* name) { Requests().emplace_back(name); }

struct stPlayer {
  int32_t power = 2;
  int32_t lives = 5;
  bool dead = false;
  bool present = true;
  int32_t coins = 0;
};

class ClearFixture : public acttest::StageFixture {
 protected:
  void SetUp() override {
    acttest::StageFixture::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-clear-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so dir_ is copied only
    // afterwards. A failure ends SetUp, and gtest then skips the test body.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    SetSaveFolder(dir_);
    SetSaveFileOps(nullptr);
    DestroySaveData();
    ResetSaveData(GetSaveData());
    GetSaveData().currentSlot = 1;
    DeleteSceneRequest();
    ResetButtonStates();
    Sounds().clear();
    Requests().clear();
    GamePorts::SetSounds(std::make_shared<porttest::CCallingSounds>(&NoteSound));
    GamePorts::SetIngameStates(std::make_shared<porttest::CCallingIngameStates>(&NoteRequest));
    CIndiManager::DestroyInstance();
  }
  void TearDown() override {
    players_.clear();
    GamePorts::SetSounds(nullptr);
    GamePorts::Reset();
    DeleteSceneRequest();
    ResetButtonStates();
    CIndiManager::DestroyInstance();
    CBgManager::DestroyInstance();  // the clear's draw makes it
    SetSaveFolder("");
    DestroySaveData();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    acttest::StageFixture::TearDown();
  }

  // Players 0.. registered with the monitor in order, the per-run count and presence set from them.
  void SetPlayers(const std::vector<stPlayer>& players) {
    CIngameConstant* run = CIngameConstant::GetInstance();
    run->playerCount = static_cast<int32_t>(players.size());
    // Clears all slots first: after a call with two players, slots from 2 on keep no presence from
    // an earlier call.
    for (int32_t i = 0; i < kRunPlayers; ++i) run->present[i] = 0;
    for (size_t i = 0; i < players.size(); ++i) {
      const stPlayer& s = players[i];
      auto p = std::make_shared<CActPlayer>();
      p->SetKind(kActorPlayer);
      p->SetPlayerIndex(static_cast<int32_t>(i));
      p->ResetPosition();  // max power 3
      p->SetPower(s.power);
      p->SetLives(s.lives);
      p->SetCoins(s.coins);
      if (s.dead) p->OnEvent(kEventStartDead);
      // Presence sets only the run's flag; an absent player is still registered and keeps its
      // index.
      run->present[i] = s.present ? 1 : 0;
      CPlayerMonitor::GetInstance()->AddPlayer(p.get());
      players_.push_back(p);
    }
  }
  static void PressOk(bool pressed) { ButtonStates()[0].pressed = pressed ? BUTTON_OK : 0; }

  std::string dir_;
  std::vector<std::shared_ptr<CActPlayer>> players_;
};

}  // namespace cleartest
