/*
 * Builds the stage's indicators and passes mode changes on to them. SetupStage hands each one to
 * the task list and also notes those of type CIndiBase in indicators_, whose weak pointers do not
 * keep an indicator alive. SetAll then reaches the ones that still exist.
 */
#include "src/stage/CIndiManager.h"

#include "src/shell/GamePorts.h"
#include "src/stage/CIndiBase.h"
#include "src/stage/CStageInfo.h"

namespace {

std::unique_ptr<CIndiManager>& Instance() {
  static std::unique_ptr<CIndiManager> instance;
  return instance;
}

constexpr float kTile = 40.0f;

}  // namespace

CIndiManager* CIndiManager::GetInstance() {
  if (!Instance()) Instance() = std::make_unique<CIndiManager>();
  return Instance().get();
}

bool CIndiManager::HasInstance() { return Instance() != nullptr; }

void CIndiManager::DestroyInstance() { Instance().reset(); }

// Only adds, so RemoveAllTasks must come between two loads or the earlier indicators stay beside
// the new ones.
void CIndiManager::SetupStage(const CStageModel* stage, const CMapModel* map) {
  (void)stage;
  auto display = std::make_shared<CIndiBase>();
  indicators_.push_back(display);
  AddTask(display);
  if (!map) return;
  for (const CObjectChip& placement : map->placements) {
    if (placement.kind != kHintKind) continue;
    // The centre of the tile: column 3 gives 3 * 40 + 20 = 140.
    const float x = placement.column * kTile + kTile / 2;
    const float y = placement.row * kTile + kTile / 2;
    std::shared_ptr<ITask> hint = GamePorts::HintBubbles().Create(placement, x, y);
    if (!hint) continue;
    // A hint of another type still runs as a task but gets no mode from SetAll.
    if (auto indicator = std::dynamic_pointer_cast<CIndiBase>(hint)) indicators_.push_back(indicator);
    AddTask(hint);
  }
}

void CIndiManager::SetAll(int32_t mode) {
  for (const std::weak_ptr<CIndiBase>& weak : indicators_)
    if (std::shared_ptr<CIndiBase> indicator = weak.lock()) indicator->SetMode(mode);
}

void CIndiManager::RemoveAllTasks() {
  CTaskManager::RemoveAllTasks();
  indicators_.clear();
}
