#pragma once
// The task manager of the stage's indicators: the per-player display made for every load, and the map's hint
// bubbles (placements of kind 232), which the map objects make through the hint bubbles port.
#include <cstdint>
#include <memory>

#include <vector>

#include "src/shell/CTaskManager.h"

class CIndiBase;

class CStageModel;
class CMapModel;

class CIndiManager : public CTaskManager {
 public:
  static constexpr int32_t kHintKind = 232;

  static CIndiManager* GetInstance();
  static bool HasInstance();
  static void DestroyInstance();

  // Every load: the display, then one hint bubble per hint placement of the map, in placement order.
  // A null map makes the display alone.
  void SetupStage(const CStageModel* stage, const CMapModel* map);
  // The mode of every indicator (0 play, 1 the ending: no alarm).
  void SetAll(int32_t mode);
  // The release state: every indicator detached.
  void RemoveAllTasks() override;

 private:
  std::vector<std::weak_ptr<CIndiBase>> indicators_;
};
