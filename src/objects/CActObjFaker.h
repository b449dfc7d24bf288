#pragma once
// A disguised spawner (object id 190): it looks like the map chip of its mode value and is solid to players.
// While a player is within 200 it fades by 6 a frame, down to the first value below placement int2; once at
// 10 or less it puffs and turns into the actor of placement int1: a bullet above 1000, an enemy below 140,
// else the object of that id. With no player near it fades back by 5 a frame. The random disguise
// (CActObjFaker_Random) differs only in its reach, its fade, its box and what it turns into.
#include <cstdint>

#include "src/stage/CActObject.h"

class CActObjFaker : public CActObject {
 public:
  static constexpr int32_t kPictureCount = 360;
  static constexpr float kReach = 200.0f;
  static constexpr int32_t kFadeStep = 6;
  static constexpr int32_t kTurnSound = 39;
  static constexpr int32_t kTurnEffect = 9;
  static constexpr int32_t kFirstShotActor = 1001;
  static constexpr int32_t kFirstObjectActor = 140;

  CActObjFaker() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t) override {}
  void ResetPosition() override {}

  int32_t GetAlpha() const { return alpha_; }
  void VisitFields(IFieldVisitor& visit) const override;

 protected:
  CActObjFaker(float reach, int32_t fadeStep) : reach_(reach), fadeStep_(fadeStep) {}
  // The box that keeps players out until it turns.
  virtual void RegisterBox();
  // What it turns into.
  virtual void Release();

 private:
  float reach_ = kReach;
  int32_t fadeStep_ = kFadeStep;
  int32_t alpha_ = 255;
};
