#include "src/shell/CMainTaskManager.h"

#include <utility>

#include "engine/core/VeskLog.h"

namespace {
// Never destroyed at exit: the shut-down ends the scenes in order while every singleton they reach lives. An exit
// from inside a scene would otherwise end its task after the singletons made since (in a stage, the state
// machine), whose holders the exit has already destroyed.
std::unique_ptr<CMainTaskManager>& Instance() {
  static std::unique_ptr<CMainTaskManager>* const instance = new std::unique_ptr<CMainTaskManager>;
  return *instance;
}

CMainTaskManager::SceneTable& Scenes() {
  static CMainTaskManager::SceneTable table("CMainTaskManager");
  return table;
}

bool HasTaskSlot(SceneId scene) {
  const auto id = static_cast<int32_t>(scene);
  return id >= 1 && id < kSceneCount;
}
}  // namespace

CMainTaskManager* CMainTaskManager::CreateInstance() {
  auto& instance = Instance();
  if (!instance) instance.reset(new CMainTaskManager());
  return instance.get();
}

CMainTaskManager* CMainTaskManager::GetInstance() { return Instance().get(); }

void CMainTaskManager::DestroyInstance() { Instance().reset(); }

void CMainTaskManager::SetSceneCreator(SceneId scene, SceneCreator creator) {
  if (!HasTaskSlot(scene)) return;
  Scenes().Register(scene, std::move(creator));
}

void CMainTaskManager::ClearSceneCreators() { Scenes().Clear(); }

bool CMainTaskManager::HasScene(SceneId scene) { return scene == SceneId::None || Scenes().Has(scene); }

bool CMainTaskManager::RequestScene(SceneId scene) {
  if (!HasScene(scene)) {
    VeskLog::WriteError("CMainTaskManager: scene %d is not available; the request is refused", static_cast<int>(scene));
    return false;
  }
  requestedScene_ = scene;
  changeRequested_ = true;
  return true;
}

void CMainTaskManager::RequestSceneRestart() { restartRequested_ = true; }

void CMainTaskManager::SwitchScene() {
  if (restartRequested_ && (!changeRequested_ || requestedScene_ == currentScene_)) {
    restartRequested_ = false;
    LeaveScene(currentScene_);
    if (HasTaskSlot(currentScene_)) StartSceneTask(currentScene_);
    return;
  }
  restartRequested_ = false;
  // An equal request stays pending and does nothing until another request replaces it.
  if (!changeRequested_ || requestedScene_ == currentScene_) return;
  const SceneId next = requestedScene_;
  if (HasTaskSlot(next)) StartSceneTask(next);
  LeaveScene(currentScene_);
  currentScene_ = next;
  requestedScene_ = SceneId::None;
  changeRequested_ = false;
}

ITask* CMainTaskManager::StartSceneTask(SceneId scene) {
  if (!HasTaskSlot(scene)) return nullptr;
  auto& slot = sceneTasks_[static_cast<size_t>(scene)];
  if (std::shared_ptr<ITask> running = slot.lock()) return running.get();
  std::shared_ptr<ITask> task = Scenes().Create(scene);
  if (!task) return nullptr;
  slot = task;
  AddTask(task);
  return task.get();
}

ITask* CMainTaskManager::GetSceneTask(SceneId scene) const {
  if (!HasTaskSlot(scene)) return nullptr;
  return sceneTasks_[static_cast<size_t>(scene)].lock().get();
}

void CMainTaskManager::LeaveScene(SceneId scene) {
  if (!HasTaskSlot(scene)) return;
  auto& slot = sceneTasks_[static_cast<size_t>(scene)];
  if (std::shared_ptr<ITask> running = slot.lock()) running->Kill();
  slot.reset();
}

ITask* StartIngameTask() { return CMainTaskManager::CreateInstance()->StartSceneTask(SceneId::Ingame); }
