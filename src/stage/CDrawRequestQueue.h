#pragma once
// Stage drawing goes through here: actors, effects, backgrounds and the display queue textured quads into
// one of eleven layers (0..10) during the frame, and the in-game state's draw replays them once, layer by
// layer, through the image slots' sprite batches, then empties the queue. Requests live in a fixed array:
// queuing never allocates during play. Main thread only.
//
// For now the queue holds sprite requests only and draws every layer straight to the current target.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/graphics/Vertex2D.h"

struct stDrawRequest {
  int32_t type = 0;  // 0 plain quad, 1 rotated quad
  stRect2D source{0.0f, 0.0f, 0.0f, 0.0f};       // image pixels
  stRect2D destination{0.0f, 0.0f, 0.0f, 0.0f};  // layer pixels (world layers: world minus camera)
  uint32_t colour = 0xFFFFFFFFu;                  // ARGB tint; opaque white is neutral
  int32_t imageSlot = 0;
  int32_t stageCount = 1;
  int32_t angle = 0;  // 16-bit angle, rotated quads only
  float depth = 32767.0f;
  float centreOffsetX = 0.0f;  // rotation centre from the destination's centre, rotated quads only
  float centreOffsetY = 0.0f;
};

class CDrawRequestQueue {
 public:
  static constexpr int kLayerCount = 11;
  static constexpr uint32_t kMaxSprites = 1024;
  // The image slots the flush begins, ends and renders; a request on another slot is never shown.
  static constexpr int kFirstDrawnSlot = 13;
  static constexpr int kLastDrawnSlot = 57;

  // The queue, made on first use. DestroyInstance is for shut-down and tests.
  static CDrawRequestQueue* GetInstance();
  static void DestroyInstance();

  CDrawRequestQueue();

  // Queue a plain quad. A layer outside 0..10 or a full queue (kMaxSprites this frame) drops it. Null
  // rectangles drop it too.
  void PushSprite(int32_t layer, int32_t imageSlot, const stRect2D* source, const stRect2D* destination, float depth,
                  uint32_t colour);
  // Queue a rotated quad (angle and rotation-centre offset); the same limits.
  void PushSpriteEx(int32_t layer, int32_t imageSlot, const stRect2D* source, const stRect2D* destination,
                    float depth, int32_t angle, float centreOffsetX, float centreOffsetY, uint32_t colour);
  // Replays layer 0 to 10, each in queue order through the image slots' sprite batches, then empties the
  // queue.
  void Flush();
  // Empties the queue without drawing.
  void Clear();

  uint32_t GetSpriteCount() const { return spriteCount_; }
  size_t GetLayerSize(int32_t layer) const;
  // The n-th request queued on the layer this frame, or null.
  const stDrawRequest* GetLayerRequest(int32_t layer, size_t n) const;

 private:
  stDrawRequest* Take(int32_t layer);

  uint32_t spriteCount_ = 0;
  std::array<std::vector<uint16_t>, kLayerCount> layers_;  // record numbers, in queue order
  std::array<stDrawRequest, kMaxSprites> sprites_;
};
