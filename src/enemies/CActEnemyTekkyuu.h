#pragma once
// The fixed iron ball (enemy ids 34..36, one class): a ball that rests under gravity (motion kind 0, placement
// int 2) or circles (motion kind 1), with the speed value as the length of each orbit step and placement
// int 1 as the turn of the orbit a frame. Players' shots and arms pass through it and nothing stomps it;
// a damage circle around it hurts players (99 in mode 2, otherwise 1). The mode picks the picture.
#include <cstdint>

#include "src/stage/CActEnemyBase.h"

class CCollision;

class CActEnemyTekkyuu : public CActEnemyBase {
 public:
  static constexpr int32_t kImage = 33;  // "img/dot/object.png"
  static constexpr float kCircleRadius = 18.0f;
  static constexpr int32_t kHitPointsAfterReset = 9999;

  CActEnemyTekkyuu();

  void Setup(void* param) override;
  void Update() override;
  void Draw() override { DrawWhenActive(); }
  void ResetPosition() override;
  // The plain fuzzball's rule: recorded; a ceiling or a landing stops the fall; a wall reverses the speed.
  void OnEvent(int32_t code) override;

  // Post callback of the body box: the damage circle at the ball's position after the terrain pushed it.
  static void AddIronBallCircle(CCollision* body);
  // A player's hurt circle touching the damage circle takes the contact damage of the ball's mode.
  static void IronBallCircleHit(CCollision* tested, CCollision* own);

  int32_t GetOrbitAngle() const { return orbitAngle_; }

  void VisitFields(IFieldVisitor& visit) const override;

 private:
  enum eMotion : int32_t { kMotionRest = 0, kMotionOrbit = 1 };

  int32_t orbitAngle_ = 0;
};
