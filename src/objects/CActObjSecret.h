#pragma once
// The stage's secret (object id 272): a glowing item that the first player to touch it collects. It marks
// the secret as found in the per-run state (the clear records it in the save data), sounds, bursts into six
// sparks and is gone until the stage is built again. It moves only when something carries it.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjSecret : public CActObject {
 public:
  static constexpr int32_t kLayer = 5;
  static constexpr int32_t kGlowImage = 50;  // "img/dot/addeffect.png"
  static constexpr int32_t kGlowLayer = 5;
  static constexpr int32_t kFoundSound = 42;
  static constexpr int32_t kSparkEffect = 24;
  static constexpr int32_t kSparks = 6;
  static constexpr int32_t kGlowSpin = 400;
  static constexpr int32_t kAlphaStep = 2;
  static constexpr int32_t kAlphaLow = 20;
  static constexpr int32_t kAlphaHigh = 140;
  // The pulse direction, kept in the mode value: the placement picks the first one.
  enum ePulse : int32_t { kBrightening = 0, kDimming = 1 };

  CActObjSecret() = default;

  void Setup(void* param) override;
  void Update() override;
  void Draw() override;
  void OnEvent(int32_t code) override;
  void ResetPosition() override {}

  int32_t GetGlowAngle() const { return glowAngle_; }
  int32_t GetGlowAlpha() const { return glowAlpha_; }

  // The hit callback of the secret's box: (tested record, the secret's record).
  static void SecretHit(CCollision* tested, CCollision* own);

  void VisitFields(IFieldVisitor& visit) const override;

 private:
  int32_t glowAngle_ = 0;  // 16-bit angle units
  int32_t glowAlpha_ = 0;
};
