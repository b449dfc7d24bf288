#pragma once
// The engine's arithmetic facade: 16-bit angles read from constant tables, and the simulation's random source.
//
// Angles are 32-bit integers of which the low 16 bits count: 0x10000 is a full turn, 0 points along +x and
// 0x4000 along +y (down on screen). Every copy of the game reads the same table bits, so angle arithmetic is
// identical on every machine of a lock-step game.
//
// The random functions draw from one MT19937 source. The boot seeds it at start-up with the run settings'
// seed; network play reseeds it with a value every peer shares. Only the simulation draws from it, on the
// simulation (main) thread: visual-only randomness must not, or peers drift apart. The source takes no lock;
// debug builds stop the program when a second thread uses it (ResetRandom frees it for another thread).
#include <cstdint>

#include "engine/math/CMersenneTwister.h"

namespace VeskMath {

// Angles.
float Sin(std::int32_t angle);
float Cos(std::int32_t angle);
void SinCos(std::int32_t angle, float* sine, float* cosine);
// The angle of the vector (x, y), 0 to 0x10000 (0x10000, just below the +x axis, is the same 16-bit angle as 0).
// The zero vector gives 0x4000. A NaN component gives 0.
std::int32_t Atan2(float x, float y);

// Random numbers, from the simulation thread only.
void SetRandSeed(std::uint32_t seed);
std::uint32_t Rand();
// (Rand mod 100000001) / 1e8: [0, 1], both ends included.
float RandFloat();
// min + ((Rand >> 1) mod (max - min + 1)): [min, max]. Always draws once; max below min gives min.
std::int32_t RandInt(std::int32_t min, std::int32_t max);
// min + RandFloat * (max - min), in single precision.
float RandFloatRange(float min, float max);

// Seams for tests, replays and resynchronisation (simulation thread only, as the draws).
// The source the functions above draw from; null puts back the engine's own. The caller keeps the object
// alive while it is installed.
void SetRandomSource(CMersenneTwister* source);
// Puts the engine's own source back and returns it to the unseeded state (every draw 0); the next thread to
// use the random functions becomes their thread.
void ResetRandom();
stMtState GetRandState();
void SetRandState(const stMtState& state);
std::uint64_t GetRandDrawCount();
// The digest of the source's whole state (CMersenneTwister::StateDigest), for the per-frame state hash.
std::uint64_t GetRandStateDigest();

}  // namespace VeskMath
