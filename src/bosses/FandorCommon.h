#pragma once
// What the boss Fandor, its alternate version and their minions share: one sprite sheet with its cuts, the
// rule for the player's side, and the shots, effects and spawns their scripts make.
#include <cstdint>

#include "src/stage/CActBulletFactory.h"
#include "src/stage/CSpriteAct.h"

class CActEnemyBase;

namespace FandorCommon {

constexpr int32_t kImage = 40;  // "img/dot/chara/fandor.png"
constexpr int32_t kAnimCount = 10;
constexpr int32_t kFlashEffect = 35;      // the warning before an action
constexpr int32_t kBurstEffect = 8;       // a minion's burst
constexpr int32_t kSmallShotSound = 44;   // "SE/shot_s.wav"
constexpr int32_t kMediumShotSound = 43;  // "SE/shot_m.wav"
constexpr int32_t kCallSound = 39;        // "SE/puni.wav"
constexpr int32_t kMinionBurstMessage = 20;
constexpr int32_t kForever = 99999;  // a lifetime no shot reaches on screen

// Pairs (right, left): standing, shooting, jumping, walking, running. The boss and its minions cut the same
// cells; only the shooting pose's pace differs.
extern const stAnimEntry kBossAnims[kAnimCount];
extern const stAnimEntry kMinionAnims[kAnimCount];
enum eAnim : int32_t { kStand = 0, kShoot = 2, kJump = 4, kWalk = 6, kRun = 8 };

// The player is to the right when the 16-bit angle to it points within a quarter turn of +x.
inline bool PlayerOnRight(int32_t angle) { return angle > 0xC000 || angle < 0x4000; }
// The member of an animation pair that faces the player.
inline int32_t Facing(int32_t pair, int32_t angle) { return PlayerOnRight(angle) ? pair : pair + 1; }
// An angle sum made in 64 bits, cut to the 32 bits the bullets take (only the low 16 matter).
inline int32_t Angle(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// One shot from the shooter's position minus 25 on both axes; dropped when the pool has no free bullet.
void Shoot(CActEnemyBase& shooter, const stShot& shot, int32_t angle);
// `count` shots of one kind at angles step x k for k = 1..count.
void Ring(CActEnemyBase& shooter, const stShot& shot, int32_t count, int32_t step);
// Effect 35 at the actor's position; nothing without an effect manager.
void Flash(CActEnemyBase& actor);
// A minion of `id` at the placement point (x, y - 30) with its mode; skipped when the factory makes none.
void SpawnMinion(CActEnemyBase& boss, int32_t id, int32_t mode);

}  // namespace FandorCommon
