#pragma once
// The in-game scene (scene 5): its task owns the in-game state machine, whose named states carry one stage
// from loading to tear-down, and makes and ends every in-game singleton: managers, camera, collision
// manager, player monitor. Everything a stage does happens inside one state-manager update and one
// state-manager draw a frame.
#include <memory>
#include <string>

#include "src/shell/CCreatorTable.h"
#include "src/shell/CStateManager.h"
#include "src/shell/ITask.h"

// The in-game state machine. Its clock counts frames (the task steps it by 1 a frame), so a request due
// now takes effect at the next frame's update, before any state's update of that frame.
class CIngameStateManager : public CStateManager {
 public:
  // Made on first use, enabled, with the first update pending (the first update enters the first state).
  static CIngameStateManager* GetInstance();
  static bool HasInstance();
  // Every stacked state left, then the manager deleted; the next GetInstance makes a new one.
  static void DestroyInstance();
};

// The eleven state names, in registration order (the first is where a stage starts).
extern const char* const kIngameStateNames[11];

// The in-game states by name: the scene's Init makes one of each name above through it. Filled with the
// game's states on first use; tests may replace an entry.
using IngameStateTable = CCreatorTable<std::string, IBaseState>;
IngameStateTable& IngameStateEntries();

class CIngameTask : public ITask {
 public:
  explicit CIngameTask(int32_t id = 0) : ITask(id) {}
  // Takes the stage down: actors first, then the managers they use.
  ~CIngameTask() override;

  // Init once, the bullet pool's recycling, then the state manager one frame on.
  void Update() override;
  void Draw() override;
  // The singletons, then the states; a manager that already held states is sent to the load state.
  void Init() override;
};

// Makes every in-game singleton that does not exist yet. The effect pool and the bullet pool are made by the
// load state.
void CreateIngameSingletons();
// Ends every in-game singleton that exists: the state manager, the effects and the actors first (an actor's
// end may still reach the monitor, the camera, the collision and effect managers), then the rest. The per-run
// state and the draw queue outlive the scene; the queue is emptied.
void DestroyIngameSingletons();

// Registers the scene's task with the main task manager.
void RegisterIngameScene();
