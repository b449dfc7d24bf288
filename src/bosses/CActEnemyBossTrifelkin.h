#pragma once
// The three-fairy fight's group boss (enemy id 131): one of the fairies, and the one that runs the fight. Its
// two fight states start the two companions (ids 132 and 133) by message (1, then 5); each state ends only
// once the boss itself has taken its few hits (it then waits in step 10, out of reach) and both companions
// have reported (an int 10 from the first, a float 10 from the second, into the boss's received values). In
// a fight it fades out, then flies between fixed points of the arena, fading in at each new step and firing
// three-bullet volleys. The alternate group (id 111) runs the same script with its own numbers
// (CActEnemyBossTrifelkinUra).
#include <cstdint>

#include "src/bosses/CActEnemyBoss.h"
#include "src/bosses/FairyFlight.h"

class CActEnemyBossTrifelkin : public CActEnemyBoss {
 public:
  static constexpr int32_t kId = 131;
  static constexpr int32_t kHitPoints = 900;
  static constexpr int32_t kInvincibleFrames = 60;
  static constexpr int32_t kBeatenStep = 10;
  static constexpr int32_t kReport = 10;             // the first companion's int
  static constexpr float kFloatReport = 10.0f;       // the second companion's float
  static constexpr int32_t kStartFirstPattern = 1;   // to the companions, entering state 7
  static constexpr int32_t kStartSecondPattern = 5;  // entering state 9

  // One step of a fight: where it flies, its poses, its length, the step that replaces drawing itself again,
  // when it fires and the kinds of its volley's bullets (angle 0, -spread, +spread). Written as a chain of
  // named setters on `stStep{}`.
  struct stStep {
    FairyFlight::stAxisTest x[2];
    FairyFlight::stAxisTest y[2];
    FairyFlight::stPose pose;
    int32_t length;
    int32_t instead;
    int32_t every;  // the volley when the step counter is divisible by it
    int32_t kinds[3];

    constexpr stStep Flies(FairyFlight::stAxisTest x0, FairyFlight::stAxisTest x1, FairyFlight::stAxisTest y0,
                           FairyFlight::stAxisTest y1) const {
      return FairyFlight::Route(*this, x0, x1, y0, y1);
    }
    constexpr stStep Poses(FairyFlight::stPose p) const {
      stStep s = *this;
      s.pose = p;
      return s;
    }
    constexpr stStep Lasting(int32_t frames, int32_t insteadOfItself) const {
      stStep s = *this;
      s.length = frames;
      s.instead = insteadOfItself;
      return s;
    }
    constexpr stStep Fires(int32_t frames, int32_t straight, int32_t left, int32_t right) const {
      stStep s = *this;
      s.every = frames;
      s.kinds[0] = straight;
      s.kinds[1] = left;
      s.kinds[2] = right;
      return s;
    }
  };
  // One fight state's numbers.
  struct stFight {
    int32_t beatenAt;  // hit points at or below which the boss is beaten
    int32_t fade;      // alpha lost a frame in step 0
    stStep steps[4];
    int32_t volleyFrom = 0;  // the volley only with the step counter in from..to (to below 0: always)
    int32_t volleyTo = -1;
    bool randomPair;  // two bullets of kinds[0] at -rand and +rand instead of three
    int32_t spread;
    float speed;
    int32_t moveInt;

    constexpr stFight BeatenAt(int32_t hitPoints, int32_t fadeOut) const {
      stFight f = *this;
      f.beatenAt = hitPoints;
      f.fade = fadeOut;
      return f;
    }
    constexpr stFight Steps(const stStep& a, const stStep& b, const stStep& c, const stStep& d) const {
      stFight f = *this;
      f.steps[0] = a;
      f.steps[1] = b;
      f.steps[2] = c;
      f.steps[3] = d;
      return f;
    }
    constexpr stFight Window(int32_t from, int32_t to) const {
      stFight f = *this;
      f.volleyFrom = from;
      f.volleyTo = to;
      return f;
    }
    constexpr stFight Spread(int32_t angle) const {
      stFight f = *this;
      f.spread = angle;
      return f;
    }
    constexpr stFight RandomPair() const {
      stFight f = *this;
      f.randomPair = true;
      return f;
    }
    constexpr stFight Bullets(float bulletSpeed, int32_t bulletInt) const {
      stFight f = *this;
      f.speed = bulletSpeed;
      f.moveInt = bulletInt;
      return f;
    }
  };
  struct stKind {
    int32_t self, first, second;  // ids: the boss and its companions
    stBossParams params;
    stFight fights[2];  // states 7 and 9
    int32_t volleyAlpha;
  };
  static const stKind kKind;
  // The machine's numbers of both groups; only the second closing talk differs.
  static stBossParams GroupParams(int32_t secondClosingTalk);

  CActEnemyBossTrifelkin() : CActEnemyBossTrifelkin(kKind) {}

  void Setup(void* param) override;
  void UpdateAttack() override;
  // The sprite, then the aim marker at the alpha, in every state.
  void Draw() override;
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetAlpha() const { return alpha_; }
  const stKind& Numbers() const { return kind_; }

 protected:
  explicit CActEnemyBossTrifelkin(const stKind& kind);

  void RaiseFlags() override;
  void ResetAttack() override;
  void OnBreak() override;
  void RunState() override;

  int32_t alpha_ = 255;

 private:
  void RunStep(const stFight& fight, int32_t step);
  void Volley(const stFight& fight, const stStep& step);
  void RunBeaten();

  const stKind& kind_;  // static data of the class
};
