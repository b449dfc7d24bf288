#pragma once
// Stage drawing goes through here: actors, effects, backgrounds and the display queue textured quads and
// strings into one of eleven layers (0..10) during the frame, and the in-game state's draw replays them once,
// layer by layer, then empties the queue. Layers 0..6 are the world: they are drawn into one 2048 x 1024
// off-screen target whose top-left composite area (the camera's view size) is then scaled onto the screen, so
// a zoomed-out camera shows more world. Layers 7..10 are the overlay, drawn at fixed size over it.
//
// Requests live in fixed arrays: queuing never allocates during play. Layer 7 (the per-player display, the
// pause menu) has records of its own, so a frame full of world quads can never push the display or the menu
// off the screen. Main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/graphics/Vertex2D.h"

class CTexture;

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

struct stTextRequest {
  static constexpr size_t kTextBytes = 128;  // with the terminating NUL
  int32_t type = 0;                          // 0 message text (fixed advance), 1 free text (proportional)
  int32_t x = 0;
  int32_t y = 0;
  uint32_t colour = 0xFFFFFFFFu;
  int32_t fontSlot = 0;
  float depth = 32767.0f;
  char text[kTextBytes] = {};
};

class CDrawRequestQueue {
 public:
  static constexpr int kLayerCount = 11;
  static constexpr int kLastWorldLayer = 6;
  // The layer of the per-player display and the pause menu, with records of its own.
  static constexpr int kOverlayLayer = 7;
  // Records shared by every layer but the overlay layer, and the overlay layer's own.
  static constexpr uint32_t kMaxSprites = 1024;
  static constexpr uint32_t kReservedOverlaySprites = 128;
  static constexpr uint32_t kMaxTexts = 32;
  // The image slots the flush begins, ends and renders; a request on another slot is never shown.
  static constexpr int kFirstDrawnSlot = 13;
  static constexpr int kLastDrawnSlot = 57;
  // The world target and the screen it is composited onto.
  static constexpr uint32_t kTargetWidth = 2048;
  static constexpr uint32_t kTargetHeight = 1024;
  static constexpr int kTargetFormatCode = 7;
  static constexpr float kScreenWidth = 1024.0f;
  static constexpr float kScreenHeight = 576.0f;
  static constexpr int kMessageFont = 2;
  static constexpr int kFreeTextFont = 4;

  // The queue, made on first use (with its target when a device is there). DestroyInstance releases the
  // target; it is for shut-down and tests.
  static CDrawRequestQueue* GetInstance();
  static void DestroyInstance();
  static bool HasInstance();

  CDrawRequestQueue();
  ~CDrawRequestQueue();
  CDrawRequestQueue(const CDrawRequestQueue&) = delete;
  CDrawRequestQueue& operator=(const CDrawRequestQueue&) = delete;

  // Once: the world target (when the device can make it). Without one the world layers are drawn straight
  // onto the current target, unscaled.
  void InitTarget();
  bool HasTarget() const { return target_ != nullptr; }

  // Queue a plain quad. A layer outside 0..10, a full queue, or a null rectangle drops it.
  void PushSprite(int32_t layer, int32_t imageSlot, const stRect2D* source, const stRect2D* destination, float depth,
                  uint32_t colour);
  // Queue a rotated quad (angle and rotation-centre offset); the same limits.
  void PushSpriteEx(int32_t layer, int32_t imageSlot, const stRect2D* source, const stRect2D* destination,
                    float depth, int32_t angle, float centreOffsetX, float centreOffsetY, uint32_t colour);
  // Message text at (90, 500) on layer 9, fixed advance. Longer than 127 bytes: cut at a character boundary.
  void PushText(const char* text, float depth, uint32_t colour);
  // Free text at (x, y) on layer 7, proportional.
  void PushTextEx(const char* text, int32_t x, int32_t y, float depth, uint32_t colour);

  // The part of the world target, from its top-left corner, scaled onto the whole screen (the camera's view
  // size; 1024 x 576 is one to one).
  void SetCompositeSource(float width, float height);
  float GetCompositeWidth() const { return compositeWidth_; }
  float GetCompositeHeight() const { return compositeHeight_; }

  // Called at the start of every flush, before anything is replayed: a screen drawn over a still stage (the
  // pause menu) queues itself here, so it shows in the frame it belongs to and never in a later one.
  // Empty: none.
  void SetOverlayHook(std::function<void(CDrawRequestQueue&)> hook) { overlayHook_ = std::move(hook); }

  // Replays layer 0 to 10 (sprites by image slot, then the layer's texts), compositing the world after layer
  // 6, then empties the queue.
  void Flush();
  // Empties the queue without drawing (a stage left without a last flush leaves nothing behind).
  void Clear();

  // True when `n` more sprite requests on the layer would all be queued (a caller that draws several quads
  // as one picture asks first, so the picture is shown whole or not at all).
  bool HasRoom(int32_t layer, uint32_t n) const;

  uint32_t GetSpriteCount() const { return spriteCount_; }
  uint32_t GetOverlaySpriteCount() const { return overlayCount_; }
  uint32_t GetTextCount() const { return textCount_; }
  // Requests dropped by the limits since the queue was made (a layer out of range is a caller's error and
  // not counted).
  uint32_t GetDroppedCount() const { return dropped_; }
  size_t GetLayerSize(int32_t layer) const;
  size_t GetTextLayerSize(int32_t layer) const;
  // The n-th request queued on the layer this frame, or null.
  const stDrawRequest* GetLayerRequest(int32_t layer, size_t n) const;
  const stTextRequest* GetTextRequest(int32_t layer, size_t n) const;

 private:
  stDrawRequest* Take(int32_t layer);
  stTextRequest* TakeText(int32_t layer);
  void ReplaySprites(int layer);
  void ReplayTexts(int layer);

  uint8_t targetCreated_ = 0;
  CTexture* target_ = nullptr;
  uint32_t spriteCount_ = 0;   // shared records in use
  uint32_t overlayCount_ = 0;  // overlay records in use
  uint32_t textCount_ = 0;
  uint32_t dropped_ = 0;
  float compositeWidth_ = kScreenWidth;
  float compositeHeight_ = kScreenHeight;
  std::function<void(CDrawRequestQueue&)> overlayHook_;
  std::array<std::vector<uint16_t>, kLayerCount> layers_;  // record numbers, in queue order
  std::array<std::vector<uint8_t>, kLayerCount> textLayers_;
  std::array<stDrawRequest, kMaxSprites + kReservedOverlaySprites> sprites_;
  std::array<stTextRequest, kMaxTexts> texts_;
};
