/*
 * Drives stage play as a loop of states: load builds the map, start fixes the run's opening
 * checkpoint, action plays frames, and the states that leave a map fade out, set releaseDecision
 * and request the release, which takes the stage down and acts on that decision. The states pass
 * data through the run constants, the player monitor, the save data and the scene request's fade
 * flag. Release clears the monitor and the camera, so player results and map time must be gathered
 * before it runs. Further functions hash and dump the state machine.
 */
#include "src/stage/IngameStates.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/VeskLog.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/GamePorts.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/SaveData.h"
#include "src/shell/SaveNotice.h"
#include "src/shell/SoundRequest.h"
#include "src/shell/StateHash.h"
#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CBgManager.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIndiManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CIngameTask.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/CStageInfo.h"
#include "src/stage/CStateIngameClear.h"
#include "src/stage/DrawPlayView.h"

namespace {

constexpr const char* kLoad = "CStateIngameLoad";
constexpr const char* kStart = "CStateIngameStart";
constexpr const char* kAction = "CStateIngameAction";
constexpr const char* kPause = "CStateIngamePause";
constexpr const char* kDead = "CStateIngameDead";
constexpr const char* kRelease = "CStateIngameRelease";

constexpr int32_t kEventTimeOut = 4;
constexpr int kBackImageSlot = 13;
constexpr int kFrontImageSlot = 14;
constexpr int kChipSheetSlot = 32;
constexpr int kMenuImageSlot = 55;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kMenuDepth = 32767.0f;

CIngameConstant* Run() { return CIngameConstant::GetInstance(); }

void Request(const char* name) { CIngameStateManager::GetInstance()->ChangeState(name, 0.0f); }

void StartFade(int32_t kind, int32_t variant) { GetSceneRequest()->Start(kind, variant); }
bool FadeDone() { return GetSceneRequest()->done; }

void SetIndicatorMode(int32_t mode) { CIndiManager::GetInstance()->SetAll(mode); }

}  // namespace

// World 3, stage 2 gives 32. Callers index the save tables with the result, so they must test for
// -1 first.
int32_t IngameStageIndex() {
  const stStagePosition& p = Run()->position;
  if (!IsCatalogueStage(p.world, p.stage)) return -1;
  return p.world * 10 + p.stage;
}

namespace {


// Changes the save data in memory; the count reaches the file with the next WriteIngameSaves.
void CountPlay() {
  const int32_t s = IngameStageIndex();
  if (s >= 0) AddCapped(GetSaveData().global.stagePlays[s], kCounterCap);
}

}  // namespace

void WriteIngameSaves() {
  stSaveData& data = GetSaveData();
  // A failure keeps the previous file; the player is told on screen that this progress is not in it.
  if (const int error = WriteGlobalSave(data)) ReportSaveWriteFailure("in-game", GlobalSavePath(), error);
  // The slot is tried even when the global file failed, since the two are separate files and one
  // failure need not cost both.
  if (data.currentSlot >= 0 && data.currentSlot < kSaveSlotCount) {
    if (const int error = WriteSlotSave(data.currentSlot, data)) {
      ReportSaveWriteFailure("in-game", SlotSavePath(data.currentSlot), error);
    }
  }
}

namespace {

// Frames played in this map: the time limit's start value less what remains.
int32_t ElapsedInMap() {
  const CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  // A start value of 18000 with 17400 left gives 600. The floor keeps a remainder above the start
  // value from taking time away.
  return std::max(0, monitor->GetTimeLimitStart() - monitor->GetTimeLimit());
}

}  // namespace

// Adds the map's time again on each call, so it belongs to the moment a map is left, once, and
// before the release clears the monitor.
void AddMapTimeToElapsed() {
  int32_t& elapsed = Run()->score.elapsedFrames;
  // Summed in 64 bits and capped, so a very long run sticks at INT32_MAX instead of turning
  // negative.
  const int64_t sum = int64_t{elapsed} + ElapsedInMap();
  elapsed = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

namespace {

// The registered players with their player numbers (registration order is not trusted to be number order).
template <class Visit>
void ForEachPlayer(Visit visit) {
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  const int32_t count = monitor->GetPlayerCount();
  for (int32_t i = 0; i < count; ++i) {
    CActPlayer* player = monitor->GetPlayer(i);
    if (!player) continue;
    const int32_t number = player->GetPlayerIndex();
    // The visitor may index per-run arrays with the number, so a player with a number outside them
    // is skipped.
    if (number < 0 || number >= kRunPlayers) continue;
    visit(*player, number);
  }
}

// Steps 1 to 7 of a play frame, shared by the action and goal-wait states.
void PlayFrame() {
  // The order matters: actors update first, collisions are resolved on the result, and
  // AfterCollisionPass lets the actors react to the outcome. The camera steps last, after
  // everything else has been updated.
  CPlayerMonitor::GetInstance()->Tick();
  CCameraObject* camera = CCameraObject::GetInstance();
  camera->SweepOffscreen();
  CActManager* actors = CActManager::GetInstance();
  actors->Update();
  if (CIngameCollManager* collisions = CIngameCollManager::GetInstance()) collisions->Resolve();
  actors->AfterCollisionPass();
  CBgManager::GetInstance()->Update();
  CIndiManager::GetInstance()->Update();
  CEffectManager::GetInstance()->Update();
  camera->StepMode();
  camera->SmoothMove();
}


// A null second image means a background of one layer. firstHeight is read for kind 15 alone; the
// other kinds use a fixed 1024.
struct stBackground {
  const char* first;
  const char* second;
  float firstHeight;  // the table's second size of the first image
};

// By background kind 0..17.
constexpr stBackground kBackgrounds[18] = {
    {"img/bg/w1_1b.png", nullptr, 1024.0f},
    {"img/bg/w1_1b.png", nullptr, 1024.0f},
    {"img/bg/w2_1b.png", "img/bg/w2_1f.png", 1024.0f},
    {"img/bg/W3_1b.png", "img/bg/W3_1m.png", 1024.0f},
    {"img/bg/w4_1b.png", "img/bg/w4_1m.png", 1024.0f},
    {"img/bg/w5_1b.png", "img/bg/w5_1m.png", 1024.0f},
    {"img/bg/w5_2b.png", nullptr, 1024.0f},
    {"img/bg/w1_1b.png", nullptr, 1024.0f},
    {"img/bg/w1_1b.png", nullptr, 1024.0f},
    {"img/bg/w1_1b.png", nullptr, 1024.0f},
    {"img/bg/w1_2b.png", nullptr, 1024.0f},
    {"img/bg/sora1.png", nullptr, 1024.0f},
    {"img/bg/sora2.png", nullptr, 1024.0f},
    {"img/bg/sora3.png", nullptr, 1024.0f},
    {"img/bg/tika.png", nullptr, 1024.0f},
    {"img/bg/w5_2b.png", nullptr, 2048.0f},
    {"img/bg/bg_ill01.png", nullptr, 1024.0f},
    {"img/bg/bg_ill02.png", nullptr, 1024.0f},
};

// The chip sheet by background kind. Kinds 6 to 8 name no sheet of their own; they show the common one.
const char* ChipSheet(int32_t kind) {
  // Null is a valid answer: kind 9 has no chip sheet, and the caller then leaves the slot empty.
  switch (kind) {
    case 2:
      return "img/dot/mapchip/chipset_03.png";
    case 4:
    case 5:
      return "img/dot/mapchip/chippset_4w.png";
    case 9:
      return nullptr;
    case 11:
    case 12:
      return "img/dot/mapchip/chipset_17.png";
    case 13:
      return "img/dot/mapchip/chipset_18.png";
    case 14:
      return "img/dot/mapchip/chipset_14.png";
    default:
      return "img/dot/mapchip/chipset_02.png";
  }
}

}  // namespace

// --- Results --------------------------------------------------------------------------------------------

// --- Load -----------------------------------------------------------------------------------------------

namespace {
// Filled by a failing load and emptied by TakeFailure. It lives outside the load state, so it can
// be read after that state is gone.
std::string& StageLoadFailure() {
  static std::string text;
  return text;
}
}  // namespace

std::string CStateIngameLoad::TakeFailure() {
  std::string text;
  // The swap leaves the stored text empty, so one failure is handed out once.
  text.swap(StageLoadFailure());
  return text;
}

// Does the whole load in a single update: it clears what the last map left, reads the stage, finds
// the map and then either requests the start state or records a failure and goes to the release.
void CStateIngameLoad::Update() {
  CIndiManager::GetInstance()->RemoveAllTasks();
  CActManager* actors = CActManager::GetInstance();
  actors->DetachAll();
  CActBulletFactory::Init();
  CEffectManager::GetInstance()->InitPool();

  CIngameConstant* run = Run();
  const int32_t world = run->position.world;
  const int32_t stageNumber = run->position.stage;
  const int32_t mapId = run->position.mapId;
  auto stage = std::make_unique<CStageInfo>();
  const std::string path = StageFilePath(world, stageNumber);
  std::string error;
  const bool read = LoadStageFile(stage.get(), path.c_str(), &error);
  // Null covers both failures, an unreadable file and a map id the file lacks; read tells them
  // apart for the message.
  const CMapModel* map = read ? stage->model.FindMap(mapId) : nullptr;
  if (!map) {
    char why[512];
    if (!read) {
      std::snprintf(why, sizeof why, "Stage %d-%d cannot be played: its file %s cannot be read%s%s.",
                    static_cast<int>(world), static_cast<int>(stageNumber), path.c_str(), error.empty() ? "" : ": ",
                    error.c_str());
    } else {
      std::snprintf(why, sizeof why, "Stage %d-%d cannot be played: its file %s has no map %d.",
                    static_cast<int>(world), static_cast<int>(stageNumber), path.c_str(), static_cast<int>(mapId));
    }
    VeskLog::WriteError("in-game: %s Back to the stage select.", why);
    StageLoadFailure() = why;
    // Failing goes through the release state as well, so the bullet factory and effect pool set up
    // above are taken down the usual way.
    run->releaseDecision = CIngameConstant::kReleaseStageSelect;
    Request(kRelease);
    return;
  }

  CCameraObject* camera = CCameraObject::GetInstance();
  // The camera and the monitor are emptied before LoadMap runs; clearing them afterwards would
  // wipe whatever the new map's actors put there.
  camera->Reset();
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  monitor->Clear();
  CIndiManager::GetInstance()->SetupStage(&stage->model, map);
  actors->LoadMap(stage.get());
  LoadMapGraphics(*map);
  // map points into the stage's model, so the values needed after the handover are copied first.
  const CMapModel mapCopy = *map;  // the camera owns the stage from here on
  camera->SetStage(std::move(stage));
  camera->SetMapId(mapId);
  camera->ConfigureMode(mapCopy, run->playerCount);
  camera->Update();
  monitor->SetTimeLimit(CPlayerMonitor::TimeLimitFrames(mapCopy.timeLimit));
  Request(kStart);
}

void CStateIngameLoad::LoadMapGraphics(const CMapModel& map) {
  const int32_t kind = map.background;
  // An unknown kind returns before the slots are touched, so no layer is added and nothing is
  // released.
  if (kind < 0 || kind > 17) return;
  const stBackground& table = kBackgrounds[kind];
  // Map size in world units, 40 per cell: 100 cells wide is 4000. The product is taken in 64 bits,
  // as a large width could overflow 32.
  const float w = static_cast<float>(int64_t{map.width} * 40);
  const float h = static_cast<float>(int64_t{map.height} * 40);
  // A map without size scrolls its backgrounds not at all rather than by an infinite factor.
  auto factor = [](float size, float span, float k) { return span > 0.0f ? size / span * k : 0.0f; };
  // Whatever an earlier load that never reached the release left in the slots.
  ReleaseImageSlot(kBackImageSlot);
  ReleaseImageSlot(kFrontImageSlot);
  CBgManager* backgrounds = CBgManager::GetInstance();
  LoadImageSlot(kBackImageSlot, table.first, 256);
  // Kind 15 has a first height of 2048 and larger factors: with w at 4096 its horizontal factor is
  // 2048 / 4096 * 0.5 = 0.25, against 1024 / 4096 * 0.3 = 0.075 for the other kinds.
  if (kind == 15) {
    backgrounds->AddLayer(0, factor(table.firstHeight, w, 0.5f), factor(table.firstHeight, h, 0.7f), 2048.0f,
                          table.firstHeight, w, h);
  } else {
    backgrounds->AddLayer(0, factor(1024.0f, w, 0.3f), factor(1024.0f, h, 0.3f), 2048.0f, 1024.0f, w, h);
  }
  if (table.second) {
    LoadImageSlot(kFrontImageSlot, table.second, 256);
    backgrounds->AddLayer(1, factor(1024.0f, w, 0.5f), factor(1024.0f, h, 0.5f), 2048.0f, 1024.0f, w, h);
  }
  // Emptied before the sheet is chosen, so a kind without one does not keep the previous map's
  // sheet.
  ReleaseImageSlot(kChipSheetSlot);
  if (const char* sheet = ChipSheet(kind)) LoadImageSlot(kChipSheetSlot, sheet, 4096);
}

// --- Start ----------------------------------------------------------------------------------------------

void CStateIngameStart::Update() {
  CIngameConstant* run = Run();
  // Entered on the first pass of a run; reloads after a death, a retry or a map move come through
  // this state too and must keep their score and checkpoint.
  if (!run->startFixed) {
    run->score = stRunScore{};
    run->checkpointScore = stRunScore{};
    run->TakeCheckpoint();
    run->startFixed = 1;
    run->checkpointReached = 0;
    run->checkpointOwner = 0;
    // Counted here for the first start; a retry skips this block and is counted in the pause
    // state.
    CountPlay();
  }
  StartFade(CSceneRequest::kFadeIn, GetSceneRequest()->variant);
  Request(kAction);
}

// --- Action ---------------------------------------------------------------------------------------------

void CStateIngameAction::OnEnter(const std::string&) { SetIndicatorMode(0); }

void CStateIngameAction::Update() {
  PlayFrame();
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  if (monitor->GetTimeLimit() <= 0) {
    // Every frame after the limit ran out, to each player still in play.
    const int32_t count = monitor->GetPlayerCount();
    for (int32_t i = 0; i < count; ++i) {
      CActPlayer* player = monitor->GetPlayer(i);
      if (!player || player->IsDead()) continue;
      player->OnEvent(kEventTimeOut);
      // Called by hand, because this frame's AfterCollisionPass ran inside PlayFrame, before the
      // event.
      player->AfterCollision();
    }
  }
  // Checked after the time-out, so players who die of it count in the same frame. The return gives
  // the dead state precedence over a pause press.
  if (monitor->AreAllDead()) {
    Request(kDead);
    return;
  }
  CIngameStateManager* states = CIngameStateManager::GetInstance();
  // A state change requested during PlayFrame must not be overridden by a pause in the same frame.
  if (!states->HasPendingRequest() && (ButtonStates()[0].pressed & BUTTON_PAUSE)) {
    Request(kPause);
    RequestSound(kSoundAccept);
  }
}

void CStateIngameAction::Draw() { DrawPlayView(); }

// --- Pause ----------------------------------------------------------------------------------------------

void CStateIngamePause::OnEnter(const std::string&) {
  // A fresh cursor on each entry, so the menu opens on resume and not on the last choice made.
  cursor_ = CChoiceCount();
  cursor_.min = kResume;
  cursor_.max = kTitle;
  cursor_.step = 1;
  cursor_.current = kResume;
  cursor_.players[0] = 0;
  cursor_.playerCount = 1;
  cursor_.mode = CChoiceCount::kVerticalWrap;
  frameCount_ = 0;
  leaving_ = false;
  chosen_ = kResume;
  SetIndicatorMode(0);
  // The menu is queued at the start of each flush, so it shows in the frame it belongs to.
  CDrawRequestQueue::GetInstance()->SetOverlayHook([this](CDrawRequestQueue&) { QueueMenu(); });
}

void CStateIngamePause::OnLeave(const std::string&) {
  // The hook captures this state, so it must go before the state can; left in place it would also
  // queue the menu over play.
  if (CDrawRequestQueue::HasInstance()) CDrawRequestQueue::GetInstance()->SetOverlayHook(nullptr);
}

void CStateIngamePause::Update() {
  // After a choice, input is ignored and the state just waits for the fade. Resume never comes
  // this way, as Choose returns before setting leaving_.
  if (leaving_) {
    if (FadeDone()) {
      static constexpr int32_t kDecisions[4] = {CIngameConstant::kReleaseTitle, CIngameConstant::kReleaseReload,
                                                CIngameConstant::kReleaseStageSelect, CIngameConstant::kReleaseTitle};
      Run()->releaseDecision = kDecisions[chosen_];
      Request(kRelease);
    }
    ++frameCount_;
    return;
  }
  const uint16_t pressed = ButtonStates()[0].pressed;
  if (pressed & BUTTON_PAUSE) {
    Request(kAction);
    return;
  }
  cursor_.Update();
  if (pressed & BUTTON_OK)
    Choose(std::clamp(cursor_.current, static_cast<int32_t>(kResume), static_cast<int32_t>(kTitle)));
  ++frameCount_;
}

// Resume leaves directly. The other choices update the run first, then start the fade and set
// leaving_, after which Update turns chosen_ into the release decision.
void CStateIngamePause::Choose(int32_t choice) {
  CIngameConstant* run = Run();
  switch (choice) {
    case kResume:
      Request(kAction);
      return;
    case kRetry:
      run->RestoreCheckpoint();
      Run()->CollectPlayerResults();
      // The start state skips its own count because startFixed is set, so a retry is counted here.
      CountPlay();
      break;
    case kStageSelect:
      // Only the present players: an absent player's actor starts with no lives, and reading it would spend
      // a continue of a player who never played.
      Run()->CollectPlayerResults();
      run->StorePlayersToSlot();
      WriteIngameSaves();
      run->CountSecretsFound();
      break;
    case kTitle:
      run->StorePlayersToSlot();
      WriteIngameSaves();
      run->CountSecretsFound();
      break;
    default:
      return;
  }
  StartFade(CSceneRequest::kFadeOut, 0);
  chosen_ = choice;
  leaving_ = true;
}

void CStateIngamePause::QueueMenu() {
  CDrawRequestQueue* queue = CDrawRequestQueue::GetInstance();
  const float choice =
      static_cast<float>(std::clamp(cursor_.current, static_cast<int32_t>(kResume), static_cast<int32_t>(kTitle)));
  // Moves to the next cell every 3 frames and wraps after 11, a cycle of 33 frames: frame 7 gives
  // 2 * 40 = 80, frame 34 gives 0.
  const float cell = static_cast<float>((frameCount_ / 3) % 11) * 40.0f;
  const stRect2D sources[4] = {{0, 0, 1024, 504}, {488, 504, 488, 300}, {cell, 804, 40, 39}, {0, 843, 490, 44}};
  // The last two sprites follow the cursor, 30 right and 61 down per entry: a choice value of 2
  // puts them at x 255 and 295, both at y 256.
  const stRect2D targets[4] = {{0, 10, 1024, 504},
                               {240, 130, 488, 300},
                               {choice * 30 + 195, choice * 61 + 134, 40, 39},
                               {choice * 30 + 235, choice * 61 + 134, 490, 44}};
  for (int i = 0; i < 4; ++i) {
    queue->PushSprite(CDrawRequestQueue::kOverlayLayer, kMenuImageSlot, &sources[i], &targets[i], kMenuDepth, kWhite);
  }
}

void CStateIngamePause::Draw() { DrawPlayView(); }

// --- Talk -----------------------------------------------------------------------------------------------

void CStateIngameTalk::OnEnter(const std::string&) {
  const int32_t talk = Run()->talkNumber;
  GamePorts::TalkManager().Begin(talk);
  closing_ = false;
  if (talk == CIngameConstant::kFinalTalk) StartFade(CSceneRequest::kFadeIn, 1);
}

void CStateIngameTalk::Update() {
  GamePorts::TalkManager().Update();
  if (!GamePorts::TalkManager().IsFinished()) return;
  // closing_ is tested before the talk number, so the cover is started once and then waited for.
  if (closing_) {
    if (FadeDone()) Request(kAction);
    return;
  }
  if (Run()->talkNumber == CIngameConstant::kFinalTalk) {
    StartFade(CSceneRequest::kCover, 1);
    closing_ = true;
    return;
  }
  Request(kAction);
}

void CStateIngameTalk::Draw() {
  DrawPlayView(false);
  // Comes after DrawPlayView has flushed, so the talk manager's drawing is not part of play's
  // flush.
  GamePorts::TalkManager().Draw();
}

// --- Dead -----------------------------------------------------------------------------------------------

void CStateIngameDead::OnEnter(const std::string&) {
  phase_ = 0;
  counter_ = 0.0f;
  SetIndicatorMode(0);
}

void CStateIngameDead::Update() {
  counter_ += 1.0f;
  if (phase_ == 0) {
    // The players alone are updated here; other actors, collisions and the time limit stand still.
    ForEachPlayer([](CActPlayer& player, int32_t) {
      player.PreUpdate();
      player.Update();
      player.PostUpdate();
    });
    if (counter_ > 40.0f) {
      counter_ = 0.0f;
      phase_ = 2;
      StartFade(CSceneRequest::kFadeOut, 0);
    }
  } else if (phase_ == 2 && FadeDone()) {
    CIngameConstant* run = Run();
    run->RestoreCheckpoint();
    Run()->CollectPlayerResults();
    run->releaseDecision = CIngameConstant::kReleaseReload;
    Request(kRelease);
    phase_ = 3;  // asked once
  }
}

void CStateIngameDead::Draw() { DrawPlayView(); }

// --- Goal wait ------------------------------------------------------------------------------------------

void CStateIngameGoalWait::OnEnter(const std::string&) { SetIndicatorMode(1); }

// Play goes on without the action state's time-out, death and pause checks. This state asks for no
// successor itself; the request has to come from elsewhere.
void CStateIngameGoalWait::Update() { PlayFrame(); }

void CStateIngameGoalWait::Draw() { DrawPlayView(); }

// --- Map move -------------------------------------------------------------------------------------------

void CStateIngameMapMove::OnEnter(const std::string&) {
  counter_ = 0.0f;
  phase_ = 0;
  SetIndicatorMode(0);
}

void CStateIngameMapMove::Update() {
  counter_ += 1.0f;
  if (phase_ == 0) {
    CIngameConstant* run = Run();
    // No continue is used here, and the power goes with the players into the next map.
    ForEachPlayer([run](CActPlayer& player, int32_t n) {
      if (!run->present[n]) return;
      run->lives[n] = player.GetLives();
      run->coins[n] = player.GetCoins();
      run->power[n] = player.GetPower();
    });
    // Taken now, while the monitor still holds this map's clock.
    AddMapTimeToElapsed();
    StartFade(CSceneRequest::kFadeOut, 0);
    counter_ = 0.0f;
    phase_ = 1;
  } else if (phase_ == 1 && FadeDone()) {
    Run()->releaseDecision = CIngameConstant::kReleaseReload;
    Request(kRelease);
    phase_ = 2;  // asked once
  }
}

void CStateIngameMapMove::Draw() { DrawPlayView(); }

// --- Ending ---------------------------------------------------------------------------------------------

void CStateIngameEnding::OnEnter(const std::string&) {
  phase_ = 0;
  counter_ = 0.0f;
  secondCounter_ = 0.0f;
  SetIndicatorMode(1);
}

void CStateIngameEnding::Update() {
  counter_ += 1.0f;
  secondCounter_ += 1.0f;
  CEffectManager::GetInstance()->Update();
  // Phase 0 starts the cover, 3 waits for it, 4 records the results and requests the release, and
  // 5 idles. Play itself is not updated meanwhile; effects are.
  switch (phase_) {
    case 0:
      StartFade(CSceneRequest::kCover, 1);
      phase_ = 3;
      counter_ = secondCounter_ = 0.0f;
      break;
    case 3:
      if (FadeDone()) {
        phase_ = 4;
        counter_ = secondCounter_ = 0.0f;
      }
      break;
    case 4: {
      WriteStageClearResults(true);
      CIngameConstant* run = Run();
      run->stageFinished = 1;
      run->releaseDecision = CIngameConstant::kReleaseTitle;
      Request(kRelease);
      phase_ = 5;  // recorded once
      break;
    }
    default:
      break;
  }
}

void CStateIngameEnding::Draw() {
  DrawPlayView();
  GamePorts::TalkManager().Draw();
}

// --- Release --------------------------------------------------------------------------------------------

void CStateIngameRelease::Update() {
  // Indicators and actors go first, while the stage they were built from still exists; the camera
  // owns that stage and is reset later.
  CIndiManager::GetInstance()->RemoveAllTasks();
  CActManager::GetInstance()->DetachAll();
  CActBulletFactory::Release();
  CBgManager::GetInstance()->RemoveAllTasks();
  CEffectManager* effects = CEffectManager::GetInstance();
  effects->RemoveAllTasks();
  effects->ClearAll();
  CCameraObject::GetInstance()->Reset();
  CPlayerMonitor::GetInstance()->Clear();
  if (CIngameCollManager* collisions = CIngameCollManager::GetInstance()) collisions->Reset();
  ReleaseImageSlot(kBackImageSlot);
  ReleaseImageSlot(kFrontImageSlot);

  CIngameConstant* run = Run();
  // A reload keeps the run and returns to the load state; the other decisions leave the in-game
  // scene through the main task manager.
  switch (run->releaseDecision) {
    case CIngameConstant::kReleaseReload:
      Request(kLoad);
      return;
    case CIngameConstant::kReleaseTitle:
      CMainTaskManager::CreateInstance()->RequestScene(run->network ? SceneId::NetWorkClose : SceneId::Title);
      return;
    case CIngameConstant::kReleaseStageSelect:
      CMainTaskManager::CreateInstance()->RequestScene(SceneId::StageSelect);
      return;
    default:
      // A bad value must still lead somewhere, or the game would stay in a stage already taken
      // down.
      VeskLog::WriteError("in-game: release decision %d is unknown; back to the stage select",
                          static_cast<int>(run->releaseDecision));
      CMainTaskManager::CreateInstance()->RequestScene(SceneId::StageSelect);
      return;
  }
}

// --- Hash and dump --------------------------------------------------------------------------------------

namespace {

void HashText(CStateHash& hash, const std::string& text) {
  // The length goes in first, so the names ab and c do not hash like a and bc.
  hash.AddValue(static_cast<uint32_t>(text.size()));
  hash.Add(text.data(), text.size());
}

void AppendText(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendText(std::string* out, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // Cuts one piece off at 255 characters, so a longer one loses its end.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  *out += text;
}

}  // namespace

void CStateIngamePause::HashState(CStateHash& hash) const {
  hash.AddValue(frameCount_);
  hash.AddValue(cursor_.current);
  hash.AddValue(static_cast<uint8_t>(leaving_));
  hash.AddValue(chosen_);
}

void CStateIngamePause::DumpState(std::string* out) const {
  AppendText(out, " pause=%" PRId32 ",%" PRId32 ",%d chosen=%" PRId32, frameCount_, cursor_.current,
             static_cast<int>(leaving_), chosen_);
}

void CStateIngameTalk::HashState(CStateHash& hash) const { hash.AddValue(static_cast<uint8_t>(closing_)); }

void CStateIngameTalk::DumpState(std::string* out) const { AppendText(out, " talk=%d", static_cast<int>(closing_)); }

void CStateIngameDead::HashState(CStateHash& hash) const {
  hash.AddValue(phase_);
  hash.AddValue(counter_);
}

void CStateIngameDead::DumpState(std::string* out) const {
  // %a writes the float exactly, in hexadecimal, so a dump shows differences that rounded decimals
  // would hide.
  AppendText(out, " dead=%" PRId32 ",%a", phase_, static_cast<double>(counter_));
}

void CStateIngameMapMove::HashState(CStateHash& hash) const {
  hash.AddValue(phase_);
  hash.AddValue(counter_);
}

void CStateIngameMapMove::DumpState(std::string* out) const {
  AppendText(out, " mapmove=%" PRId32 ",%a", phase_, static_cast<double>(counter_));
}

void CStateIngameEnding::HashState(CStateHash& hash) const {
  hash.AddValue(phase_);
  hash.AddValue(counter_);
  hash.AddValue(secondCounter_);
}

void CStateIngameEnding::DumpState(std::string* out) const {
  AppendText(out, " ending=%" PRId32 ",%a,%a", phase_, static_cast<double>(counter_),
             static_cast<double>(secondCounter_));
}

void HashIngameStates(CStateHash& hash) {
  if (!CIngameStateManager::HasInstance()) return;
  const CIngameStateManager* states = CIngameStateManager::GetInstance();
  hash.AddValue(states->GetClock());
  // Counts go in before the entries, which keeps a request from being taken for a stack name.
  hash.AddValue(static_cast<uint32_t>(states->GetRequests().size()));
  for (const stStateRequest& request : states->GetRequests()) {
    hash.AddValue(request.kind);
    HashText(hash, request.name);
    hash.AddValue(request.dueTime);
  }
  hash.AddValue(static_cast<uint32_t>(states->GetStack().size()));
  for (const std::string& name : states->GetStack()) HashText(hash, name);
  // The name precedes each state's own values, so equal values in two different states hash
  // differently.
  states->ForEachState([&hash](const std::string& name, const IBaseState& state) {
    HashText(hash, name);
    state.HashState(hash);
  });
}

std::string DumpIngameStates() {
  if (!CIngameStateManager::HasInstance()) return std::string();
  const CIngameStateManager* states = CIngameStateManager::GetInstance();
  std::string out = "ingame state=" + states->GetCurrentStateName();
  AppendText(&out, " clock=%a stack=", static_cast<double>(states->GetClock()));
  for (size_t i = 0; i < states->GetStack().size(); ++i) out += (i ? "," : "") + states->GetStack()[i];
  out += " requests=";
  static constexpr const char* kKinds[] = {"push", "change", "pop", "root"};
  for (const stStateRequest& request : states->GetRequests()) {
    // Guards the table index; an unknown kind prints as a question mark.
    const bool known = request.kind >= 0 && request.kind <= stStateRequest::kPopToRoot;
    AppendText(&out, "%s:%s@%a;", known ? kKinds[request.kind] : "?", request.name.c_str(),
               static_cast<double>(request.dueTime));
  }
  states->ForEachState([&out](const std::string&, const IBaseState& state) { state.DumpState(&out); });
  return out;
}
