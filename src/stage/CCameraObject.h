#pragma once
// Decides which part of the stage is on screen: the view rectangle (top-left position and size in world
// units; one unit one pixel at zoom 1) and its centre, the look-at point. It follows the first player
// (mode 0), frames every player and zooms out up to 1.3 times when they spread (mode 1), or scrolls on
// its own (mode 2, the forced scroll); it keeps the view inside the current map; and every frame it
// places strips around the view in the collision manager: kill strips for actors the scroll leaves
// behind, wall strips that keep players inside. There is no screen shake.
//
// Calling order for one stage: Reset; the stage builder adds the players and the scroll point; SetStage,
// SetMapId, ConfigureMode (or SetMode / SetForcedScroll); Update (the placement). Every frame:
// SweepOffscreen before the actors move; after the effects, the mode's goal (StepMode: FollowFirst,
// FrameAll or ForcedScroll), then SmoothMove. Release: Reset.
//
// Every world-layer draw subtracts GetX / GetY (the view's top-left corner); without an instance (tests
// that draw one actor) the view sits at (0, 0).
//
// A singleton made on first use; DestroyInstance ends it with the in-game scene.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/CVector2.h"
#include "src/stage/CActObject.h"

class CActBase;
class CActPlayer;
class CCollision;
class CMapModel;
class CStageInfo;
class CStateHash;

class CCameraObject {
 public:
  enum eMode : int32_t { kModeFollow = 0, kModeFrameAll = 1, kModeForcedScroll = 2 };
  static constexpr float kBaseWidth = 1024.0f;
  static constexpr float kBaseHeight = 576.0f;
  static constexpr float kMaxZoom = 1.3f;
  static constexpr float kZoomStep = 0.005f;
  static constexpr float kStripReach = 65535.0f;
  static constexpr int kMaxFollowed = 4;

  static CCameraObject* Create();
  static CCameraObject* GetInstance();  // made on first use
  static bool HasInstance();
  static void DestroyInstance();

  CCameraObject();
  virtual ~CCameraObject();
  CCameraObject(const CCameraObject&) = delete;
  CCameraObject& operator=(const CCameraObject&) = delete;

  virtual void SetPosition(float x, float y);
  virtual void SetLookAt(float x, float y);
  virtual void SetScrollPoint(float x, float y);
  virtual float GetX() const { return position_.x; }
  virtual float GetY() const { return position_.y; }
  virtual float GetViewWidth() const { return viewWidth_; }
  virtual float GetViewHeight() const { return viewHeight_; }
  virtual float GetLookAtX() const { return lookAt_.x; }
  virtual float GetLookAtY() const { return lookAt_.y; }
  // Appended while fewer than four are followed; null is ignored. Not owned: a player that is gone is
  // passed over.
  virtual void AddFollowed(const std::shared_ptr<CActPlayer>& actor);
  // Owns the stage (the previous one is deleted); null leaves none.
  virtual void SetStage(std::unique_ptr<CStageInfo> stage);
  virtual void SetMapId(int32_t id);
  // The placement at load: zoom 1, the mode's goal once, the view at the goal.
  virtual void Update();
  // Everything back to its resting value but the zoom.
  virtual void Reset();

  // The scroll mode and the forced scroll's speed (units a frame) and 16-bit angle (0 right, 0x4000
  // down); the angle is kept to 16 bits. The camera marker object sets these too.
  void SetMode(int32_t mode) { mode_ = mode; }
  int32_t GetMode() const { return mode_; }
  void SetForcedScroll(float speed, int32_t angle);
  float GetScrollSpeed() const { return scrollSpeed_; }
  int32_t GetScrollAngle() const { return scrollAngle_; }
  // The load state's choice: forced scroll when the map scrolls, else follow for one player and frame
  // all for more.
  void ConfigureMode(const CMapModel& map, int32_t playerCount);

  // The per-frame work.
  void SweepOffscreen();
  void FollowFirst();
  void FrameAll();
  void ForcedScroll();
  // The goal computation of the current mode (nothing for other mode values).
  void StepMode();
  void SmoothMove();

  float GetGoalX() const { return goal_.x; }
  float GetGoalY() const { return goal_.y; }
  float GetZoom() const { return zoom_; }
  float GetTargetZoom() const { return targetZoom_; }
  float GetLookAheadX() const { return lookAhead_.x; }
  float GetLookAheadY() const { return lookAhead_.y; }
  int32_t GetFollowedCount() const { return followedCount_; }
  // The i-th followed player; null past the count or once the player is gone.
  CActPlayer* GetFollowed(int32_t i) const;
  float GetScrollPointX() const { return scrollPoint_.x; }
  float GetScrollPointY() const { return scrollPoint_.y; }
  int32_t GetMapId() const { return mapId_; }
  const CStageInfo* GetStage() const { return stage_.get(); }
  // The embedded actor that owns the camera's strips.
  CActBase* GetStripOwner() { return &stripOwner_; }

  void HashState(CStateHash& hash) const;
  std::string DumpState() const;

  // Strip callbacks: event 5 to a body box (kCollPlayerBody..kCollActorBody); players pushed as by a side wall.
  static void TouchScrollKillStrip(CCollision* tested, CCollision* strip);
  static void PushOutOfScrollWall(CCollision* tested, CCollision* strip);

 private:
  void StepZoom();
  void UpdateLookAhead(float vx, float vy, float xFactor);
  void ClampGoal(float width, float height);

  std::array<std::weak_ptr<CActPlayer>, kMaxFollowed> followed_;
  CActObject stripOwner_;
  std::unique_ptr<CStageInfo> stage_;
  int32_t followedCount_ = 0;
  CVector2 position_;
  CVector2 lookAt_;
  CVector2 goal_;
  CVector2 lookAhead_;
  int32_t lookAheadFramesX_ = 0;
  int32_t lookAheadFramesY_ = 0;
  int32_t mode_ = kModeFollow;
  float scrollSpeed_ = 0.0f;
  int32_t scrollAngle_ = 0;
  int32_t mapId_ = 0;
  CVector2 scrollPoint_;
  int32_t scrollStarted_ = 0;
  float viewWidth_ = 0.0f;
  float viewHeight_ = 0.0f;
  float zoom_ = 1.0f;
  float targetZoom_ = 1.0f;
};
