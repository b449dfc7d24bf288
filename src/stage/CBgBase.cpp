/*
 * Turns the camera's look-at point and view into a source rectangle of the layer's picture and
 * queues it as one or two sprites. The kind must be set before the first update, because Init
 * derives the image slot from it. Until then the slot is -1 and Draw does nothing.
 */
#include "src/stage/CBgBase.h"

#include <algorithm>

#include "engine/graphics/Vertex2D.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"

void CBgBase::Update() {
  // The base runs Init once, on the first call.
  ITask::Update();
}

void CBgBase::Init() {
  imageSlot_ = kind_ == kFarKind ? kFarSlot : (kind_ == kNearKind ? kNearSlot : -1);
  sourceX_ = 0.0f;
  sourceY_ = 0.0f;
}

void CBgBase::SetScroll(float x, float y) {
  scrollX_ = std::max(x, 0.0f);
  scrollY_ = std::max(y, 0.0f);
}

void CBgBase::SetImageSize(float width, float height) {
  imageWidth_ = std::max(width, 0.0f);
  imageHeight_ = std::max(height, 0.0f);
}

void CBgBase::SetKind(int32_t kind) { kind_ = kind; }

void CBgBase::Draw() {
  if (!IsInitialised() || imageSlot_ < 0) return;
  const CCameraObject* camera = CCameraObject::GetInstance();
  const float w = camera->GetViewWidth();
  const float v = camera->GetViewHeight();
  sourceX_ = camera->GetLookAtX() * scrollX_ + 768.0f - w / 2.0f;
  // The picture repeats sideways: on a 2048-wide picture a source x of 2100 becomes 52.
  if (!(sourceX_ < imageWidth_)) sourceX_ -= imageWidth_;
  // With scroll factor 0.5 and the view's bottom 100 units above the anchor, a 1024-high picture
  // in a 576-high view starts at 1024 - 50 - 576 = 398.
  sourceY_ = imageHeight_ - scrollY_ * (anchorY_ - (camera->GetY() + v)) - v;
  sourceY_ = std::max(sourceY_, 0.0f);
  sourceY_ = std::min(sourceY_, imageHeight_ - v);
  CDrawRequestQueue* queue = CDrawRequestQueue::GetInstance();
  if (sourceX_ <= imageWidth_ - w) {
    const stRect2D source{sourceX_, sourceY_, w, v};
    const stRect2D destination{0.0f, 0.0f, w, v};
    queue->PushSprite(0, imageSlot_, &source, &destination, kDepth, 0xFFFFFFFFu);
    return;
  }
  // Width left before the picture's right edge: source x 1756 of 2048 gives 292, and the remaining
  // 732 of a 1024-wide view come from the picture's left edge.
  const float p = imageWidth_ - sourceX_;
  const stRect2D firstSource{sourceX_, sourceY_, p, v};
  const stRect2D firstDestination{0.0f, 0.0f, p, v};
  const stRect2D secondSource{0.0f, sourceY_, w - p, v};
  const stRect2D secondDestination{p, 0.0f, w - p, v};
  queue->PushSprite(0, imageSlot_, &firstSource, &firstDestination, kDepth, 0xFFFFFFFFu);
  queue->PushSprite(0, imageSlot_, &secondSource, &secondDestination, kDepth, 0xFFFFFFFFu);
}
