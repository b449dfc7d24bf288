#pragma once
// The world map (scene 4), between the title and play: one world's 11 x 5 grid of nodes over the world's
// picture and music, one cursor that player 1 walks along the roads, and from the node under it a stage
// (after every present player picked a character and a colour), the next or previous world, or the world
// picker. Once per slot it announces the extra worlds. It ends by asking for the in-game scene with the
// per-run state filled, or for the title.
#include <cstdint>
#include <memory>
#include <string>

#include "src/Network/INetworkStageSelect.h"
#include "src/scenes/CWorldSelect.h"
#include "src/scenes/StageSelectMap.h"
#include "src/shell/CChoiceCount.h"
#include "src/shell/ITask.h"
#include "src/shell/SaveData.h"

class CIngameConstant;
class IStageSelectCanvas;

class CStageSelectTask : public ITask, public INetworkStageSelect {
 public:
  enum eState : int32_t { kStateMap = 0, kStateCharacter = 1, kStateNotice = 2, kStatePicker = 3 };
  static constexpr int kWorldImageSlot = 51;
  static constexpr int kCharacterImageSlot = 11;  // "img/system/characterselect.png"
  static constexpr int32_t kCellWidth = 84;
  static constexpr int32_t kCellHeight = 81;
  static constexpr int32_t kTravelStep = 7;
  static constexpr int32_t kSoundMove = 47;    // "SE/stagemove.wav"
  static constexpr int32_t kSoundStart = 48;   // "SE/stagestart.wav"
  static constexpr int32_t kSoundDecide = 10;  // "SE/coin.wav"
  static constexpr int32_t kSoundNotice = 42;  // "SE/secretmoon.wav"

  explicit CStageSelectTask(int32_t id = 0) : ITask(id) {}

  void Update() override;
  void Init() override;
  void Draw() override;
  // The screen through `canvas` (Draw uses the screen's).
  void DrawOn(IStageSelectCanvas& canvas);

  // Shows `world` (1..9): its picture, its music, its grid walked from its entry. Other worlds are
  // ignored.
  void LoadWorld(int32_t world);
  void BuildWorldGrid();
  // LoadWorld, the cursor on the world's post (its entry without one) and back to the map.
  void ChangeWorldToSelector(int32_t world);
  // The cell of the last node of `kind` in grid order, or (-1, -1).
  StageSelectCell FindNodeCell(int32_t kind) const;
  int32_t CountOpenWorlds() const;
  bool ExtraWorldsUnlocked() const;
  bool ExtraNoticeDue() const;
  // Another present player (below `players`) has chosen this character and colour.
  bool IsLookTaken(int32_t player, int32_t character, int32_t colour, int32_t players = 4) const;

  // INetworkStageSelect: the network host's choice of a stage.
  bool IsWaitingOnMap() const override;
  bool ChooseStage(int32_t world, int32_t stage) override;
  int32_t GetState() const { return state_; }
  int32_t GetRequestedState() const { return requestedState_; }
  int32_t GetSubState() const { return subState_; }
  int32_t GetWorld() const { return world_; }
  int32_t GetStage() const { return stage_; }
  StageSelectCell GetCursorCell() const { return {cursorColumn_, cursorRow_}; }
  int32_t GetCursorX() const { return cursorX_; }
  int32_t GetCursorY() const { return cursorY_; }
  bool IsTravelling() const { return movingAcross_ || movingDown_; }
  bool IsBannerShown() const { return bannerShown_; }
  int32_t GetCharacterCursor(int player) const { return characterCursor_[player].current; }
  int32_t GetColourCursor(int player) const { return colourCursor_[player].current; }
  bool IsDecided(int player) const { return decided_[player]; }
  int32_t GetNoticeAlpha() const { return noticeAlpha_; }
  const StageSelectGrid& GetGrid() const { return grid_; }
  const CWorldSelect* GetWorldPicker() const { return picker_.get(); }

 private:
  // Why the stage just tried could not be entered; shown once the map has faded in.
  std::string stageFailure_;
  void ApplyRequestedState();
  void RequestState(int32_t state) { requestedState_ = state; }
  void SetSubState(int32_t subState) {
    subState_ = subState;
    subStateFrames_ = 0;
  }
  void PlaceCursor(StageSelectCell cell);
  StageSelectNodePtr NodeAt(StageSelectCell cell) const;
  // The world's entry cell, else the cell a new slot starts on.
  StageSelectCell StartCell() const;
  void UpdateMap();
  void TravelCursor();
  void ActOnNode();
  void UpdateNetworkMap(bool leaving);
  void UpdateCharacter();
  void SetUpCharacters();
  void AvoidTakenLook(int32_t player, int32_t players = 4);
  void StartStage();
  void UpdateNotice();
  void UpdatePicker();
  void UpdateBanner();
  void DrawMapScreen(IStageSelectCanvas& canvas);
  void DrawPlayerPanels(IStageSelectCanvas& canvas);
  void DrawCharacterSelect(IStageSelectCanvas& canvas);
  // The chosen save slot, or a blank one when none was chosen (read only).
  const stSlotSave& Slot() const;
  // The chosen save slot to write progress into; null, logged once, when none was chosen: the map then keeps
  // no progress rather than writing it somewhere no save reads.
  stSlotSave* WritableSlot() const;

  StageSelectGrid grid_;
  int32_t cursorColumn_ = 0;
  int32_t cursorRow_ = 0;
  int32_t cursorX_ = 0;
  int32_t cursorY_ = 0;
  int32_t cursorOffsetX_ = 72;
  int32_t cursorOffsetY_ = 67;
  bool movingAcross_ = false;
  bool movingDown_ = false;
  bool bannerShown_ = false;
  int32_t bannerAlpha_ = 0;
  int32_t bannerFrames_ = 0;
  int32_t world_ = 1;
  int32_t stage_ = 0;
  CChoiceCount characterCursor_[4];
  CChoiceCount colourCursor_[4];
  bool decided_[4] = {};
  int32_t state_ = kStateMap;
  int32_t requestedState_ = kStateMap;
  int32_t framesInState_ = 0;
  int32_t subState_ = 0;
  int32_t subStateFrames_ = 0;
  int32_t cappedCounter_ = 0;
  int32_t animationCounter_ = 0;
  int32_t noticeAlpha_ = 0;
  std::shared_ptr<CWorldSelect> picker_;
  CIngameConstant* run_ = nullptr;
};

// Puts the world map into the main task manager's scene table, and, for the in-game scene, a stand-in
// that goes straight back to the map (the in-game scene's own registration, made after this one,
// replaces it).
void RegisterStageSelectScene();
