#pragma once
// What map objects and enemies share: the placement values their factory hands over (and that actor messages
// replace later), activity by distance from the camera, an animation switch with a behaviour step, speeds
// with gravity and a staged vertical curve from a movement table, the nearest-player queries, the sprite, and
// the one list of fields the frame hash and the state dump walk. The two families differ only in numbers
// (the activity boxes, the queries' start values) and in how they look for a player along the axes.
#include <cstdint>
#include <memory>
#include <string>

#include "src/stage/CActBase.h"
#include "src/stage/CSpriteAct.h"
#include "src/stage/IActMessageReceiver.h"
#include "src/stage/MoveTable.h"

class CActPlayer;
class IFieldVisitor;

class CActPlaced : public CActBase, public IActMessageReceiver {
 public:
  enum eActivity : int32_t { kActivityNew = 0, kActivityAsleep = 1, kActivityAwake = 2 };

  // Half sizes of the two boxes around the camera's look-at point: an actor wakes inside the first and sleeps
  // outside the second, which is larger, so one near the edge does not flicker.
  struct stActivityBoxes {
    float wakeHalfWidth;
    float wakeHalfHeight;
    float sleepHalfWidth;
    float sleepHalfHeight;
  };

  // Placed or sent speeds beyond this (units a frame) are held at it, and one that is not a number counts as
  // 0, so that positions stay finite whatever a stage file or a message holds.
  static constexpr float kMaxSpeed = 1000.0f;
  static float BoundedSpeed(float speed);
  // The movement table most placed actors share: gravity 0.4, falls at most 8.
  static const stMoveTable kDefaultTable;

  explicit CActPlaced(const stActivityBoxes& boxes) : boxes_(boxes) {}

  // The mode value: the placement's mode, later the int of every actor message.
  void ReceiveInt(int32_t value) override { mode_ = value; }
  // The speed value: the placement's speed, later the float of every actor message; held by BoundedSpeed.
  void ReceiveFloat(float value) override { speed_ = BoundedSpeed(value); }
  virtual void SetPlacementInt1(int32_t value) { placementInt1_ = value; }
  virtual void SetPlacementInt2(int32_t value) { placementInt2_ = value; }
  virtual void SetPlacementFloat2(float value) { placementFloat2_ = value; }
  virtual void SetPlacementInt3(int32_t value) { placementInt3_ = value; }

  int32_t GetMode() const { return mode_; }
  float GetSpeed() const { return speed_; }
  int32_t GetPlacementInt1() const { return placementInt1_; }
  int32_t GetPlacementInt2() const { return placementInt2_; }
  float GetPlacementFloat2() const { return placementFloat2_; }
  int32_t GetPlacementInt3() const { return placementInt3_; }

  virtual int32_t GetActiveState() const { return activeState_; }
  virtual void SetActiveState(int32_t state) { activeState_ = state; }
  // Asleep or new and outside the sleep box: asleep. Asleep inside the wake box (bounds included): awake. A
  // new actor inside the sleep box stays new until it has once been outside. Nothing without a camera.
  virtual void UpdateActivity();

  // A different index restarts the sprite on that entry, unturned, and zeroes the counter, the step and its
  // counter; the current index changes nothing.
  virtual void SetAnimation(int32_t index);
  void SetStep(int32_t step) {
    step_ = step;
    stepCounter_ = 0.0f;
  }
  // Table-driven motion; each does nothing without a table.
  void ApplyGravity();
  void UpdateWalkSpeed() { vx_ = facing_ * speed_; }
  void AddVerticalImpulse();
  void StepVerticalCurve();
  void FinishVerticalCurve();

  // The nearest living player by straight distance, closer than 5000 and not at the actor's very position
  // (index 0 when none is); stores index and distance and returns the angle to that player, also stored. With
  // no player at that index the angle keeps its last value.
  int32_t FindNearestPlayer();

  // What FindNearestPlayer finds, without storing anything (drawing may ask too). `hasTarget` is false when
  // there is no player at the chosen index to take an angle to.
  struct stNearest {
    int32_t index;
    float distance;
    bool hasTarget;
    int32_t angle;
  };
  stNearest SearchNearestPlayer() const;

  int32_t GetAnimation() const { return animation_; }
  float GetAnimationCounter() const { return animationCounter_; }
  int32_t GetStep() const { return step_; }
  float GetStepCounter() const { return stepCounter_; }
  float GetVX() const { return vx_; }
  float GetVY() const { return vy_; }
  float GetFacing() const { return facing_; }
  int32_t GetNearestIndex() const { return nearestIndex_; }
  float GetNearestAbsDX() const { return nearestAbsDX_; }
  float GetNearestAbsDY() const { return nearestAbsDY_; }
  float GetNearestDistance() const { return nearestDistance_; }
  int32_t GetNearestAngle() const { return nearestAngle_; }
  const CSpriteAct* GetSprite() const { return sprite_.get(); }
  const stMoveTable* GetMoveTable() const { return moveTable_; }

  void HashState(CStateHash& hash) const final;
  void DumpState(std::string* out) const final;
  // Every simulation field after those of CActBase; a class with fields of its own calls this first.
  virtual void VisitFields(IFieldVisitor& visit) const;

 protected:
  // The living player at an index of the monitor, or null (none there, dead, or no monitor).
  static CActPlayer* LivingPlayer(int32_t index);
  // A new sprite on an image with an animation table (static data), playing entry 0; replaces any earlier one.
  CSpriteAct* MakeSprite(int32_t image, const stAnimEntry* table, int32_t count);
  // One frame of the sprite (time + 1, and the spin while turned).
  void AdvanceSprite() {
    if (sprite_) sprite_->Step();
  }
  // The sprite at the position minus the camera's view position.
  void DrawSprite();

  stActivityBoxes boxes_;
  int32_t activeState_ = kActivityNew;
  int32_t animation_ = 0;
  float animationCounter_ = 0.0f;
  int32_t step_ = 0;
  float stepCounter_ = 0.0f;
  int32_t curveStage_ = 0;
  float curveTimer_ = 0.0f;
  int32_t placementInt1_ = 0;
  int32_t placementInt2_ = 0;
  int32_t mode_ = 0;
  float placementFloat2_ = 0.0f;
  int32_t placementInt3_ = 0;
  float nearestAbsDX_ = 0.0f;
  float nearestAbsDY_ = 0.0f;
  int32_t nearestIndex_ = 0;
  float nearestDistance_ = 0.0f;
  int32_t nearestAngle_ = 0;
  float vx_ = 0.0f;
  float vy_ = 0.0f;
  float speed_ = 0.0f;
  const stMoveTable* moveTable_ = nullptr;  // static data of the class, shared
  float facing_ = 1.0f;
  std::shared_ptr<CSpriteAct> sprite_;
};
