#pragma once
// The bottle Kettra throws (enemy id 417): it drops under gravity, bounces, and after a 120-frame fuse, at
// the touch of an enemy's body or at a player's shot, explodes into a players' blast that hurts the enemies
// around it. A ring closes in on it while the fuse burns. Nothing stomps it and it hurts nobody by itself;
// the fuse burns only while the camera is near.
#include <cstdint>

#include "src/stage/CActEnemyBase.h"

class CCollision;

class CActEnemyKettraBin : public CActEnemyBase {
 public:
  static constexpr int32_t kImage = 33;  // "img/dot/object.png"
  static constexpr float kFuseFrames = 120.0f;
  static constexpr int32_t kRingTurn = 2300;  // a frame
  static constexpr int32_t kRingImage = 50;   // "img/dot/addeffect.png"
  static constexpr int32_t kHitPointsAfterReset = 9999;
  // The blast: bullet move pattern 9, kind 43 (a players' blast), speed 12, one frame.
  static constexpr int32_t kBlastPattern = 9;
  static constexpr int32_t kBlastKind = 43;
  static constexpr float kBlastSpeed = 12.0f;
  static constexpr int32_t kBlastSound = 5;  // "SE/bomb.wav"

  CActEnemyKettraBin();

  void Setup(void* param) override;
  void Update() override;
  // The bottle and its closing ring, only while awake.
  void Draw() override;
  void ResetPosition() override;
  // Recorded; a ceiling stops the rise, a landing bounces (above 2) or stops, a wall reverses the speed
  // and the spin.
  void OnEvent(int32_t code) override;
  // The explosion: the blast, the sound and the effects, then the bottle goes. Once.
  void Remove() override;
  // The base's settlement without its effects and sound.
  void ApplyDamage() override { SettleDamage(false); }

  // An enemy's body box touching the bottle sets it off.
  static void BottleTouchHit(CCollision* tested, CCollision* own);

  int32_t GetRingAngle() const { return ringAngle_; }
  int32_t GetSpin() const;

  void VisitFields(IFieldVisitor& visit) const override;

 private:
  int32_t ringAngle_ = 0;
};
