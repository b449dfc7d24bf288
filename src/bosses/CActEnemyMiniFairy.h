#pragma once
// The small fairy (enemy id 26) and the base of its four colours: a flyer that ignores gravity and terrain,
// one hit kills it. The plain one never shoots; by mode it flies along its placed line (0), homes in on the
// nearest player (1), circles, turning by placement int 1 a frame even while asleep (2), or hovers.
#include <cstdint>

#include "src/enemies/LineSwing.h"
#include "src/stage/CActEnemyBase.h"

class CActEnemyMiniFairy : public CActEnemyBase {
 public:
  CActEnemyMiniFairy() : CActEnemyMiniFairy(kPlain) {}

  void Setup(void* param) override;
  void Update() override;
  void Draw() override { DrawWhenActive(); }
  void ResetPosition() override { ResetPositionOneHit(); }
  // One frame along the placed line: speed, period = placement int 1 (below 1: no swing), 16-bit angle =
  // placement int 2.
  virtual void MoveAlongAngle();

  const stLineSwing& GetSwing() const { return swing_; }
  int32_t GetShotCounter() const { return shotCounter_; }

  void VisitFields(IFieldVisitor& visit) const override;

 protected:
  // The colour picks the row of pictures; only the plain fairy carries the walkers' table.
  enum eColour : int32_t { kPlain = 0, kBlue, kGreen, kBlack, kZonbie, kColourCount };
  explicit CActEnemyMiniFairy(int32_t colour);

  // The start every fairy update shares: events, flags, activity and removal; then, while awake (or, with
  // `evenAsleep`, in any state but dead), flag 4, the invincibility count and the old position. False when
  // the frame stops there.
  bool BeginFrame(bool evenAsleep = false);
  // The end: the velocity (always 0), the body box and one frame of the sprite.
  void EndFrame();
  // The shot counter one more; the new count.
  int64_t CountShot();

  int32_t colour_;
  stLineSwing swing_;
  int32_t shotCounter_ = 0;
};
