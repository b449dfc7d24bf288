#pragma once
// What the fairies of both sizes share: flight along the placed line or toward a player, the shot counter and
// its tests, and the shots, flashes and sounds they make. Fairies fly through the map, so nothing here looks
// at terrain.
#include <cstdint>

#include "src/enemies/LineSwing.h"
#include "src/stage/CActBulletFactory.h"

class CActPlaced;

namespace FairyCommon {

constexpr int32_t kImage = 45;        // "img/dot/enemy.png"
constexpr int32_t kFlashEffect = 35;  // the warning before a volley
constexpr int32_t kSparkEffect = 3;
constexpr int32_t kMagicShotSound = 30;   // "SE/magic_shot.wav"
constexpr int32_t kPointSound = 38;       // "SE/point.wav"
constexpr int32_t kMediumShotSound = 43;  // "SE/shot_m.wav"
constexpr int32_t kSmallShotSound = 46;   // "SE/smallshot.wav"
constexpr int32_t kForever = 99999;       // a lifetime no shot reaches on screen

// One frame along the placed line (period = placement int 1, angle = placement int 2), turning the picture
// to the side it moves toward.
void MoveAlongLine(CActPlaced& fairy, stLineSwing& swing);

// One frame at the flight speed toward a 16-bit angle; `turn` shows the side it moves toward.
void FlyAt(CActPlaced& fairy, int32_t angle, bool turn);

// One frame more on a counter, held at the top instead of wrapping.
int32_t Tick(int32_t counter);

// c mod period = 0 for a period that may be any int; 0 divides nothing.
inline bool Divisible(int64_t c, int64_t period) { return period != 0 && c % period == 0; }

// An angle sum made in 64 bits, cut to the 32 the bullets take (only the low 16 bits matter).
inline int32_t Angle(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// An effect at a place, no owner; nothing without an effect manager.
void Effect(int32_t kind, float x, float y);
inline void Flash(float x, float y) { Effect(kFlashEffect, x, y); }

// One enemy shot through the bullet pool; dropped when the pool has no free bullet.
void Shoot(const stShot& shot, float x, float y, int32_t angle);

}  // namespace FairyCommon
