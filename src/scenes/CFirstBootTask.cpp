/*
 * Shows a welcome panel until a button press arrives in player 1's button state, then fades it out
 * and hands over to its own key configuration, opened straight on player 1. Update moves phase_
 * through these three stages and restarts counter_ at each change, and Draw picks the picture and
 * its alpha from the same two fields. When the key configuration reports that it is finished, the
 * next scene is requested and the global save is written, once.
 */
#include "src/scenes/CFirstBootTask.h"

#include <algorithm>
#include <memory>

#include "engine/graphics/VeskSprite.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/SaveData.h"
#include "src/shell/SaveNotice.h"
#include "src/shell/SoundRequest.h"

namespace {

constexpr int32_t kSoundSave = 41;
constexpr int kWelcomeSlot = 10;
constexpr float kWelcomeDepth = 32767.0f;

// The fade-out formula runs below zero, as 255 - 20 * 13 = -5 at count 13, so without the clamp
// the cast would give a wrong alpha.
uint32_t WhiteWithAlpha(int32_t alpha) {
  alpha = std::clamp(alpha, 0, 255);
  return (static_cast<uint32_t>(alpha) << 24) | 0x00FFFFFFu;
}

}  // namespace

void CFirstBootTask::Init() {
  if (phase_ != kWelcome) {
    phase_ = kWelcome;
    counter_ = 0;
  }
  GetSceneRequest()->Start(CSceneRequest::kFadeIn, 0);
}

void CFirstBootTask::Update() {
  ITask::Update();
  ++counter_;
  switch (phase_) {
    case kWelcome:
      if (ButtonStates()[0].pressed != 0) {
        RequestSound(kSoundSave);
        phase_ = kWelcomeFadeOut;
        counter_ = 0;
      } else {
        AnyDeviceFlag() = 1;
      }
      break;
    case kWelcomeFadeOut:
      if (counter_ >= kFadeOutFrames) {
        phase_ = kKeyConfig;
        counter_ = 0;
        keyConfig_.Init();
        // This only leaves a request; the next Update of the key configuration takes it and skips
        // the row list.
        keyConfig_.EditPlayer(0);
      }
      break;
    case kKeyConfig:
      keyConfig_.Update();
      // Once: the scene switch comes at the end of the frame, and a missing next scene must not make every
      // later frame write the save again.
      if (keyConfig_.IsFinished() && !closed_) {
        closed_ = true;
        CMainTaskManager::CreateInstance()->RequestScene(SceneId::UpdateConfirm);
        stSaveData& data = GetSaveData();
        // Cleared before the write so that the file holds the cleared mark. A failed write does
        // not hold back the scene switch requested above.
        data.firstBootPending = 0;
        saveError_ = WriteGlobalSave(data);
        if (saveError_ != 0) ReportSaveWriteFailure("first start", GlobalSavePath(), saveError_);
      }
      break;
    default:
      break;
  }
}

void CFirstBootTask::Draw() {
  if (phase_ == kKeyConfig) {
    keyConfig_.Draw();
  } else {
    DrawWelcome();
  }
}

void CFirstBootTask::DrawWelcome() {
  const int32_t alpha = phase_ == kWelcome ? std::min(20 * counter_, 255) : 255 - 20 * counter_;
  stImageSlot* image = GetImageSlot(kWelcomeSlot);
  if (!image || !image->sprite) return;
  const uint32_t color = WhiteWithAlpha(alpha);
  const stRect2D panelSource{451, 0, 451, 244};
  const stRect2D panel{267, 166, 451, 244};
  const stRect2D promptSource{0, 246, 180, 61};
  const stRect2D prompt{420, 338, 180, 61};
  BeginImageSlot(kWelcomeSlot);
  VeskSprite::DrawSquare(image->sprite, panel, kWelcomeDepth, &panelSource, color, 1);
  VeskSprite::DrawSquare(image->sprite, prompt, kWelcomeDepth, &promptSource, color, 1);
  EndImageSlot(kWelcomeSlot);
  RenderImageSlot(kWelcomeSlot);
}

void RegisterFirstBootScene() {
  // The scene can start once per run: a second request finds no task to make.
  auto started = std::make_shared<bool>(false);
  // The flag sits behind a shared pointer so that copies of the lambda see the same value.
  CMainTaskManager::SetSceneCreator(SceneId::FirstBoot, [started]() -> std::shared_ptr<ITask> {
    if (*started) return nullptr;
    *started = true;
    return std::make_shared<CFirstBootTask>(0);
  });
}
