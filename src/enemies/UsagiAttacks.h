#pragma once
// The attack timings the walking and the hopping rabbits share: a counter advanced once a frame and what it
// calls for this frame. Pure arithmetic, so both families and the tests read the same rules.
#include <cstdint>

class CActPlaced;

namespace UsagiAttacks {

constexpr int32_t kFlashEffect = 35;
constexpr int32_t kThrowSound = 43;  // "SE/shot_m.wav"
constexpr int32_t kShotSound = 44;   // "SE/shot_s.wav"
constexpr int32_t kProjectileId = 400;

// Throwers: the counter runs 1..5p-1 and wraps to 0; a throw at p, 2p and 3p. A period of 0 means 10; other
// periods below 1 or too large for 5p are held in 1..INT32_MAX/5.
bool AdvanceThrow(int32_t& counter, int32_t period);

// Single shooters: a flash 20 frames before each shot; shots at multiples of the period from 50 on.
struct stShot {
  bool flash;
  bool shot;
};
stShot AdvanceSingleShot(int32_t& counter, int32_t period, int32_t defaultPeriod);

// Red rabbits: mode 1 flashes at 40 and 20 before every 200th frame and fires one aimed shot at 60 and every
// 200th; any other mode fires its three-shot burst every 200th frame only.
struct stBurst {
  bool flash;
  bool fire;
};
stBurst AdvanceBurst(int32_t& counter, bool aimed);
// One frame of a red rabbit's attack (its mode 1 aims): the flash, then the aimed shot toward the nearest
// player or the three-shot burst, 20 left of and above the rabbit.
void RedBurst(CActPlaced& rabbit, int32_t& counter);

// A placement angle as a 16-bit angle: NaN gives 0, huge values are held at the int32 bounds first.
int32_t AngleOf(float value);

// Effect 35 at a place, no owner.
void Flash(float x, float y);

}  // namespace UsagiAttacks
