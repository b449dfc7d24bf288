#pragma once
// The final boss in its small form (enemy id 128): a little flyer that hops, showers aimed volleys, drops to
// throw rings of slowing shots, rises and dives at the nearest player; in its last fight state it sits in the
// middle of the arena after a shock wave while curtains of shots rise from below and cross from both sides.
// Only a stomp hurts it: the players' shots pass through it. Beaten, it fades out in the defeat burst. The
// alternate version (CActEnemyBossZotUra) shares everything but its hit points, its wake height and its
// three scripts.
#include <cstdint>
#include <initializer_list>

#include "src/bosses/CActEnemyBoss.h"
#include "src/shell/BulletShot.h"

// A shot of the small final boss: what it fires and the angle it fires it at.
struct stZotShot {
  stShot shot;
  int32_t angle = 0;
};

// What a step of the first two fight states does. A step goes on to the next one in the table, except where
// said; `until` is the step frame that ends it.
enum class eZotMove : int32_t {
  kApproach,   // aims at f = 1, from f = 10 toward the player's side at `speed`, facing the way it moves
  kHop,        // jumps at f = 1 by `jump` and drifts `speed` sideways, facing it; on once falling after `until`
  kVolley,     // still, in its shooting pose: the shots every `every[0]` frames
  kSpray,      // falling; from `from` on, shots[k] at a random angle every `every[k]` frames
  kPairs,      // from `from` on, the shots every `every[0]` frames (aimed: turned by the angle to the player)
  kRise,       // up and hanging still, then the dive pose, aimed
  kDive,       // along the aim at `speed`, re-aimed over its first `steer` frames, until it lands
  kRest,       // still; back to step 0
  kWatch,      // still, watching: the next step when a player is close across and far up or down, else step 0
  kJumpShots,  // up, shooting the shots straight at three frames; back to step 0
};
enum class eZotLanding : int32_t { kQuiet, kDust, kSplash };

struct stZotStep {
  eZotMove move;
  int32_t until;
  float speed;
  float jump;
  bool falls;           // kApproach: falling, and facing before it turns; kRise: facing the way it moves first
  bool shootsLeft;      // kVolley: the left shooting pose every frame, not the pose of its facing
  bool leavesToPlayer;  // kVolley: its last frame faces the player, not left
  int32_t from;         // kSpray, kPairs
  int32_t every[2];     // kVolley, kSpray, kPairs
  float speedSpread;    // kSpray: a random 0..spread added to the first shot's speed
  bool aimed;           // kPairs
  int32_t steer;        // kDive
  eZotLanding landing;  // kDive
  stZotShot shots[7];
  int32_t shotCount;
};

// The opening of its third fight state: down into the arena's middle band to `centreLow` (when
// `risesFromFloor`, back up at 2 a frame from below the floor line), then the shock wave that pushes every
// player away (`fling`: told their side first), with the wave's ring effect when `ring`.
struct stZotShock {
  float centreLow;
  bool risesFromFloor;
  bool ring;
  float push;
  bool fling;
};

// The steps of its first two fight states and the third's opening.
struct stZotScript {
  stZotStep fights[2][9];
  int32_t counts[2];
  stZotShock shock;
};

// Named builders of the steps and of the shots both versions fire.
namespace ZotSteps {

// At the nearest player, speeding.
constexpr stZotShot Aimed(float speed) {
  return {stShot::Move(6).Kind(16).Speed(speed).Lifetime(600).Accelerating(0.2f).Int(20)};
}
// Turned from the aim by `angle`, speeding.
constexpr stZotShot Side(int32_t kind, float speed, int32_t angle) {
  return {stShot::Move(6).Kind(kind).Speed(speed).Lifetime(300).Accelerating(0.1f).Int(20), angle};
}
constexpr stZotShot Slowing(int32_t kind, float speed, int32_t lifetime, int32_t moveInt) {
  return {stShot::Move(1).Kind(kind).Speed(speed).Lifetime(lifetime).Accelerating(-0.05f).Int(moveInt)};
}
// Straight up, turned by `turn`, speeding.
constexpr stZotShot Up(int32_t turn) {
  return {stShot::Move(1).Kind(14).Speed(7.0f).Lifetime(600).Accelerating(0.1f).Int(20), 0xC000 + turn};
}

constexpr stZotStep With(stZotStep s, std::initializer_list<stZotShot> shots) {
  for (const stZotShot& shot : shots) s.shots[s.shotCount++] = shot;
  return s;
}
constexpr stZotStep Approach(float speed, int32_t until, bool falls) {
  stZotStep s{};
  s.move = eZotMove::kApproach;
  s.speed = speed;
  s.until = until;
  s.falls = falls;
  return s;
}
constexpr stZotStep Hop(float sideways, float jump, int32_t fallsAfter) {
  stZotStep s{};
  s.move = eZotMove::kHop;
  s.speed = sideways;
  s.jump = jump;
  s.until = fallsAfter;
  return s;
}
constexpr stZotStep Volley(int32_t every, int32_t until, bool shootsLeft, bool leavesToPlayer,
                           std::initializer_list<stZotShot> shots) {
  stZotStep s{};
  s.move = eZotMove::kVolley;
  s.every[0] = every;
  s.until = until;
  s.shootsLeft = shootsLeft;
  s.leavesToPlayer = leavesToPlayer;
  return With(s, shots);
}
constexpr stZotStep Spray(int32_t from, int32_t until, int32_t every, const stZotShot& shot, float speedSpread = 0.0f) {
  stZotStep s{};
  s.move = eZotMove::kSpray;
  s.from = from;
  s.until = until;
  s.every[0] = every;
  s.speedSpread = speedSpread;
  return With(s, {shot});
}
// A second stream of the spray.
constexpr stZotStep AndEvery(stZotStep s, int32_t every, const stZotShot& shot) {
  s.every[1] = every;
  return With(s, {shot});
}
constexpr stZotStep Pairs(int32_t from, int32_t every, int32_t until, bool aimed,
                          std::initializer_list<stZotShot> shots) {
  stZotStep s{};
  s.move = eZotMove::kPairs;
  s.from = from;
  s.every[0] = every;
  s.until = until;
  s.aimed = aimed;
  return With(s, shots);
}
constexpr stZotStep Rise(bool facesFirst) {
  stZotStep s{};
  s.move = eZotMove::kRise;
  s.falls = facesFirst;
  return s;
}
constexpr stZotStep Dive(float speed, int32_t steer, eZotLanding landing) {
  stZotStep s{};
  s.move = eZotMove::kDive;
  s.speed = speed;
  s.steer = steer;
  s.landing = landing;
  return s;
}
constexpr stZotStep Rest(int32_t until) {
  stZotStep s{};
  s.move = eZotMove::kRest;
  s.until = until;
  return s;
}
constexpr stZotStep Watch() {
  stZotStep s{};
  s.move = eZotMove::kWatch;
  return s;
}
constexpr stZotStep JumpShots(std::initializer_list<stZotShot> shots) {
  stZotStep s{};
  s.move = eZotMove::kJumpShots;
  return With(s, shots);
}

}  // namespace ZotSteps

class CActEnemyBossZot : public CActEnemyBoss {
 public:
  static constexpr int32_t kId = 128;
  static constexpr int32_t kImage = 43;  // "img/dot/chara/zot.png"
  static constexpr int32_t kAnimationCount = 8;
  static constexpr int32_t kInvincibleFrames = 30;
  static constexpr int32_t kAimAlpha = 100;
  static constexpr int32_t kMusic = 20;
  static constexpr int32_t kTalkOpening = 21;
  static constexpr int32_t kTalkClosing = 22;
  static constexpr int32_t kShotSound = 43;       // "SE/shot_m.wav"
  static constexpr int32_t kSmallShotSound = 44;  // "SE/shot_s.wav"
  static constexpr int32_t kLandingSound = 11;    // "SE/dossun.wav"
  static constexpr int32_t kDustEffect = 26;
  static constexpr int32_t kSplashEffect = 43;
  static constexpr int32_t kWaveRingEffect = 53;
  static constexpr int32_t kWaveEffect = 49;
  static constexpr int32_t kWaveAngleStep = 0x1999;
  static constexpr int32_t kWaveEffectParameter = 18;
  static constexpr float kShotOffset = 20.0f;  // shots from the boss's position less this on both axes
  // A dive that meets no floor (aimed upward, or over a pit) ends after this many frames, as if it had landed.
  static constexpr int32_t kDiveFrames = 180;
  // The third fight state's resting band in the arena's middle.
  static constexpr float kCentreLeft = 560.0f;
  static constexpr float kCentreRight = 600.0f;

  // Animations: even entries face right, odd ones left.
  enum eAnimation : int32_t {
    kHoverRight = 0,
    kHoverLeft = 1,
    kMoveRight = 2,
    kMoveLeft = 3,
    kDive = 4,  // drawn turned toward the attack angle
    kDiveLeft = 5,
    kShootRight = 6,
    kShootLeft = 7,
  };

  // The eight cells of image 43, 80 x 60 (shooting 80 x 78) around (40, 40); the big form's small sprite cuts
  // the same ones.
  static const stAnimEntry* Animations();

  CActEnemyBossZot();

  void Setup(void* param) override;
  // The shared machine, then the alpha into the sprite's colour and the dive's turn (both simulated, so a
  // skipped draw changes nothing).
  void Update() override;
  // The sprite, and the aim marker while it fights.
  void Draw() override;
  // The event bits; head bump and landing stop the fall; a push from the side only turns the facing.
  void OnEvent(int32_t code) override;
  // One frame of the current fight state's script, its move by the speeds and the body box.
  void UpdateAttack() override;
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetAlpha() const { return alpha_; }
  float GetFloorLine() const { return floorLine_; }

 protected:
  CActEnemyBossZot(const stBossParams& params, float floorLine, const stZotScript& script);
  // The machine's numbers of both versions: the wake height and the hit points by fight state and player count.
  static stBossParams Params(float wakeDy, const int32_t (&points)[3][4]);

  void RaiseFlags() override;
  // The first fight state keeps the speeds it had; the later ones start still.
  void ResetAttack() override;
  // Fully seen while waiting, gone from the defeat burst on.
  void RunState() override;

  // Step 2 of the third fight state, after the shock wave.
  virtual void Storm();

  // Pieces of the scripts both versions use; f is the step frames.
  // The attack angle points left (0x4000..0xC000).
  bool PlayerToTheLeft() const;
  // 2 moving right, else 3.
  void FaceBySpeed();
  void ShootingPose();
  void Shot(const stZotShot& shot);
  // A shot from a point of the arena (the factory's position arguments as they stand).
  static void ShotFrom(float x, float y, const stShot& shot, int32_t angle);
  static void Effect(float x, float y, int32_t kind, int32_t angle, int32_t parameter);
  // f = 1: aim; from f = 10 the horizontal speed toward the player's side.
  void Approach(float speed);
  // f = 1: the jump; every frame the drift of `sideways` the way it moves and the slow fall, facing it.
  void Hop(float sideways, float jump);
  // f = 60: up at 8, slowing by 0.05; true once it hangs still after f = 100 (the dive pose taken, aimed).
  bool Rise();
  // Along the attack angle at `speed`.
  void DiveAlong(float speed);
  // True when the dive is over: the floor line reached or its time up.
  bool DiveEnds(float floorLine) const;
  // The landing's three puffs of dust: one at the boss and two around it.
  void LandingDust();
  // The landing's three splashes below and right of the boss.
  void LandingSplash();
  // Still, watching: step `jump` when a player stands close across and far up or down, else step 0 after 300.
  void Watch(int32_t jump);
  // f = 1: shooting pose and the jump; f = 3, 6, 9: the step's shots.
  void JumpShots(const stZotStep& step);
  // One frame of step `number` of a fight's table.
  void RunStep(const stZotStep& step, int32_t number);
  void ThirdFight();
  // Sideways into the arena's middle band; the speed it had is kept inside it.
  void TowardTheCentre();
  bool AtTheCentre(float low) const;
  // The ten rings of sparks around the boss.
  void WaveSparks();
  // Every player in play thrown away from the boss's x (at or right of it: to the right), a little up, and
  // bounced; with `fling` told its side first.
  void PushPlayers(float push, bool fling);
  // Eight shots rising from below the floor, leaving a gap around the middle.
  static void Curtain(float speed);

  int32_t alpha_ = 0;

 private:
  float floorLine_;
  const stZotScript& script_;  // static data
};
