#pragma once
// The goal pole (object ids 270 and 271; mode 1 is the second goal). A player who runs through it starts its
// goal walk, is listed in the monitor's arrivals and the stage waits ("CStateIngameGoalWait"); the goal then
// lines the arrived players up beyond the pole and asks for the clear ("CStateIngameClear") once every one
// of them stands at its place, or 360 frames after the first touch.
#include <cstdint>
#include "src/stage/CActObject.h"

class CCollision;

class CActObjGoal : public CActObject {
 public:
  enum eAnimation : int32_t { kWaiting = 0, kTouched = 1, kSecondWaiting = 2, kSecondTouched = 3 };
  static constexpr int32_t kImage = 33;
  static constexpr int32_t kFrontImage = 34;
  static constexpr int32_t kLayer = 0;
  static constexpr int32_t kFrontLayer = 5;
  static constexpr int32_t kGoalSound = 18;
  static constexpr float kClearAfter = 360.0f;  // frames after the first touch
  static constexpr float kGoalWalkFall = 0.6f;

  CActObjGoal() = default;

  void Setup(void* param) override;
  void PreUpdate() override;
  void Update() override;
  void Draw() override;
  void OnEvent(int32_t code) override;
  void ResetPosition() override {}

  // The hit callback of the goal's body box: (tested record, the goal's record).
  static void GoalHit(CCollision* tested, CCollision* own);

  int32_t GetArrivalsAtFrameStart() const { return arrivalsAtFrameStart_; }
  void VisitFields(IFieldVisitor& visit) const override;

 private:
  bool Touched() const { return animation_ == kTouched || animation_ == kSecondTouched; }

  // Step 1: every arrived player stands at its place. The animation counter counts the frames since the touch.
  int32_t arrivalsAtFrameStart_ = 0;
};
