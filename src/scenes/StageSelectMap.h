#pragma once
// The world map file ("kovelin-stage.map", one MessagePack value: an array of [world, [node records]]),
// the map of every world's nodes read from it at start-up, and the reachability rules that decide which
// nodes of a world the players see and may walk to.
//
// The file is outside data: its structure is checked element by element (a wrong type refuses the whole
// file, nothing is thrown), and values that index tables are checked before use: a world record outside
// worlds 1..9 and a node outside the 11 x 5 grid, of an unknown kind, or a stage node whose world, stage or
// exits lie outside their ranges are skipped with a line in the log.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/scenes/IStageSelectStageBase.h"

struct stSlotSave;

constexpr char kStageSelectMapFile[] = "kovelin-stage.map";
constexpr size_t kMaxStageSelectMapBytes = 256u << 10;  // the shipped map is a few kilobytes
constexpr size_t kMaxNodesPerWorld = 1024;              // the grid holds 55; the rest is skipped

struct stStageSelectWorldRecord {
  int32_t world = 0;
  std::vector<stStageSelectNodeRecord> nodes;
};

// World number -> the world's nodes in file order.
using StageSelectWorlds = std::map<int32_t, StageSelectNodeList>;

// The map, created empty on first use.
StageSelectWorlds& StageSelectMap();
void CreateStageSelectMap();
// Tests: empties the map.
void DestroyStageSelectMap();

// Decodes a map file in memory. False (and why in `error`) when the bytes are not one MessagePack value of
// the file's structure; nothing is thrown.
bool DecodeStageSelectMap(const void* data, size_t size, std::vector<stStageSelectWorldRecord>* worlds,
                          std::string* error = nullptr);
// Empties the map and fills it from the records; a later record of a world replaces the earlier one. Bad
// records are skipped and counted in `skipped` (when given).
void BuildStageSelectMap(const std::vector<stStageSelectWorldRecord>& worlds, size_t* skipped = nullptr);
// Reads the map file through the engine's file system. A missing file changes nothing and answers true; a
// file that cannot be read or decoded leaves the map empty, answers false and says why.
bool LoadStageSelectMap(std::string* error = nullptr);
// Start-up: LoadStageSelectMap, and for a refused file a line in the log and a message box; the game runs
// on without the map.
void LoadStageSelectMapAtStartUp();

// A copy of the world's node list (empty for a world the map does not have).
StageSelectNodeList GetWorldNodes(int32_t world);
// The stage number of the world's first node marked as its goal, or -1.
int32_t FindWorldGoalStage(int32_t world);
// Number of worlds the map has.
int32_t StageSelectWorldCount();
// Whether the map has a stage node for stage `stage` of world `world` (reached or not). False with one sentence in
// `error` naming the map's stages ("1-1 to 1-9, 2-1, 2-3") when it has none.
bool StageSelectMapHasStage(int32_t world, int32_t stage, std::string* error);

// --- Reachability -----------------------------------------------------------------------------------
// A cell of the grid, column first.
using StageSelectCell = std::pair<int32_t, int32_t>;
using StageSelectGrid = std::map<StageSelectCell, StageSelectNodePtr>;
// Cell -> whether it counts as reached, for one walk over a world.
using StageSelectVisited = std::map<StageSelectCell, bool>;

struct stRevealContext {
  int32_t world = 1;                 // the world shown: its stages' progress is read at world * 10 + stage
  const stSlotSave* slot = nullptr;  // null: nothing cleared
  bool extraWorldsUnlocked = false;  // opens world 5's gate to the next world
};

// The neighbour of a cell in direction 1 up, 2 down, 3 left, 4 right; (-1, -1) for another direction.
StageSelectCell StageSelectNeighbour(StageSelectCell cell, int32_t direction);
bool IsInsideStageSelectGrid(StageSelectCell cell);

// Makes the nodes reachable from `cell` visible and answers whether the cell counts as reached. A cell the
// grid does not name counts as kind 0. A road whose test is under way counts as not connected, so two
// roads side by side along their axis end the walk instead of testing each other for ever.
bool RevealFrom(const StageSelectGrid& grid, const stRevealContext& context, StageSelectVisited& visited,
                StageSelectCell cell);
// Whether the cell is a world-select post or roads that lead to one (shown when so).
bool RoadLeadsToWorldSelect(const StageSelectGrid& grid, StageSelectVisited& visited, StageSelectCell cell);

// Puts every node of `nodes` into `grid` at its cell (a later node of a cell replaces an earlier one) and
// makes it invisible; returns the cell of the last gate to the previous world (the world's entry), or
// (-1, -1) when there is none.
StageSelectCell MakeStageSelectGrid(const StageSelectNodeList& nodes, StageSelectGrid* grid);
// MakeStageSelectGrid, then RevealFrom the entry with a fresh visited table (nothing without an entry).
StageSelectCell RevealWorld(const StageSelectNodeList& nodes, const stRevealContext& context, StageSelectGrid* grid);
