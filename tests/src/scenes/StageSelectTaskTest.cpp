// The world map scene driven frame by frame over the sample map: walking, gates, the world picker, the
// character choice, the extra-world notice, and what it leaves in the per-run state and the slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/VeskMessageBox.h"
#include "engine/file/VeskFile.h"
#include "platform/gpu/GpuPng.h"
#include "src/scenes/CStageSelectTask.h"
#include "src/scenes/StageSelectCanvas.h"
#include "src/scenes/StageSelectMap.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/GamePorts.h"
#include "src/stage/CIngameConstant.h"
#include "tests/src/scenes/SceneInput.h"

using namespace scene_test;

namespace {

// Runs the stage select scene as the frame loop would and checks it through its getters, the
// recorded sounds and music, the pending fade and the save slot. The fixture resets the shared
// singletons, loads the sample map and registers the scene; a test then fills the slot and run
// state before Start, because the scene takes its world, cursor and visible cells from them. Step
// is one frame, and the other helpers are built on it. State changes are asked for in one frame
// and take effect in a later one, which is why many checks follow an extra Step. The last fixture
// leaves the scene out and tests reading the map at start-up from a temporary folder.
constexpr int kSettle = 60;

// A missing file gives an empty buffer without complaint; SetUp notices it because decoding no
// bytes fails.
std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Position of a stage in the slot's flag arrays, for example world 5, stage 9 at 59. The tests
// rely on stage numbers below 10, since stage 10 would land on the next world's entries.
int Index(int world, int stage) { return world * 10 + stage; }

// Scene tests share one slot, number 0, and one run state, both global. Run and Slot return
// references into them, so writes made before Start are what the scene reads.
class StageSelectTaskTest : public SceneInputTest {
 protected:
  void SetUp() override {
    SceneInputTest::SetUp();
    ResetSaveData(GetSaveData());
    GetSaveData().currentSlot = 0;
    DeleteSceneRequest();
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    CBGMManager::DestroyInstance();
    // The loader has to be set after the old manager is gone and before the scene starts, because
    // starting the scene already asks for music.
    CBGMManager::SetModuleLoader(&SilentModule);
    // The list of opened music files is shared between tests, and several of them compare it as a
    // whole.
    MusicFiles().clear();
    CIngameConstant::DestroyInstance();
    RunState::StartLocalGame(1, 0);
    const std::vector<char> map = ReadFile(std::string(KV_GENERATED_DIR) + "/fixtures/stageselect/sample.map");
    std::vector<stStageSelectWorldRecord> worlds;
    // A fatal failure here means that the sample map is unusable; without the map, the scene tests
    // would fail for reasons that hide the cause.
    ASSERT_TRUE(DecodeStageSelectMap(map.data(), map.size(), &worlds));
    BuildStageSelectMap(worlds);
    // Must follow ClearSceneCreators above, which would otherwise remove the registration that
    // Start needs to create the scene.
    RegisterStageSelectScene();
    StandInFrontEnd();
  }
  void TearDown() override {
    // The manager is destroyed first, so the scene is gone before the music, run state and map it
    // works with are taken away.
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    CBGMManager::DestroyInstance();
    CBGMManager::SetModuleLoader(nullptr);
    CIngameConstant::DestroyInstance();
    DestroyStageSelectMap();
    DeleteSceneRequest();
    SceneInputTest::TearDown();
  }

  CIngameConstant& Run() { return *CIngameConstant::GetInstance(); }
  stSlotSave& Slot() { return GetSaveData().slots[0]; }

  void Start() {
    CMainTaskManager* tasks = CMainTaskManager::CreateInstance();
    tasks->RequestScene(SceneId::StageSelect);
    tasks->SwitchScene();
    // The pointer belongs to the manager and dangles once DestroyInstance has run. Tests that
    // destroy the manager call Start again before using it.
    task_ = dynamic_cast<CStageSelectTask*>(tasks->GetSceneTask(SceneId::StageSelect));
    ASSERT_NE(task_, nullptr);
    // One frame is run at once, so tests begin with a scene that has been updated, and anything
    // that happens in the first frame is already done.
    Step();
  }
  // One frame: the fade ticks first, as in the frame loop; `held` for player 1, `pressed` for `player`.
  void Step(uint16_t held = 0, uint16_t pressed = 0, int player = 0) {
    UpdateSceneRequest();
    // Held buttons go to player 1 whatever `player` says; only the pressed bits follow that
    // argument.
    ButtonStates()[0].held = held;
    ButtonStates()[player].pressed = pressed;
    task_->Update();
    // Cleared after the update so that a press lasts exactly one frame and cannot leak into the
    // next Step.
    ButtonStates()[0].held = 0;
    ButtonStates()[player].pressed = 0;
  }
  void Press(uint16_t bits, int player = 0) { Step(0, bits, player); }
  void Idle(int frames) {
    for (int i = 0; i < frames; ++i) Step();
  }
  // Holds a direction until the cursor has come to rest once it moved.
  void Walk(uint16_t direction) {
    // The first step sets the cursor moving, the loop ends on the frame it arrives, and the last
    // step has no input. Stopping on arrival keeps a held direction from starting a second walk.
    // The loop is bounded so that a cursor that never rests cannot hang the test.
    Step(direction);
    for (int i = 0; i < kSettle && task_->IsTravelling(); ++i) Step(direction);
    Step();
  }
  void WaitForState(int32_t state) {
    for (int i = 0; i < kSettle && task_->GetState() != state; ++i) Step();
    // A fatal failure in a helper returns from the helper alone; the calling test goes on with its
    // next line.
    ASSERT_EQ(task_->GetState(), state);
  }
  void ClearWorld(int world) {
    // The sample worlds have their stages at 1 to 3, and setting all three covers the goal as
    // well, which is stage 3 in world 1 and stage 1 in the later worlds.
    for (int stage = 1; stage <= 3; ++stage) Slot().cleared[Index(world, stage)] = 1;
  }
  bool Shown(StageSelectCell cell) const {
    const auto found = task_->GetGrid().find(cell);
    // A cell the grid does not hold counts as hidden, so tests can ask about any cell, even when
    // the map is empty.
    return found != task_->GetGrid().end() && found->second->visible;
  }
  // Counts from the whole recording, so later expectations in a test are running totals, not the
  // sounds of the last step.
  int Count(int32_t sound) const { return static_cast<int>(std::count(Sounds().begin(), Sounds().end(), sound)); }

  CStageSelectTask* task_ = nullptr;
};

TEST_F(StageSelectTaskTest, NewSlotStartsAtTheFirstWorldsEntryWithItsMusic) {
  Start();
  EXPECT_EQ(Slot().mapWorld, 1);
  EXPECT_EQ(task_->GetWorld(), 1);
  EXPECT_EQ(task_->GetCursorCell(), StageSelectCell(2, 4));
  // The cursor's pixel position is the cell times the spacing: 2 * 84 = 168 across and 4 * 81 =
  // 324 down.
  EXPECT_EQ(task_->GetCursorX(), 168);
  EXPECT_EQ(task_->GetCursorY(), 324);
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 1);
  EXPECT_EQ(MusicFiles(), std::vector<std::string>{"BGM/w1.ogg"});
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeIn);
  // Entry, the post and stage 1 with their roads; nothing past the uncleared stage.
  for (StageSelectCell cell : {StageSelectCell{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}) EXPECT_TRUE(Shown(cell));
  for (StageSelectCell cell : {StageSelectCell{5, 4}, {6, 4}, {4, 3}, {6, 2}, {8, 2}}) EXPECT_FALSE(Shown(cell));
}

// Without a chosen save slot the map still runs from the first world's entry, but its progress goes into no
// slot: every slot stays as it was (the refusal is logged).
TEST_F(StageSelectTaskTest, WithoutAChosenSlotTheMapRunsAndWritesNoSlot) {
  // The values just outside both ends of the slot array: using either as an index would touch
  // memory next to the slots.
  for (int32_t chosen : {-1, kSaveSlotCount}) {
    SCOPED_TRACE(chosen);
    ResetSaveData(GetSaveData());
    GetSaveData().currentSlot = chosen;
    // The whole array is compared as bytes, so a write to any slot is noticed, not just one to the
    // slot the other tests use.
    char before[sizeof GetSaveData().slots];
    std::memcpy(before, GetSaveData().slots, sizeof before);
    Start();
    EXPECT_EQ(task_->GetWorld(), 1);
    EXPECT_EQ(task_->GetCursorCell(), StageSelectCell(2, 4));
    Walk(BUTTON_RIGHT);
    EXPECT_EQ(task_->GetCursorCell(), StageSelectCell(4, 4));
    // Choosing a stage is a point where the map position is normally stored in the slot, so the
    // test goes through it before comparing.
    Press(BUTTON_OK);
    Idle(kSettle);
    EXPECT_EQ(std::memcmp(before, GetSaveData().slots, sizeof before), 0);
    // The next pass needs a new scene and no leftover fade; otherwise it would begin in the
    // character choice that this pass opened.
    CMainTaskManager::DestroyInstance();
    DeleteSceneRequest();
  }
}

TEST_F(StageSelectTaskTest, SlotPositionOutsideTheMapStartsAtTheWorldsEntry) {
  struct stCase {
    int32_t world, column, row;
    int32_t wantWorld;
    StageSelectCell wantCell;
    int32_t music;
  } cases[] = {
      {12, 3, 3, 1, {2, 4}, 1}, {-4, 3, 3, 1, {2, 4}, 1}, {2, 11, 0, 2, {2, 4}, 2}, {2, 0, -1, 2, {2, 4}, 2},
      {3, 6, 5, 3, {2, 4}, 3},  {3, 6, 2, 3, {6, 2}, 3},  {9, 0, 4, 9, {0, 4}, 14}, {6, 4, 4, 6, {4, 4}, 10},
  };
  for (const stCase& c : cases) {
    // Packs the case into one number for the failure message: world 3, column 6, row 2 reads as
    // 362.
    SCOPED_TRACE(c.world * 100 + c.column * 10 + c.row);
    // Start reads the position when the scene is created, so the previous case's scene has to go
    // first.
    CMainTaskManager::DestroyInstance();
    Slot().mapWorld = c.world;
    Slot().mapColumn = c.column;
    Slot().mapRow = c.row;
    Start();
    EXPECT_EQ(task_->GetWorld(), c.wantWorld);
    EXPECT_EQ(task_->GetCursorCell(), c.wantCell);
    EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), c.music);
  }
}

TEST_F(StageSelectTaskTest, HeldDirectionWalksAcrossRoadsUntilTheWayEnds) {
  Slot().cleared[Index(1, 1)] = 1;
  Start();
  Step(BUTTON_RIGHT);
  EXPECT_EQ(Count(CStageSelectTask::kSoundMove), 1);
  EXPECT_TRUE(task_->IsTravelling());
  // The cell names the destination as soon as the walk starts, while the pixel position lags
  // behind. At 7 a frame, the two cells of 84 take 168 / 7 = 24 frames.
  EXPECT_EQ(task_->GetCursorCell(), StageSelectCell(4, 4));
  EXPECT_EQ(task_->GetCursorX(), 168 + 7);
  // Held on: stage 1 is cleared, so the walk goes on to stage 2 and stops there (its right is shut).
  for (int i = 0; i < 80; ++i) Step(BUTTON_RIGHT);
  EXPECT_EQ(task_->GetCursorCell(), StageSelectCell(6, 4));
  EXPECT_EQ(task_->GetCursorX(), 6 * 84);
  EXPECT_FALSE(task_->IsTravelling());
  EXPECT_EQ(Count(CStageSelectTask::kSoundMove), 2);
  // Right has priority over left when both are held.
  Step(BUTTON_RIGHT | BUTTON_LEFT);
  EXPECT_FALSE(task_->IsTravelling());
  Walk(BUTTON_LEFT);
  EXPECT_EQ(task_->GetCursorCell(), StageSelectCell(4, 4));
  // Each call covers one road: from the stage at 4 to the entry at 2, then on to the post at 0.
  Walk(BUTTON_LEFT);
  Walk(BUTTON_LEFT);
  EXPECT_EQ(task_->GetCursorCell(), StageSelectCell(0, 4));
}

TEST_F(StageSelectTaskTest, VisibleNeighbourThatIsNoRoadSoundsEveryFrameWithoutMoving) {
  // A world of two plots side by side: the right one is visible but is no road.
  std::vector<stStageSelectWorldRecord> worlds(1);
  worlds[0].world = 1;
  stStageSelectNodeRecord entry, plot;
  entry.kind = kNodePreviousWorld;
  entry.world = 1;
  entry.column = 2;
  entry.row = 4;
  plot.kind = kNodeAkichi;
  plot.column = 3;
  plot.row = 4;
  worlds[0].nodes = {entry, plot};
  // Replaces the sample map from SetUp. It has to happen before Start, which builds the scene's
  // grid from the map.
  BuildStageSelectMap(worlds);
  Start();
  for (int i = 0; i < 5; ++i) Step(BUTTON_RIGHT);
  // Unlike a shut exit, which stays silent, a visible neighbour triggers the sound before the road
  // check stops the move. As no walk begins, the sound repeats on each of the five frames.
  EXPECT_EQ(Count(CStageSelectTask::kSoundMove), 5);
  EXPECT_EQ(task_->GetCursorCell(), StageSelectCell(2, 4));
}

TEST_F(StageSelectTaskTest, GatesLeadToTheNeighbouringWorlds) {
  // The gate at (8,2) lies behind the goal, so with uncleared stages it would be hidden.
  ClearWorld(1);
  Slot().mapWorld = 1;
  Slot().mapColumn = 8;
  Slot().mapRow = 2;
  Start();
  ASSERT_TRUE(Shown({8, 2}));
  Press(BUTTON_OK);
  EXPECT_EQ(task_->GetWorld(), 2);
  EXPECT_EQ(task_->GetCursorCell(), StageSelectCell(2, 4));
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 2);
  Press(BUTTON_OK);
  EXPECT_EQ(task_->GetWorld(), 1);
  // Going back puts the cursor on the gate that leads forward again, not on the entry where a new
  // slot begins.
  EXPECT_EQ(task_->GetCursorCell(), StageSelectCell(8, 2));
  // The first world's entry leads nowhere.
  Walk(BUTTON_LEFT);
  // The way back turns a corner: left along the upper row, down to row 4, then left past stage 1
  // to the entry.
  Walk(BUTTON_DOWN);
  Walk(BUTTON_LEFT);
  Walk(BUTTON_LEFT);
  ASSERT_EQ(task_->GetCursorCell(), StageSelectCell(2, 4));
  Press(BUTTON_OK);
  EXPECT_EQ(task_->GetWorld(), 1);
  EXPECT_EQ(task_->GetState(), CStageSelectTask::kStateMap);
}

TEST_F(StageSelectTaskTest, WorldFivesGateWaitsForTheExtraWorlds) {
  // World 5's goal is its boss's arena (stage 1); the gate lies right of it, over a plot.
  ClearWorld(5);
  Slot().mapWorld = 5;
  Start();
  // The road at (7,4) is hidden together with the gate, so that no visible road ends in nothing.
  EXPECT_FALSE(Shown({8, 4}));
  EXPECT_FALSE(Shown({7, 4}));
  EXPECT_TRUE(Shown({6, 4}));
  // Cells are revealed when the scene is built, so the new progress is set between two scenes.
  CMainTaskManager::DestroyInstance();
  Slot().cleared[59] = 1;
  // Marked as seen so that the extra-world notice does not become due and the scene stays on the
  // map.
  Slot().noticeShown = 1;
  Run().secretsFound = 30;
  Start();
  EXPECT_TRUE(Shown({8, 4}));
  EXPECT_TRUE(task_->ExtraWorldsUnlocked());
}

TEST_F(StageSelectTaskTest, OneStageToTheInGameSceneWithTheRunStateFilled) {
  // These leftovers are all nonzero on purpose: the zeros checked after the decision then prove
  // that the old run was wiped and not merely never set.
  Run().score.elapsedFrames = 77;
  Run().checkpointScore.secretFound = 1;
  Run().startFixed = 1;
  Run().checkpointReached = 1;
  Run().position.mapId = 4;
  Run().position.playerStartX[0] = 50.0f;
  Run().character[0] = 2;
  Run().colour[0] = 3;
  Start();
  Walk(BUTTON_RIGHT);
  ASSERT_EQ(task_->GetCursorCell(), StageSelectCell(4, 4));
  Press(BUTTON_OK);
  EXPECT_EQ(Count(CStageSelectTask::kSoundStart), 1);
  // The press only asks for the character choice; the state changes in the following frame, and
  // the cursors are read one frame after that.
  Step();
  ASSERT_EQ(task_->GetState(), CStageSelectTask::kStateCharacter);
  Step();
  EXPECT_EQ(task_->GetCharacterCursor(0), 2);
  EXPECT_EQ(task_->GetColourCursor(0), 3);
  // Character 2 -> 3 (colour back to 0), colour 0 -> 1.
  Press(BUTTON_RIGHT);
  Press(BUTTON_DOWN);
  Press(BUTTON_OK);
  EXPECT_EQ(Count(CStageSelectTask::kSoundDecide), 1);
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeOut);
  EXPECT_EQ(Run().character[0], 3);
  EXPECT_EQ(Run().colour[0], 1);
  EXPECT_EQ(Run().position.world, 1);
  EXPECT_EQ(Run().position.stage, 1);
  EXPECT_EQ(Run().position.mapId, 0);
  EXPECT_EQ(Run().position.playerStartX[0], 0.0f);
  // The checkpoint receives the chosen stage too, so that it does not point at a stage of the
  // earlier run.
  EXPECT_EQ(Run().checkpoint.stage, 1);
  EXPECT_EQ(Run().startFixed, 0);
  EXPECT_EQ(Run().checkpointReached, 0);
  EXPECT_EQ(Run().score.elapsedFrames, 0);
  EXPECT_EQ(Run().checkpointScore.secretFound, 0);
  EXPECT_EQ(Slot().mapWorld, 1);
  EXPECT_EQ(Slot().mapColumn, 4);
  EXPECT_EQ(Slot().mapRow, 4);
  // Players who do not take part must come out with character 0, even though player 1 was changed.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(Run().character[i], 0);
  // The scene change waits for the fade to finish, and the extra Step after the loop gives the
  // scene a frame in which to see that and ask for the next one.
  for (int i = 0; i < kSettle && !GetSceneRequest()->done; ++i) Step();
  Step();
  EXPECT_EQ(CMainTaskManager::GetInstance()->GetRequestedScene(), SceneId::Ingame);
}

TEST_F(StageSelectTaskTest, TwoPlayersNeverEndWithTheSameLook) {
  RunState::StartLocalGame(2, 0);
  // Both players begin with the same character and colour, so the scene has to resolve the clash
  // as soon as the choice opens.
  Run().character[0] = Run().character[1] = 1;
  Run().colour[0] = Run().colour[1] = 2;
  Slot().mapWorld = 1;
  Slot().mapColumn = 4;
  Slot().mapRow = 4;
  Start();
  Press(BUTTON_OK);
  Idle(2);
  ASSERT_EQ(task_->GetSubState(), 1);
  EXPECT_EQ(task_->GetColourCursor(0), 2);
  EXPECT_EQ(task_->GetColourCursor(1), 3);  // the later player skips the taken colour
  // Player 2 walks up onto player 1's colour: it is skipped again.
  Press(BUTTON_UP, 1);
  EXPECT_EQ(task_->GetColourCursor(1), 3);
  Press(BUTTON_OK, 1);
  EXPECT_TRUE(task_->IsDecided(1));
  EXPECT_FALSE(task_->IsDecided(0));
  // The fade-out is tied to the last player's decision. After player 2's alone, the request must
  // still be the fade-in from the start of the scene.
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeIn);  // player 1 still choosing
  // Player 2's cancel withdraws only the confirmation; player 1's cancel before confirming leaves.
  Press(BUTTON_CANCEL, 1);
  EXPECT_FALSE(task_->IsDecided(1));
  EXPECT_EQ(task_->GetRequestedState(), CStageSelectTask::kStateCharacter);
  Press(BUTTON_OK);
  // Cancel works in two stages for player 1: the first takes back the confirmation, and only the
  // second, with nothing confirmed, asks for the map.
  Press(BUTTON_CANCEL);
  EXPECT_FALSE(task_->IsDecided(0));
  EXPECT_EQ(task_->GetRequestedState(), CStageSelectTask::kStateCharacter);
  Press(BUTTON_CANCEL);
  EXPECT_EQ(task_->GetRequestedState(), CStageSelectTask::kStateMap);
}

// Players on one character: each player's tag has its own place in the character's card, so that the sample
// tags, as drawn, touch neither each other nor the next card, while choosing and once decided.
TEST_F(StageSelectTaskTest, TagsOfPlayersOnOneCharacterStandApart) {
  std::vector<uint32_t> sheet;
  int sheetWidth = 0, sheetHeight = 0;
  std::string error;
  ASSERT_TRUE(GpuPng::Read(std::string(KV_GENERATED_DIR) + "/sample/data/img/system/characterselect.png", &sheet,
                           &sheetWidth, &sheetHeight, &error))
      << error;
  // The part of `source` that has ink, carried onto `destination`.
  auto inked = [&](const stRect2D& source, const stRect2D& destination) {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = static_cast<int>(source.y); y < static_cast<int>(source.y + source.height); ++y) {
      for (int x = static_cast<int>(source.x); x < static_cast<int>(source.x + source.width); ++x) {
        // The top byte of a pixel is its alpha; zero means nothing is drawn there.
        if ((sheet[static_cast<size_t>(y) * sheetWidth + x] >> 24) == 0) continue;
        left = std::min(left, x);
        // Right and bottom are kept one past the last inked pixel, so a width is simply right
        // minus left.
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
    }
    // The drawn size may differ from the source size, so offsets within the source are scaled
    // before they are added to the destination.
    const float sx = destination.width / source.width, sy = destination.height / source.height;
    return stRect2D{destination.x + (left - source.x) * sx, destination.y + (top - source.y) * sy, (right - left) * sx,
                    (bottom - top) * sy};
  };
  RunState::StartLocalGame(4, 0);
  for (int i = 0; i < 4; ++i) Run().character[i] = 2;
  Slot().mapWorld = 1;
  Slot().mapColumn = 4;
  Slot().mapRow = 4;
  Start();
  Press(BUTTON_OK);
  Idle(2);
  ASSERT_EQ(task_->GetSubState(), 1);
  // Runs twice on the same scene, with 0 and then 4 decided players. The second pass presses OK
  // for all four before drawing.
  for (int decided = 0; decided <= 4; decided += 4) {
    SCOPED_TRACE(decided ? "decided" : "choosing");
    for (int i = 0; i < decided; ++i) Press(BUTTON_OK, i);
    CRecordingCanvas canvas;
    task_->DrawOn(canvas);
    std::vector<stRect2D> tags;
    for (const CRecordingCanvas::stSquare& s : canvas.squares) {
      // Tags are recognised by their place in the sheet: they lie from row 423 down, at 423 while
      // choosing and 490 once decided. Other character pictures lie higher and are skipped.
      if (s.slot != CStageSelectTask::kCharacterImageSlot || s.source.y < 423) continue;
      EXPECT_EQ(s.source.y, decided ? 490.0f : 423.0f);
      tags.push_back(inked(s.source, s.destination));
    }
    ASSERT_EQ(tags.size(), 4u);
    // Character 2's card on the screen (the sample frame's plate, drawn at x 0).
    const float cardLeft = 175 + 192 * 2 - 6, cardRight = cardLeft + 166;
    for (size_t a = 0; a < tags.size(); ++a) {
      EXPECT_GE(tags[a].x, cardLeft) << "player " << a + 1;
      EXPECT_LE(tags[a].x + tags[a].width, cardRight) << "player " << a + 1;
      for (size_t b = a + 1; b < tags.size(); ++b) {
        // Two rectangles are apart when a gap exists along one axis, so any one of the four
        // conditions is enough. Edges that just meet count as apart.
        const bool apart = tags[a].x + tags[a].width <= tags[b].x || tags[b].x + tags[b].width <= tags[a].x ||
                           tags[a].y + tags[a].height <= tags[b].y || tags[b].y + tags[b].height <= tags[a].y;
        EXPECT_TRUE(apart) << "players " << a + 1 << " and " << b + 1 << ": x " << tags[a].x << "+" << tags[a].width
                           << " and " << tags[b].x << "+" << tags[b].width;
      }
    }
  }
}

TEST_F(StageSelectTaskTest, FrameEventReturnsTheCharacterChoiceToTheMap) {
  Slot().mapWorld = 1;
  Slot().mapColumn = 4;
  Slot().mapRow = 4;
  Start();
  Press(BUTTON_OK);
  Step();
  ASSERT_EQ(task_->GetState(), CStageSelectTask::kStateCharacter);
  // Set by hand in the run state to stand for an event raised outside the scene; no button is
  // pressed, so the return can come from nothing else.
  Run().frameEvent = 1;
  Step();
  EXPECT_EQ(task_->GetRequestedState(), CStageSelectTask::kStateMap);
}

// The network host's choice: the cursor moves to the open stage and the character choice begins, as if
// player 1 had walked there; anything else is refused and leaves the map as it was.
TEST_F(StageSelectTaskTest, ChooseStageStartsTheCharacterChoiceOnlyForAnOpenStage) {
  struct stCase {
    const char* name;
    int clearedIndex;  // -1 none
    int32_t world;
    int32_t stage;
    bool chosen;
    StageSelectCell cell;  // where the cursor ends
  };
  const StageSelectCell entry{2, 4};
  const stCase cases[] = {
      {"stage 1 of the shown world", -1, 1, 1, true, {4, 4}},
      {"a stage the cleared one opened", Index(1, 1), 1, 2, true, {6, 4}},
      {"stage 1 of another world", -1, 2, 1, true, {4, 4}},
      {"a stage still hidden", -1, 1, 2, false, entry},
      {"a world without that stage", -1, 2, 2, false, entry},
      {"a world the map lacks", -1, 20, 1, false, entry},
      {"no world", -1, 0, 1, false, entry},
      {"no stage", -1, 1, 0, false, entry},
  };
  for (const stCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs the fixture's fresh state, since a chosen stage leaves the scene in the
    // character choice and a cleared flag would open stages for the next case.
    TearDown();
    SetUp();
    if (c.clearedIndex >= 0) Slot().cleared[c.clearedIndex] = 1;
    Start();
    ASSERT_TRUE(task_->IsWaitingOnMap());
    // Kept as a copy, because a refused choice of another world must not have started that world's
    // music on the way.
    const std::vector<std::string> music = MusicFiles();
    EXPECT_EQ(task_->ChooseStage(c.world, c.stage), c.chosen);
    EXPECT_EQ(task_->GetCursorCell(), c.cell);
    // A choice is only a request until the next update, so one frame passes before the state is
    // compared.
    Step();
    if (c.chosen) {
      EXPECT_EQ(task_->GetState(), CStageSelectTask::kStateCharacter);
      EXPECT_EQ(task_->GetWorld(), c.world);
      EXPECT_EQ(task_->GetStage(), c.stage);
      EXPECT_EQ(Count(CStageSelectTask::kSoundStart), 1);
    } else {
      EXPECT_TRUE(task_->IsWaitingOnMap());
      EXPECT_EQ(task_->GetWorld(), 1);
      EXPECT_EQ(MusicFiles(), music);
      EXPECT_EQ(Count(CStageSelectTask::kSoundStart), 0);
      // Checking a stage may not leave cells uncovered: (6,4) holds stage 2 and was hidden before
      // each refused call.
      EXPECT_FALSE(Shown({6, 4})) << "the world's reveal is as before";
    }
  }
}

TEST_F(StageSelectTaskTest, ChooseStageIsRefusedWhileTheMapIsBusy) {
  Start();
  // Network play finds the scene's task through its interface alone.
  INetworkStageSelect* port =
      dynamic_cast<INetworkStageSelect*>(CMainTaskManager::GetInstance()->GetSceneTask(SceneId::StageSelect));
  ASSERT_NE(port, nullptr);
  Step(BUTTON_RIGHT);
  ASSERT_TRUE(task_->IsTravelling());
  EXPECT_FALSE(task_->IsWaitingOnMap());
  EXPECT_FALSE(port->ChooseStage(1, 1)) << "walking";
  // The direction is released, yet the walk runs on to its destination, so it cannot be stopped
  // halfway between cells.
  for (int i = 0; i < kSettle && task_->IsTravelling(); ++i) Step();
  ASSERT_TRUE(port->ChooseStage(1, 1));
  // Between the accepted choice and the next update the state is still the map, but the pending
  // request already counts as busy. Otherwise a second choice could replace the first.
  EXPECT_FALSE(task_->IsWaitingOnMap());
  EXPECT_FALSE(port->ChooseStage(1, 1)) << "the character choice is asked for";
  Step();
  ASSERT_EQ(task_->GetState(), CStageSelectTask::kStateCharacter);
  EXPECT_FALSE(port->ChooseStage(1, 1)) << "choosing characters";
  // Four calls were made and one was accepted, so a refused call must not play the start sound
  // either.
  EXPECT_EQ(Count(CStageSelectTask::kSoundStart), 1);
}

// Counts the host's admissions of joining nodes.
class CAdmittingNetworkPlay : public INetworkPlay {
 public:
  int admissions = 0;
  bool IsActive() override { return false; }
  void RunFrame() override {}
  void CloseGame() override {}
  bool TakeFrameRun(uint32_t*) override { return false; }
  void RecordFrameHash(uint32_t, uint64_t) override {}
  // The one call under test; the remaining overrides are there because the interface needs them
  // and answer without doing anything.
  void AdmitNewNodes() override { ++admissions; }
  bool StartFromCommandLine() override { return true; }
};

// In network play joining nodes are let in on every frame the map stays, never in the frame it is left.
TEST_F(StageSelectTaskTest, NetworkMapAdmitsNodesOnlyWhileItStays) {
  auto network = std::make_shared<CAdmittingNetworkPlay>();
  GamePorts::SetNetworkPlay(network);
  Run().network = 1;
  Start();
  // Start runs a frame of its own, which may already have admitted nodes, so the count is compared
  // with this value and not with zero.
  const int started = network->admissions;
  Idle(3);
  EXPECT_EQ(network->admissions, started + 3);
  ASSERT_TRUE(task_->ChooseStage(1, 1));
  Step();
  EXPECT_EQ(network->admissions, started + 3) << "the character choice runs";
  // The port and the network flag are taken back before the fixture is torn down and set up again,
  // and both are set anew for the second scene.
  GamePorts::SetNetworkPlay(nullptr);
  Run().network = 0;

  TearDown();
  SetUp();
  GamePorts::SetNetworkPlay(network);
  Run().network = 1;
  Start();
  // Start's own frame is discarded, so the zero below speaks for the frame of the cancel press
  // alone.
  network->admissions = 0;
  Press(BUTTON_CANCEL);
  EXPECT_EQ(network->admissions, 0) << "leaving";
  // The scene switch is only requested and never carried out by these tests, so the same scene can
  // still be walked to a stage for the second way of leaving.
  Walk(BUTTON_RIGHT);
  network->admissions = 0;
  Press(BUTTON_OK);
  EXPECT_EQ(network->admissions, 0) << "a stage chosen";
  GamePorts::SetNetworkPlay(nullptr);
}

TEST_F(StageSelectTaskTest, CancelOnTheMapGoesToTheTitleOnlyForPlayerOne) {
  Start();
  Press(BUTTON_CANCEL, 1);
  // Player 2's cancel must not even leave a request behind; the same press by player 1 then does.
  EXPECT_FALSE(CMainTaskManager::GetInstance()->IsChangeRequested());
  Press(BUTTON_CANCEL);
  EXPECT_EQ(CMainTaskManager::GetInstance()->GetRequestedScene(), SceneId::Title);
}

TEST_F(StageSelectTaskTest, WorldPickerOffersTheOpenWorldsAndMovesThere) {
  ClearWorld(1);
  ClearWorld(2);
  Slot().mapWorld = 1;
  Slot().mapColumn = 0;
  Slot().mapRow = 4;
  Start();
  ASSERT_EQ(task_->CountOpenWorlds(), 2);
  Press(BUTTON_OK);
  Step();
  ASSERT_EQ(task_->GetState(), CStageSelectTask::kStatePicker);
  // This is also the highest cursor position: positions count from 0, so two cleared worlds offer
  // worlds 1 to 3 at positions 0 to 2.
  EXPECT_EQ(task_->GetWorldPicker()->WorldCount(), 2);
  Idle(2);
  EXPECT_EQ(task_->GetWorldPicker()->Cursor(), 0);
  // Choosing the world shown closes without a fade.
  Press(BUTTON_OK);
  WaitForState(CStageSelectTask::kStateMap);
  // A fade-out would have replaced the request; the fade-in still standing shows that the picker
  // closed directly.
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeIn);
  Press(BUTTON_OK);
  Idle(2);
  Press(BUTTON_RIGHT);
  Press(BUTTON_RIGHT);
  EXPECT_EQ(task_->GetWorldPicker()->Cursor(), 2);
  Press(BUTTON_OK);
  EXPECT_EQ(GetSceneRequest()->kind, CSceneRequest::kFadeOut);
  WaitForState(CStageSelectTask::kStateMap);
  EXPECT_EQ(task_->GetWorld(), 3);
  // Arriving through the picker puts the cursor on the world's post at (0,4), while arriving
  // through a gate puts it on the entry at (2,4).
  EXPECT_EQ(task_->GetCursorCell(), StageSelectCell(0, 4));
  EXPECT_EQ(CBGMManager::GetInstance()->GetCurrentKind(), 3);
}

TEST_F(StageSelectTaskTest, WorldPickerOffersNoWorldItsLayoutCannotShow) {
  for (int w = 1; w <= 9; ++w) ClearWorld(w);
  struct stCase {
    int32_t open;
    bool extra;
    int32_t highest;
  } cases[] = {{0, false, 0}, {4, false, 4}, {5, false, 4}, {9, false, 4}, {5, true, 5}, {9, true, 5}};
  for (const stCase& c : cases) {
    const CWorldSelect picker(c.open, c.extra);
    EXPECT_EQ(picker.WorldCount(), c.highest) << c.open << c.extra;
    // The bound is inclusive because the cursor runs from 0 to WorldCount itself, and each of
    // those positions must have a place in the layout.
    for (int32_t i = 0; i <= picker.WorldCount(); ++i) EXPECT_LT(i, picker.PositionCount());
  }
  // Five worlds open, no extra: the picker wraps from world 5 back to world 1.
  for (int w = 6; w <= 9; ++w) Slot().cleared[Index(w, 1)] = Slot().cleared[Index(w, 3)] = 0;
  Slot().mapWorld = 1;
  Slot().mapColumn = 0;
  Slot().mapRow = 4;
  Start();
  ASSERT_EQ(task_->CountOpenWorlds(), 5);
  Press(BUTTON_OK);
  Idle(2);
  // Without the extra worlds there are positions 0 to 4, so the fifth press wraps to 0. One press
  // left then lands on position 4, which is world 5.
  for (int i = 0; i < 5; ++i) Press(BUTTON_RIGHT);
  EXPECT_EQ(task_->GetWorldPicker()->Cursor(), 0);
  Press(BUTTON_LEFT);
  EXPECT_EQ(task_->GetWorldPicker()->ChosenWorld(), 5);
  CRecordingCanvas canvas;
  task_->DrawOn(canvas);
  for (const auto& s : canvas.squares) {
    if (s.slot == CWorldSelect::kImageSlot) {
      EXPECT_LE(s.destination.x + s.destination.width, 1024.0f);
    }
  }
}

TEST_F(StageSelectTaskTest, ExtraWorldNoticeOnceThenTheSlotIsWritten) {
  ClearWorld(5);
  Slot().cleared[59] = 1;
  Slot().mapWorld = 2;
  Run().secretsFound = 30;
  Start();
  ASSERT_TRUE(task_->ExtraNoticeDue());
  Step();
  ASSERT_EQ(task_->GetState(), CStageSelectTask::kStateNotice);
  Step();
  EXPECT_EQ(Count(CStageSelectTask::kSoundNotice), 1);
  Idle(20);
  // Twenty frames are enough for the notice to fade in fully, and the fade has to stop at 255
  // without passing it.
  EXPECT_EQ(task_->GetNoticeAlpha(), 255);
  Press(BUTTON_OK);
  // The notice passes through several sub-states, and sub-state 4 waits for OK. The limit of 800
  // keeps a stuck notice from hanging the test, and the state check below then fails.
  for (int i = 0; i < 800 && task_->GetState() == CStageSelectTask::kStateNotice; ++i) {
    Step();
    if (task_->GetSubState() == 4) Press(BUTTON_OK);
  }
  EXPECT_EQ(task_->GetState(), CStageSelectTask::kStateMap);
  EXPECT_EQ(Slot().noticeShown, 1);
  EXPECT_EQ(task_->GetWorld(), 2);
  // Read into a separate structure, so the check proves that the file holds the mark and not just
  // the slot in memory.
  stSaveData read{};
  ResetSaveData(read);
  ASSERT_EQ(ReadSlotSaves(read), 0);
  EXPECT_EQ(read.slots[0].noticeShown, 1);
  // Not again.
  CMainTaskManager::DestroyInstance();
  // The conditions for the notice still hold, so it is the slot's mark alone that keeps it from
  // becoming due again.
  Start();
  EXPECT_FALSE(task_->ExtraNoticeDue());
}

TEST_F(StageSelectTaskTest, FinishedStageShowsTheBannerOnce) {
  Run().stageFinished = 1;
  Start();
  EXPECT_TRUE(task_->IsBannerShown());
  // The scene takes the flag away as it reads it, so coming back to the map later does not show
  // the banner again.
  EXPECT_EQ(Run().stageFinished, 0);
  CRecordingCanvas canvas;
  // Gives the banner time to reach its resting place at x 800 and full opacity; the search below
  // finds it by that position.
  Idle(30);
  task_->DrawOn(canvas);
  const auto banner = std::find_if(canvas.squares.begin(), canvas.squares.end(),
                                   [](const CRecordingCanvas::stSquare& s) { return s.destination.x == 800; });
  ASSERT_NE(banner, canvas.squares.end());
  EXPECT_EQ(banner->colour >> 24, 255u);
}

TEST_F(StageSelectTaskTest, WithoutAMapTheSceneShowsNothingAndStaysPut) {
  // Undoes what SetUp built. It must come before Start, since the scene makes its grid when it is
  // created.
  DestroyStageSelectMap();
  Start();
  EXPECT_TRUE(task_->GetGrid().empty());
  Press(BUTTON_OK);
  Step(BUTTON_RIGHT);
  EXPECT_EQ(task_->GetState(), CStageSelectTask::kStateMap);
  EXPECT_EQ(task_->CountOpenWorlds(), 0);
  CRecordingCanvas canvas;
  task_->DrawOn(canvas);
  // Even with no nodes the scene's other pictures are drawn, so the player does not face an empty
  // screen.
  EXPECT_FALSE(canvas.squares.empty());
}

class StageSelectStartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-map-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so it needs the writable buffer, and
    // the path is taken over only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "data");
    boxes_ = std::make_shared<CRecordingMessageBoxSink>();
    // Message boxes are recorded here, so a reported error neither blocks the test nor goes
    // unnoticed. The tests read it through their own pointer to the same sink.
    Vesk::SetMessageBoxSink(boxes_);
  }
  void TearDown() override {
    Vesk::SetMessageBoxSink(nullptr);
    // The file layer is closed before its folder is deleted below.
    VeskFile::Finalize();
    DestroyStageSelectMap();
    std::error_code ec;
    // The form with an error code does not throw, so a folder that cannot be removed does not turn
    // into a test failure.
    std::filesystem::remove_all(dir_, ec);
  }
  void Put(const std::string& fixture) {
    // Each fixture is stored under the name the game looks for, so it has to be in place before
    // Boot, which reads the map at once.
    std::filesystem::copy_file(std::string(KV_GENERATED_DIR) + "/fixtures/stageselect/" + fixture,
                               dir_ / "data" / kStageSelectMapFile);
  }
  void Boot() {
    ASSERT_TRUE(VeskFile::Initialize(dir_.c_str()));
    VeskFile::SetPackFile(0, "data2", "data2.bin");
    // Neither pack exists in the temporary folder, so the map can only come from the loose file
    // that Put copied into data.
    VeskFile::SetPackFile(1, "data", "data.bin");
    LoadStageSelectMapAtStartUp();
  }
  std::filesystem::path dir_;
  std::shared_ptr<CRecordingMessageBoxSink> boxes_;
};

TEST_F(StageSelectStartUpTest, SampleMapIsRead) {
  Put("sample.map");
  Boot();
  EXPECT_EQ(StageSelectWorldCount(), 9);
  EXPECT_TRUE(boxes_->Boxes().empty());
}

TEST_F(StageSelectStartUpTest, MissingMapLeavesItEmptyWithoutAWord) {
  Boot();
  // A missing map is a normal state and stays silent; a file that is there but cannot be decoded
  // is reported, as the next test shows.
  EXPECT_EQ(StageSelectWorldCount(), 0);
  EXPECT_TRUE(boxes_->Boxes().empty());
}

TEST_F(StageSelectStartUpTest, MalformedMapIsReportedAndTheGameRunsWithoutIt) {
  Put("node_text.map");
  Boot();
  EXPECT_EQ(StageSelectWorldCount(), 0);
  ASSERT_EQ(boxes_->Boxes().size(), 1u);
  // The message must name the file, so that a player who sees it knows which one to replace.
  EXPECT_NE(boxes_->Boxes()[0].text.find(kStageSelectMapFile), std::string::npos);
}

}  // namespace
