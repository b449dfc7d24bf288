#pragma once
// The hidden house (object id 235): never drawn and never asleep, it releases an enemy (content id up to
// 1000, the mode value) or a bullet (above 1000) 200 units below itself once every placement int1 frames;
// never with a period below 1. It has no coin case: coin ids go to the enemy factory, which makes nothing.
#include <cstdint>

#include "src/objects/SpawnerRelease.h"
#include "src/stage/CActObject.h"

class CActObjHouse02 : public CActObject {
 public:
  static constexpr int32_t kLastEnemyContent = 1000;
  static constexpr float kBelow = 200.0f;

  CActObjHouse02() = default;

  void Setup(void* param) override;
  void Update() override;
  void Draw() override {}

  size_t LiveReleases() { return released_.LiveCount(); }

 private:
  void Release();
  CSpawnedActors released_;
};
