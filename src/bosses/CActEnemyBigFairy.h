#pragma once
// The big fairy (enemy id 49) and the base of its three colours: a flyer that ignores gravity and terrain,
// needs two hits and is stomped only from clearly above. The plain one flies along its placed line in modes
// 0 and 1 and fires a ring of n shots (n = placement int 2) every 501 counts; mode 5 homes in on the nearest
// player without turning; other modes hover.
#include <cstdint>

#include "src/enemies/LineSwing.h"
#include "src/stage/CActEnemyBase.h"

class CActEnemyBigFairy : public CActEnemyBase {
 public:
  // A ring of more shots than the bullet pool holds cannot be fired anyway; larger counts are held here.
  static constexpr int32_t kMaxRingShots = 512;

  CActEnemyBigFairy() : CActEnemyBigFairy(kPlain) {}

  void Setup(void* param) override;
  void Update() override;
  void Draw() override { DrawWhenActive(); }
  // The base's reset, then the swing stopped and two hit points.
  void ResetPosition() override;
  // One frame along the placed line: speed, period = placement int 1 (below 1: no swing), 16-bit angle =
  // placement int 2.
  virtual void MoveAlongAngle();

  const stLineSwing& GetSwing() const { return swing_; }
  int32_t GetShotCounter() const { return shotCounter_; }

  void VisitFields(IFieldVisitor& visit) const override;

 protected:
  enum eColour : int32_t { kPlain = 0, kGreen, kRed, kBlack, kColourCount };
  explicit CActEnemyBigFairy(int32_t colour);

  // As the small fairies' start: events, flags, activity and removal; then, only while awake, flag 4, the
  // invincibility count and the old position. False when the frame stops there.
  bool BeginFrame();
  // The body box and one frame of the sprite.
  void EndFrame();
  int64_t CountShot();

  int32_t colour_;
  stLineSwing swing_;
  int32_t shotCounter_ = 0;
};
