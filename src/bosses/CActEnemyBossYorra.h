#pragma once
// The boss Yorra (enemy id 127): it travels by holes. It opens a hole where it stands, fades, opens holes at
// candidate points and comes out of one of them to fire rings of bullets. Its floating minion (id 130) is
// driven by integer messages; when the minion is knocked out it reports the float 10.0, and the boss rests
// (first two fights) or comes out of hiding (third fight), where it can be stomped. The alternate version
// (CActEnemyBossYorraUra) runs the same steps from a table of its own numbers.
#include <cstdint>

#include "src/bosses/CActEnemyBoss.h"
#include "src/shell/BulletShot.h"

// What a step of a fight does.
enum class eYorraStep : int32_t {
  kUnused = 0,  // a step number no fight uses
  kSink,        // a hole where it stands at frame `at`, then the next step (with `keepsClock`, on the same clock)
  kFadeOut,     // from frame `at` it fades; once gone, the next step
  kSurface,     // holes at the candidates at `at`, out of one of them at `out`; once faded in, the next step
  kFire,        // its rings at their frames and its shower, until the bound
  kWait,        // nothing until the bound
  kOrder,       // from frame `at`: the report cleared and the minion sent `message`, then the next step
  kHide,        // out of the arena above `x` until the minion reports; then on the base line, the next step
  kComeOut,     // at `x` on the base line; once faded in, the next step
  kSpin,        // two rings turning against each other every 120 frames, until the bound
  kSpiral,      // a flash, then a spiral of single shots, until the bound
  kSummon,      // a wisp's point chosen and flashed, the wisp 100 frames later; until the bound
};

// A ring of `count` shots at angle step x k for k = 1..count, fired at a step frame (below 0: none).
struct stYorraRing {
  int32_t frame;
  stShot shot;
  int32_t count, step;
};

struct stYorraStep {
  eYorraStep kind;
  int32_t at, out;
  int32_t message;
  bool keepsClock;
  bool restsOnReport;  // the rest step once the minion holds a report
  // The candidate points: x from the list, y the base line less RandInt(0, rise).
  int32_t count;
  float xs[4];
  int32_t rise;
  float x;
  stYorraRing rings[2];
  // The shower: single shots on the frames first..last that are multiples of every (0: none).
  int32_t showerFirst, showerLast, showerEvery;
  int32_t bound;  // the step ends once its step frames pass this
  int32_t next;
};

// A fight's steps by their numbers; the rest is step 10 and the last fight's shots 11 and 12.
struct stYorraFight {
  stYorraStep steps[13];
};

struct stYorraScript {
  int32_t minionId;
  int32_t hitPoints[3][4];
  stYorraFight fights[3];
};

// Shorthands for the scripts' tables.
namespace YorraSteps {

constexpr int32_t kNever = INT32_MAX;
// The rings curve (pattern 2); the shower is aimed (pattern 6) and speeds up from standing still.
constexpr stShot kFirstRing{2, 15, 2.0f, 1500, 0.0f, 500, 300.0f};
constexpr stShot kSecondRing{2, 16, 3.0f, 1500, 0.0f, 200, 300.0f};
constexpr stShot kWideRing{2, 15, 2.0f, 1800, 0.0f, 500, 300.0f};
constexpr stShot kShower{6, 20, 0.0f, 1800, 0.02f, 300, 0.0f};
constexpr stYorraRing kNoRing{-1, {}, 0, 0};

constexpr stYorraStep Make(eYorraStep kind, int32_t bound, int32_t next, int32_t at = 0, bool restsOnReport = false,
                           float x = 0.0f) {
  return {kind, at, 0, 0, false, restsOnReport, 0, {}, 0, x, {kNoRing, kNoRing}, 0, 0, 0, bound, next};
}
constexpr stYorraStep Unused() { return Make(eYorraStep::kUnused, kNever, 0); }
constexpr stYorraStep Sink(int32_t at, int32_t next, bool keepsClock = false) {
  stYorraStep s = Make(eYorraStep::kSink, kNever, next, at, true);
  s.keepsClock = keepsClock;
  return s;
}
constexpr stYorraStep FadeOut(int32_t from, int32_t next) { return Make(eYorraStep::kFadeOut, kNever, next, from); }
// Holes at `count` candidates (x from the list) at `at`, out of one of them at `out`.
constexpr stYorraStep Surface(int32_t at, int32_t out, int32_t rise, int32_t count, const float (&xs)[4],
                              int32_t next) {
  stYorraStep s = Make(eYorraStep::kSurface, kNever, next, at);
  s.out = out;
  s.rise = rise;
  s.count = count;
  for (int32_t i = 0; i < 4; ++i) s.xs[i] = xs[i];
  return s;
}
// Fires until its step frames reach `end`; single shots from `first` to `last` every `every` frames.
constexpr stYorraStep Fire(const stYorraRing& ring, const stYorraRing& other, int32_t end, int32_t next,
                           int32_t first = 0, int32_t last = 0, int32_t every = 0) {
  stYorraStep s = Make(eYorraStep::kFire, end - 1, next, 0, true);
  s.rings[0] = ring;
  s.rings[1] = other;
  s.showerFirst = first;
  s.showerLast = last;
  s.showerEvery = every;
  return s;
}
// Waits until its step frames reach `end`.
constexpr stYorraStep Rest(int32_t end, int32_t next) { return Make(eYorraStep::kWait, end - 1, next); }
constexpr stYorraStep Order(int32_t at, int32_t message, int32_t next) {
  stYorraStep s = Make(eYorraStep::kOrder, kNever, next, at);
  s.message = message;
  return s;
}
constexpr stYorraStep Hide(float x, int32_t next) { return Make(eYorraStep::kHide, kNever, next, 0, false, x); }
constexpr stYorraStep ComeOut(float x, int32_t next) { return Make(eYorraStep::kComeOut, kNever, next, 0, false, x); }
// These last until their step frames pass `bound`.
constexpr stYorraStep Spin(int32_t bound, int32_t next) { return Make(eYorraStep::kSpin, bound, next); }
constexpr stYorraStep Spiral(int32_t bound, int32_t next) { return Make(eYorraStep::kSpiral, bound, next); }
constexpr stYorraStep Summon(int32_t bound, int32_t next) { return Make(eYorraStep::kSummon, bound, next); }
constexpr stYorraStep Pause(int32_t bound, int32_t next) { return Make(eYorraStep::kWait, bound, next); }

// A fight of steps 0 to 3 and the rest, step 10.
constexpr stYorraFight Fight(const stYorraStep& s0, const stYorraStep& s1, const stYorraStep& s2, const stYorraStep& s3,
                             const stYorraStep& rest) {
  stYorraFight f{};
  for (stYorraStep& s : f.steps) s = Unused();
  f.steps[0] = s0;
  f.steps[1] = s1;
  f.steps[2] = s2;
  f.steps[3] = s3;
  f.steps[10] = rest;
  return f;
}
// The last fight: steps 0 to 2, the coming out (step 10), the shots (11) and the pause between them (12).
constexpr stYorraFight LastFight(const stYorraStep& s0, const stYorraStep& s1, const stYorraStep& s2,
                                 const stYorraStep& out, const stYorraStep& shots, const stYorraStep& pause) {
  stYorraFight f = Fight(s0, s1, s2, Unused(), out);
  f.steps[11] = shots;
  f.steps[12] = pause;
  return f;
}

}  // namespace YorraSteps

class CActEnemyBossYorra : public CActEnemyBoss {
 public:
  static constexpr int32_t kImage = 42;  // "img/dot/chara/yorra.png"
  static constexpr int32_t kHoleId = 150;
  static constexpr float kReport = 10.0f;  // the minion is knocked out
  static constexpr int32_t kBaseLine = 960;
  static constexpr int32_t kHaloTurn = 300;
  static constexpr int32_t kHaloImage = 50;  // "img/dot/addeffect.png"
  static constexpr int32_t kHaloLayer = 5;
  static constexpr int32_t kRestStep = 10;
  static constexpr int32_t kStepCount = 13;
  static constexpr int32_t kCandidates = 4;
  // The minion's messages: hover and dash, stay still, swoop.
  static constexpr int32_t kMinionHover = 3;
  static constexpr int32_t kMinionIdle = 8;
  static constexpr int32_t kMinionSwoop = 9;
  static constexpr int32_t kSpawnEffect = 3;
  static constexpr int32_t kFlashEffect = 35;
  static constexpr int32_t kWispId = 9;

  static const stYorraScript kScript;

  CActEnemyBossYorra() : CActEnemyBossYorra(kScript) {}

  void Setup(void* param) override;
  // The shared boss frame; the halo turns and the sprite takes the alpha here, not in the draw.
  void Update() override;
  // The attack scripts of fights 7, 9 and 11, then the body box wherever the boss is.
  void UpdateAttack() override;
  // The sprite at the alpha, the turning halo, and the aim marker in the last two fights.
  void Draw() override;
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetAlpha() const { return alpha_; }
  int32_t GetHaloAngle() const { return haloAngle_; }
  int32_t GetSpin() const { return spin_; }
  float GetCandidateX(int32_t i) const { return candidates_[i][0]; }
  float GetCandidateY(int32_t i) const { return candidates_[i][1]; }
  const stYorraScript& Script() const { return script_; }

 protected:
  explicit CActEnemyBossYorra(const stYorraScript& script);

  void RaiseFlags() override;
  // Each fight starts without a report, at step 0 and spin 0; the last two send the minion its orders.
  void ResetAttack() override;

 private:
  void RunStep(const stYorraStep& step);
  void SinkStep(const stYorraStep& step);
  void FadeOutStep(const stYorraStep& step);
  void SurfaceStep(const stYorraStep& step);
  void FireStep(const stYorraStep& step);
  void OrderStep(const stYorraStep& step);
  void HideStep(const stYorraStep& step);
  void ComeOutStep(const stYorraStep& step);
  void SpinStep(const stYorraStep& step);
  void SpiralStep(const stYorraStep& step);
  bool HasReport() const { return speed_ == kReport; }
  void HoleAt(float x, float y);
  void HoleAtBoss() { HoleAt(position_.x - 20.0f, position_.y - 35.0f); }
  // `count` candidate points, x from the list, y the base line less RandInt(0, rise), with a hole at each.
  void OpenCandidates(const float* xs, int32_t count, int32_t rise);
  void MoveToCandidate(int32_t count);
  bool FadeIn();
  // `count` shots of a ring, angle start + step x k for k = 1..count.
  void Ring(const stShot& shot, int32_t count, int32_t start, int32_t step);
  // One shot from the boss's position less 25 on both axes.
  void Shot(const stShot& shot, int32_t angle);
  void SummonStep(const stYorraStep& step);

  const stYorraScript& script_;  // static data of the class
  int32_t alpha_ = 255;
  int32_t haloAngle_ = 0;
  int32_t spin_ = 0;
  float candidates_[kCandidates][2] = {};
  float summonX_ = 0.0f;  // the third fight's wisp point, chosen 100 frames before it comes
  float summonY_ = 0.0f;
};
