#pragma once
// The screen fade shared by every scene: a full-screen layer drawn over the frame. A scene starts a fade
// by writing kind, variant, count = 0 and done = false, then polls done. The record ticks once a frame
// before the scenes' update and is drawn after their drawing.
//
// The alpha sequence is logic and lives here; putting the quad on the screen is the job of the fade painter
// port (GamePorts::FadePainter), which the game wires to the drawing code.
#include <cstdint>
#include <optional>

class CSceneRequest {
 public:
  enum eKind : int32_t { kNone = 0, kCover = 1, kFadeOut = 2, kFadeIn = 3 };

  int32_t kind = kNone;
  int32_t variant = 0;  // 0 or 1: which cell of the wipe image is drawn
  int32_t count = 0;    // ticks since the fade started
  bool done = false;
  bool finishedThisFrame = false;  // set only during the frame in which done was set

  // Starts a fade from its beginning.
  void Start(int32_t fadeKind, int32_t fadeVariant) {
    kind = fadeKind;
    variant = fadeVariant;
    count = 0;
    done = false;
  }
};

// One full-screen square from a cell of the wipe image (image slot 61).
struct stFadeQuad {
  float x = 0.0f;
  float y = 0.0f;
  float width = 1024.0f;
  float height = 576.0f;
  float depth = 32767.0f;
  int32_t srcX = 0;  // source cell in image pixels
  int32_t srcY = 0;
  int32_t srcWidth = 0;
  int32_t srcHeight = 0;
  uint32_t color = 0;  // ARGB
};

constexpr int32_t kFadeCellSize = 32;
constexpr int32_t kFadeStep = 32;  // alpha per tick

// The record, created zeroed on first use.
CSceneRequest* GetSceneRequest();
// Shut-down and tests: deletes the record; the next GetSceneRequest makes a new zeroed one.
void DeleteSceneRequest();
// One tick; the frame loop calls it once a frame before the main task manager's update.
void UpdateSceneRequest();

// The square each painter draws for the record, or nothing when it draws nothing.
std::optional<stFadeQuad> SceneRequestCoverQuad(const CSceneRequest& request);
std::optional<stFadeQuad> SceneRequestFadeOutQuad(const CSceneRequest& request);
std::optional<stFadeQuad> SceneRequestFadeInQuad(const CSceneRequest& request);

// Each hands its square, if any, to the fade painter port.
void DrawSceneRequestCover(const CSceneRequest& request);
void DrawSceneRequestFadeOut(const CSceneRequest& request);
void DrawSceneRequestFadeIn(const CSceneRequest& request);
// The painter for the record's kind (none for kind 0 and unknown kinds).
void DrawSceneRequest(const CSceneRequest& request);
