#pragma once
// What the boss Fandor, its alternate version and their minions share: one sprite sheet with its cuts, the
// rule for the player's side, and the cue tables their scripts are written in. A script is a list of cues,
// each one act at the frames it names; the boss and its minions run the same acts, so an alternate version
// is the same code with other tables.
#include <cstddef>
#include <cstdint>

#include "src/shell/BulletShot.h"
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
// A run stops at either end of the arena floor.
constexpr float kLeftEnd = 80.0f;
constexpr float kRightEnd = 1280.0f;

// Pairs (right, left): standing, shooting, jumping, walking, running. The boss and its minions cut the same
// cells; only the shooting pose's pace differs.
extern const stAnimEntry kBossAnims[kAnimCount];
extern const stAnimEntry kMinionAnims[kAnimCount];
enum eAnim : int32_t { kStand = 0, kShoot = 2, kJump = 4, kWalk = 6, kRun = 8 };

// The player is to the right when the 16-bit angle to it points within a quarter turn of +x.
inline bool PlayerOnRight(int32_t angle) { return angle > 0xC000 || angle < 0x4000; }
// An angle sum made in 64 bits, cut to the 32 bits the bullets take (only the low 16 matter).
inline int32_t Angle(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Effect 35 at the actor's position; nothing without an effect manager.
void Flash(CActEnemyBase& actor);
// A minion of `id` at the placement point (x, y - 30) with its mode; skipped when the factory makes none.
void SpawnMinion(CActEnemyBase& boss, int32_t id, int32_t mode);

}  // namespace FandorCommon

// Which way is right for an act: the first of an animation pair, +x, angle 0.
enum class eFandorSide : int32_t {
  kPlayer = 0,  // the player's side by the stored angle
  kFromLine,    // right while x is below the line (away from it at or beyond it)
  kToLine,      // right while x is at or below the line (toward it)
};
struct stFandorSide {
  eFandorSide rule;
  float line;
};

// What the angles of a volley are added to.
enum class eFandorBase : int32_t {
  kNone = 0,  // a ring, or an aimed pattern whose angle is an offset from the aim
  kAim,       // the stored nearest angle
  kSide,      // 0 on the right, 0x8000 on the left
};

// Shots from the shooter's position minus 25 on both axes at base + first + step x k for k = 0..count-1,
// each turned by RandInt(0, 2 x spread) - spread when spread is above 0 (drawn before its shot). A shot
// without a free pooled bullet is dropped.
struct stFandorVolley {
  stShot shot;
  eFandorBase base;
  stFandorSide side;  // for kSide
  int32_t first, count, step;
  int32_t spread;
};

enum class eFandorAct : int32_t {
  kAim = 0,        // look for the nearest player
  kStop,           // vx 0
  kLift,           // vy = value
  kFace,           // the pair's member of the side
  kPace,           // vx = value on the side's right, -value on its left; the pair's member of the side
  kLand,           // standing, the side the jumping picture faced
  kStopAtTheEnds,  // vx 0 at or beyond either end of the floor
  kFlash,
  kSound,  // number: the sound
  kShoot,
  // Only the boss: a minion in mode `number` (below 0: RandInt(0, 1)); a rabbit walking at `value`.
  kCallMinion,
  kSendRabbit,
  // Only the minions: burst and end; the frame counter back to 0.
  kBurst,
  kRestart,
};

struct stFandorAct {
  eFandorAct kind;
  float value;
  int32_t number;     // pose pair, sound or minion mode
  stFandorSide side;  // for the face and the pace
  bool turned;        // the pose faces away from the side
  stFandorVolley volley;
};

// One act at frames from..to, every `every` frames from `from` on.
struct stFandorCue {
  int32_t from, to, every;
  stFandorAct act;
};

// A list of cues, kept as a pointer into a table of the script's file.
struct stFandorCues {
  const stFandorCue* cues;
  int32_t count;
};

// Shorthands for the scripts' tables, with the poses and sounds they name.
namespace FandorCues {

using FandorCommon::kCallSound;
using FandorCommon::kForever;
using FandorCommon::kJump;
using FandorCommon::kMediumShotSound;
using FandorCommon::kRun;
using FandorCommon::kShoot;
using FandorCommon::kSmallShotSound;
using FandorCommon::kStand;
using FandorCommon::kWalk;

constexpr int32_t kEver = INT32_MAX;
constexpr stFandorSide kPlayerSide{eFandorSide::kPlayer, 0.0f};

template <std::size_t N>
constexpr stFandorCues List(const stFandorCue (&cues)[N]) {
  return {cues, static_cast<int32_t>(N)};
}

constexpr stFandorCue At(int32_t frame, const stFandorAct& act) { return {frame, frame, 1, act}; }
constexpr stFandorCue Every(int32_t from, int32_t to, int32_t every, const stFandorAct& act) {
  return {from, to, every, act};
}
constexpr stFandorCue From(int32_t frame, const stFandorAct& act) { return {frame, kEver, 1, act}; }

constexpr stFandorAct Act(eFandorAct kind, float value = 0.0f, int32_t number = 0,
                          const stFandorSide& side = kPlayerSide, bool turned = false) {
  return {kind, value, number, side, turned, {{}, eFandorBase::kNone, kPlayerSide, 0, 0, 0, 0}};
}
constexpr stFandorSide FromLine(float line) { return {eFandorSide::kFromLine, line}; }
constexpr stFandorSide ToLine(float line) { return {eFandorSide::kToLine, line}; }

constexpr stFandorAct Aim() { return Act(eFandorAct::kAim); }
constexpr stFandorAct Stop() { return Act(eFandorAct::kStop); }
constexpr stFandorAct Lift(float vy) { return Act(eFandorAct::kLift, vy); }
constexpr stFandorAct Face(int32_t pair, const stFandorSide& side = kPlayerSide) {
  return Act(eFandorAct::kFace, 0.0f, pair, side);
}
constexpr stFandorAct Pace(float speed, int32_t pair, const stFandorSide& side = kPlayerSide) {
  return Act(eFandorAct::kPace, speed, pair, side);
}
// As Pace, the picture facing the other way.
constexpr stFandorAct PaceTurned(float speed, int32_t pair) {
  return Act(eFandorAct::kPace, speed, pair, kPlayerSide, true);
}
// Away from the line at `speed` (toward it when negative) with the pair's member of the way it moves.
constexpr stFandorAct RunFrom(float line, float speed, int32_t pair = FandorCommon::kRun) {
  return Pace(speed, pair, FromLine(line));
}
constexpr stFandorAct Land() { return Act(eFandorAct::kLand); }
constexpr stFandorAct StopAtTheEnds() { return Act(eFandorAct::kStopAtTheEnds); }
constexpr stFandorAct Flash() { return Act(eFandorAct::kFlash); }
constexpr stFandorAct Sound(int32_t sound) { return Act(eFandorAct::kSound, 0.0f, sound); }
constexpr stFandorAct CallMinion(int32_t mode) { return Act(eFandorAct::kCallMinion, 0.0f, mode); }
constexpr stFandorAct SendRabbit(float speed) { return Act(eFandorAct::kSendRabbit, speed); }
constexpr stFandorAct Burst() { return Act(eFandorAct::kBurst); }
constexpr stFandorAct Restart() { return Act(eFandorAct::kRestart); }

constexpr stFandorAct Shoot(const stFandorVolley& volley) {
  stFandorAct act = Act(eFandorAct::kShoot);
  act.volley = volley;
  return act;
}
// Aimed shots (pattern 6): offsets first + step x k from the aim.
constexpr stFandorAct Aimed(const stShot& shot, int32_t first = 0, int32_t count = 1, int32_t step = 0) {
  return Shoot({shot, eFandorBase::kNone, kPlayerSide, first, count, step, 0});
}
// One aimed shot (pattern 6) turned from the aim by up to `spread` at random either way.
constexpr stFandorAct Scattered(const stShot& shot, int32_t spread) {
  return Shoot({shot, eFandorBase::kNone, kPlayerSide, 0, 1, 0, spread});
}
// `count` shots at step x k for k = 1..count.
constexpr stFandorAct Ring(const stShot& shot, int32_t count, int32_t step) {
  return Shoot({shot, eFandorBase::kNone, kPlayerSide, step, count, step, 0});
}
// Shots at first + step x k, k = 0..count-1.
constexpr stFandorAct Fan(const stShot& shot, int32_t first, int32_t count, int32_t step) {
  return Shoot({shot, eFandorBase::kNone, kPlayerSide, first, count, step, 0});
}
// Around the stored nearest angle, turned by up to `spread` at random either way.
constexpr stFandorAct AtTheAim(const stShot& shot, int32_t spread = 0, int32_t first = 0, int32_t count = 1,
                               int32_t step = 0) {
  return Shoot({shot, eFandorBase::kAim, kPlayerSide, first, count, step, spread});
}
// One shot straight toward the side.
constexpr stFandorAct Sideways(const stShot& shot, const stFandorSide& side = kPlayerSide) {
  return Shoot({shot, eFandorBase::kSide, side, 0, 1, 0, 0});
}

}  // namespace FandorCues

namespace FandorCommon {

// Whether a cue's act is due at `frame`.
inline bool Due(const stFandorCue& cue, int32_t frame) {
  return frame >= cue.from && frame <= cue.to && (frame - cue.from) % cue.every == 0;
}
// The acts the boss and its minions share, on the actor's speeds; false for an act its class does itself.
bool Perform(CActEnemyBase& actor, float& vx, float& vy, const stFandorAct& act);

}  // namespace FandorCommon
