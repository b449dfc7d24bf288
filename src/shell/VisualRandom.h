#pragma once
// The random numbers of what is only seen (effects, sparkles), kept apart from the simulation's random
// source so that drawing more or fewer effects never changes the game. 15-bit results, 0 to 32767.
#include <cstdint>

void SeedVisualRandom(uint32_t seed);
int VisualRand();
