/*
 * Advances one shared fade record and turns it into a full-screen square for the fade painter.
 * Scenes write the record, UpdateSceneRequest moves its count and completion flags on each tick,
 * and DrawSceneRequest then chooses the square by kind and hands it to the port. The quad
 * functions read nothing but the record passed to them, so the alpha sequence can be checked
 * without a painter.
 */
#include "src/shell/CSceneRequest.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "src/shell/GamePorts.h"

namespace {
std::unique_ptr<CSceneRequest>& Record() {
  static std::unique_ptr<CSceneRequest> record;
  return record;
}

// Cover cell of variant 0 differs from the fade cells; variant 1 shares one cell; any other variant
// draws an empty cell.
stFadeQuad MakeQuad(int32_t variant, int32_t variant0Cell, int32_t alpha) {
  stFadeQuad quad;
  if (variant == 0) {
    quad.srcX = quad.srcY = variant0Cell;
    quad.srcWidth = quad.srcHeight = kFadeCellSize;
  } else if (variant == 1) {
    quad.srcX = quad.srcY = 500;
    quad.srcWidth = quad.srcHeight = kFadeCellSize;
  }
  // A count written out of range by a scene must not spill into the colour bits.
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
  quad.color = (a << 24) | 0xFFFFFFu;
  return quad;
}

// 32 x count without overflow for any count a scene may have written.
int64_t FadeAmount(int32_t count) {
  return static_cast<int64_t>(kFadeStep) * count;
}

void Paint(const std::optional<stFadeQuad>& quad) {
  if (quad) GamePorts::FadePainter().Paint(*quad);
}
}  // namespace

CSceneRequest* GetSceneRequest() {
  auto& record = Record();
  if (!record) record = std::make_unique<CSceneRequest>();
  return record.get();
}

void DeleteSceneRequest() {
  Record().reset();
}

void UpdateSceneRequest() {
  CSceneRequest& r = *GetSceneRequest();
  // Cleared on every tick, so the mark of a finished fade lasts until the next tick; a cover sets
  // it again each time.
  r.finishedThisFrame = false;
  switch (r.kind) {
    case CSceneRequest::kCover:
      r.done = true;
      r.finishedThisFrame = true;
      break;
    case CSceneRequest::kFadeOut:
    case CSceneRequest::kFadeIn:
      if (!r.done) {
        // Stops at the largest int32, since one more increment would be signed overflow. From 0,
        // the eighth tick gives 8 x 32 = 256, which passes 255 and completes the fade.
        if (r.count < std::numeric_limits<int32_t>::max()) ++r.count;
        if (FadeAmount(r.count) > 255) {
          r.done = true;
          r.finishedThisFrame = true;
        }
      }
      break;
    default:
      break;
  }
}

std::optional<stFadeQuad> SceneRequestCoverQuad(const CSceneRequest& request) {
  return MakeQuad(request.variant, 0, 255);
}

std::optional<stFadeQuad> SceneRequestFadeOutQuad(const CSceneRequest& request) {
  const int64_t amount = FadeAmount(request.count);
  // Count 7 gives 224 and stays 224; count 8 gives 256 and becomes 255. A finished fade-out keeps
  // its count, so it goes on painting an opaque square until the record changes.
  const int32_t alpha = amount > 224 ? 255 : static_cast<int32_t>(std::max<int64_t>(amount, 0));
  return MakeQuad(request.variant, kFadeCellSize, alpha);
}

std::optional<stFadeQuad> SceneRequestFadeInQuad(const CSceneRequest& request) {
  // The finishing frame still yields a square, its alpha 255 - 256 clamped to 0; from the next
  // tick on there is none.
  if (request.done && !request.finishedThisFrame) return std::nullopt;
  const int64_t alpha = 255 - FadeAmount(request.count);
  return MakeQuad(request.variant, kFadeCellSize, static_cast<int32_t>(std::clamp<int64_t>(alpha, 0, 255)));
}

void DrawSceneRequestCover(const CSceneRequest& request) {
  Paint(SceneRequestCoverQuad(request));
}

void DrawSceneRequestFadeOut(const CSceneRequest& request) {
  Paint(SceneRequestFadeOutQuad(request));
}

void DrawSceneRequestFadeIn(const CSceneRequest& request) {
  Paint(SceneRequestFadeInQuad(request));
}

void DrawSceneRequest(const CSceneRequest& request) {
  switch (request.kind) {
    case CSceneRequest::kCover:
      DrawSceneRequestCover(request);
      break;
    case CSceneRequest::kFadeOut:
      DrawSceneRequestFadeOut(request);
      break;
    case CSceneRequest::kFadeIn:
      DrawSceneRequestFadeIn(request);
      break;
    default:
      break;
  }
}
