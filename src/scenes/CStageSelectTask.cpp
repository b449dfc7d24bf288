/*
 * Runs the world map as a small state machine: Update first applies the state requested earlier,
 * then lets the map, the character choice, the extra-worlds notice or the world picker handle the
 * buttons. Init must come first, because it fetches the run state and builds the picker that the
 * other steps dereference. LoadWorld sets world_ and rebuilds grid_, which cursor placement, node
 * actions and drawing then read. A chosen stage node leads through the character choice to
 * StartStage, which fills the run state and starts the fade-out before the in-game scene is
 * requested. Progress goes into the chosen slot in memory; its file is written here only when the
 * notice ends.
 */
#include "src/scenes/CStageSelectTask.h"

#include <algorithm>

#include "engine/app/VeskMessageBox.h"
#include "engine/core/VeskLog.h"
#include "src/scenes/StageSelectCanvas.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/GamePorts.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/SaveData.h"
#include "src/shell/SaveNotice.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/IngameStates.h"

namespace {

// One world's background picture and the music number handed to CBGMManager. The table below is
// indexed by world - 1, so callers check the world with ValidWorld first.
struct stWorldLook {
  const char* picture;
  int32_t music;
};
// Worlds 1..9.
constexpr stWorldLook kWorlds[kMapWorldCount] = {
    {"img/stageselect/world01.png", 1},  {"img/stageselect/world02.png", 2},  {"img/stageselect/world03.png", 3},
    {"img/stageselect/world04.png", 4},  {"img/stageselect/world05.png", 5},  {"img/stageselect/world06.png", 10},
    {"img/stageselect/world07.png", 13}, {"img/stageselect/world08.png", 13}, {"img/stageselect/world09.png", 14},
};
constexpr uint32_t kWorldImageCapacity = 256;
// Column 2, row 4: where a new slot starts, and the fallback of StartCell for a world without a
// previous-world node.
constexpr StageSelectCell kNewSlotCell{2, 4};
constexpr int32_t kCappedCounterMax = 65535;
constexpr int32_t kCharacterFrames = 48;
constexpr int32_t kNoticeShowFrames = 300;
constexpr int32_t kNoticeWorldFrames = 360;
constexpr int32_t kExtraWorld = 5;
constexpr int32_t kExtraStageIndex = 59;  // world 5, stage 9
// Compared with a strict "greater than", so the extra worlds need at least 30 secrets.
constexpr int32_t kExtraSecrets = 29;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

bool ValidWorld(int32_t world) { return world >= 1 && world <= kMapWorldCount; }

stRect2D Rect(float x, float y, float width, float height) { return {x, y, width, height}; }

// Three digits of 21 x 30 from the map image, leading zeros left out, shifted left for short numbers.
void PutNumber(IStageSelectCanvas& canvas, int32_t value, float x0, float y) {
  // Keeps the value within the three digits: 1200 shows as 999 and a negative number as 0.
  value = std::clamp(value, 0, 999);
  // The digits sit in fixed places 20 apart, so a short number is moved left to make up for its
  // empty places. 7 is drawn at x0 - 28 + 40 = x0 + 12, 42 at x0 + 6 and x0 + 26, and 123 starts
  // at x0. The last digit is not skipped, so zero still shows one 0.
  const float x = x0 - (value < 10 ? 28.0f : value < 100 ? 14.0f : 0.0f);
  const int32_t digits[3] = {value / 100, (value / 10) % 10, value % 10};
  for (int i = 0; i < 3; ++i) {
    if (i == 0 && value < 100) continue;
    if (i == 1 && value < 10) continue;
    canvas.Put(kMapImageSlot, Rect(21.0f * static_cast<float>(digits[i]), 353, 21, 30),
               Rect(x + 20.0f * static_cast<float>(i), y, 21, 30), kWhite);
  }
}

}  // namespace

// Returns the live record, so a change made through WritableSlot shows at once through a reference
// taken here. The blank is static because a reference to it is handed out.
const stSlotSave& CStageSelectTask::Slot() const {
  static const stSlotSave blank{};
  const stSaveData& data = GetSaveData();
  if (data.currentSlot >= 0 && data.currentSlot < kSaveSlotCount) return data.slots[data.currentSlot];
  return blank;
}

// Callers must test for null and skip their write. The flag is static, so the message appears once
// in the whole run of the program, not once per visit to the map.
stSlotSave* CStageSelectTask::WritableSlot() const {
  stSaveData& data = GetSaveData();
  if (data.currentSlot >= 0 && data.currentSlot < kSaveSlotCount) return &data.slots[data.currentSlot];
  static bool logged = false;
  if (!logged) {
    logged = true;
    VeskLog::WriteError("stage select: no save slot is chosen (slot %d); the map's progress is not kept",
                        static_cast<int>(data.currentSlot));
  }
  return nullptr;
}

// Order matters here: the slot's position is settled first, then LoadWorld fills world_ and grid_,
// and only then can StartCell and NodeAt give answers for the right world.
void CStageSelectTask::Init() {
  run_ = CIngameConstant::Create();
  stageFailure_ = CStateIngameLoad::TakeFailure();
  const stSlotSave& slot = Slot();
  // World 0 marks a slot that has not been on the map yet. The values written through chosen are
  // seen by the checks below, because slot refers to the same record. With no slot chosen nothing
  // is written, and the checks below fall back to world 1 if the blank's world is invalid.
  if (slot.mapWorld == 0) {
    if (stSlotSave* chosen = WritableSlot()) {
      chosen->mapWorld = 1;
      chosen->mapColumn = kNewSlotCell.first;
      chosen->mapRow = kNewSlotCell.second;
    }
    run_->position.world = 1;
    run_->position.stage = 1;
  }
  // The slot's position comes from a file: a world or cell outside the map starts at the world's entry.
  const bool worldValid = ValidWorld(slot.mapWorld);
  const StageSelectCell saved{slot.mapColumn, slot.mapRow};
  if (!worldValid || !IsInsideStageSelectGrid(saved)) {
    VeskLog::WriteError(
        "stage select: the slot's map position (%d, %d, %d) is outside the map; starting at the "
        "world's entry",
        static_cast<int>(slot.mapWorld), static_cast<int>(saved.first), static_cast<int>(saved.second));
  }
  world_ = worldValid ? slot.mapWorld : 1;
  LoadWorld(world_);
  PlaceCursor(worldValid && IsInsideStageSelectGrid(saved) ? saved : StartCell());
  const StageSelectNodePtr here = NodeAt(GetCursorCell());
  stage_ = here ? here->stage : 0;

  // The flag is cleared as soon as it is read, so the banner belongs to this one visit and does
  // not come back on the next.
  if (run_->stageFinished) {
    bannerShown_ = true;
    bannerFrames_ = 0;
    bannerAlpha_ = 0;
    run_->stageFinished = 0;
  }
  picker_ = std::make_shared<CWorldSelect>(CountOpenWorlds(), ExtraWorldsUnlocked());
  // Both are set together, otherwise the first Update would see a pending change. The notice is
  // requested after that, so it goes through ApplyRequestedState like any other change of state.
  state_ = requestedState_ = kStateMap;
  SetSubState(0);
  if (ExtraNoticeDue()) RequestState(kStateNotice);
  GetSceneRequest()->Start(CSceneRequest::kFadeIn, 0);
}

// Also used to restore the current world's picture after the notice. It does not move the cursor:
// a caller that changes world must follow it with PlaceCursor, or the cursor keeps a cell of the
// previous world.
void CStageSelectTask::LoadWorld(int32_t world) {
  if (!ValidWorld(world)) return;
  const stWorldLook& look = kWorlds[world - 1];
  ReleaseImageSlot(kWorldImageSlot);
  LoadImageSlot(kWorldImageSlot, look.picture, kWorldImageCapacity);
  CBGMManager::GetInstance()->Play(look.music);
  // Must be set before BuildWorldGrid, which takes the world from this field. The stage is cleared
  // because it belonged to the previous grid.
  world_ = world;
  stage_ = 0;
  BuildWorldGrid();
}

void CStageSelectTask::BuildWorldGrid() {
  RevealWorld(GetWorldNodes(world_), {world_, &Slot(), ExtraWorldsUnlocked()}, &grid_);
}

// Keeps overwriting the result instead of stopping at the first match, so with several nodes of a
// kind the last in grid order wins. Callers test the (-1, -1) answer with IsInsideStageSelectGrid.
StageSelectCell CStageSelectTask::FindNodeCell(int32_t kind) const {
  StageSelectCell found{-1, -1};
  for (const auto& entry : grid_) {
    if (entry.second->Kind() == kind) found = entry.first;
  }
  return found;
}

// Searches the world's full node list rather than grid_, so the answer depends on world_ alone.
StageSelectCell CStageSelectTask::StartCell() const {
  const StageSelectNodeList nodes = GetWorldNodes(world_);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if ((*it)->Kind() == kNodePreviousWorld) return {(*it)->column, (*it)->row};
  }
  return kNewSlotCell;
}

void CStageSelectTask::ChangeWorldToSelector(int32_t world) {
  LoadWorld(world);
  const StageSelectCell post = FindNodeCell(kNodeWorldSelect);
  PlaceCursor(IsInsideStageSelectGrid(post) ? post : StartCell());
  RequestState(kStateMap);
}

// Counts the unbroken run of worlds from world 1 whose goal stage is cleared, and stops at the
// first gap: with worlds 1, 2 and 4 cleared the result is 2. A negative progress index also ends
// the count, before it could be used on the array.
int32_t CStageSelectTask::CountOpenWorlds() const {
  const stSlotSave& slot = Slot();
  const int32_t worlds = StageSelectWorldCount();
  int32_t open = 0;
  for (int32_t w = 1; w <= worlds; ++w) {
    const int32_t index = StageSelectProgressIndex(w, FindWorldGoalStage(w));
    if (index < 0 || slot.cleared[index] == 0) break;
    ++open;
  }
  return open;
}

// Needs both the cleared stage and the secrets. Before Init run_ is still null, so the shared
// instance is asked instead.
bool CStageSelectTask::ExtraWorldsUnlocked() const {
  const CIngameConstant* run = run_ ? run_ : CIngameConstant::GetInstance();
  return Slot().cleared[kExtraStageIndex] != 0 && run->secretsFound > kExtraSecrets;
}

bool CStageSelectTask::ExtraNoticeDue() const { return ExtraWorldsUnlocked() && Slot().noticeShown == 0; }

// Compares with the other players' cursors whether or not they have pressed OK, so two present
// players cannot rest on the same look. A smaller players value limits the check to those below
// it, which SetUpCharacters uses.
bool CStageSelectTask::IsLookTaken(int32_t player, int32_t character, int32_t colour, int32_t players) const {
  for (int32_t other = 0; other < std::min({run_->playerCount, kRunPlayers, players}); ++other) {
    if (other == player || !run_->present[other]) continue;
    if (characterCursor_[other].current == character && colourCursor_[other].current == colour) return true;
  }
  return false;
}

// Jumps without travel: the drawn position is set straight to the cell and both moving flags are
// dropped, so IsTravelling is false right afterwards.
void CStageSelectTask::PlaceCursor(StageSelectCell cell) {
  cursorColumn_ = cell.first;
  cursorRow_ = cell.second;
  cursorX_ = kCellWidth * cursorColumn_;
  cursorY_ = kCellHeight * cursorRow_;
  movingAcross_ = movingDown_ = false;
}

// Uses find, so asking about an empty cell gives null and does not add an entry to the grid.
StageSelectNodePtr CStageSelectTask::NodeAt(StageSelectCell cell) const {
  const auto found = grid_.find(cell);
  return found == grid_.end() ? nullptr : found->second;
}

// --- Update ---------------------------------------------------------------------------------------------

void CStageSelectTask::Update() {
  ITask::Update();
  // Waits until the fade started by Init is over. Clearing the text afterwards makes the message
  // appear once.
  if (!stageFailure_.empty() && GetSceneRequest()->done) {
    const std::string log = VeskLog::GetFilePath();
    Vesk::MessageBox(MB_ICONERROR, "ERROR", "%s%s%s", stageFailure_.c_str(),
                     log.empty() ? "" : "\nThe log: ", log.c_str());
    stageFailure_.clear();
  }
  // Applied before the counters go up, so the first frame of a state already sees a count of 1.
  ApplyRequestedState();
  ++framesInState_;
  ++subStateFrames_;
  cappedCounter_ = std::min(cappedCounter_ + 1, kCappedCounterMax);
  UpdateBanner();
  switch (state_) {
    case kStateMap:
      UpdateMap();
      break;
    case kStateCharacter:
      UpdateCharacter();
      break;
    case kStateNotice:
      UpdateNotice();
      break;
    case kStatePicker:
      UpdatePicker();
      break;
    default:
      break;
  }
}

// After Init this is the only place where state_ changes. A request made during an Update
// therefore takes effect on the next one, and until then drawing still shows the old state. Every
// new state starts at step 0, which the notice and the character choice rely on for their set-up.
void CStageSelectTask::ApplyRequestedState() {
  if (requestedState_ == state_) return;
  state_ = requestedState_;
  framesInState_ = 0;
  cappedCounter_ = 0;
  SetSubState(0);
}

// Fades in over frames 1 to 26 (26 x 10 = 260, held at 255), stays full up to frame 245, then
// loses 5 a frame and reaches 0 at frame 296. The clamp keeps it at 0 from then on.
void CStageSelectTask::UpdateBanner() {
  if (!bannerShown_) return;
  ++bannerFrames_;
  if (bannerFrames_ < 27) bannerAlpha_ += 10;
  if (bannerFrames_ > 245) bannerAlpha_ -= 5;
  bannerAlpha_ = std::clamp(bannerAlpha_, 0, 255);
}

void CStageSelectTask::UpdateMap() {
  TravelCursor();
  const uint16_t pressed = ButtonStates()[0].pressed;
  // Remembered so that a stage or picker chosen by ActOnNode in this same frame can be told apart.
  // Moving to the next or previous world requests no state, so it does not count as leaving.
  const int32_t before = requestedState_;
  // The cursor has already been handled, so a direction that starts a journey in this frame wins
  // over OK.
  if (!IsTravelling() && (pressed & BUTTON_OK)) ActOnNode();
  const bool leaving = (pressed & BUTTON_CANCEL) != 0;
  if (run_->network) UpdateNetworkMap(leaving || requestedState_ != before);
  if (leaving) {
    CMainTaskManager::CreateInstance()->RequestScene(run_->network ? SceneId::NetWorkClose : SceneId::Title);
  }
}

// A new direction is read only while the cursor rests. The cell changes at once to the far end of
// the road, and the drawn position then catches up frame by frame; until it does, IsTravelling
// blocks input.
void CStageSelectTask::TravelCursor() {
  if (!IsTravelling()) {
    const uint16_t held = ButtonStates()[0].held;
    int32_t direction = 0;
    // One direction at a time, in this order of preference, so the cursor does not travel
    // diagonally.
    if (held & BUTTON_RIGHT) {
      direction = kDirRight;
    } else if (held & BUTTON_LEFT) {
      direction = kDirLeft;
    } else if (held & BUTTON_UP) {
      direction = kDirUp;
    } else if (held & BUTTON_DOWN) {
      direction = kDirDown;
    }
    const StageSelectNodePtr next = direction ? NodeAt(StageSelectNeighbour(GetCursorCell(), direction)) : nullptr;
    if (next && next->visible) {
      RequestSound(kSoundMove);
      const bool across = direction == kDirLeft || direction == kDirRight;
      (across ? movingAcross_ : movingDown_) = true;
      const int32_t road = across ? kNodeHorizontalRoad : kNodeVerticalRoad;
      const StageSelectCell beyond = StageSelectNeighbour(StageSelectNeighbour(GetCursorCell(), direction), direction);
      // A road lies between two stops, so the target is two cells away. If the neighbour is not a
      // road of the right direction, or the far cell is off the grid, the cell stays and step ends
      // the movement in this same frame.
      if (next->Kind() == road && IsInsideStageSelectGrid(beyond)) {
        cursorColumn_ = beyond.first;
        cursorRow_ = beyond.second;
      }
    }
  }
  // Moves 7 pixels a frame and snaps when less than 7 remain, so it cannot overshoot. Two rows are
  // 162 pixels: 23 steps give 161, and the 24th frame snaps the last pixel. Two columns are 168
  // pixels: 24 steps land exactly, and the 25th frame clears the flag.
  auto step = [](int32_t& drawn, int32_t target, bool& moving) {
    if (!moving) return;
    const int32_t distance = target - drawn;
    if (distance > -kTravelStep && distance < kTravelStep) {
      drawn = target;
      moving = false;
    } else {
      drawn += distance > 0 ? kTravelStep : -kTravelStep;
    }
  };
  step(cursorX_, kCellWidth * cursorColumn_, movingAcross_);
  step(cursorY_, kCellHeight * cursorRow_, movingDown_);
}

// Acts on the cell under the cursor, so callers must have the cursor at rest there. An empty cell
// or a road does nothing.
void CStageSelectTask::ActOnNode() {
  const StageSelectNodePtr node = NodeAt(GetCursorCell());
  if (!node) return;
  switch (node->Kind()) {
    case kNodeStage:
      stage_ = node->stage;
      RequestState(kStateCharacter);
      RequestSound(kSoundStart);
      break;
    case kNodeNextWorld:
    case kNodePreviousWorld: {
      const bool next = node->Kind() == kNodeNextWorld;
      const int32_t target = world_ + (next ? 1 : -1);
      if (!ValidWorld(target)) break;
      LoadWorld(target);
      // Going forward arrives at the new world's previous-world node, going back at its next-world
      // node, so the cursor comes out at the matching end. The search needs the grid LoadWorld has
      // just rebuilt.
      const StageSelectCell arrival = FindNodeCell(next ? kNodePreviousWorld : kNodeNextWorld);
      PlaceCursor(IsInsideStageSelectGrid(arrival) ? arrival : StartCell());
      break;
    }
    case kNodeWorldSelect:
      RequestState(kStatePicker);
      RequestSound(kSoundStart);
      break;
    default:
      break;
  }
}

// Runs on each map frame of a network game, so the slot in memory follows the cursor; in a local
// game StartStage stores the position.
void CStageSelectTask::UpdateNetworkMap(bool leaving) {
  if (stSlotSave* slot = WritableSlot()) {
    slot->mapWorld = world_;
    slot->mapColumn = cursorColumn_;
    slot->mapRow = cursorRow_;
  }
  // Nodes join only while the map stays: not in the frame a stage or the picker was chosen.
  if (!leaving) GamePorts::NetworkPlay().AdmitNewNodes();
  for (int i = 0; i < kRunPlayers; ++i) {
    if ((ButtonStates()[i].pressed & BUTTON_CANCEL) == 0) continue;
    // Cancel from this machine's own player closes the network game. From another player it only
    // takes that player out of the run, and the map goes on.
    if (i == run_->ownSlot) {
      CMainTaskManager::CreateInstance()->RequestScene(SceneId::NetWorkClose);
    } else {
      run_->present[i] = 0;
    }
  }
}

// The requested state is checked as well, because a choice made earlier in the frame has not
// reached state_ yet.
bool CStageSelectTask::IsWaitingOnMap() const {
  return state_ == kStateMap && requestedState_ == kStateMap && !IsTravelling();
}

// Succeeds only for a stage node that is visible in the target world, searched row by row. It then
// places the cursor and calls ActOnNode, so a remote choice follows the same path as player 1
// pressing OK.
bool CStageSelectTask::ChooseStage(int32_t world, int32_t stage) {
  if (!IsWaitingOnMap() || !ValidWorld(world)) return false;
  // Looked up before the map moves: a refused choice leaves the shown world, its music and the cursor as
  // they were.
  StageSelectGrid grid;
  RevealWorld(GetWorldNodes(world), {world, &Slot(), ExtraWorldsUnlocked()}, &grid);
  for (int32_t row = 0; row < kMapRows; ++row) {
    for (int32_t column = 0; column < kMapColumns; ++column) {
      const auto found = grid.find({column, row});
      if (found == grid.end()) continue;
      const StageSelectNodePtr& node = found->second;
      if (!node->visible || node->Kind() != kNodeStage || node->stage != stage) continue;
      // Before PlaceCursor and ActOnNode, since the latter looks the node up in grid_.
      if (world != world_) LoadWorld(world);
      PlaceCursor({column, row});
      ActOnNode();
      return true;
    }
  }
  return false;
}

// Step 0 sets up the cursors, step 1 lets the players choose, and the last step, entered by
// StartStage, waits for the fade-out before asking for the in-game scene.
void CStageSelectTask::UpdateCharacter() {
  if (run_->frameEvent) {
    RequestState(kStateMap);
    return;
  }
  animationCounter_ = (animationCounter_ + 1) % kCharacterFrames;
  const int32_t players = std::clamp(run_->playerCount, 0, kRunPlayers);
  switch (subState_) {
    case 0:
      SetUpCharacters();
      SetSubState(1);
      break;
    case 1: {
      for (int32_t i = 0; i < players; ++i) {
        if (!run_->present[i] || decided_[i]) continue;
        // A change of character starts again at its first colour; AvoidTakenLook then moves on if
        // that look is in use.
        if (characterCursor_[i].Update()) colourCursor_[i].current = 0;
        colourCursor_[i].Update();
        AvoidTakenLook(i);
      }
      for (int32_t i = 0; i < players; ++i) {
        const uint16_t pressed = ButtonStates()[i].pressed;
        // The first cancel takes back a player's decision. Only player 1, when undecided, returns
        // everybody to the map.
        if (pressed & BUTTON_CANCEL) {
          if (decided_[i]) {
            decided_[i] = false;
          } else if (i == 0) {
            RequestState(kStateMap);
          }
        } else if ((pressed & BUTTON_OK) && !decided_[i]) {
          RequestSound(kSoundDecide);
          decided_[i] = true;
        }
      }
      // Once player 1 has backed out, the stage must not start in the same frame, even if the
      // players present have all decided.
      if (requestedState_ != kStateCharacter) break;
      // With nobody present everyone would stay true, so anyone is needed to keep an empty party
      // from starting the stage.
      bool anyone = false, everyone = true;
      for (int32_t i = 0; i < players; ++i) {
        if (!run_->present[i]) continue;
        anyone = true;
        everyone = everyone && decided_[i];
      }
      if (anyone && everyone) StartStage();
      break;
    }
    default:
      if (GetSceneRequest()->done) CMainTaskManager::CreateInstance()->RequestScene(SceneId::Ingame);
      break;
  }
}

void CStageSelectTask::SetUpCharacters() {
  const int32_t players = std::clamp(run_->playerCount, 0, kRunPlayers);
  for (int32_t i = 0; i < kRunPlayers; ++i) {
    CChoiceCount& character = characterCursor_[i];
    CChoiceCount& colour = colourCursor_[i];
    character.min = colour.min = 0;
    character.max = colour.max = 3;
    character.step = colour.step = 1;
    character.players[0] = colour.players[0] = i;
    character.playerCount = colour.playerCount = 1;
    character.mode = CChoiceCount::kHorizontalWrap;
    colour.mode = CChoiceCount::kVerticalWrap;
    // Starts from the looks kept in the run state, held to 0..3 because they are later used to
    // pick images.
    character.current = std::clamp(run_->character[i], 0, 3);
    colour.current = std::clamp(run_->colour[i], 0, 3);
  }
  // Each player in turn keeps clear of the looks of the players set up before.
  for (int32_t i = 0; i < players; ++i) {
    // Passing i as the limit leaves player 1's look alone and moves later players: if the first
    // three all hold character 0, colour 0, they end with colours 0, 1 and 2.
    if (run_->present[i]) AvoidTakenLook(i, i);
  }
  for (bool& d : decided_) d = false;
}

// Changes the colour only, never the character. At most three other players can hold colours of
// the same character, so among four colours a free one is found within the four tries.
void CStageSelectTask::AvoidTakenLook(int32_t player, int32_t players) {
  CChoiceCount& colour = colourCursor_[player];
  for (int step = 0; step < 4 && IsLookTaken(player, characterCursor_[player].current, colour.current, players); ++step)
    colour.current = (colour.current + 1) % 4;
}

// Expects stage_ from ActOnNode and the final cursors of the character choice. Players who are
// absent get look 0 in the run state.
void CStageSelectTask::StartStage() {
  for (int32_t i = 0; i < kRunPlayers; ++i) {
    const bool playing = i < run_->playerCount && run_->present[i];
    run_->character[i] = playing ? characterCursor_[i].current : 0;
    run_->colour[i] = playing ? colourCursor_[i].current : 0;
  }
  GetSceneRequest()->Start(CSceneRequest::kFadeOut, 0);
  stStagePosition start;
  start.world = world_;
  start.stage = stage_;
  start.mapId = 0;
  // Position and checkpoint both begin at the stage's start, and both scores begin empty, so
  // nothing from the previous stage carries over.
  run_->position = start;
  run_->checkpoint = start;
  run_->score = stRunScore();
  run_->checkpointScore = stRunScore();
  // Before the load: the flags of the new stage are built with no checkpoint of the last one taken.
  run_->checkpointReached = 0;
  run_->startFixed = 0;
  if (stSlotSave* slot = WritableSlot()) {
    slot->mapWorld = world_;
    slot->mapColumn = cursorColumn_;
    slot->mapRow = cursorRow_;
  }
  // Moves the character state to its last step, which stops further choices while the screen fades
  // out.
  SetSubState(2);
}

// Step 1 fades the panel in and holds it, and step 2 fades it out. In world 5 it ends there; from
// another world steps 3 and 4 fade to world 5's picture and hold it, and the last step returns to
// the player's own world. OK shortens the two holds, not the fades.
void CStageSelectTask::UpdateNotice() {
  const bool ok = (ButtonStates()[0].pressed & BUTTON_OK) != 0;
  CSceneRequest* fade = GetSceneRequest();
  // Marks the notice as shown in memory before writing, so the file contains the mark. A failed
  // write is reported, but the mark stays in memory and the map continues.
  auto finish = [this] {
    RequestState(kStateMap);
    stSaveData& data = GetSaveData();
    if (stSlotSave* slot = WritableSlot()) slot->noticeShown = 1;
    if (data.currentSlot >= 0 && data.currentSlot < kSaveSlotCount) {
      if (const int error = WriteSlotSave(data.currentSlot, data)) {
        ReportSaveWriteFailure("stage select", SlotSavePath(data.currentSlot), error);
      }
    }
  };
  switch (subState_) {
    case 0:
      noticeAlpha_ = 0;
      RequestSound(kSoundNotice);
      SetSubState(1);
      break;
    case 1:
      // 13 frames to full: 12 x 20 = 240, then held at 255. Fading out also takes 13.
      noticeAlpha_ = std::min(noticeAlpha_ + 20, 255);
      if (subStateFrames_ >= kNoticeShowFrames || ok) SetSubState(2);
      break;
    case 2:
      noticeAlpha_ = std::max(noticeAlpha_ - 20, 0);
      if (noticeAlpha_ > 0) break;
      if (world_ == kExtraWorld) {
        finish();
      } else {
        fade->Start(CSceneRequest::kFadeOut, 0);
        SetSubState(3);
      }
      break;
    case 3:
      if (!fade->done) break;
      ReleaseImageSlot(kWorldImageSlot);
      // Swaps the picture only. world_ keeps the player's world, which lets the last step restore
      // it with LoadWorld(world_).
      LoadImageSlot(kWorldImageSlot, kWorlds[kExtraWorld - 1].picture, kWorldImageCapacity);
      fade->Start(CSceneRequest::kFadeIn, 0);
      SetSubState(4);
      break;
    case 4:
      if (subStateFrames_ >= kNoticeWorldFrames || ok) {
        fade->Start(CSceneRequest::kFadeOut, 0);
        SetSubState(5);
      }
      break;
    default:
      if (!fade->done) break;
      LoadWorld(world_);
      fade->Start(CSceneRequest::kFadeIn, 0);
      finish();
      break;
  }
}

// Any result other than these two leaves the picker open. The chosen world is read before Reset,
// and ChangeWorldToSelector itself requests the return to the map.
void CStageSelectTask::UpdatePicker() {
  const int32_t result = picker_->Update(world_, ButtonStates()[0].pressed);
  if (result == CWorldSelect::kResultChangeWorld) {
    ChangeWorldToSelector(picker_->ChosenWorld());
    picker_->Reset();
  } else if (result == CWorldSelect::kResultClosed) {
    RequestState(kStateMap);
    picker_->Reset();
  }
}

// --- Draw -----------------------------------------------------------------------------------------------

void CStageSelectTask::Draw() {
  CScreenCanvas canvas;
  DrawOn(canvas);
}

void CStageSelectTask::DrawOn(IStageSelectCanvas& canvas) {
  // Before Init run_ and picker_ are null, and the drawing below uses them unchecked.
  if (!IsInitialised()) return;
  DrawMapScreen(canvas);
  if (state_ == kStateCharacter) DrawCharacterSelect(canvas);
  if (state_ == kStatePicker) picker_->Draw(canvas);
  if (state_ == kStateNotice && subState_ >= 1 && subState_ <= 3)
    canvas.Put(kMapImageSlot, Rect(510, 514, 451, 244), Rect(267, 166, 451, 244), StageSelectWhite(noticeAlpha_));
}

void CStageSelectTask::DrawMapScreen(IStageSelectCanvas& canvas) {
  canvas.Put(kWorldImageSlot, Rect(0, 0, 1024, 576), Rect(0, 0, 1024, 576), kWhite);
  canvas.Put(kMapImageSlot, Rect(0, 392, 1024, 120), Rect(0, 456, 1024, 120), kWhite);
  // The titles lie in two columns of the map image, 81 pixels apart: worlds 1 to 5 on the left,
  // the rest on the right. World 1 and world 6 both start at y = 513, world 9 at 81 x 4 + 432 =
  // 756.
  const stRect2D title = world_ <= 5 ? Rect(0, 81.0f * static_cast<float>(world_) + 432, 216, 81)
                                     : Rect(216, 81.0f * static_cast<float>(world_ - 5) + 432, 216, 81);
  canvas.Put(kMapImageSlot, title, Rect(94, 437, 216, 81), kWhite);
  if (bannerShown_)
    canvas.Put(kMapImageSlot, Rect(245, 124, 210, 40), Rect(800, 456, 210, 40), StageSelectWhite(bannerAlpha_));
  DrawPlayerPanels(canvas);
  const stSlotSave& slot = Slot();
  for (const auto& entry : grid_) entry.second->Draw(canvas, &slot);
  // Drawn after the nodes so that it lies over them. With the offsets 72 and 67, cell (2, 4) puts
  // its corner at (168 + 22, 324 + 27) = (190, 351).
  canvas.Put(kMapImageSlot, Rect(112, 98, 101, 66),
             Rect(static_cast<float>(cursorX_ + cursorOffsetX_ - 50),
                  static_cast<float>(cursorY_ + cursorOffsetY_ - 40), 101, 66),
             kWhite);
  // Information appears only at rest: during travel GetCursorCell already names the destination.
  if (!IsTravelling()) {
    if (const StageSelectNodePtr node = NodeAt(GetCursorCell())) node->DrawInfo(canvas);
  }
}

void CStageSelectTask::DrawPlayerPanels(IStageSelectCanvas& canvas) {
  const int32_t players = std::clamp(run_->playerCount, 0, kRunPlayers);
  for (int32_t i = 0; i < players; ++i) {
    const float shift = 251.0f * static_cast<float>(i);
    if (run_->present[i]) {
      canvas.Put(kMapImageSlot, Rect(455, 99, 240, 65), Rect(16 + shift, 510, 240, 65), kWhite);
      canvas.Put(kMapImageSlot, Rect(267.0f + 47.0f * static_cast<float>(i), 87, 47, 37), Rect(28 + shift, 516, 47, 37),
                 kWhite);
      PutNumber(canvas, run_->lives[i], 90 + shift, 520);
      PutNumber(canvas, run_->coins[i], 190 + shift, 540);
      if (run_->network && !run_->playerName[i].empty()) {
        // The name is drawn twice, black first and then white 2 pixels left and 1 up, which gives
        // it a shadow.
        canvas.Text(4, run_->playerName[i].c_str(), 32 + static_cast<int>(shift), 550, 0xFF000000u);
        canvas.Text(4, run_->playerName[i].c_str(), 30 + static_cast<int>(shift), 549, kWhite);
      }
    }
    if (!run_->network) continue;
    // Ready is tested first, so a player who is ready but not yet present gets the ready picture
    // instead of the one for an empty place.
    if (run_->playerReady[i]) {
      canvas.Put(kMapImageSlot, Rect(696, 124, 210, 40), Rect(41 + shift, 530, 210, 40), kWhite);
    } else if (!run_->present[i]) {
      canvas.Put(kMapImageSlot, Rect(598, 255, 150, 40), Rect(71 + shift, 530, 150, 40), kWhite);
    }
  }
}

void CStageSelectTask::DrawCharacterSelect(IStageSelectCanvas& canvas) {
  canvas.Put(kCharacterImageSlot, Rect(0, 0, 1024, 423), Rect(0, 13, 1024, 423), kWhite);
  const int32_t players = std::clamp(run_->playerCount, 0, kRunPlayers);
  // Each frame lasts 6 updates, so the counter's 0..47 gives frames 0 to 7.
  const int32_t f = animationCounter_ / 6;
  for (int32_t i = 0; i < players; ++i) {
    if (!run_->present[i]) continue;
    const int32_t character = std::clamp(characterCursor_[i].current, 0, 3);
    const int32_t colour = std::clamp(colourCursor_[i].current, 0, 3);
    // Each player's marker is 33 pixels further right, so players on the same character overlap
    // only partly.
    const float column = 192.0f * static_cast<float>(character) + 33.0f * static_cast<float>(i);
    canvas.Put(kCharacterImageSlot, Rect(55.0f * static_cast<float>(i), decided_[i] ? 490.0f : 423.0f, 55, 67),
               Rect(175 + column, 72, 54, 66), kWhite);
    static constexpr float kHeights[4] = {65, 63, 64, 64};
    // Character 2 repeats its first four frames; the others use all eight.
    const int32_t frame = character == 2 ? f % 4 : f;
    // Four colour images per character, one after another from slot 15: character 2 in colour 3
    // uses 15 + 8 + 3 = 26. The clamps above keep the slot within 15..30.
    canvas.Put(15 + 4 * character + colour, Rect(40.0f * static_cast<float>(frame), 0, 40, kHeights[character]),
               Rect(177 + column, 252, 40, 64), kWhite);
  }
}

// Registers a function rather than a task, so each call of it makes a fresh map with its fields at
// their defaults. It must run before the map scene is first requested.
void RegisterStageSelectScene() {
  CMainTaskManager::SetSceneCreator(SceneId::StageSelect,
                                    []() -> std::shared_ptr<ITask> { return std::make_shared<CStageSelectTask>(0); });
}
