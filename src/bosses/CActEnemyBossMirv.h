#pragma once
// The fairy fought alone before the three-fairy fight (enemy id 123). It fades out, then flies between fixed
// points of the arena, fading in at each new step and out again, and fires by the fight state: fans of three,
// then still bullets, then fuzzballs thrown (id 1) in the last. Three big fairies (id 49) join when the fight
// begins. It has no beaten test of its own: its few hit points end each fight state. The normal boss keeps its
// step and step counter from one fight state into the next. The alternate boss (id 103,
// CActEnemyBossMirvUra) runs the same script on its own table.
#include <cstdint>
#include <initializer_list>

#include "src/bosses/CActEnemyBoss.h"
#include "src/bosses/FairyFlight.h"

class CActEnemyBossMirv : public CActEnemyBoss {
 public:
  static constexpr int32_t kId = 123;
  static constexpr int32_t kInvincibleFrames = 60;
  static constexpr int32_t kBigFairyId = 49;
  static constexpr int32_t kFuzzballId = 1;
  static constexpr int32_t kLateFightFrames = 60;  // the alternate's late fight states last at least this

  enum eVolley : int32_t {
    kNoVolley = 0,
    kFan,       // kinds[0..2] at angles 0, -1000, +1000 from 20 up-left
    kSingle,    // one of kinds[0] from 20 up-left, at angle 0 or a random one
    kRing,      // `count` of kinds[0] at ringStep x k (k = 1..count) from 25 up-left
    kScatter,   // three of kinds[0] from 25 up-left, each at its own random angle
    kFuzzball,  // a fuzzball (id 1) thrown from the boss, its speed drawn -2..2
  };
  // Written as `stVolley::Of(type)` and a chain of named setters.
  struct stVolley {
    eVolley type;
    int32_t every;     // the step counter divisible by it
    int32_t from = 0;  // and within from..to
    int32_t to = -1;   // (below 0: no bound)
    int32_t kinds[3];
    int32_t pattern;
    float speed;
    int32_t lifetime;
    float acceleration;
    int32_t moveInt;
    float moveFloat;
    int32_t ringStep, count;
    bool randomAngle;
    int32_t alpha = -1;  // after the volley; below 0: unchanged

    static constexpr stVolley Of(eVolley kind) {
      stVolley v{};
      v.type = kind;
      return v;
    }

    constexpr stVolley Every(int32_t frames) const {
      stVolley v = *this;
      v.every = frames;
      return v;
    }
    constexpr stVolley Window(int32_t first, int32_t last) const {
      stVolley v = *this;
      v.from = first;
      v.to = last;
      return v;
    }
    constexpr stVolley Kinds(int32_t a, int32_t b, int32_t c) const {
      stVolley v = *this;
      v.kinds[0] = a;
      v.kinds[1] = b;
      v.kinds[2] = c;
      return v;
    }
    constexpr stVolley Kind(int32_t k) const { return Kinds(k, k, k); }
    constexpr stVolley Bullet(int32_t movePattern, float bulletSpeed, int32_t frames, float accel) const {
      stVolley v = *this;
      v.pattern = movePattern;
      v.speed = bulletSpeed;
      v.lifetime = frames;
      v.acceleration = accel;
      return v;
    }
    constexpr stVolley Moves(int32_t intValue, float floatValue) const {
      stVolley v = *this;
      v.moveInt = intValue;
      v.moveFloat = floatValue;
      return v;
    }
    constexpr stVolley Ring(int32_t angleStep, int32_t shots) const {
      stVolley v = *this;
      v.ringStep = angleStep;
      v.count = shots;
      return v;
    }
    constexpr stVolley RandomAngle() const {
      stVolley v = *this;
      v.randomAngle = true;
      return v;
    }
    constexpr stVolley AlphaAfter(int32_t value) const {
      stVolley v = *this;
      v.alpha = value;
      return v;
    }
  };
  struct stStep {
    FairyFlight::stAxisTest x[2];
    FairyFlight::stAxisTest y[2];
    FairyFlight::stPose pose;
    int32_t instead;  // drawing itself again gives this
    stVolley volley;
  };
  // Written as `stFight{}` and a chain of named setters.
  struct stFight {
    int32_t fade;                // alpha lost a frame in step 0
    int32_t firstMin, firstMax;  // the step drawn when step 0 ends
    int32_t nextMin, nextMax;    // the step drawn when a step ends
    int32_t afterFirstMin;       // the draw's low end when step 1 ends
    int32_t length;
    int32_t stepCount;
    stStep steps[5];

    constexpr stFight Fade(int32_t alphaPerFrame) const {
      stFight f = *this;
      f.fade = alphaPerFrame;
      return f;
    }
    constexpr stFight FirstDrawn(int32_t min, int32_t max) const {
      stFight f = *this;
      f.firstMin = min;
      f.firstMax = max;
      return f;
    }
    constexpr stFight NextDrawn(int32_t min, int32_t max, int32_t minAfterFirst) const {
      stFight f = *this;
      f.nextMin = min;
      f.nextMax = max;
      f.afterFirstMin = minAfterFirst;
      return f;
    }
    constexpr stFight Lasting(int32_t frames) const {
      stFight f = *this;
      f.length = frames;
      return f;
    }
    constexpr stFight Steps(std::initializer_list<stStep> list) const {
      stFight f = *this;
      f.stepCount = 0;
      for (const stStep& step : list) f.steps[f.stepCount++] = step;
      return f;
    }
  };
  struct stKind {
    stBossParams params;
    stFight fights[3];       // states 7, 9 and 11
    bool lateFightsLast;     // states 9 and 11 run at least kLateFightFrames
    bool restartAfterBreak;  // the step goes back to 0 when a break ends
  };
  static const stKind kKind;
  static stBossParams MirvParams(int32_t hp9, int32_t hp11);

  CActEnemyBossMirv() : CActEnemyBossMirv(kKind) {}

  void Setup(void* param) override;
  void UpdateAttack() override;
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetAlpha() const { return alpha_; }
  const stKind& Numbers() const { return kind_; }

 protected:
  explicit CActEnemyBossMirv(const stKind& kind);

  void ResetAttack() override;
  void OnBreak() override;
  void OnBreakEnd() override;
  void RunState() override;

  int32_t alpha_ = 255;

 private:
  void RunStep(const stFight& fight, int32_t step);
  void Volley(const stVolley& volley);
  void SpawnBigFairies();

  const stKind& kind_;  // static data of the class
};
