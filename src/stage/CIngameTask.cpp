#include "src/stage/CIngameTask.h"

#include <memory>

#include "engine/core/VeskLog.h"
#include "src/shell/CMainTaskManager.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CBgManager.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIndiManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/CStateIngameClear.h"
#include "src/stage/IngameStates.h"

namespace {

// The one state machine of the scene; it goes with the scene.
std::unique_ptr<CIngameStateManager>& Instance() {
  static std::unique_ptr<CIngameStateManager> instance;
  return instance;
}

void AddStateEntries(IngameStateTable& table) {
  table.Register(kIngameStateNames[0], IngameStateTable::Of<CStateIngameLoad>());
  table.Register(kIngameStateNames[1], IngameStateTable::Of<CStateIngameAction>());
  table.Register(kIngameStateNames[2], IngameStateTable::Of<CStateIngameClear>());
  table.Register(kIngameStateNames[3], IngameStateTable::Of<CStateIngamePause>());
  table.Register(kIngameStateNames[4], IngameStateTable::Of<CStateIngameStart>());
  table.Register(kIngameStateNames[5], IngameStateTable::Of<CStateIngameTalk>());
  table.Register(kIngameStateNames[6], IngameStateTable::Of<CStateIngameRelease>());
  table.Register(kIngameStateNames[7], IngameStateTable::Of<CStateIngameMapMove>());
  table.Register(kIngameStateNames[8], IngameStateTable::Of<CStateIngameDead>());
  table.Register(kIngameStateNames[9], IngameStateTable::Of<CStateIngameEnding>());
  table.Register(kIngameStateNames[10], IngameStateTable::Of<CStateIngameGoalWait>());
}

}  // namespace

const char* const kIngameStateNames[11] = {
    "CStateIngameLoad",  "CStateIngameAction", "CStateIngameClear",    "CStateIngamePause",
    "CStateIngameStart", "CStateIngameTalk",   "CStateIngameRelease",  "CStateIngameMapMove",
    "CStateIngameDead",  "CStateIngameEnding", "CStateIngameGoalWait",
};

IngameStateTable& IngameStateEntries() {
  static IngameStateTable table = [] {
    IngameStateTable states("CIngameStateManager");
    AddStateEntries(states);
    return states;
  }();
  return table;
}

CIngameStateManager* CIngameStateManager::GetInstance() {
  std::unique_ptr<CIngameStateManager>& instance = Instance();
  if (!instance) {
    instance = std::make_unique<CIngameStateManager>();
    instance->SetFirstUpdatePending(true);
    instance->SetEnabled(true);
  }
  return instance.get();
}

bool CIngameStateManager::HasInstance() { return Instance() != nullptr; }

void CIngameStateManager::DestroyInstance() {
  // Out of the singleton first: a state's OnLeave that asks for the manager must not find a half-ended one.
  std::unique_ptr<CIngameStateManager> doomed = std::move(Instance());
  if (doomed) doomed->LeaveAll();
}

void CreateIngameSingletons() {
  // The factories are tables of creators that need no making; the effect factory is not used by the game.
  CEffectManager::GetInstance();
  CActManager::Create();
  CIngameStateManager::GetInstance();
  CIngameCollManager::Create();
  CBgManager::GetInstance();
  CIndiManager::GetInstance();
  CCameraObject::Create();
  CPlayerMonitor::Create();
}

void DestroyIngameSingletons() {
  // No state runs any more (the pause menu's overlay is unhooked by its OnLeave).
  CIngameStateManager::DestroyInstance();
  // Effects hold their owners weakly; emptied first, they draw nothing of a dying actor.
  if (CEffectManager::HasInstance()) {
    CEffectManager::GetInstance()->RemoveAllTasks();
    CEffectManager::GetInstance()->ClearAll();
  }
  // The actors go while every manager they may reach still exists; the actor manager's teardown releases
  // the bullet pool.
  CActManager::DestroyInstance();
  CActBulletFactory::Release();
  CPlayerMonitor::DestroyInstance();
  CCameraObject::DestroyInstance();
  CEffectManager::DestroyInstance();
  CIngameCollManager::DestroyInstance();
  CBgManager::DestroyInstance();
  CIndiManager::DestroyInstance();
  // A stage left between a draw and its flush leaves nothing queued for the next scene. At the game's end the
  // queue may be gone already; it is not made again (its target would outlive the device).
  if (CDrawRequestQueue::HasInstance()) {
    CDrawRequestQueue* queue = CDrawRequestQueue::GetInstance();
    queue->SetOverlayHook(nullptr);
    queue->Clear();
  }
}

CIngameTask::~CIngameTask() { DestroyIngameSingletons(); }

void CIngameTask::Init() {
  CreateIngameSingletons();
  CIngameStateManager* manager = CIngameStateManager::GetInstance();
  for (const char* name : kIngameStateNames) {
    std::shared_ptr<IBaseState> state = IngameStateEntries().Create(name);
    if (state && !manager->RegisterState(name, std::move(state))) {
      VeskLog::WriteError("CIngameTask: state \"%s\" was already registered", name);
    }
  }
  if (manager->GetCurrentStateName() != kIngameStateNames[0]) manager->ChangeState(kIngameStateNames[0], 0.0f);
}

void CIngameTask::Update() {
  ITask::Update();  // Init on the first frame
  CActBulletFactory::Recycle();
  CIngameStateManager::GetInstance()->Update(1.0f);
}

void CIngameTask::Draw() {
  if (CIngameStateManager::HasInstance()) CIngameStateManager::GetInstance()->Draw();
}

void RegisterIngameScene() {
  CMainTaskManager::SetSceneCreator(SceneId::Ingame,
                                    []() -> std::shared_ptr<ITask> { return std::make_shared<CIngameTask>(0); });
}
