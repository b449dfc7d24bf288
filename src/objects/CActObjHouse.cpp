#include "src/objects/CActObjHouse.h"

#include "src/shell/SoundRequest.h"
#include "src/stage/CEffectManager.h"

namespace {

// Closed, opening (4 frames of 4 ticks), open; none loops.
const stAnimEntry kHouse[3] = {
    {0, 1, 440, 361, 1, 30, 40, 60, 59, 60, 59, CActObject::kDepth, 0, 0, {0, 0}},
    {1, 4, 440, 361, 4, 30, 40, 60, 59, 60, 59, CActObject::kDepth, 0, 0, {0, 0}},
    {2, 1, 620, 361, 1, 30, 40, 60, 59, 60, 59, CActObject::kDepth, 0, 0, {0, 0}},
};

}  // namespace

void CActObjHouse::Setup(void*) {
  MakeSprite(kObjectImage, kHouse, 3);
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
  SetActiveState(kActivityAsleep);
}

void CActObjHouse::Update() {
  eventBits_ = 0;
  UpdateActivity();
  if (activeState_ != kActivityAwake) return;
  ClearFlags();
  // 0 marks a timer not yet started; it starts 20 short of the period so that the first opening comes early.
  // In 64 bits: the least period minus 20 is no int.
  if (animationCounter_ == 0.0f) {
    animationCounter_ = static_cast<float>(static_cast<int64_t>(placementInt1_) - kShortestPeriod);
  }
  animationCounter_ += 1.0f;
  switch (animation_) {
    case kClosed:
      // A shorter period would count up through 0 and restart the timer for ever; one of 0 or less would
      // open at once every time. Neither opens.
      if (placementInt1_ >= kShortestPeriod && SpawnerRelease::CutToInt(animationCounter_) >= placementInt1_) {
        SetAnimation(kOpening);
        animationCounter_ = 1.0f;
      }
      break;
    case kOpening:
      if (animationCounter_ >= kOpeningTicks) {
        SetAnimation(kOpen);
        animationCounter_ = 1.0f;
      }
      break;
    case kOpen:
      if (animationCounter_ == kReleaseTick) {
        RequestSound(kReleaseSound);
        CActBase* const noOwner = nullptr;
        CEffectManager::GetInstance()->CreateEffect(position_.x, position_.y, kReleaseEffect, 0, 0, noOwner);
        Release();
        SetAnimation(kClosed);
        animationCounter_ = 1.0f;
      }
      break;
    default:
      break;
  }
  AdvanceSprite();
}

void CActObjHouse::Draw() {
  if (activeState_ == kActivityAwake) DrawSprite();
}

void CActObjHouse::Release() {
  const int32_t content = mode_;
  const float x = position_.x, y = position_.y;
  if (content >= kFirstShotContent) {
    SpawnerRelease::FireShot(x - 25.0f, y - 25.0f);
    return;
  }
  if (released_.IsFull()) return;
  if (content >= kFirstCoin && content <= kLastCoin) {
    released_.Note(SpawnerRelease::SpawnObject(content, x - 20.0f, y - 20.0f, *this));
  } else {
    released_.Note(SpawnerRelease::SpawnEnemy(content, x - 20.0f, y - 20.0f, *this));
  }
}
