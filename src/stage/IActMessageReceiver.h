#pragma once
// What the actor manager delivers a queued actor message to: map objects and enemies (bosses included).
// The float is delivered before the int when a message carries both.
#include <cstdint>

class IActMessageReceiver {
 public:
  virtual ~IActMessageReceiver() = default;
  virtual void ReceiveInt(int32_t value) = 0;
  virtual void ReceiveFloat(float value) = 0;
};
