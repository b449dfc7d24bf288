#pragma once
// The hopping rabbit (enemy id 40) and the base of its coloured kinds: moves at its speed and, on landing
// or bumping its head, jumps again at once with placement int 1 as upward speed; a wall turns it. One hit
// kills it. The coloured kinds add an attack.
#include <cstdint>

#include "src/stage/CActEnemyBase.h"
#include "src/stage/MoveTable.h"

class CActEnemyJumpUsagi : public CActEnemyBase {
 public:
  // The plain hopper's: as the walkers' with gravity 0.3.
  static const stMoveTable kMoveTable;

  CActEnemyJumpUsagi() : CActEnemyJumpUsagi(0) {}

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t code) override;
  void Draw() override { DrawWhenActive(); }
  void ResetPosition() override { ResetPositionOneHit(); }
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetAttackCounter() const { return attackCounter_; }

 protected:
  // 0 plain, 1 yellow, 2 blue, 3 black, 4 red.
  explicit CActEnemyJumpUsagi(int32_t colour);

  bool BeginFrame();
  void Move();
  // Right or left by vx, rising or falling by vy.
  void FaceByMotion() { SetAnimation((vx_ > 0.0f ? 0 : 1) + (vy_ < 0.0f ? 0 : 2)); }
  void Finish();
  virtual void Attack() {}

  int32_t colour_;
  int32_t attackCounter_ = 0;
  int32_t attackCounter2_ = 0;  // kept for the layout of the fields; no rabbit reads it
};
