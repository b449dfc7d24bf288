#pragma once
// Character 303. Specials: a grabbing arm thrown out on the 7th frame of the move (object 1000 of the
// object factory), which she owns, updates, draws and calls back (event 42); and a level flight steered
// left and right while special is held (up + special), draining the gauge.
//
// The arm is not attached to the actor manager: her pointer is its only owner. With no object factory,
// or one that makes nothing for id 1000, the move plays without an arm and ends on its next frame.
#include <cstdint>
#include <memory>
#include <string>

#include "src/stage/players/CActPlayerCharacter.h"

class CActPlayerPemlow : public CActPlayerCharacter {
 public:
  static constexpr int32_t kArmObjectId = 1000;

  CActPlayerPemlow() : CActPlayerCharacter(PemlowTuning()) {}
  ~CActPlayerPemlow() override;

  // Her update and draw, then the arm's.
  void Update() override;
  void Draw() override;
  // The player's, with the arm called back when she is hurt or leaves her specials.
  void AfterCollision() override;
  bool StartHurt() override;
  bool StartDeath() override;
  // Hers, then the same on the arm.
  void SetCarryVelocity(float x, float y) override;
  void AddCarryVelocity(float x, float y) override;
  void SetImpulse(float x, float y) override;

  bool TryFlight();
  const std::shared_ptr<CActBase>& GetArm() const { return arm_; }

  static const stMoveTable kFlightHTable;

  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

 protected:
  bool TrySpecial() override;
  void UpdateSpecialA() override;  // the arm
  void UpdateSpecialB() override;  // recovery after the arm
  void UpdateSpecialC() override;  // flight

 private:
  void ThrowArm();
  void CallBackArm();

  std::shared_ptr<CActBase> arm_;
  bool inDamageStep_ = false;
};
