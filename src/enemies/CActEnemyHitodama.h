#pragma once
// The will-o'-wisp (enemy ids 9..11, one class): a flame that hangs where it is placed, sheds sparks, fires
// one of eight bullet patterns chosen by its mode, and burns out after a number of awake frames. The speed
// value is the speed of its shots; the placement ints and the second float are the pattern's period, window
// and angle. It ages only while awake.
#include <cstdint>

#include "src/stage/CActEnemyBase.h"

class CActEnemyHitodama : public CActEnemyBase {
 public:
  static constexpr int32_t kTrailEffect = 52;
  static constexpr int32_t kTrailEffectValue = 35;
  static constexpr int32_t kFlashEffect = 35;
  static constexpr int32_t kSparkEffect = 3;
  static constexpr int32_t kBurnOutEffect = 75;
  static constexpr int32_t kShotSound = 44;   // "SE/shot_s.wav"
  static constexpr int32_t kSmallShotSound = 46;  // "SE/smallshot.wav"
  static constexpr int32_t kTrailPeriod = 7;

  CActEnemyHitodama();

  void Setup(void* param) override;
  void Update() override;
  void Draw() override { DrawWhenActive(); }
  void ResetPosition() override { ResetPositionOneHit(); }

  // Awake frames after which a mode burns out; modes outside 0..7 never do (-1).
  static int32_t LifeLimit(int32_t mode);

  int32_t GetLifeCounter() const { return lifeCounter_; }
  int32_t GetShotCounter() const { return shotCounter_; }

  void VisitFields(IFieldVisitor& visit) const override;

 private:
  void Shoot(int32_t pattern, int32_t kind, float x, float y, int32_t angle, int32_t lifetime,
             float acceleration = 0.0f, int32_t intValue = 0);
  void Effect(int32_t kind, float x, float y, int32_t value = 0);
  // The shooting window of modes 1, 2, 3 and 7: c from int1 to int1 + int2, on every fifth count.
  bool InWindow() const;
  // Past the window: the counter starts again.
  void RestartAfterWindow();
  // Flash 20 frames before the shot of a period: c + 20 at least 30 and divisible by the period.
  void PeriodicRandomShot(int32_t period, int32_t lifetime, float acceleration, int32_t intValue);

  int32_t lifeCounter_ = 0;
  int32_t shotCounter_ = 0;
  int32_t shotAngle_ = 0;
};
