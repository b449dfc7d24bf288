#include "src/stage/CIndiManager.h"

#include "src/stage/CIndiBase.h"
#include "src/stage/CStageInfo.h"

namespace {

std::unique_ptr<CIndiManager>& Instance() {
  static std::unique_ptr<CIndiManager> instance;
  return instance;
}

CIndiManager::HintCreator& Creator() {
  static CIndiManager::HintCreator creator;
  return creator;
}

constexpr float kTile = 40.0f;

}  // namespace

CIndiManager* CIndiManager::GetInstance() {
  if (!Instance()) Instance() = std::make_unique<CIndiManager>();
  return Instance().get();
}

bool CIndiManager::HasInstance() { return Instance() != nullptr; }

void CIndiManager::DestroyInstance() { Instance().reset(); }

void CIndiManager::SetHintCreator(HintCreator creator) { Creator() = std::move(creator); }

void CIndiManager::SetupStage(const CStageModel* stage, const CMapModel* map) {
  (void)stage;
  auto display = std::make_shared<CIndiBase>();
  indicators_.push_back(display);
  AddTask(display);
  if (!map || !Creator()) return;
  for (const CObjectChip& placement : map->placements) {
    if (placement.kind != kHintKind) continue;
    std::shared_ptr<ITask> hint =
        Creator()(placement, placement.column * kTile + kTile / 2, placement.row * kTile + kTile / 2);
    if (!hint) continue;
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
