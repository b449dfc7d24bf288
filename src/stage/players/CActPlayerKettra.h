#pragma once
// Character 300. Specials: a charge that turns into a level dash hurting enemies (and, in battle play,
// knocking players away), and a hazard dropped at her feet (down + special), allowed even while pinned.
// A wall ends any of her specials; the charge and the dash move toward her facing side whatever is held.
#include <cstdint>

#include "src/stage/players/CActPlayerCharacter.h"

class CCollision;

class CActPlayerKettra : public CActPlayerCharacter {
 public:
  static constexpr int32_t kHazardEnemyId = 417;

  CActPlayerKettra() : CActPlayerCharacter(KettraTuning()) {}

  void OnEvent(int32_t code) override;
  void MoveHorizontal() override;

  virtual bool TryHazardDrop();
  // Called by the charge once it has lasted 10 frames.
  virtual bool StartDash();

  // Hit callbacks of the dash box: enemies take damage; in battle play the first player met is knocked
  // away (the second form, after a knock, hurts enemies only).
  static void KettraDashHit(CCollision* touched, CCollision* dash);
  static void KettraDashHitEnemy(CCollision* touched, CCollision* dash);

  static const stMoveTable kDashTable;
  static const stMoveTable kHoverTable;
  static const stMoveTable kChargeTable;
  static const stMoveTable kHazardStopTable;
  static const stMoveTable kAirHazardTable;

 protected:
  bool TrySpecial() override;
  void UpdateSpecialA() override;  // dash
  void UpdateSpecialB() override;  // hazard drop on the ground
  void UpdateSpecialC() override;  // charge
  void UpdateSpecialD() override;  // hazard drop in the air

 private:
  void EndSpecial();
  void SpawnHazard();
  static bool DashTouches(CCollision* touched, CCollision* dash, CActPlayerKettra** kettra);
};
