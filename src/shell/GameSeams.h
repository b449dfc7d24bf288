#pragma once
// The owners that the game's start-up, frame loop and shut-down call but that live in other parts of the
// game (talk scenes, the world map, stage play, network play, the version check). Each owner fills its
// entries when it is linked in; an empty entry is a step that has nothing to do yet, so the start-up and
// the loop run the same order whatever is present.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class CStateHash;

struct stGameSeams {
  // Start-up (the game's Init), before anything is configured: the updater hand-over on the command line
  // (wait for a predecessor, swap in a new updater, restart). Returns false when the process must end at
  // once with exit code 0 (it started another copy of itself).
  std::function<bool(int argc, char** argv)> handOver;
  // Start-up: read the installed version; start the background update check (only when the option is on).
  std::function<void()> initLocalVersion;
  std::function<void()> startUpdateCheck;

  // Main's set-up, in this order, and the matching shut-down steps.
  std::function<void()> createTalkManager;        // the talk-scene manager, created and initialised once
  std::function<void()> destroyTalkManager;
  std::function<void()> applyTalkKeyConfig;       // the talk scenes' bindings rebuilt from the key map
  std::function<void()> loadStageSelectMap;       // the world map, created and read
  std::function<void()> loadStageCatalogue;       // the stage list
  std::function<void()> releaseStageCatalogue;    // every stage record, then the catalogue
  std::function<void()> createDrawRequestQueue;   // created if absent, with its off-screen target
  std::function<void()> releaseDrawRequestQueue;  // its off-screen texture, then the queue
  std::function<void()> createRunState;           // the per-run state and the in-game singletons
  std::function<void()> deleteRunState;

  // The frame: the per-run state's per-frame event flag; network play replaces the local frame while on.
  std::function<void()> clearFrameEvents;
  std::function<bool()> isNetworkPlay;
  std::function<void()> runNetworkFrame;
  // The simulation's state after a frame (the per-run state, then every actor in list order): fed into the
  // frame's hash, or as text, one line per record, for --state-dump and desync reports.
  std::function<void(CStateHash& hash)> hashSimulation;
  std::function<std::string()> dumpSimulation;

  // The title: a local game of `players` (1..4) from save slot `slot`: the first `players` marked present,
  // the player count set and the per-run state loaded from the slot.
  std::function<void(int32_t players, int32_t slot)> startLocalGame;
  // The title, every frame: the per-run state made when it is absent.
  std::function<void()> ensureRunState;
  // The options screen and the title: the per-run play-mode flag (0 friendly, 1 the other mode).
  std::function<void(int32_t mode)> setPlayModeFlag;

  // Shut-down: close a running network game; remove an open port mapping (waits for its job).
  std::function<void()> closeNetworkGame;
  std::function<void()> closePortMapping;
};

// The process's seams; tests may fill and clear them.
stGameSeams& GameSeams();
void ClearGameSeams();

// Calls an entry when it is filled.
template <class F, class... A>
void CallSeam(const F& entry, A&&... args) {
  if (entry) entry(std::forward<A>(args)...);
}
