/*
 * Runs the title menu and the screens behind it as one state machine. The update helpers ask for a
 * change by setting requestedState_, and ApplyRequestedState copies it into state_ at the start of
 * the next Update; Draw picks its layers by state_. Local play goes through the save slot and the
 * number of players, then fades out and requests the stage select. Init calls ReloadSlots first,
 * which writes back the slot in play and reads the slot files again.
 */
#include "src/scenes/CTitleTask.h"

#include <algorithm>
#include <memory>

#include "engine/app/VeskWindow.h"
#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/SaveData.h"
#include "src/shell/SaveNotice.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CIngameConstant.h"

namespace {

constexpr int32_t kSoundStart = 0;  // "SE/1UP.wav"
constexpr int kBackSlot = 3;
constexpr int kBorderSlot = 4;
constexpr int kSetSlot = 5;
constexpr int kZigzagSlot = 6;
constexpr int kPanelSlot = 7;
constexpr float kDepth = 32767.0f;
constexpr float kBorderHeight = 686.0f;
constexpr float kZigzagHeight = 738.0f;

constexpr const char* kNotAvailable = "ネットワーク対戦は、まだ遊べません。";
constexpr float kNoticeTop = 500.0f;
constexpr float kNoticeHeight = 44.0f;

// Indexed by menu entry. Neighbouring places lie 30 across and 70 down, which is what ten steps of
// 3 and 7 in TurnCarousel cover. Entry 0 starts at (110, 215), the centre Init sets, and the wrap
// points are measured from there.
constexpr int32_t kLabelStartX[CTitleTask::kEntryCount] = {110, 140, 170, 50, 80};
constexpr int32_t kLabelStartY[CTitleTask::kEntryCount] = {215, 285, 355, 75, 145};

// The clamp keeps an alpha above 255 from losing its high bits in the shift: 275 gives 0xFFFFFFFF
// instead of wrapping to 19.
uint32_t WhiteWithAlpha(int32_t alpha) {
  return (static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24) | 0x00FFFFFFu;
}

// Squares of one image slot, each at its source size unless a size is given.
class CSlotPainter {
 public:
  explicit CSlotPainter(int slot) : slot_(slot), image_(GetImageSlot(slot)) {
    if (Ready()) BeginImageSlot(slot_);
  }
  // Ends and renders the squares put so far, so a painter's scope decides when its layer is
  // rendered. A slot without a sprite was not begun, and the same test skips it here.
  ~CSlotPainter() {
    if (!Ready()) return;
    EndImageSlot(slot_);
    RenderImageSlot(slot_);
  }
  CSlotPainter(const CSlotPainter&) = delete;
  CSlotPainter& operator=(const CSlotPainter&) = delete;

  void Put(float srcX, float srcY, float width, float height, float x, float y, uint32_t color = 0xFFFFFFFFu) {
    if (!Ready()) return;
    const stRect2D source{srcX, srcY, width, height};
    const stRect2D destination{x, y, width, height};
    VeskSprite::DrawSquare(image_->sprite, destination, kDepth, &source, color, 1);
  }

 private:
  bool Ready() const { return image_ != nullptr && image_->sprite != nullptr; }
  int slot_;
  stImageSlot* image_;
};

}  // namespace

void CTitleTask::Init() {
  ReloadSlots();
  CBGMManager::GetInstance()->Play(kTitleMusic);

  playerCount_.min = 0;
  playerCount_.max = 3;
  playerCount_.step = 1;
  playerCount_.current = 0;
  playerCount_.players[0] = 0;
  playerCount_.playerCount = 1;
  playerCount_.mode = CChoiceCount::kVerticalWrap;

  centreX_ = 110;
  centreY_ = 215;
  for (int i = 0; i < kEntryCount; ++i) {
    labelX_[i] = kLabelStartX[i];
    labelY_[i] = kLabelStartY[i];
    labelAlpha_[i] = 255;
  }
  bannerAlpha_ = 255;
  selected_ = kEntryLocal;
  scroll_ = kScrollIdle;
  scrollFrames_ = 0;
  borderOffset_ = 0.0f;
  zigzagOffset_ = 0.0f;

  GetSceneRequest()->Start(CSceneRequest::kFadeIn, 0);
}

// Coming back from a stage select or a game, the slot in play may hold progress that no save point wrote yet
// (play time, map position, coins): it goes to its file before the files are read again, and when that write
// fails the record in memory is kept, since the file on disk is older. Either is told as in play, and a file
// the reading finds damaged (and moves aside) is told now, not at the next start.
void CTitleTask::ReloadSlots() {
  stSaveData& data = GetSaveData();
  const int32_t current = data.currentSlot;
  slotWriteError_ = 0;
  if (current >= 0 && current < kSaveSlotFileCount) {
    // Copied before ReadSlotSaves, which refills the slots from disk and would replace the newer
    // record after a failed write.
    const stSlotSave kept = data.slots[current];
    slotWriteError_ = WriteSlotSave(current, data);
    if (slotWriteError_ != 0) ReportSaveWriteFailure("title", SlotSavePath(current), slotWriteError_);
    ReadSlotSaves(data);
    if (slotWriteError_ != 0) data.slots[current] = kept;
  } else {
    ReadSlotSaves(data);
  }
  ReportDamagedSaves();
  data.currentSlot = -1;
}

void CTitleTask::Update() {
  ITask::Update();
  // Applied before the switch, so the button press that asked for a new state is not handed to
  // that state in the same update.
  ApplyRequestedState();
  CIngameConstant::Create();
  const uint16_t pressed = ButtonStates()[0].pressed;
  switch (state_) {
    case kStateMenu:
      UpdateMenu(pressed);
      break;
    case kStateSaveSlot:
      UpdateSaveSlot();
      break;
    case kStatePlayers:
      UpdatePlayers(pressed);
      break;
    case kStateNetwork:
      UpdateNetwork();
      break;
    case kStateOptions:
      options_.Update();
      if (options_.IsClosed()) requestedState_ = kStateMenu;
      break;
    case kStateKeyConfig:
      keyConfig_.Update();
      if (keyConfig_.IsFinished()) requestedState_ = kStateMenu;
      break;
    default:
      break;
  }
}

// Acts only when a change has been asked for. Sub-screens that have finished are reset so that
// they do not report their old result on the next visit, and fadeStarted_ is cleared so that the
// new state can start its own fade.
void CTitleTask::ApplyRequestedState() {
  if (requestedState_ == state_) return;
  state_ = requestedState_;
  fadeStarted_ = false;
  if (options_.IsClosed()) options_.Reset();
  if (keyConfig_.IsFinished()) keyConfig_.Reset();
  if (saveSlot_.IsCancelled() || saveSlot_.IsDecided()) saveSlot_.Reset();
}

// selected_ moves at once and the labels follow over ten updates, so OK pressed during a turn
// takes the entry still moving in. Up and down are ignored until the turn ends; pressed together,
// up wins.
void CTitleTask::UpdateMenu(uint16_t pressed) {
  if (scroll_ == kScrollIdle && (pressed & (BUTTON_UP | BUTTON_DOWN)) != 0) {
    if (pressed & BUTTON_UP) {
      --selected_;
      scroll_ = kScrollDown;
    } else {
      ++selected_;
      scroll_ = kScrollUp;
    }
    if (selected_ >= kEntryCount) selected_ = 0;
    if (selected_ < 0) selected_ = kEntryCount - 1;
    scrollFrames_ = 0;
    bannerAlpha_ = 10;
    RequestSound(kSoundCursor);
  }
  TurnCarousel();

  if (noticeFrames_ > 0) --noticeFrames_;
  if ((pressed & BUTTON_OK) == 0) return;
  noticeFrames_ = 0;
  // When the network scene is missing, RefuseUnavailable plays its own sound, so the start sound
  // is held back.
  if (selected_ != kEntryNetwork || CMainTaskManager::HasScene(SceneId::NetWorkEntry)) RequestSound(kSoundStart);
  switch (selected_) {
    case kEntryLocal:
      requestedState_ = kStateSaveSlot;
      break;
    case kEntryNetwork:
      if (CMainTaskManager::HasScene(SceneId::NetWorkEntry)) {
        requestedState_ = kStateNetwork;
      } else {
        RefuseUnavailable();
      }
      break;
    case kEntryOptions:
      requestedState_ = kStateOptions;
      break;
    case kEntryKeyConfig:
      requestedState_ = kStateKeyConfig;
      break;
    case kEntryQuit:
      Vesk::Exit();
      break;
    default:
      break;
  }
}

// Moves each label one step and wraps it at 175 from the centre. Turning down, the label at (170,
// 355) reaches (185, 390) on the fifth step, jumps to (35, 40) and ends the tenth at (50, 75), the
// place the top label has just left.
void CTitleTask::TurnCarousel() {
  if (scroll_ != kScrollIdle) {
    const bool down = scroll_ == kScrollDown;
    for (int i = 0; i < kEntryCount; ++i) {
      labelY_[i] += down ? 7 : -7;
      labelX_[i] += down ? 3 : -3;
      const bool below = labelY_[i] >= centreY_ + 140;
      const bool above = labelY_[i] < centreY_ - 140;
      // Labels fade fast on the edge they leave by and come back slowly on the other.
      if (below) labelAlpha_[i] += down ? -50 : 20;
      if (above) labelAlpha_[i] += down ? 20 : -50;
      if (down && labelY_[i] >= centreY_ + 175) {
        labelY_[i] = centreY_ - 175;
        labelX_[i] = centreX_ - 75;
      } else if (!down && labelY_[i] <= centreY_ - 175) {
        labelY_[i] = centreY_ + 175;
        labelX_[i] = centreX_ + 75;
      }
    }
    if (++scrollFrames_ >= kScrollFrames) scroll_ = kScrollIdle;
    for (int i = 0; i < kEntryCount; ++i) {
      if (labelY_[i] > centreY_ - 100 && labelY_[i] < centreY_ + 100) labelAlpha_[i] += 20;
    }
  } else {
    for (int i = 0; i < kEntryCount; ++i) labelAlpha_[i] += 20;
  }
  // At rest the selected label fades out behind the banner.
  labelAlpha_[selected_] -= 45;
  // At rest the selected label gains 20 and loses 45, so it drops from 255 to 0 in 11 updates; the
  // clamp stops the sums running past either end.
  for (int i = 0; i < kEntryCount; ++i) labelAlpha_[i] = std::clamp(labelAlpha_[i], 0, 255);
  bannerAlpha_ = std::min(bannerAlpha_ + 10, 255);
}

void CTitleTask::UpdateSaveSlot() {
  saveSlot_.Update();
  if (saveSlot_.IsCancelled()) {
    requestedState_ = kStateMenu;
    GetSaveData().currentSlot = -1;
  } else if (saveSlot_.IsDecided()) {
    requestedState_ = kStatePlayers;
  }
}

void CTitleTask::UpdatePlayers(uint16_t pressed) {
  if (fadeStarted_) {
    if (GetSceneRequest()->done) CMainTaskManager::CreateInstance()->RequestScene(SceneId::StageSelect);
    return;
  }
  playerCount_.Update();
  // Cancel wins over a simultaneous OK: the fade must not start on a screen that is being left.
  if (pressed & BUTTON_CANCEL) {
    requestedState_ = kStateSaveSlot;
    return;
  }
  if ((pressed & BUTTON_OK) == 0) return;
  const int32_t players = playerCount_.current + 1;
  // ApplyRequestedState has already reset the decided save-slot screen by now, so this relies on
  // GetSelectedSlot keeping its answer across Reset.
  const int32_t slot = saveSlot_.GetSelectedSlot();
  RequestSound(kSoundStart);
  stSaveData& data = GetSaveData();
  data.currentSlot = slot;
  RunState::StartLocalGame(players, slot);
  // The two values run opposite ways: friendlyMode 0 gives playMode 1, and anything else gives 0.
  CIngameConstant::GetInstance()->playMode = data.global.friendlyMode == 0 ? 1 : 0;
  GetSceneRequest()->Start(CSceneRequest::kFadeOut, 0);
  fadeStarted_ = true;
}

// The first update in this state starts the fade-out and later ones wait for it to end. If the
// scene is then refused, a fade-in uncovers the menu, where UpdateMenu counts the notice down.
void CTitleTask::UpdateNetwork() {
  if (!fadeStarted_) {
    GetSceneRequest()->Start(CSceneRequest::kFadeOut, 0);
    fadeStarted_ = true;
  } else if (GetSceneRequest()->done && !CMainTaskManager::CreateInstance()->RequestScene(SceneId::NetWorkEntry)) {
    // Gone since the menu looked: back to the menu rather than a covered screen.
    GetSceneRequest()->Start(CSceneRequest::kFadeIn, 0);
    requestedState_ = kStateMenu;
    RefuseUnavailable();
  }
}

void CTitleTask::RefuseUnavailable() {
  RequestSound(kSoundBack);
  noticeFrames_ = kNoticeFrames;
}

void CTitleTask::Draw() {
  switch (state_) {
    case kStateMenu:
    case kStateNetwork:
      DrawBackground();
      DrawMenu();
      DrawNotice();
      break;
    case kStateSaveSlot:
      DrawBackground();
      saveSlot_.Draw();
      break;
    case kStatePlayers:
      DrawBackground();
      DrawPlayers();
      break;
    case kStateOptions:
      options_.Draw();  // with its own still backdrop
      break;
    case kStateKeyConfig:
      keyConfig_.Draw();
      break;
    default:
      break;
  }
}

void CTitleTask::DrawBackground() {
  // The temporary painter is destroyed at the end of this statement, so the back layer is rendered
  // before the next one begins.
  CSlotPainter(kBackSlot).Put(0, 0, 1024, 576, 0, 0);

  // Two copies one height apart leave no gap: at offset 100 they span -586 to 100 and 100 to 786.
  // At 0.25 a frame the loop takes 2744 frames.
  borderOffset_ += 0.25f;
  if (borderOffset_ >= kBorderHeight) borderOffset_ = 0.0f;
  {
    CSlotPainter border(kBorderSlot);
    border.Put(0, 0, 1024, kBorderHeight, 0, borderOffset_);
    border.Put(0, 0, 1024, kBorderHeight, 0, borderOffset_ - kBorderHeight);
  }
  {
    CSlotPainter set(kSetSlot);
    // Tests requestedState_, not state_, so the layout changes as soon as the screen is asked for.
    // The two shared pieces shift right by 215 (89 to 304, 265 to 480).
    if (requestedState_ == kStateSaveSlot || requestedState_ == kStatePlayers) {
      set.Put(551, 0, 935, 576, 304, 0);
      set.Put(1486, 0, 503, 713, 480, -23);
    } else {
      set.Put(0, 0, 551, 576, 0, 0);
      set.Put(551, 0, 935, 576, 89, 0);
      set.Put(1486, 0, 503, 713, 265, -23);
      set.Put(0, 674, 320, 310, 692, -7);
      set.Put(663, 674, 182, 80, 802, 499);
    }
  }
  zigzagOffset_ -= 0.5f;
  if (zigzagOffset_ <= -kZigzagHeight) zigzagOffset_ = 0.0f;
  CSlotPainter zigzag(kZigzagSlot);
  zigzag.Put(0, 0, 1024, kZigzagHeight, 0, zigzagOffset_);
  zigzag.Put(0, 0, 1024, kZigzagHeight, 0, zigzagOffset_ + kZigzagHeight);
}

void CTitleTask::DrawMenu() {
  // The banner goes last because it lies over the centre place, where the selected label comes to
  // rest. Each entry has its own column in both strips: entry 2 reads its label from x 346 and its
  // banner from x 358.
  CSlotPainter set(kSetSlot);
  for (int i = 0; i < kEntryCount; ++i) {
    set.Put(173.0f * i, 576, 173, 36, static_cast<float>(labelX_[i]), static_cast<float>(labelY_[i]),
            WhiteWithAlpha(labelAlpha_[i]));
  }
  set.Put(358, 674, 305, 106, 35, 187);
  set.Put(179.0f * selected_, 612, 179, 62, 102, 208, WhiteWithAlpha(bannerAlpha_));
}

void CTitleTask::DrawPlayers() {
  CSlotPainter panel(kPanelSlot);
  panel.Put(0, 0, 405, 576, 69, 0);
  panel.Put(520, 806, 448, 73, 44, 10);
  constexpr float kChoiceSource[4][2] = {{520, 879}, {694, 879}, {520, 921}, {694, 921}};
  for (int i = 0; i < 4; ++i) panel.Put(kChoiceSource[i][0], kChoiceSource[i][1], 174, 42, 174, 157.0f + 73.0f * i);
  panel.Put(727, 73, 236, 63, 144, 144.0f + 74.0f * playerCount_.current);
}

// A dark band across the foot of the screen keeps the white line legible over any backdrop.
void CTitleTask::DrawNotice() {
  if (noticeFrames_ <= 0) return;
  VeskSimple::DrawSquare(stRect2D{0.0f, kNoticeTop, 1024.0f, kNoticeHeight}, 0, nullptr, 0xC0000000u, nullptr, 0, 0,
                         0);
  CFontSprite2D* font = GetFontSlot(kNoticeFontSlot);
  if (!font) return;
  VeskFontSprite::Begin(font, 0);
  VeskFontSprite::DrawStringP(font, kNotAvailable, 40, static_cast<int>(kNoticeTop) + 8, kDepth, 0xFFFFFFFFu);
  VeskFontSprite::End(font);
  VeskFontSprite::Rendering(font);
}

void RegisterTitleScene() {
  // Each call of the creator builds a new task, so the menu starts from the member defaults and
  // Init.
  CMainTaskManager::SetSceneCreator(SceneId::Title,
                                    []() -> std::shared_ptr<ITask> { return std::make_shared<CTitleTask>(0); });
}
