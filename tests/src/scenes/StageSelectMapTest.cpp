// The world map file (decoded from files the Python encoder wrote), the nodes it builds, their drawing, and
// the walk that decides which nodes of a world are shown.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "src/scenes/IStageSelectStageBase.h"
#include "src/scenes/StageSelectCanvas.h"
#include "src/scenes/StageSelectMap.h"
#include "src/shell/GamePorts.h"
#include "src/shell/SaveData.h"
#include "src/stage/CStageInfo.h"
#include "tests/src/shell/RecordingPorts.h"

namespace {

// Reads world map fixtures through the decoder, builds the node lists and compares each result
// with values written out by hand. Load joins the two stages: a file the decoder refuses never
// reaches BuildStageSelectMap, while single bad records get through the decoder and are counted as
// skipped by the builder. The built map is global, so the fixture destroys it after each of its
// tests. Node tests go round the map by creating nodes from records and drawing them on a
// recording canvas. Walk tests turn small character pictures into nodes, reveal them from a slot's
// flags and turn the grid back into a picture.
const std::string kFixtures = std::string(KV_GENERATED_DIR) + "/fixtures/stageselect/";

// A file that cannot be opened is reported as a failure but still yields an empty buffer, so the
// caller goes on with zero bytes.
std::vector<char> ReadFixture(const std::string& name) {
  std::ifstream in(kFixtures + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class StageSelectMapTest : public ::testing::Test {
 protected:
  // The built map outlives a test object. Without this, the test that expects an empty map could
  // see the worlds of whichever test ran before it.
  void TearDown() override { DestroyStageSelectMap(); }

  // Decodes and builds a fixture; false when the decoder refused it.
  bool Load(const std::string& name, size_t* skipped = nullptr, std::string* error = nullptr) {
    const std::vector<char> bytes = ReadFixture(name);
    std::vector<stStageSelectWorldRecord> worlds;
    std::string why;
    // Each refusal made through Load also checks the decoder's side of the bargain: no half-read
    // worlds are left behind and a reason is given.
    if (!DecodeStageSelectMap(bytes.data(), bytes.size(), &worlds, &why)) {
      EXPECT_TRUE(worlds.empty());
      EXPECT_FALSE(why.empty());
      if (error) *error = why;
      return false;
    }
    // Builder skips do not make Load fail. A file with bad records still returns true, and the
    // caller learns of them through the skipped count.
    BuildStageSelectMap(worlds, skipped);
    return true;
  }
};

TEST_F(StageSelectMapTest, BrokenStructureRefusesTheWholeFile) {
  const char* broken[] = {"not_array.map",  "world_triple.map", "world_name_text.map", "nodes_not_array.map",
                          "node_float.map", "node_text.map",    "node_too_big.map",    "node_nil.map",
                          "trailing.map",   "truncated.map",    "huge_claim.map",      "empty.map"};
  for (const char* name : broken) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(Load(name, nullptr, &error));
  }
}

TEST_F(StageSelectMapTest, SampleMapHasNineWorldsOfFiftyFiveCells) {
  // Starts at a value that cannot be right, so the zero expected below proves that the builder
  // wrote the count even with nothing to skip.
  size_t skipped = 99;
  ASSERT_TRUE(Load("sample.map", &skipped));
  EXPECT_EQ(skipped, 0u);
  EXPECT_EQ(StageSelectWorldCount(), 9);
  for (int w = 1; w <= 9; ++w) {
    EXPECT_EQ(GetWorldNodes(w).size(), 55u) << w;
    // The later worlds' goal is their boss's arena, stage 1.
    EXPECT_EQ(FindWorldGoalStage(w), w == 1 ? 3 : 1) << w;
  }
  // A world the map lacks answers with an empty list and a goal of -1, so callers may ask without
  // checking the world number first.
  EXPECT_TRUE(GetWorldNodes(10).empty());
  EXPECT_EQ(FindWorldGoalStage(10), -1);
}

TEST_F(StageSelectMapTest, ShortRecordsKeepTheDefaults) {
  ASSERT_TRUE(Load("short_records.map"));
  const StageSelectNodeList nodes = GetWorldNodes(2);
  ASSERT_EQ(nodes.size(), 2u);
  // The cast to a reference throws std::bad_cast if the record became another kind of node, so a
  // wrong kind fails the test here and no field is read through a wrong type.
  const auto& stage = dynamic_cast<const CStageSelectStage&>(*nodes[0]);
  EXPECT_EQ(stage.world, 2);
  EXPECT_EQ(stage.stage, 1);
  EXPECT_EQ(stage.column, 3);
  EXPECT_EQ(stage.row, 1);
  EXPECT_EQ(stage.exitDirection, 0);
  EXPECT_EQ(stage.altExitDirection, 0);
  EXPECT_EQ(stage.playersNeeded, 1);
  EXPECT_EQ(stage.characterSet, 0);
  EXPECT_EQ(stage.marker, 0);
  // Left out of a short record, the alpha must come out as fully opaque; a default of 0 would make
  // the node invisible when drawn.
  EXPECT_EQ(stage.alpha, 255);
  EXPECT_TRUE(stage.badgeSources.empty());
  EXPECT_EQ(nodes[1]->Kind(), kNodePreviousWorld);
}

TEST_F(StageSelectMapTest, LaterWorldRecordReplacesTheEarlier) {
  ASSERT_TRUE(Load("repeated_world.map"));
  const StageSelectNodeList nodes = GetWorldNodes(1);
  // Exactly one node is left, so a second record for the same world takes the place of the first
  // and the two lists are not merged.
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->Kind(), kNodeWorldSelect);
  EXPECT_EQ(nodes[0]->column, 5);
}

TEST_F(StageSelectMapTest, ValuesThatWouldIndexTablesAreSkipped) {
  size_t skipped = 0;
  ASSERT_TRUE(Load("bad_values.map", &skipped));
  // World 12; in world 3: two cells off the grid, kind 9, stage 0, exit 6, stage of world 21.
  EXPECT_EQ(skipped, 7u);
  // The refused world must leave no key at all, not even an empty list. World 3 loses six records
  // and keeps its one good node, which makes seven skips together with world 12.
  EXPECT_EQ(StageSelectMap().count(12), 0u);
  const StageSelectNodeList nodes = GetWorldNodes(3);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->Kind(), kNodePreviousWorld);
}

// --stage is checked against the map's stage nodes, reached or not; a refusal names every stage the map has.
TEST_F(StageSelectMapTest, AStageChoiceIsCheckedAgainstTheMapsStages) {
  // Nothing has been built yet in this test, so the first question meets an empty map and gets the
  // shorter message without a list of stages.
  std::string error;
  EXPECT_FALSE(StageSelectMapHasStage(1, 1, &error));
  EXPECT_EQ(error, "the world map has no stages, so stage 1-1 cannot be chosen");
  auto node = [](int32_t kind, int32_t world, int32_t stage, int32_t column) {
    stStageSelectNodeRecord r;
    r.kind = kind;
    r.world = world;
    r.stage = stage;
    r.column = column;
    return r;
  };
  // Stage 5 stands first among world 1's nodes, yet the message must name it last for that world.
  // The list is therefore ordered by stage number, not by node order. World 3's gate must not
  // appear as a stage.
  BuildStageSelectMap({{1,
                        {node(kNodeStage, 1, 5, 0), node(kNodeStage, 1, 1, 1), node(kNodeStage, 1, 2, 2),
                         node(kNodeStage, 1, 3, 3)}},
                       {2, {node(kNodeStage, 2, 1, 0), node(kNodeStage, 2, 2, 1)}},
                       {3, {node(kNodePreviousWorld, 3, 0, 0), node(kNodeStage, 3, 4, 1)}}});
  // The first element has to be spelled as std::pair because the list's type is deduced from it;
  // the bare braces after it are then converted to that type.
  for (const auto& [world, stage] : {std::pair{1, 5}, {1, 1}, {2, 2}, {3, 4}}) {
    EXPECT_TRUE(StageSelectMapHasStage(world, stage, &error)) << world << "-" << stage;
  }
  // Three stages in a row, 1, 2 and 3, are joined as "1-1 to 1-3", while the pair 2-1 and 2-2 is
  // written out singly.
  const std::string stages = " (its stages: 1-1 to 1-3, 1-5, 2-1, 2-2, 3-4)";
  for (const auto& [world, stage] : {std::pair{1, 4}, {3, 1}, {4, 1}, {10, 1}}) {
    EXPECT_FALSE(StageSelectMapHasStage(world, stage, &error));
    EXPECT_EQ(error, "the world map has no stage " + std::to_string(world) + "-" + std::to_string(stage) + stages);
  }
}

TEST(StageSelectNode, KindsOutsideTheTableMakeNoNode) {
  // These are the value just below the table, the first one past its end and one far outside. Each
  // must give a null node and no table lookup.
  for (int32_t kind : {-1, 8, 1000}) {
    stStageSelectNodeRecord r;
    r.kind = kind;
    EXPECT_EQ(CreateStageSelectNode(r), nullptr) << kind;
  }
  // Kind 0 makes a node too, although it stands for an empty cell in the walk pictures below, so a
  // null pointer means a bad kind and never an empty cell.
  for (int32_t kind = 0; kind < kNodeKindCount; ++kind) {
    stStageSelectNodeRecord r;
    r.kind = kind;
    const StageSelectNodePtr node = CreateStageSelectNode(r);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Kind(), kind);
  }
}

TEST(StageSelectNode, BadgesStandCentredAboveTheCell) {
  struct stCase {
    int32_t players;
    int32_t characters;
    std::vector<float> sourceX;
  } cases[] = {
      {1, 0, {}},       {2, 0, {596}}, {4, 0b1001, {652, 456, 540}}, {1, 0b1111, {456, 484, 512, 540}},
      {9, 0b10000, {}},  // no badge for counts or characters the sheet has none of
  };
  // The count badge comes first, then one badge per character bit from the lowest up. Four players
  // with bits 0 and 3 give 652, then 456 and 456 + 3 * 28 = 540. One player needs no count badge.
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.players);
    stStageSelectNodeRecord r;
    r.kind = kNodeStage;
    r.column = 3;
    r.row = 2;
    r.playersNeeded = c.players;
    r.characterSet = c.characters;
    const auto node = std::dynamic_pointer_cast<CStageSelectStage>(CreateStageSelectNode(r));
    // Must stop the case on a mismatch, since the loop below indexes the node's vectors by the
    // expected count.
    ASSERT_EQ(node->badgeSources.size(), c.sourceX.size());
    const float x = 31 + 84 * 3, y = 32 + 81 * 2;
    // Badges are 28 wide, so each one moves the start left by 14. With three badges in column 3, x
    // is 283 and the row starts at 283 + 41 - 42 = 282, followed by 310 and 338.
    const float first = x + 41 - 14.0f * static_cast<float>(c.sourceX.size());
    for (size_t i = 0; i < c.sourceX.size(); ++i) {
      EXPECT_EQ(node->badgeSources[i].x, c.sourceX[i]);
      EXPECT_EQ(node->badgeSources[i].y, 71);
      EXPECT_EQ(node->badgeDestinations[i].x, first + 28.0f * static_cast<float>(i));
      EXPECT_EQ(node->badgeDestinations[i].y, y - 25);
    }
  }
}

TEST(StageSelectNode, ProgressPictureFollowsTheSlotFlags) {
  // cleared, alternative goal, hole found, has an alternative exit -> frame
  const int cases[][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {0, 1, 0, 4, 2}, {1, 1, 0, 4, 3},
                          {1, 0, 1, 0, 3}, {1, 0, 1, 4, 1}, {0, 0, 1, 0, 0}};
  for (const auto& c : cases) {
    stStageSelectNodeRecord r;
    r.kind = kNodeStage;
    r.world = 4;
    r.stage = 7;
    r.altExitDirection = c[3];
    const auto node = std::dynamic_pointer_cast<CStageSelectStage>(CreateStageSelectNode(r));
    static stSlotSave slot;
    // The static slot is initialised once for the whole loop, so it is zeroed here to give each
    // case a slot with no flags but its own.
    slot = stSlotSave{};
    // Slot flags are indexed by world * 10 + stage, so world 4, stage 7 is entry 47.
    slot.cleared[47] = static_cast<uint8_t>(c[0]);
    slot.clearedAltGoal[47] = static_cast<uint8_t>(c[1]);
    slot.holeFound[47] = static_cast<uint8_t>(c[2]);
    EXPECT_EQ(node->ProgressFrame(&slot), c[4]) << c[0] << c[1] << c[2] << c[3];
    node->visible = true;
    CRecordingCanvas canvas;
    node->Draw(canvas, &slot);
    ASSERT_FALSE(canvas.squares.empty());
    // Frames lie side by side, 82 apart in the sheet: frame 3 is taken from x 246.
    EXPECT_EQ(canvas.squares[0].source.x, 82.0f * static_cast<float>(c[4]));
    // The hole mark follows the progress picture when the hole was found.
    EXPECT_EQ(canvas.squares.size(), c[2] ? 2u : 1u);
  }
}

TEST(StageSelectNode, GatesAnimateOverSevenFramesAndPostIsStretched) {
  stStageSelectNodeRecord r;
  r.kind = kNodePreviousWorld;
  r.world = 2;
  const StageSelectNodePtr gate = CreateStageSelectNode(r);
  CRecordingCanvas canvas;
  // Drawing is what advances the animation, so square i shows the state after i + 1 draws. The
  // null slot is fine here because a gate's picture does not depend on progress.
  for (int i = 0; i < 57; ++i) gate->Draw(canvas, nullptr);
  ASSERT_EQ(canvas.squares.size(), 57u);
  // Each frame lasts 8 draws and is 85 wide. Counter 8 gives frame 1 at 85, counter 55 gives frame
  // 6 at 510, and draw 56 (7 * 8) is back on frame 0.
  EXPECT_EQ(canvas.squares[0].source.x, 0);     // counter 1
  EXPECT_EQ(canvas.squares[7].source.x, 85);    // counter 8
  EXPECT_EQ(canvas.squares[54].source.x, 510);  // counter 55
  EXPECT_EQ(canvas.squares[55].source.x, 0);    // wrapped
  EXPECT_EQ(canvas.squares[0].source.y, 164);

  r.world = 1;  // the first world's entry is a plain plot
  canvas.Clear();
  CreateStageSelectNode(r)->Draw(canvas, nullptr);
  ASSERT_EQ(canvas.squares.size(), 1u);
  EXPECT_EQ(canvas.squares[0].source.x, 328);

  r.kind = kNodeWorldSelect;
  r.column = 1;
  r.row = 1;
  canvas.Clear();
  CreateStageSelectNode(r)->Draw(canvas, nullptr);
  ASSERT_EQ(canvas.squares.size(), 1u);
  // The post reaches outside its cell: cell (1,1) starts at (115, 113), and the picture is drawn
  // from (113, 78), 2 further left and 35 higher.
  EXPECT_EQ(canvas.squares[0].destination.x, 31 + 84 - 2);
  EXPECT_EQ(canvas.squares[0].destination.y, 32 + 81 - 35);
  EXPECT_EQ(canvas.squares[0].destination.width, 85);
  EXPECT_EQ(canvas.squares[0].destination.height, 102);
}

TEST(StageSelectNode, DescriptionLines) {
  struct stCase {
    int32_t kind;
    int32_t world;
    bool visible;
    const char* text;  // null: no line
  } cases[] = {
      {kNodeAkichi, 1, true, "なにもないよ。"},
      {kNodePreviousWorld, 1, true, "なにもないよ。"},
      {kNodePreviousWorld, 3, true, "前のワールドへ"},
      {kNodeNextWorld, 3, true, "次のワールドへ！"},
      {kNodeNextWorld, 3, false, nullptr},
      {kNodeWorldSelect, 3, true, "ワールドセレクト☆"},
      {kNodeHorizontalRoad, 3, true, nullptr},
      {kNodeStage, 3, true, nullptr},  // not in the catalogue
  };
  for (const stCase& c : cases) {
    stStageSelectNodeRecord r;
    r.kind = c.kind;
    r.world = c.world;
    r.stage = 1;
    const StageSelectNodePtr node = CreateStageSelectNode(r);
    node->visible = c.visible;
    CRecordingCanvas canvas;
    node->DrawInfo(canvas);
    // An expected silence ends the case here, because the checks below read the first recorded
    // text.
    if (c.text == nullptr) {
      EXPECT_TRUE(canvas.texts.empty()) << c.kind;
      continue;
    }
    ASSERT_EQ(canvas.texts.size(), 1u) << c.kind;
    EXPECT_EQ(canvas.texts[0].text, c.text);
    EXPECT_EQ(canvas.texts[0].font, 3);
    EXPECT_EQ(canvas.texts[0].x, 320);
    EXPECT_EQ(canvas.texts[0].y, 470);
  }
}

TEST(StageSelectNode, StageLineComesFromTheCatalogue) {
  // The catalogue is a singleton, so entries left by another test have to go before this one
  // inserts its own.
  CStageInfoManager::DestroyInstance();
  GamePorts::SetStageTitles(MakeCatalogueStageTitles());
  auto listed = std::make_unique<CStageInfo>();
  // The loaded mark decides whether an entry counts. The stage 3 entry below is inserted without
  // it and must give no line, just like stage 4, which has no entry at all.
  listed->loaded = true;
  listed->model.number = 7;
  listed->model.titleAnsi = "title";
  CStageInfoManager::GetInstance()->Insert(StageKey(1, 2), std::move(listed));
  CStageInfoManager::GetInstance()->Insert(StageKey(1, 3), std::make_unique<CStageInfo>());  // file refused
  std::vector<size_t> lines;
  for (int32_t stage : {2, 3, 4}) {
    stStageSelectNodeRecord r;
    r.kind = kNodeStage;
    r.world = 1;
    r.stage = stage;
    CRecordingCanvas canvas;
    CreateStageSelectNode(r)->DrawInfo(canvas);
    // A shown line consists of three texts: number, separator and title. The sizes are collected
    // so that the three stages can be compared at once after the shared state is put back.
    lines.push_back(canvas.texts.size());
    if (stage == 2) {
      ASSERT_EQ(canvas.texts.size(), 3u);
      EXPECT_EQ(canvas.texts[0].text, "7");
      EXPECT_EQ(canvas.texts[2].text, "title");
    }
  }
  CStageInfoManager::DestroyInstance();
  GamePorts::SetStageTitles(nullptr);
  EXPECT_EQ(lines, (std::vector<size_t>{3, 0, 0}));
}

TEST(StageSelectNode, StageLineShowsTheCataloguesNumberAndTitle) {
  // This source answers by itself, so the line can be checked without touching the catalogue
  // singleton.
  GamePorts::SetStageTitles(std::make_shared<porttest::CCallingStageTitles>(
      [](int32_t world, int32_t stage, int32_t* number, const char** title) {
        if (world != 2 || stage != 3) return false;
        *number = 23;
        *title = "title";
        return true;
      }));
  stStageSelectNodeRecord r;
  r.kind = kNodeStage;
  r.world = 2;
  r.stage = 3;
  CRecordingCanvas canvas;
  CreateStageSelectNode(r)->DrawInfo(canvas);
  // Taken out before the ASSERT below, which would otherwise leave the test early with the source
  // still installed for later tests.
  GamePorts::SetStageTitles(nullptr);
  ASSERT_EQ(canvas.texts.size(), 3u);
  EXPECT_EQ(canvas.texts[0].text, "23");
  EXPECT_EQ(canvas.texts[1].text, "：");
  EXPECT_EQ(canvas.texts[1].x, 330);
  EXPECT_EQ(canvas.texts[2].text, "title");
  EXPECT_EQ(canvas.texts[2].x, 350);
}

// --- The walk ------------------------------------------------------------------------------------------

// A world drawn as rows of characters: P entry gate, N next-world gate, W world-select post, o plot,
// - and | roads, S stage, . nothing. Every stage gets the case's exits and flags.
struct stWalkCase {
  const char* name;
  std::vector<std::string> world;
  // Directions are numbers: in the cases below 1 opens the way up, 3 left and 4 right. An exit of
  // 0 opens every way except the alternative exit, which waits for its own goal.
  int32_t exit;
  int32_t altExit;
  bool cleared;
  bool altCleared;
  // Selects the slot entry the flags are stored in and the rules that apply: the same "P-S-N" row
  // hides its gate in world 5 but not in world 4.
  int32_t worldNumber;
  bool extra;
  std::vector<std::string> shown;  // the same picture with what is visible, '.' elsewhere
};

StageSelectNodeList MakeWorld(const stWalkCase& c) {
  StageSelectNodeList nodes;
  // A character's position is its node kind, so the order must match the kind numbers: '.' is 0,
  // 'S' is 4, 'P' is 6. An unknown character would give npos, which becomes kind -1 and a null
  // node.
  const std::string kinds = ".o-|SNPW";
  for (size_t row = 0; row < c.world.size(); ++row) {
    for (size_t column = 0; column < c.world[row].size(); ++column) {
      stStageSelectNodeRecord r;
      r.kind = static_cast<int32_t>(kinds.find(c.world[row][column]));
      r.world = c.worldNumber;
      // With one stage number for all nodes, a single slot entry, world * 10 + 1, governs each 'S'
      // in the picture.
      r.stage = 1;
      r.column = static_cast<int32_t>(column);
      r.row = static_cast<int32_t>(row);
      r.exitDirection = c.exit;
      r.altExitDirection = c.altExit;
      nodes.push_back(CreateStageSelectNode(r));
    }
  }
  return nodes;
}

std::vector<std::string> Shown(const stWalkCase& c, const StageSelectGrid& grid) {
  std::vector<std::string> picture = c.world;
  for (size_t row = 0; row < picture.size(); ++row) {
    for (size_t column = 0; column < picture[row].size(); ++column) {
      // Cells are keyed column first, then row. at() throws for a missing key, so the walk has to
      // put hidden and empty cells into the grid as well.
      const auto node = grid.at({static_cast<int32_t>(column), static_cast<int32_t>(row)});
      if (!node->visible) picture[row][column] = '.';
    }
  }
  return picture;
}

TEST(StageSelectWalk, RevealsWhatTheProgressOpens) {
  // The walk starts at 'P', wherever that stands. In "o-S-P" with exit 4 and only the alternative
  // goal reached, the stage is entered from the right and opens just its way up, so the left plot
  // and its road stay hidden.
  const stWalkCase cases[] = {
      {"an uncleared stage shows only the way to a neighbouring post",
       {"..o..", "..|..", "P-S-W"},
       0,
       0,
       false,
       false,
       1,
       false,
       {".....", ".....", "P-S-W"}},
      {"a cleared stage with exit left opens only its left",
       {"..o..", "..|..", "o-S-P"},
       3,
       0,
       true,
       false,
       1,
       false,
       {".....", ".....", "o-S-P"}},
      {"a cleared stage with exit 0 opens every way",
       {"..o..", "..|..", "o-S-P", "..|..", "..o.."},
       0,
       0,
       true,
       false,
       1,
       false,
       {"..o..", "..|..", "o-S-P", "..|..", "..o.."}},
      {"exit 0 keeps the alternative exit shut until the alternative goal",
       {"..o..", "..|..", "o-S-P"},
       0,
       1,
       true,
       false,
       1,
       false,
       {".....", ".....", "o-S-P"}},
      {"the alternative goal opens the alternative exit",
       {"..o..", "..|..", "o-S-P"},
       0,
       1,
       true,
       true,
       1,
       false,
       {"..o..", "..|..", "o-S-P"}},
      {"the alternative goal alone opens only the alternative exit",
       {"..o..", "..|..", "o-S-P"},
       4,
       1,
       false,
       true,
       1,
       false,
       {"..o..", "..|..", "..S-P"}},
      {"a cleared stage leads on to the next-world gate", {"P-S-N"}, 4, 0, true, false, 4, false, {"P-S-N"}},
      {"world 5's gate and its road stay hidden", {"P-S-N"}, 4, 0, true, false, 5, false, {"P-S.."}},
      {"world 5's gate opens with the extra worlds", {"P-S-N"}, 4, 0, true, false, 5, true, {"P-S-N"}},
      {"plots and posts reveal all around them",
       {"o.W", "|.|", "P-o"},
       0,
       0,
       false,
       false,
       2,
       false,
       {"o.W", "|.|", "P-o"}},
      {"a world without an entry shows nothing", {"W-S-o"}, 0, 0, true, false, 1, false, {"....."}},
      {"two roads side by side end the walk",
       {"P--S", "|...", "|...", "o..."},
       0,
       0,
       true,
       false,
       1,
       false,
       {"P..S", "....", "....", "o..."}},
  };
  for (const stWalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    static stSlotSave slot;
    slot = stSlotSave{};
    slot.cleared[c.worldNumber * 10 + 1] = c.cleared;
    slot.clearedAltGoal[c.worldNumber * 10 + 1] = c.altCleared;
    StageSelectGrid grid;
    // The context is filled in order: world number, slot, extra worlds open. The slot is passed by
    // address and must outlive the call.
    RevealWorld(MakeWorld(c), {c.worldNumber, &slot, c.extra}, &grid);
    EXPECT_EQ(Shown(c, grid), c.shown);
  }
}

TEST(StageSelectWalk, CellsOffTheGridAndUnnamedCellsAreNotReached) {
  StageSelectGrid grid;
  StageSelectVisited visited;
  const stRevealContext context;
  // Columns run from 0 to 10 and rows from 0 to 4, so (11,0) and (0,5) are each one step outside.
  // Cell (3,3) lies inside, but the empty grid has no node for it.
  for (StageSelectCell cell : {StageSelectCell{-1, 0}, {11, 0}, {0, 5}, {0, -1}, {3, 3}})
    EXPECT_FALSE(RevealFrom(grid, context, visited, cell));
  // An unknown direction leads to (-1,-1), a cell off the grid, so a walk that follows it ends
  // there and needs no check of its own.
  EXPECT_EQ(StageSelectNeighbour({3, 3}, 7), StageSelectCell(-1, -1));
}

}  // namespace
