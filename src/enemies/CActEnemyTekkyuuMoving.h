#pragma once
// The rolling iron ball (enemy ids 37..39, one class): rolls at its speed value under gravity, bounces on
// landing, turns at walls, and bursts against another rolling ball (both go). Its sprite turns with its
// speed. Players' shots and arms pass through it and nothing stomps it; a damage circle around it hurts
// players (99 in mode 2, otherwise 1). The mode picks the picture.
#include <cstdint>

#include "src/stage/CActEnemyBase.h"

class CCollision;

class CActEnemyTekkyuuMoving : public CActEnemyBase {
 public:
  static constexpr int32_t kImage = 33;  // "img/dot/object.png"
  static constexpr float kCircleRadius = 26.0f;
  static constexpr int32_t kHitPointsAfterReset = 9999;
  static constexpr int32_t kBurstSound = 11;  // "SE/dossun.wav"

  CActEnemyTekkyuuMoving();

  void Setup(void* param) override;
  void Update() override;
  void Draw() override { DrawWhenActive(); }
  void ResetPosition() override;
  // Recorded; a ceiling stops the rise, a landing bounces (above 2) or stops, a wall reverses the roll
  // and its spin, and event 47 bursts it.
  void OnEvent(int32_t code) override;

  // Post callback of the body box: the damage circle, into the list of bodies already past the terrain.
  static void AddRollingBallCircle(CCollision* body);
  // A player's hurt circle takes the contact damage; another rolling ball's circle is told to burst.
  static void RollingBallCircleHit(CCollision* tested, CCollision* own);

  int32_t GetSpin() const;

  void VisitFields(IFieldVisitor& visit) const override;
};
