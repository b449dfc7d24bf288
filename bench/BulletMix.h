#pragma once
// Bullets of mixed kinds and move patterns, as the in-game benchmarks keep them in flight: enemy shots flying
// straight, curving, aimed, lobbed and falling, and the players' straight, spinning and bomb shots.
#include <cstdint>

#include "engine/math/VeskMath.h"
#include "src/stage/CActBulletFactory.h"

struct stBulletMix {
  int32_t pattern, kind;
  float speed, acceleration;
  int32_t moveInt;
  float moveFloat;
};

inline constexpr stBulletMix kBulletMix[] = {
    {1, 1, 3.0f, 0.0f, 0, 0.0f},   {2, 6, 2.0f, 0.01f, 200, 90.0f}, {6, 10, 4.0f, 0.0f, 0, 0.0f},
    {7, 17, 6.0f, 0.0f, 0, 0.0f},  {8, 30, 2.0f, 0.1f, 30, 0.0f},   {3, 34, 5.0f, -0.01f, 60, 0.0f},
    {1, 27, 10.0f, 0.0f, 0, 0.0f}, {1, 28, 8.0f, 0.0f, 0, 0.0f},    {7, 38, 7.0f, 0.0f, 0, 0.0f},
    {1, 50, 2.0f, 0.0f, 0, 0.0f},
};

// The n-th bullet of the mix, at a random point of the box (left, top)..(right, bottom) and a random angle.
inline void FireFromMix(int n, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const stBulletMix& m = kBulletMix[n % (sizeof kBulletMix / sizeof kBulletMix[0])];
  const float x = static_cast<float>(VeskMath::RandInt(left, right));
  const float y = static_cast<float>(VeskMath::RandInt(top, bottom));
  CActBulletFactory::CreateBullet({m.pattern, m.kind, m.speed, 600, m.acceleration, m.moveInt, m.moveFloat}, x - 25.0f,
                                  y - 25.0f, VeskMath::RandInt(0, 0xFFFF));
}
