#pragma once
// The base of enemies and bosses (kind 2). Placement values and actor messages (bosses drive their
// companions and minions by them) reach an enemy through its two receivers; enemies read the stored values
// in their update.
#include <cstdint>
#include <string>

#include "src/stage/CActBase.h"
#include "src/stage/IActMessageReceiver.h"

class CActEnemyBase : public CActBase, public IActMessageReceiver {
 public:
  CActEnemyBase() = default;

  // The resting enemy does nothing; subclasses move and draw.
  void Update() override {}
  // Stores the enemy's mode value (the int of an actor message).
  void ReceiveInt(int32_t value) override { mode_ = value; }
  // Stores the enemy's speed value (the float of an actor message).
  void ReceiveFloat(float value) override { speed_ = value; }

  // The rest of the placement (the factory sets them before Setup); their meaning belongs to each class.
  virtual void SetPlacementInt1(int32_t value) { placementInt1_ = value; }
  virtual void SetPlacementInt2(int32_t value) { placementInt2_ = value; }
  virtual void SetPlacementFloat2(float value) { placementFloat2_ = value; }
  virtual void SetPlacementInt3(int32_t value) { placementInt3_ = value; }

  int32_t GetMode() const { return mode_; }
  float GetSpeed() const { return speed_; }
  int32_t GetPlacementInt1() const { return placementInt1_; }
  int32_t GetPlacementInt2() const { return placementInt2_; }
  float GetPlacementFloat2() const { return placementFloat2_; }
  int32_t GetPlacementInt3() const { return placementInt3_; }

  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

 protected:
  int32_t mode_ = 0;
  float speed_ = 0.0f;
  int32_t placementInt1_ = 0;
  int32_t placementInt2_ = 0;
  float placementFloat2_ = 0.0f;
  int32_t placementInt3_ = 0;
};
