#pragma once
// The main task manager: the task list the frame loop runs, holding the task of the current scene.
// Anyone may ask for another scene at any time; the request is applied at the end of the frame by
// SwitchScene, which starts the new scene's task and then kills the old one, so that the old scene runs
// to the end of the frame and the new one from the next frame on.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "src/shell/CCreatorTable.h"
#include "src/shell/CTaskManager.h"
#include "src/shell/ITask.h"

enum class SceneId : int32_t {
  None = 0,
  FirstBoot = 1,
  UpdateConfirm = 2,
  Title = 3,
  StageSelect = 4,
  Ingame = 5,
  NetWorkEntry = 6,
  NetWorkClose = 7,
};

constexpr int32_t kSceneCount = 8;  // ids 0 to 7; 0 has no task

class CMainTaskManager : public CTaskManager {
 public:
  // The scene table: scene id (1 to 7) -> creator of its task; each scene registers its own entry.
  using SceneTable = CCreatorTable<SceneId, ITask>;
  using SceneCreator = SceneTable::Creator;

  // Creates the instance when there is none; returns it.
  static CMainTaskManager* CreateInstance();
  // The instance, or null before CreateInstance.
  static CMainTaskManager* GetInstance();
  // Deletes the instance (shut-down and tests); its remaining tasks are removed and destroyed.
  static void DestroyInstance();

  // An empty creator clears the entry; ids outside 1 to 7 are ignored.
  static void SetSceneCreator(SceneId scene, SceneCreator creator);
  static void ClearSceneCreators();
  // The scene can be asked for: None (no scene), or a scene with an entry.
  static bool HasScene(SceneId scene);

  // Asks for a scene; applied by the next SwitchScene. A later request replaces an earlier one. A scene
  // without an entry is refused here (false, logged) and the pending request stays as it was: asked for at
  // the end of a fade, it would otherwise leave the screen covered with nothing running.
  bool RequestScene(SceneId scene);
  // Asks for the current scene to start again from its beginning (a new task), applied by the next
  // SwitchScene unless another scene is asked for meanwhile.
  void RequestSceneRestart();
  // End of frame: applies a pending request for a scene other than the current one, or a restart.
  void SwitchScene();

  // The starter of every scene: when the scene has no running task, creates one through the scene table
  // and adds it. Returns the scene's running task (null when the scene has no creator).
  ITask* StartSceneTask(SceneId scene);
  // The running task of a scene, or null; cleared when the scene is left or its task is gone.
  ITask* GetSceneTask(SceneId scene) const;

  bool IsChangeRequested() const { return changeRequested_; }
  SceneId GetRequestedScene() const { return requestedScene_; }
  SceneId GetCurrentScene() const { return currentScene_; }

 private:
  CMainTaskManager() = default;
  void LeaveScene(SceneId scene);

  bool changeRequested_ = false;
  bool restartRequested_ = false;
  SceneId requestedScene_ = SceneId::None;
  SceneId currentScene_ = SceneId::None;
  // Not owning: the list owns the scene tasks.
  std::array<std::weak_ptr<ITask>, kSceneCount> sceneTasks_;
};

// The in-game scene's starter: starts its task when it is not running (creating the manager if needed).
ITask* StartIngameTask();
