#pragma once
// The walking rabbit (enemy id 20) and the base of its coloured kinds: walks at its speed under gravity,
// turns at walls, and with placement int 1 of 1 or more also at ledges (its feeler ahead of its feet found
// no ground this frame). One hit kills it. The coloured kinds add an attack after the walk.
#include <cstdint>

#include "src/stage/CActEnemyBase.h"
#include "src/stage/CSpriteAct.h"
#include "src/stage/MoveTable.h"

class CActEnemyUsagi : public CActEnemyBase {
 public:
  static constexpr int32_t kImage = 45;  // "img/dot/enemy.png"

  CActEnemyUsagi() : CActEnemyUsagi(0) {}

  void Setup(void* param) override;
  void Update() override;
  void AfterCollision() override;
  // Recorded; ceiling and landing stop the fall; a wall (or the ledge turn) reverses the speed.
  void OnEvent(int32_t code) override;
  void Draw() override { DrawWhenActive(); }
  void ResetPosition() override { ResetPositionOneHit(); }
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetAttackCounter() const { return attackCounter_; }

 protected:
  // The colour's row of walking pictures: 0 plain, 1 yellow, 2 blue, 3 black, 4 red.
  explicit CActEnemyUsagi(int32_t colour);

  // Steps shared by every walker. BeginFrame: event bits, activity, removal; true only while awake.
  bool BeginFrame();
  void Move();
  void FaceBySpeed() { SetAnimation(speed_ > 0.0f ? 0 : 1); }
  void AddBody();
  // The one-unit feeler just ahead of the body, reaching 30 below the feet.
  void AddLedgeFeeler();
  // The ledge turn then the base's kill zone and damage.
  void AfterCollisionWalker();
  // Where the coloured kinds attack, after the walk, only while awake.
  virtual void Attack() {}

  int32_t colour_;
  int32_t attackCounter_ = 0;   // the counter the attacks use
  int32_t attackCounter2_ = 0;  // kept for the layout of the fields; no rabbit reads it
};
