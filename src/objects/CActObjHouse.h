#pragma once
// The house (object id 234): while it is near the camera it opens on a timer and releases what its mode
// value names: a bullet (1001 and above), a coin (247..251, of the kind placement int2, jumping at its speed
// value) or an enemy (any other id; the enemy factory makes nothing for an id it does not know). Placement
// int1 is the period: the first opening comes 20 active frames after it woke, then one release every int1 +
// 15 active frames. A house with a period below 20 never opens. Away from the camera it pauses and is not
// drawn.
#include <cstdint>

#include "src/objects/SpawnerRelease.h"
#include "src/stage/CActObject.h"

class CActObjHouse : public CActObject {
 public:
  enum eAnimation : int32_t { kClosed = 0, kOpening = 1, kOpen = 2 };
  static constexpr int32_t kShortestPeriod = 20;  // also how early the first opening comes
  static constexpr float kOpeningTicks = 16.0f;
  static constexpr float kReleaseTick = 2.0f;
  static constexpr int32_t kReleaseSound = 39;
  static constexpr int32_t kReleaseEffect = 9;
  static constexpr int32_t kFirstShotContent = 1001;
  static constexpr int32_t kFirstCoin = 247;
  static constexpr int32_t kLastCoin = 251;

  CActObjHouse() = default;

  void Setup(void* param) override;
  void Update() override;
  // Only while awake.
  void Draw() override;

  size_t LiveReleases() { return released_.LiveCount(); }

 private:
  void Release();
  CSpawnedActors released_;
};
