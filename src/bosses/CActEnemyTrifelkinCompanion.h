#pragma once
// What the two companions of the three-fairy fight share (ids 132 and 133, alternates 112 and 113): plain
// enemies placed with their group boss that wait under command 0 until the boss's message starts a pattern
// (1, later 5). A pattern flies between fixed points of the arena and fires; a companion hit a few times
// (stomps from above, player shots) bursts and reports to the boss (the first with an int 10, the second
// with a float 10), then rests out of reach (command 3) or, after the second pattern, sinks out of the
// fight (command 6). Commands it does not know do nothing. Each companion is one table of numbers.
#include <cstdint>

#include "src/bosses/FairyFlight.h"
#include "src/stage/CActEnemyBase.h"

class CCollision;

class CActEnemyTrifelkinCompanion : public CActEnemyBase {
 public:
  enum eCommand : int32_t {
    kWaiting = 0,
    kFirstPattern = 1,
    kResting = 3,
    kSecondPattern = 5,
    kSinking = 6,
    kHeld = 8,  // placement only, first companion only
  };
  static constexpr int32_t kHitPoints = 900;
  static constexpr int32_t kHeldHitPoints = 100;
  static constexpr int32_t kReport = 10;
  static constexpr float kSinkFloor = 1440.0f;

  // One step of a pattern: where it flies, its two poses, its length, when it fires (every N frames of the
  // step counter, or when `every` is 0 only at `at`) with which bullet kind and speed, the ring's angle step
  // and limit (rings only), and the alpha after a volley. Written as a chain of named setters on `stStep{}`.
  struct stStep {
    FairyFlight::stAxisTest x[2];
    FairyFlight::stAxisTest y[2];
    FairyFlight::stPose pose = {FairyFlight::kPoseThen, {0, 1}};
    int32_t length;
    int32_t every;
    int32_t at;
    int32_t kind;
    float speed;
    int32_t ringStep, ringLimit;
    int32_t alphaAfter;

    constexpr stStep Flies(FairyFlight::stAxisTest x0, FairyFlight::stAxisTest x1, FairyFlight::stAxisTest y0,
                           FairyFlight::stAxisTest y1) const {
      return FairyFlight::Route(*this, x0, x1, y0, y1);
    }
    // Into the box lo..hi on both axes at `step` a frame.
    constexpr stStep Within(float xLo, float xHi, float yLo, float yHi, float step) const {
      return Flies(FairyFlight::BandX(xLo, xHi, step, 0), FairyFlight::BandX(xLo, xHi, step, 1),
                   FairyFlight::BandY(yLo, yHi, step, 0), FairyFlight::BandY(yLo, yHi, step, 1));
    }
    constexpr stStep Poses(int32_t first, int32_t second) const {
      stStep s = *this;
      s.pose.poses[0] = first;
      s.pose.poses[1] = second;
      return s;
    }
    constexpr stStep Lasting(int32_t frames) const {
      stStep s = *this;
      s.length = frames;
      return s;
    }
    constexpr stStep Every(int32_t frames) const {
      stStep s = *this;
      s.every = frames;
      s.at = 0;
      return s;
    }
    constexpr stStep At(int32_t frame) const {
      stStep s = *this;
      s.every = 0;
      s.at = frame;
      return s;
    }
    constexpr stStep Fires(int32_t bulletKind, float bulletSpeed) const {
      stStep s = *this;
      s.kind = bulletKind;
      s.speed = bulletSpeed;
      return s;
    }
    constexpr stStep Ring(int32_t angleStep, int32_t angleLimit) const {
      stStep s = *this;
      s.ringStep = angleStep;
      s.ringLimit = angleLimit;
      return s;
    }
    constexpr stStep AlphaAfter(int32_t alpha) const {
      stStep s = *this;
      s.alphaAfter = alpha;
      return s;
    }
  };
  struct stPattern {
    int32_t beatenAt;        // hit points at or below which the companion is beaten
    int32_t windowFrom = 0;  // a volley only with the step counter in from..to
    int32_t windowTo = -1;   // (below 0: always)
    int32_t lifetime;
    float acceleration;
    int32_t moveInts[2];  // the pair's first and second bullet (rings use the first)
    float moveFloat;
    stStep steps[4];

    constexpr stPattern BeatenAt(int32_t hitPoints) const {
      stPattern p = *this;
      p.beatenAt = hitPoints;
      return p;
    }
    constexpr stPattern Window(int32_t from, int32_t to) const {
      stPattern p = *this;
      p.windowFrom = from;
      p.windowTo = to;
      return p;
    }
    constexpr stPattern Bullets(int32_t frames, float accel, int32_t firstInt, int32_t secondInt, float value) const {
      stPattern p = *this;
      p.lifetime = frames;
      p.acceleration = accel;
      p.moveInts[0] = firstInt;
      p.moveInts[1] = secondInt;
      p.moveFloat = value;
      return p;
    }
    constexpr stPattern Steps(const stStep& a, const stStep& b, const stStep& c, const stStep& d) const {
      stPattern p = *this;
      p.steps[0] = a;
      p.steps[1] = b;
      p.steps[2] = c;
      p.steps[3] = d;
      return p;
    }
  };
  enum eRestPose : int32_t { kRestNoPose = 0, kRestPoseAlways = 1, kRestPoseEarly = 2 };
  struct stKind {
    int32_t boss;
    bool reportsFloat;  // the second companion
    int32_t image;
    const stAnimEntry* anims;
    int32_t startAlpha;
    int32_t fadeOut;
    bool ring;  // rings of pattern 1 from 25 up-left, else pairs of pattern 2 (angles 0 and a half turn) from 20
    bool beatenPoseAlways;   // the beaten test sets pose 4 in any frame, not only early in the step
    bool restZeroesCounter;  // command 3 holds the step counter at 0
    eRestPose restPose;
    bool knowsHeld;         // command 8
    stPattern patterns[2];  // commands 1 and 5

    // Flags not set stay off.

    constexpr stKind ReportsTo(int32_t bossId, bool withFloat) const {
      stKind b = *this;
      b.boss = bossId;
      b.reportsFloat = withFloat;
      return b;
    }
    constexpr stKind Sheet(int32_t image, const stAnimEntry* anims) const {
      stKind b = *this;
      b.image = image;
      b.anims = anims;
      return b;
    }
    constexpr stKind Alpha(int32_t start, int32_t fadeOut) const {
      stKind b = *this;
      b.startAlpha = start;
      b.fadeOut = fadeOut;
      return b;
    }
    constexpr stKind Rings() const {
      stKind b = *this;
      b.ring = true;
      return b;
    }
    constexpr stKind BeatenPoseAlways() const {
      stKind b = *this;
      b.beatenPoseAlways = true;
      return b;
    }
    constexpr stKind RestZeroesCounter() const {
      stKind b = *this;
      b.restZeroesCounter = true;
      return b;
    }
    constexpr stKind RestPose(eRestPose pose) const {
      stKind b = *this;
      b.restPose = pose;
      return b;
    }
    constexpr stKind KnowsHeld() const {
      stKind b = *this;
      b.knowsHeld = true;
      return b;
    }
    constexpr stKind Patterns(const stPattern& first, const stPattern& second) const {
      stKind b = *this;
      b.patterns[0] = first;
      b.patterns[1] = second;
      return b;
    }
  };

  // The companions' sheets (Vesk's 37, Pirlo's 36): hover (6 frames) and fly (4 of the same pictures) at y 0,
  // hurt at y 106; right facing from x 0, left from x 198 (Pirlo's hurt pictures from 200).
  static const stAnimEntry kVeskSheetAnims[FairyFlight::kPoseCount];
  static const stAnimEntry kPirloSheetAnims[FairyFlight::kPoseCount];

  explicit CActEnemyTrifelkinCompanion(const stKind& kind);

  void Setup(void* param) override;
  void Update() override;
  void VisitFields(IFieldVisitor& visit) const override;

  // A player's body box whose bottom lies above the box's centre line plus 10 stomps: the player lands and
  // bounces, the companion takes event 7 and one stomp damage. Nothing otherwise.
  static void CompanionBodyHit(CCollision* tested, CCollision* own);

  int32_t GetCommand() const { return mode_; }
  int32_t GetFlightStep() const { return flightStep_; }
  int32_t GetFlightFrames() const { return flightFrames_; }
  int32_t GetAlpha() const { return alpha_; }
  const stKind& Numbers() const { return kind_; }

 protected:
  int32_t alpha_;
  int32_t flightStep_ = 1;
  int32_t flightFrames_ = 0;

 private:
  void RunPattern(int32_t index, int32_t next);
  void RunStep(const stPattern& pattern);
  void Volley(const stPattern& pattern, const stStep& step);

  const stKind& kind_;  // static data of the class
};
