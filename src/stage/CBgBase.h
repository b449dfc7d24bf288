#pragma once
// One background layer: a picture that fills the whole view every frame from behind everything else
// (layer 0 of the draw-request queue), scrolling more slowly than the world and repeating horizontally.
// Kind 0 is the far layer (image slot 13), kind 1 the near layer (image slot 14). It reads the camera
// every draw and keeps no other state.
#include <cstdint>

#include "src/shell/ITask.h"

class CBgBase : public ITask {
 public:
  static constexpr int32_t kFarKind = 0;
  static constexpr int32_t kNearKind = 1;
  static constexpr int32_t kFarSlot = 13;
  static constexpr int32_t kNearSlot = 14;
  static constexpr float kDepth = 32767.0f;

  CBgBase() : ITask(0) {}

  // The first call initialises the layer (Init); nothing else.
  void Update() override;
  // Image slot of the kind, source (0, 0).
  void Init() override;
  // One quad, or two where the picture wraps, covering the view (nothing before the first update).
  void Draw() override;
  // Negative factors and sizes become 0.
  virtual void SetScroll(float x, float y);
  virtual void SetImageSize(float width, float height);
  virtual void SetKind(int32_t kind);
  // Anchor y: the world height at which the picture's bottom meets the view's bottom. Anchor x is kept.
  void SetAnchor(float x, float y) {
    anchorX_ = x;
    anchorY_ = y;
  }

  int32_t GetKind() const { return kind_; }
  int32_t GetImageSlot() const { return imageSlot_; }
  float GetSourceX() const { return sourceX_; }
  float GetSourceY() const { return sourceY_; }

 private:
  float scrollX_ = 1.0f;
  float scrollY_ = 1.0f;
  float imageWidth_ = 2048.0f;
  float imageHeight_ = 1024.0f;
  float anchorX_ = 100.0f;
  float anchorY_ = 100.0f;
  int32_t kind_ = 0;
  float sourceX_ = 0.0f;
  float sourceY_ = 0.0f;
  int32_t imageSlot_ = -1;
};
