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

  int32_t GetMode() const { return mode_; }
  float GetSpeed() const { return speed_; }

  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

 protected:
  int32_t mode_ = 0;
  float speed_ = 0.0f;
};
