/*
 * Steps an animation clock counted in frames and turns it into a source cell and a screen
 * rectangle for the draw queue. Step moves the clock through Update, Draw asks CurrentFrame for
 * the cell, and all of them rely on CurrentEntry's bounds check.
 */
#include "src/stage/CSpriteAct.h"

#include "engine/graphics/Vertex2D.h"
#include "src/stage/CDrawRequestQueue.h"

const stAnimEntry* CSpriteAct::CurrentEntry() const {
  if (!table_ || entry_ < 0 || entry_ >= count_) return nullptr;
  return &table_[entry_];
}

void CSpriteAct::Update(float t) {
  const stAnimEntry* e = CurrentEntry();
  if (!e) return;
  // A duration that is not above 0 (NaN included) makes the entry one frame long: it never runs forward.
  const float end = e->duration > 0.0f ? static_cast<float>(e->frameCount) * e->duration : 0.0f;
  if (t < end) {
    time_ = t;
  } else if (e->loop) {
    // The overshoot is dropped: 4 frames of 2.5 end at 10, so the time runs from 0 to 9 and then
    // restarts.
    time_ = 0.0f;
  }
}

int32_t CSpriteAct::CurrentFrame() const {
  const stAnimEntry* e = CurrentEntry();
  if (!e || !(e->duration > 0.0f) || !(time_ > 0.0f)) return 0;
  const float frames = time_ / e->duration;
  const int32_t last = e->frameCount > 0 ? e->frameCount - 1 : 0;
  // The time stays below n x duration, but rounding may land the quotient on n.
  if (!(frames < static_cast<float>(last))) return last;
  return static_cast<int32_t>(frames);
}

void CSpriteAct::Step() {
  if (!table_ || image_ < 0) return;
  Update(time_ + 1.0f);
  // Unsigned addition wraps, where signed overflow would be undefined.
  if (rotated_) angle_ = static_cast<int32_t>(static_cast<uint32_t>(angle_) + static_cast<uint32_t>(spin_));
}

void CSpriteAct::Draw() {
  if (!table_ || image_ < 0) return;
  const stAnimEntry* e = CurrentEntry();
  if (!e) return;
  const int32_t frame = CurrentFrame();
  // Cells lie side by side: sourceX 64 and cellWidth 32 put frame 2 at 128.
  const stRect2D source{e->sourceX + static_cast<float>(frame) * e->cellWidth, e->sourceY, e->cellWidth,
                        e->cellHeight};
  const stRect2D destination{screenX_ - e->pivotX, screenY_ - e->pivotY, e->sized ? e->drawWidth : e->cellWidth,
                             e->sized ? e->drawHeight : e->cellHeight};
  // Summed in 64 bits so that two large depths cannot overflow.
  const float depth = static_cast<float>(static_cast<int64_t>(depthOffset_) + e->depth);
  CDrawRequestQueue* queue = CDrawRequestQueue::GetInstance();
  if (rotated_) {
    queue->PushSpriteEx(layer_, image_, &source, &destination, depth, angle_, centreOffsetX_, centreOffsetY_,
                        colour_);
  } else {
    queue->PushSprite(layer_, image_, &source, &destination, depth, colour_);
  }
}
