#pragma once
// The base of map objects (kind 1): blocks, lifts, switches, doors, the goal and the rest. Placement values
// and actor messages reach an object through its two receivers; objects that react to messages read the
// stored values in their update.
#include <cstdint>
#include <string>

#include "src/stage/CActBase.h"
#include "src/stage/IActMessageReceiver.h"

class CActObject : public CActBase, public IActMessageReceiver {
 public:
  CActObject() = default;

  // The resting object does nothing; subclasses move and draw.
  void Update() override {}
  // Stores the object's mode value (the int of an actor message).
  void ReceiveInt(int32_t value) override { mode_ = value; }
  // Stores the object's speed value (the float of an actor message).
  void ReceiveFloat(float value) override { speed_ = value; }

  int32_t GetMode() const { return mode_; }
  float GetSpeed() const { return speed_; }

  void HashState(CStateHash& hash) const override;
  void DumpState(std::string* out) const override;

 protected:
  int32_t mode_ = 0;
  float speed_ = 0.0f;
};
