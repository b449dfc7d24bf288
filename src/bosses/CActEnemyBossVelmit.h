#pragma once
// The floating boss (enemy id 126): it drifts toward the nearest player on a wave, rises, and fills the air
// around itself with slow bullets that speed up; in its second fight it calls up will-o'-wisps. Stomps and
// shots do nothing to it and touching it hurts; only a big fuzzball's sliding shell costs it hit points (its
// flag 7 makes the shell take the hit too). Each fight is a cycle of steps read from a table, so the
// alternate class (CActEnemyBossVelmitUra) is the same script with other numbers.
#include <cstdint>

#include "src/bosses/CActEnemyBoss.h"

// How a step moves the boss.
enum class eVelmitMove : int32_t {
  kStill = 0,
  kDrift = 1,  // toward the nearest player on a wave, pulled up to the lowest height
  kRise = 2,   // up with a growing speed, at most 400 above the lowest height
};

// When a step aims and turns the boss to the nearest player's side (drifting and rising always do).
enum class eVelmitFace : int32_t { kNever = 0, kEveryFrame = 1, kFirstTwoFrames = 2 };

struct stVelmitDrift {
  float h, v;        // factors of the cosine and sine of the nearest angle
  int32_t waveStep;  // added to the wave angle a frame
  float waveHeight;  // factor of the wave's sine
};

// Bullets around the boss on every even step frame from `from` on.
struct stVelmitSpray {
  int32_t from;     // first step frame that may shoot; below 0: the step does not shoot
  bool aimFirst;    // a fresh aim before each shot
  int32_t turn;     // added to the nearest angle before each shot
  int32_t pattern;  // 6 aimed (the angle is an offset from the aim), 1 straight along the nearest angle
  int32_t spread;   // the random point: 0..spread on each axis ...
  float back;       // ... from the boss's position minus this
  int32_t lifetime;
  int32_t offsetHalf;  // aimed: offset RandInt(0, 2 x half) - half, drawn after the point; 0: offset 0
};

// Will-o'-wisps at one step frame, each at the boss's position plus its offset.
struct stVelmitCall {
  int32_t frame;  // below 0: none
  int32_t count;  // 0..4
  bool flash;     // effect 3 at each point before its wisp
  float offsets[4][2];
};

struct stVelmitStep {
  eVelmitMove move;
  stVelmitDrift drift;
  eVelmitFace face;
  stVelmitSpray spray;
  stVelmitCall call;
  int32_t bound;  // the step ends once its step frames pass this
  int32_t next;
};

struct stVelmitFight {
  int32_t count;  // 1..4 steps
  stVelmitStep steps[4];
};

// Shorthands for the scripts' tables.
namespace VelmitSteps {
constexpr stVelmitDrift kNoDrift{0.0f, 0.0f, 0, 0.0f};
constexpr stVelmitSpray kNoSpray{-1, false, 0, 0, 0, 0.0f, 0, 0};
constexpr stVelmitCall kNoCall{-1, 0, false, {}};

constexpr stVelmitStep Drift(float h, float v, int32_t w, float k, int32_t bound, int32_t next,
                             const stVelmitCall& call = kNoCall) {
  return {eVelmitMove::kDrift, {h, v, w, k}, eVelmitFace::kNever, kNoSpray, call, bound, next};
}
constexpr stVelmitStep Rise(int32_t bound, int32_t next) {
  return {eVelmitMove::kRise, kNoDrift, eVelmitFace::kNever, kNoSpray, kNoCall, bound, next};
}
// The boss stays where it is.
constexpr stVelmitStep Still(eVelmitFace face, const stVelmitSpray& spray, const stVelmitCall& call, int32_t bound,
                             int32_t next) {
  return {eVelmitMove::kStill, kNoDrift, face, spray, call, bound, next};
}
}  // namespace VelmitSteps

struct stVelmitScript {
  float wakeDx, wakeDy;
  float lowestHeight;
  stVelmitFight fights[3];
};

class CActEnemyBossVelmit : public CActEnemyBoss {
 public:
  static constexpr int32_t kImage = 41;  // "img/dot/chara/velmit.png"
  static constexpr int32_t kHaloLayer = 5;
  static constexpr int32_t kHaloImage = 50;  // "img/dot/addeffect.png"
  static constexpr uint32_t kHaloColour = 0xCDFFFFFFu;
  static constexpr int32_t kHaloTurn = -400;
  static constexpr int32_t kAimAlpha = 100;
  static constexpr int32_t kBulletKind = 21;
  static constexpr float kBulletSpeed = 0.1f;
  static constexpr float kBulletAcceleration = 0.01f;
  static constexpr int32_t kBulletSpeedUpFrames = 370;
  static constexpr int32_t kShotEffect = 3;
  static constexpr float kShotEffectBack = 70.0f;
  static constexpr int32_t kWispId = 9;
  static constexpr float kWispSpeed = 2.0f;
  static constexpr int32_t kWispPeriod = 120;
  static constexpr float kRiseLimit = 400.0f;
  static constexpr float kRiseTop = -3.0f;
  static constexpr float kRiseGain = 0.1f;
  static constexpr int32_t kRiseWaveStep = 600;

  // Animations: even entries face right, odd ones left.
  enum eAnimation : int32_t { kFloatRight = 0, kFloatLeft = 1, kHurtRight = 2, kHurtLeft = 3 };

  CActEnemyBossVelmit();

  // The halo turns on every frame, whatever the state; then the machine.
  void Update() override;
  // The boss, the halo turned behind it, and the aim marker while it fights.
  void Draw() override;
  void Setup(void* param) override;
  // One frame of the current fight's step cycle; the position is written directly and the body hurts.
  void UpdateAttack() override;
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetWaveAngle() const { return waveAngle_; }
  float GetLowestHeight() const { return lowestHeight_; }
  int32_t GetSpinAngle() const { return spinAngle_; }
  const stVelmitScript& GetScript() const { return *script_; }

 protected:
  explicit CActEnemyBossVelmit(const stVelmitScript& script);

  void RaiseFlags() override;
  // The base's fields, then the wave angle.
  void ResetAttack() override;
  // The hurt pose on the first frame of a break and of the defeat, before the base's burst.
  void RunState() override;

 private:
  void RunStep(const stVelmitStep& step);
  // Aims and picks the floating pose of the player's side; the angle.
  int32_t FaceNearest();
  void Drift(const stVelmitDrift& drift);
  void Rise();
  void Spray(const stVelmitSpray& spray);
  void CallWisps(const stVelmitCall& call);

  const stVelmitScript* script_;
  int32_t waveAngle_ = 0;
  float lowestHeight_ = 0.0f;
  int32_t spinAngle_ = 0;
};
