#pragma once
// What the four pendulums (ids 410, 411, 415, 416) share: the weapons a boss spawns in its fight. They never
// hurt by contact and cannot be stomped; the nearest player within 80 units is thrown back (a bump), and a
// bump costs the pendulum a hit point at most once per 4 frames. Players' shots hurt them through the
// ordinary enemy damage. When its hit points run out a pendulum tells its boss (an int 10, or a float 10 for
// the small ones' mode 2) and goes. The small ones circle (mode 0 slowly from angle 0, modes 1 and 2 faster,
// mode 2 from the half turn); the big ones fall to a line, land, and fire bullets at every bump. The
// variants differ only in the numbers of their stPendulumKind.
#include <cstdint>

#include "src/stage/CActEnemyBase.h"

class CCollision;

class CActEnemyPendulumBase : public CActEnemyBase {
 public:
  static constexpr float kReach = 80.0f;
  static constexpr float kThrow = 12.0f;
  static constexpr int32_t kCountedBumpAfter = 5;  // a bump costs a point only when the counter is above this
  static constexpr int32_t kCounterAfterBump = 2;
  static constexpr int32_t kBumpEffect = 8;
  static constexpr int32_t kBumpEffects = 6;
  static constexpr int32_t kBumpEffectValue = 7;
  static constexpr int32_t kBumpSound = 15;  // "SE/floorbrake.wav"
  static constexpr int32_t kLandSound = 11;  // "SE/dossun.wav"
  static constexpr int32_t kImage = 35;      // the boss's character sheet
  static constexpr int32_t kGlowImage = 49;  // the effect sheet
  static constexpr int32_t kGlowLayer = 5;
  static constexpr float kGlowDepth = 32817.0f;
  static constexpr int32_t kMessage = 10;
  static constexpr float kStartOrbitSpeed = 3.0f;
  static constexpr float kFastOrbitSpeed = 4.0f;
  static constexpr int32_t kSlowTurn = 250;  // per frame, mode 0
  static constexpr int32_t kFastTurn = 300;  // per frame, modes 1 and 2
  static constexpr float kFallStep = 4.0f;
  static constexpr int32_t kHanging = 0x4000;  // the big ones' orbit angle: straight down

  enum eMode : int32_t { kModeSlow = 0, kModeFast = 1, kModeFastOpposite = 2 };
  enum eBigMode : int32_t { kModeFalling = 0, kModeLanded = 1 };

  // Hit points by the run's number of players (1..4) for the modes first..last.
  struct stHitPointRow {
    int32_t firstMode, lastMode;
    int32_t points[4];
  };
  // The bullets a big pendulum fires at every bump frame, from 20 up and left of it, at random angles.
  struct stBumpShot {
    int32_t count, pattern, kind;
    float speed;
    int32_t lifetime;
    float acceleration;
    int32_t intValue;
  };
  struct stPendulumKind {
    bool big;
    int32_t boss;  // the id that hears of its end
    stHitPointRow rows[2];
    int32_t rowCount;
    bool floatInFastOpposite;  // mode 2 tells the boss with a float
    float landingLine;         // big: the y it falls to
    int32_t glowTurn;          // per frame; 0 keeps the glow unturned
    uint32_t glowAlpha;
    stBumpShot shot;  // big only
  };

  explicit CActEnemyPendulumBase(const stPendulumKind& kind) : kind_(kind) {}

  void Setup(void* param) override;
  void Update() override;
  // The sprite turned with the orbit, then the glow; at any activity.
  void Draw() override;

  // The table's hit points for a mode and a number of players (below 1 counts as 1, above 4 as 4); -1 for a
  // mode the table does not name (the set-up points stay).
  int32_t HitPointsFor(int32_t mode, int32_t players) const;

  float GetOrbitSpeed() const { return orbitSpeed_; }
  int32_t GetBumpCounter() const { return bumpCounter_; }
  int32_t GetOrbitAngle() const { return orbitAngle_; }
  int32_t GetGlowAngle() const { return glowAngle_; }
  const stPendulumKind& Numbers() const { return kind_; }

  void VisitFields(IFieldVisitor& visit) const override;

 private:
  // Touching the body does nothing; bumps go by distance.
  static void NoHit(CCollision*, CCollision*) {}
  void Orbit();
  void Fall();
  void Bump();
  void FireBumpShots();
  void TellBoss();

  const stPendulumKind& kind_;  // static data of the class
  float orbitSpeed_ = kStartOrbitSpeed;
  int32_t bumpCounter_ = 0;  // frames of life; back to 2 after a counted bump, to 0 on landing
  int32_t orbitAngle_ = 0;
  int32_t glowAngle_ = 0;
};
