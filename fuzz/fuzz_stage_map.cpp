// The world map reader: decode, build every world's grid and walk it from its entry, with progress flags
// taken from the input so that cleared and uncleared stages both open their ways.
// Properties: a refused file leaves no world; every node in the map lies on the grid; the walk ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/scenes/StageSelectMap.h"
#include "src/shell/SaveData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<stStageSelectWorldRecord> worlds;
  std::string error;
  const bool decoded = DecodeStageSelectMap(data, size, &worlds, &error);
  if (!decoded && (!worlds.empty() || error.empty())) std::abort();
  BuildStageSelectMap(worlds);

  static stSlotSave slot;
  for (int i = 0; i < kStageCount; ++i) {
    const uint8_t b = size > 0 ? data[static_cast<size_t>(i) % size] : 0;
    slot.cleared[i] = b & 1;
    slot.clearedAltGoal[i] = (b >> 1) & 1;
    slot.holeFound[i] = (b >> 2) & 1;
  }
  for (const auto& entry : StageSelectMap()) {
    StageSelectGrid grid;
    StageSelectCell entryCell{-1, -1};
    for (const StageSelectNodePtr& node : entry.second) {
      const StageSelectCell cell{node->column, node->row};
      if (!IsInsideStageSelectGrid(cell)) std::abort();
      node->visible = false;
      grid[cell] = node;
      if (node->Kind() == kNodePreviousWorld) entryCell = cell;
    }
    for (int unlocked = 0; unlocked < 2; ++unlocked) {
      StageSelectVisited visited;
      RevealFrom(grid, {entry.first, &slot, unlocked != 0}, visited, entryCell);
      // Every cell once more, so roads are also entered from their sides.
      for (const auto& placed : grid) RevealFrom(grid, {entry.first, &slot, unlocked != 0}, visited, placed.first);
    }
  }
  DestroyStageSelectMap();
  return 0;
}
