#pragma once
// What the iron balls, the thrown bottle and the ceiling dropper share: the plain fall under gravity, the
// bounce of a landing, the sprite spin that follows a rolling speed, the contact damage by mode, and the
// bounds that keep any placed speed in play.
#include <cstdint>

class CActEnemyBase;
class CSpriteAct;

namespace HazardRules {

// The vertical speed after landing: above 2 it bounces back at 0.7 of it, otherwise it stops.
inline float BouncedFallSpeed(float vy) { return vy > 2.0f ? vy * -0.7f : 0.0f; }

// The sprite's spin a frame for a rolling speed: speed x 300 cut toward zero, in 16-bit angle units.
int32_t SpinOfSpeed(float speed);

// A rolling thing's picture at set-up: turned, from upright, spinning with its speed.
void StartRolling(CSpriteAct& sprite, float speed);

// A rolling thing's events: the event bits; a ceiling stops the rise, a landing bounces (BouncedFallSpeed), a
// push from the side reverses the speed and the spin.
void RollingEvent(CActEnemyBase& actor, int32_t code, float& vy, float& speed, CSpriteAct* sprite);

// What a player touching an iron ball takes: 99 in mode 2, otherwise 1 (of kind 1, contact).
inline int32_t ContactDamage(int32_t mode) { return mode == 2 ? 99 : 1; }

// The ball picture of a mode: 0, 1 or 2; any other mode shows the first.
inline int32_t BallAnimation(int32_t mode) { return mode >= 0 && mode <= 2 ? mode : 0; }

}  // namespace HazardRules
