/*
 * Lets the player pick a world on an overlay that handles its own fading. Update steps subState_
 * from setting up the cursor to reading input, then either fades out and answers a world change or
 * dims and answers closed. subState_ stays there after the answer until the host calls Reset.
 */
#include "src/scenes/CWorldSelect.h"

#include <algorithm>

#include "src/scenes/StageSelectCanvas.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CSceneRequest.h"

namespace {
constexpr float kFivePositionsX[5] = {0, 184, 368, 552, 736};
constexpr stRect2D kLocked{3, 420, 154, 156};
constexpr stRect2D kFrame{619, 734, 154, 156};
constexpr stRect2D kRing{773, 735, 161, 161};

// The sheet holds two rows of five: index 7 is read from x 311, y 733.
stRect2D Thumbnail(int32_t i) {
  if (i < 5) return {155.0f * static_cast<float>(i) + 1, 577, 154, 156};
  return {155.0f * static_cast<float>(i - 5) + 1, 733, 154, 156};
}
}  // namespace

CWorldSelect::CWorldSelect(int32_t openWorlds, bool extra) : extra_(extra) {
  // The highest index must have a place in the layout shown: without the extra worlds the five-position
  // row ends at index 4 (world 5), so world 6 is never offered before the extra worlds open.
  worldCount_ = std::clamp(openWorlds, 0, extra ? 5 : 4);
  originY_ = extra ? 106.0f : 152.0f;
}

void CWorldSelect::Reset() {
  subState_ = 0;
  counter_ = 0;
  alpha_ = 0;
  cursor_.SetCurrent(cursor_.current);
}

int32_t CWorldSelect::Update(int32_t world, uint16_t pressed) {
  counter_ = (counter_ + 1) & 0xFF;
  CSceneRequest* fade = GetSceneRequest();
  switch (subState_) {
    case 0:
      alpha_ = 0;
      cursor_.min = 0;
      cursor_.max = worldCount_;
      cursor_.step = 1;
      cursor_.players[0] = 0;
      cursor_.playerCount = 1;
      cursor_.mode = CChoiceCount::kHorizontalWrap;
      // Worlds count from 1 and the cursor from 0, so world 3 starts at index 2.
      cursor_.SetCurrent(std::clamp(world - 1, 0, worldCount_));
      subState_ = 1;
      return kResultNone;
    case 1:
      alpha_ = std::min(alpha_ + 20, 255);
      cursor_.Update();
      if (pressed & BUTTON_OK) {
        // Choosing the world already shown closes the picker without a screen fade.
        if (cursor_.current + 1 != world) {
          fade->Start(CSceneRequest::kFadeOut, 0);
          subState_ = 2;
        } else {
          subState_ = 3;
        }
      } else if (pressed & BUTTON_CANCEL) {
        subState_ = 3;
      }
      return kResultNone;
    case 2:
      alpha_ = std::max(alpha_ - 20, 0);
      if (!fade->done) return kResultNone;
      fade->Start(CSceneRequest::kFadeIn, 0);
      return kResultChangeWorld;
    default:
      // From full alpha this takes seven updates: six leave 15, and the seventh stops at 0.
      alpha_ = std::max(alpha_ - 40, 0);
      return alpha_ == 0 ? kResultClosed : kResultNone;
  }
}

stRect2D CWorldSelect::ThumbnailDestination(int32_t i) const {
  // With the extra worlds, odd positions drop by 130 to form a zigzag: position 3 lands at (341,
  // 236).
  const float x = extra_ ? 92.0f * static_cast<float>(i) : kFivePositionsX[std::clamp(i, 0, 4)];
  const float y = extra_ && (i % 2) == 1 ? 130.0f : 0.0f;
  return {originX_ + x, originY_ + y, 154, 156};
}

void CWorldSelect::Draw(IStageSelectCanvas& canvas) const {
  const uint32_t colour = StageSelectWhite(alpha_);
  canvas.Put(kImageSlot, {0, 0, 1024, 420}, {0, 0, 1024, 420}, colour);
  const int32_t chosen = cursor_.current;
  // The chosen thumbnail is left for last because in the nine-place layout neighbours overlap, 154
  // wide but only 92 apart.
  for (int32_t i = 0; i < PositionCount(); ++i) {
    if (i == chosen) continue;
    canvas.Put(kImageSlot, i <= worldCount_ ? Thumbnail(i) : kLocked, ThumbnailDestination(i), colour);
  }
  if (chosen < 0 || chosen >= PositionCount()) return;
  const stRect2D at = ThumbnailDestination(chosen);
  canvas.Put(kImageSlot, Thumbnail(chosen), at, colour);
  canvas.Put(kImageSlot, kFrame, at, colour);
  canvas.Put(kImageSlot, kRing, {at.x - 3.5f, at.y - 2.5f, 161, 161}, colour, counter_ * 256);
}
