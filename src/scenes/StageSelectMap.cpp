/*
 * Reads the world map file, builds the nodes of its worlds and works out which of them are
 * visible. The file's bytes become plain records first and nodes second, so a file that does not
 * decode builds nothing, while a single bad node is only skipped. The nodes live in one shared
 * map, and the lists and grids handed out point to the same objects, so a reveal changes them for
 * all holders. RevealWorld hides a world's nodes, starts at its previous-world gate and spreads
 * through the exits that are open.
 */
#include "src/scenes/StageSelectMap.h"

#include <iterator>
#include <memory>
#include <set>

#include "engine/app/VeskMessageBox.h"
#include "engine/core/VeskLog.h"
#include "engine/file/VeskFile.h"
#include "platform/os/CMsgPackReader.h"
#include "src/shell/SaveData.h"

namespace {

std::unique_ptr<StageSelectWorlds>& MapInstance() {
  static std::unique_ptr<StageSelectWorlds> map;
  return map;
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool ReadNode(const CMsgPackValue& o, stStageSelectNodeRecord* node) {
  if (!o.IsArray()) return false;
  // The order of this table is the file's field order: integer i of the array goes to pointer i.
  int32_t* fields[kNodeRecordFields] = {&node->kind,
                                        &node->world,
                                        &node->stage,
                                        &node->column,
                                        &node->row,
                                        &node->exitDirection,
                                        &node->altExitDirection,
                                        &node->playersNeeded,
                                        &node->characterSet,
                                        &node->marker,
                                        &node->initiallyVisible};
  // A short array leaves the remaining fields at their defaults, and integers past the eleventh
  // are ignored. Four integers set kind, world, stage and column, and playersNeeded stays 1.
  const uint32_t used = o.Size() < kNodeRecordFields ? o.Size() : kNodeRecordFields;
  for (uint32_t i = 0; i < used; ++i) {
    if (!o[i].Read(fields[i])) return false;
  }
  return true;
}

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// Why a node record cannot stand in the grid, or null when it can.
const char* NodeFault(const stStageSelectNodeRecord& n) {
  if (!InRange(n.kind, 0, kNodeKindCount - 1)) return "unknown kind";
  if (!InRange(n.column, 0, kMapColumnCount - 1) || !InRange(n.row, 0, kMapRowCount - 1))
    return "cell outside the grid";
  // The other kinds have no exits to follow and no progress to look up, so their remaining fields
  // pass unchecked.
  if (n.kind != kNodeStage) return nullptr;
  if (!InRange(n.world, 1, kMapWorldCount) || !InRange(n.stage, 1, 9)) return "stage outside worlds 1-9, stages 1-9";
  if (!InRange(n.exitDirection, 0, 4) || !InRange(n.altExitDirection, 0, 4)) return "exit direction outside 0-4";
  return nullptr;
}

bool IsRoad(const StageSelectNodePtr& node) {
  return node && (node->Kind() == kNodeHorizontalRoad || node->Kind() == kNodeVerticalRoad);
}

// A cell without an entry gives null, which RevealFrom treats like a node of kind none.
StageSelectNodePtr At(const StageSelectGrid& grid, StageSelectCell cell) {
  const auto found = grid.find(cell);
  return found == grid.end() ? nullptr : found->second;
}

// The two ends of a road along its axis.
std::pair<StageSelectCell, StageSelectCell> RoadEnds(const IStageSelectStageBase& road, StageSelectCell cell) {
  // An end may lie outside the grid; the functions that visit it check that first.
  if (road.Kind() == kNodeHorizontalRoad)
    return {StageSelectNeighbour(cell, kDirLeft), StageSelectNeighbour(cell, kDirRight)};
  return {StageSelectNeighbour(cell, kDirUp), StageSelectNeighbour(cell, kDirDown)};
}

}  // namespace

StageSelectWorlds& StageSelectMap() {
  // Made on first use, and made again after DestroyStageSelectMap. A reference taken before the
  // destruction is no longer valid.
  if (!MapInstance()) MapInstance() = std::make_unique<StageSelectWorlds>();
  return *MapInstance();
}

void CreateStageSelectMap() { StageSelectMap(); }

void DestroyStageSelectMap() { MapInstance().reset(); }

bool DecodeStageSelectMap(const void* data, size_t size, std::vector<stStageSelectWorldRecord>* worlds,
                          std::string* error) {
  // The output is emptied now and filled only by the swap at the end, so a failure leaves it empty
  // and not half read.
  worlds->clear();
  std::vector<stStageSelectWorldRecord> read;
  stMsgPackLimits limits;
  limits.maxInputBytes = kMaxStageSelectMapBytes;
  limits.maxDepth = 8;
  limits.inputName = "file";
  limits.valueName = "world map";
  CMsgPackReader reader;
  if (!reader.Parse(data, size, limits)) return Fail(error, reader.ErrorText());
  const CMsgPackValue root = reader.Root();
  if (!root.IsArray()) return Fail(error, "the map is not an array of worlds");
  for (uint32_t w = 0; w < root.Size(); ++w) {
    const CMsgPackValue record = root[w];
    const std::string where = "world record " + std::to_string(w);
    if (!record.IsArray() || record.Size() != 2) return Fail(error, where + " is not a pair of world and nodes");
    stStageSelectWorldRecord world;
    std::string why;
    if (!record[0].Read(&world.world, &why)) return Fail(error, where + ": the world " + why);
    const CMsgPackValue nodes = record[1];
    if (!nodes.ExpectArray(&why)) return Fail(error, where + ": the nodes " + why);
    world.nodes.resize(nodes.Size());
    for (uint32_t n = 0; n < nodes.Size(); ++n) {
      if (!ReadNode(nodes[n], &world.nodes[n]))
        return Fail(error, where + ", node " + std::to_string(n) + ": not an array of 32-bit integers");
    }
    read.push_back(std::move(world));
  }
  worlds->swap(read);
  return true;
}

void BuildStageSelectMap(const std::vector<stStageSelectWorldRecord>& worlds, size_t* skipped) {
  StageSelectWorlds& map = StageSelectMap();
  map.clear();
  size_t bad = 0;
  for (const stStageSelectWorldRecord& record : worlds) {
    if (!InRange(record.world, 1, kMapWorldCount)) {
      VeskLog::WriteError("stage-select map: world %d skipped (worlds are 1-9)", static_cast<int>(record.world));
      ++bad;
      continue;
    }
    StageSelectNodeList list;
    for (size_t i = 0; i < record.nodes.size(); ++i) {
      const stStageSelectNodeRecord& n = record.nodes[i];
      // The limit goes by position in the record, so skipped nodes use it up too.
      const char* fault = i >= kMaxNodesPerWorld ? "too many nodes" : NodeFault(n);
      if (fault == nullptr) {
        // Null is kept out of the list here, which lets the functions below use a list's nodes
        // without testing them.
        if (StageSelectNodePtr node = CreateStageSelectNode(n)) {
          list.push_back(std::move(node));
          continue;
        }
        fault = "unknown kind";
      }
      VeskLog::WriteError("stage-select map: world %d, node %zu skipped (%s)", static_cast<int>(record.world), i,
                          fault);
      ++bad;
    }
    // A second record for the same world replaces the first. A world whose nodes were all skipped
    // still gets an empty list and is counted by StageSelectWorldCount.
    map[record.world] = std::move(list);
  }
  if (skipped) *skipped = bad;
}

bool LoadStageSelectMap(std::string* error) {
  VeskFile::stFileData* file = VeskFile::FileOpen(kStageSelectMapFile, true);
  // A file that does not open counts as success and leaves the map as it was.
  if (file == nullptr) return true;
  const uint32_t size = VeskFile::FileGetSize(file);
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > kMaxStageSelectMapBytes) {
    VeskFile::FileClose(file);
    StageSelectMap().clear();
    return Fail(error, std::to_string(size) + " bytes is larger than a map can be");
  }
  std::vector<char> bytes(size);
  const uint32_t got = size == 0 ? 0 : VeskFile::FileRead(file, size, bytes.data());
  VeskFile::FileClose(file);
  std::vector<stStageSelectWorldRecord> worlds;
  std::string why;
  // A short read is refused without decoding, since the rest of the buffer holds only zeros.
  if (got != size) {
    why = "read " + std::to_string(got) + " of " + std::to_string(size) + " bytes";
  } else if (DecodeStageSelectMap(bytes.data(), bytes.size(), &worlds, &why)) {
    BuildStageSelectMap(worlds);
    return true;
  }
  // Drops the nodes of an earlier load too, so a refused file does not leave an old map in use.
  StageSelectMap().clear();
  return Fail(error, why);
}

void LoadStageSelectMapAtStartUp() {
  CreateStageSelectMap();
  std::string why;
  if (LoadStageSelectMap(&why)) return;
  VeskLog::WriteError("%s refused: %s; the world map stays empty", kStageSelectMapFile, why.c_str());
  Vesk::MessageBox(MB_OK | MB_ICONWARNING, "エラー",
                   "ワールドマップのファイル（%s）が壊れています。\r\nマップなしでゲームを続けます。",
                   kStageSelectMapFile);
}

// The list is a copy, but its pointers lead to the map's own nodes: changing a node changes the
// map.
StageSelectNodeList GetWorldNodes(int32_t world) {
  const StageSelectWorlds& map = StageSelectMap();
  const auto found = map.find(world);
  return found == map.end() ? StageSelectNodeList() : found->second;
}

int32_t FindWorldGoalStage(int32_t world) {
  for (const StageSelectNodePtr& node : GetWorldNodes(world)) {
    // The first goal in list order wins; without one the result is -1.
    if (node->marker == kMarkerGoal) return node->stage;
  }
  return -1;
}

int32_t StageSelectWorldCount() { return static_cast<int32_t>(StageSelectMap().size()); }

bool StageSelectMapHasStage(int32_t world, int32_t stage, std::string* error) {
  std::string stages;
  for (const auto& [number, nodes] : StageSelectMap()) {
    // The set sorts the stage numbers and drops duplicates, which the search for runs below relies
    // on.
    std::set<int32_t> numbers;
    for (const StageSelectNodePtr& node : nodes) {
      if (node->Kind() == kNodeStage) numbers.insert(node->stage);
    }
    if (number == world && numbers.count(stage) != 0) return true;
    // Runs of three or more as "W-A to W-B".
    for (auto at = numbers.begin(); at != numbers.end();) {
      auto last = at;
      while (std::next(last) != numbers.end() && *std::next(last) == *last + 1) ++last;
      const std::string first = std::to_string(number) + "-" + std::to_string(*at);
      const std::string end = std::to_string(number) + "-" + std::to_string(*last);
      stages += (stages.empty() ? "" : ", ") + first;
      // A distance of 2 means three stages. Stages 1, 2, 3 and 5 of world 1 read "1-1 to 1-3,
      // 1-5", while 1 and 2 alone read "1-1, 1-2".
      if (std::distance(at, last) >= 2) {
        stages += " to " + end;
      } else if (last != at) {
        stages += ", " + end;
      }
      at = std::next(last);
    }
  }
  // Reached only when the stage was not found; on success the caller's text stays untouched.
  if (error != nullptr) {
    const std::string name = std::to_string(world) + "-" + std::to_string(stage);
    *error = stages.empty() ? "the world map has no stages, so stage " + name + " cannot be chosen"
                            : "the world map has no stage " + name + " (its stages: " + stages + ")";
  }
  return false;
}

StageSelectCell StageSelectNeighbour(StageSelectCell cell, int32_t direction) {
  switch (direction) {
    case kDirUp:
      return {cell.first, cell.second - 1};
    case kDirDown:
      return {cell.first, cell.second + 1};
    case kDirLeft:
      return {cell.first - 1, cell.second};
    case kDirRight:
      return {cell.first + 1, cell.second};
    default:
      // A value that is no single direction, kDirAll included, leads outside the grid, where the
      // reveal stops.
      return {-1, -1};
  }
}

bool IsInsideStageSelectGrid(StageSelectCell cell) {
  return InRange(cell.first, 0, kMapColumnCount - 1) && InRange(cell.second, 0, kMapRowCount - 1);
}

// Shows what can be reached from this cell and returns whether the cell counts as connected for a
// road that ends on it. Results go into visited, which answers repeated questions and ends loops.
bool RevealFrom(const StageSelectGrid& grid, const stRevealContext& context, StageSelectVisited& visited,
                StageSelectCell cell) {
  if (!IsInsideStageSelectGrid(cell)) return false;
  const auto seen = visited.find(cell);
  if (seen != visited.end()) return seen->second;
  const StageSelectNodePtr node = At(grid, cell);
  const int32_t kind = node ? node->Kind() : kNodeNone;
  switch (kind) {
    case kNodeStage: {
      // A stage that is reached is shown even when it is not cleared; clearing decides only
      // whether the reveal goes on past it.
      node->visible = true;
      // Set before spreading, because the roads around the stage ask about this cell as one of
      // their ends.
      visited[cell] = true;
      const int32_t index = StageSelectProgressIndex(context.world, node->stage);
      const bool known = context.slot != nullptr && index >= 0;
      const bool cleared = known && context.slot->cleared[index] != 0;
      const bool altCleared = known && context.slot->clearedAltGoal[index] != 0;
      bool open[5] = {};
      if (cleared) {
        if (node->exitDirection == kDirAll) {
          // The alternative exit stays shut on a normal clear. With altExitDirection 4 (right),
          // clearing opens up, down and left; with 0 it opens all four.
          for (int d = kDirUp; d <= kDirRight; ++d) open[d] = d != node->altExitDirection;
        } else if (InRange(node->exitDirection, kDirUp, kDirRight)) {
          open[node->exitDirection] = true;
        }
      }
      // Tested apart from the normal clear, so the alternative goal alone opens its own exit.
      if (altCleared && InRange(node->altExitDirection, kDirUp, kDirRight)) open[node->altExitDirection] = true;
      bool any = false;
      for (int d = kDirUp; d <= kDirRight; ++d) {
        if (!open[d]) continue;
        any = true;
        RevealFrom(grid, context, visited, StageSelectNeighbour(cell, d));
      }
      if (!any) {
        // With no exit open, a road from here is still shown if it joins the stage to the
        // world-select post.
        for (int d = kDirUp; d <= kDirRight; ++d) RoadLeadsToWorldSelect(grid, visited, StageSelectNeighbour(cell, d));
      }
      return true;
    }
    case kNodeHorizontalRoad:
    case kNodeVerticalRoad: {
      visited[cell] = false;  // under test: not connected to whoever asks meanwhile
      const auto ends = RoadEnds(*node, cell);
      const bool first = RevealFrom(grid, context, visited, ends.first);
      // The call stands before && so that the second end is visited even when the first fails. The
      // other way round, what lies beyond it would stay hidden.
      const bool result = RevealFrom(grid, context, visited, ends.second) && first;
      node->visible = result;
      visited[cell] = result;
      return result;
    }
    case kNodeNextWorld: {
      // Only world 5's gate has a condition: it shows once the extra worlds are unlocked.
      const bool open = context.world != 5 || context.extraWorldsUnlocked;
      node->visible = open;
      visited[cell] = open;
      return open;
    }
    case kNodeAkichi:
    case kNodePreviousWorld:
    case kNodeWorldSelect:
      // Relies on the nodes starting hidden, as MakeStageSelectGrid leaves them. One that is
      // already visible but not in visited would stop the reveal here.
      if (node->visible) return false;
      node->visible = true;
      visited[cell] = true;
      // These cells need no clearing and spread in all four directions.
      for (int d = kDirUp; d <= kDirRight; ++d) RevealFrom(grid, context, visited, StageSelectNeighbour(cell, d));
      return true;
    default:
      if (node) node->visible = false;
      visited[cell] = false;
      return false;
  }
}

// Follows roads only and shows them when they end at the world-select post. It shares visited with
// RevealFrom, so a road settled here is not tested again there.
bool RoadLeadsToWorldSelect(const StageSelectGrid& grid, StageSelectVisited& visited, StageSelectCell cell) {
  if (!IsInsideStageSelectGrid(cell)) return false;
  const auto seen = visited.find(cell);
  if (seen != visited.end()) return seen->second;
  const StageSelectNodePtr node = At(grid, cell);
  if (node && node->Kind() == kNodeWorldSelect) {
    // The post is shown and marked without spreading to its neighbours, and a later RevealFrom
    // that meets it stops at the stored answer.
    node->visible = true;
    visited[cell] = true;
    return true;
  }
  // Returns without an entry in visited, so RevealFrom can still reach and show this cell by
  // another way.
  if (!IsRoad(node)) return false;
  visited[cell] = false;  // under test
  const auto ends = RoadEnds(*node, cell);
  const bool first = RoadLeadsToWorldSelect(grid, visited, ends.first);
  // Both ends are visited here too. For a road between a reached stage and the post, the stage's
  // end is already true in visited and the post's end makes the result true.
  const bool result = RoadLeadsToWorldSelect(grid, visited, ends.second) && first;
  node->visible = result;
  visited[cell] = result;
  return result;
}

StageSelectCell MakeStageSelectGrid(const StageSelectNodeList& nodes, StageSelectGrid* grid) {
  grid->clear();
  StageSelectCell entry{-1, -1};
  for (const StageSelectNodePtr& node : nodes) {
    const StageSelectCell cell{node->column, node->row};
    if (!IsInsideStageSelectGrid(cell)) continue;  // the map's builder keeps none such; copies may differ
    // The nodes are shared and keep the visibility of the last reveal, so they are hidden before a
    // new one. Of two nodes in one cell, the later takes the place in the grid.
    node->visible = false;
    (*grid)[cell] = node;
    // With several such gates the last one is the entry; with none it stays at -1, -1.
    if (node->Kind() == kNodePreviousWorld) entry = cell;
  }
  return entry;
}

StageSelectCell RevealWorld(const StageSelectNodeList& nodes, const stRevealContext& context, StageSelectGrid* grid) {
  const StageSelectCell entry = MakeStageSelectGrid(nodes, grid);
  StageSelectVisited visited;
  // Without an entry there is nowhere to start, and the whole world stays hidden.
  if (IsInsideStageSelectGrid(entry)) RevealFrom(*grid, context, visited, entry);
  return entry;
}
