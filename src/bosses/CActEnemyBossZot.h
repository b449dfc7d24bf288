#pragma once
// The final boss in its small form (enemy id 128): a little flyer that hops, showers aimed volleys, drops to
// throw rings of slowing shots, rises and dives at the nearest player; in its last fight state it sits in the
// middle of the arena after a shock wave while curtains of shots rise from below and cross from both sides.
// Only a stomp hurts it: the players' shots pass through it. Beaten, it fades out in the defeat burst. The
// alternate version (CActEnemyBossZotUra) shares everything but its hit points, its wake height and its
// three scripts.
#include <cstdint>

#include "src/bosses/CActEnemyBoss.h"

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
  CActEnemyBossZot(const stBossParams& params, float floorLine);

  void RaiseFlags() override;
  // The first fight state keeps the speeds it had; the later ones start still.
  void ResetAttack() override;
  // Fully seen while waiting, gone from the defeat burst on.
  void RunState() override;

  virtual void FirstFight();
  virtual void SecondFight();
  virtual void ThirdFight();

  // Pieces of the scripts both versions use; f is the step frames.
  // The attack angle points left (0x4000..0xC000).
  bool PlayerToTheLeft() const;
  // 2 moving right, else 3.
  void FaceBySpeed();
  void ShootingPose();
  void Shot(int32_t pattern, int32_t kind, float speed, int32_t angle, int32_t lifetime, float acceleration,
            int32_t moveInt);
  // A shot from a point of the arena (the factory's position arguments as they stand).
  static void ShotFrom(float x, float y, int32_t pattern, int32_t kind, float speed, int32_t angle, int32_t lifetime,
                       float acceleration, int32_t moveInt);
  static void Effect(float x, float y, int32_t kind, int32_t angle, int32_t parameter);
  // f = 1: aim; from f = 10 the horizontal speed toward the player's side.
  void Approach(float speed);
  // f = 1: the jump; every frame the drift of `sideways` the way it moves and the slow fall, facing it.
  void Hop(float sideways, float jump);
  // The volley's aimed shot of kind 16 and the four of kind 13 at ±3000 and ±5000.
  void AimedVolley(float firstSpeed);
  // f = 60: up at 8, slowing by 0.05; true once it hangs still after f = 100 (the dive pose taken, aimed).
  bool Rise();
  // Along the attack angle at `speed`.
  void DiveAlong(float speed);
  // True when the dive is over: the floor line reached or its time up.
  bool DiveEnds(float floorLine) const;
  // The landing's three puffs of dust: one at the boss and two around it.
  void LandingDust();
  // Still, watching: step `jump` when a player stands close across and far up or down, else step 0 after 300.
  void Watch(int32_t jump);
  // f = 1: shooting pose and the jump; f = 3, 6, 9: straight up at each of the angles.
  void JumpShots(const int32_t* angles, int32_t count);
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
};
