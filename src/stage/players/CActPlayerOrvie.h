#pragma once
// Character 301. Specials: a guard (special) that makes kind-2 hits harmless while it drains the gauge, and
// on the ground with up held a charge whose length picks the speed of the shot thrown when special is let go.
#include <cstdint>
#include <string>

#include "src/stage/players/CActPlayerCharacter.h"

class CCollision;

class CActPlayerOrvie : public CActPlayerCharacter {
 public:
  CActPlayerOrvie() : CActPlayerCharacter(OrvieTuning()) {}

  virtual bool TryCharge();
  virtual bool StartThrow();

  // The throw's level for a charge counter: 0..3 by 30 frames (4 above 120, which the charge never reaches).
  static int32_t ThrowLevel(float charge);
  float GetCharge() const { return charge_; }

  // Hit callback of the guard circle in battle play: pushes another player's body away in its first frames.
  static void OrvieGuardPush(CCollision* touched, CCollision* guard);

  static const stMoveTable kGuardTable;

  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

 protected:
  bool TrySpecial() override;
  void UpdateSpecialA() override;  // guard
  void UpdateSpecialB() override;  // charge
  void UpdateSpecialC() override;  // throw

 private:
  float charge_ = 0.0f;
};
