#pragma once
// The racing bosses: they never attack, they run away (one to the right along the stage, one straight up)
// and the players must catch up and stomp them; one stomp ends a fight state. A runner speeds up while a
// player is close, up to a cap that falls as its stamina runs down, slows to a minimum when the players fall
// back and nearly stops when they are far behind. The four racers share this script and differ in the numbers
// of their stRacerParams, their axis and their drawing.
#include <cstdint>

#include "src/bosses/CActEnemyBoss.h"

struct stAnimEntry;

class CActEnemyBossRacer : public CActEnemyBoss {
 public:
  static constexpr int32_t kAnimations = 6;
  static constexpr int32_t kAnimRun = 0;
  static constexpr int32_t kAnimHurt = 4;
  static constexpr int32_t kInvincibleFrames = 60;
  // The body box is shown only from this frame of a fight state on: a fresh runner cannot be caught at once.
  static constexpr int32_t kBodyFromFrame = 60;
  static constexpr float kAcceleration = 0.1f;

  // One fight state's numbers. The cap while a player is close is stamina x capFactor + capBase.
  struct stRunFight {
    float startSpeed;
    float minSpeed;  // the middle-distance slow-down stops here
    float stamina;
    float capFactor;
    float capBase;
    float staminaFloor;  // the stamina stops one below it
    float middleSlowDown;
    float farLimit;  // far behind it slows down to this
    float farSlowDown;
    float extraSlowDown;  // with the stamina spent and the cap reached, close by (0: none)
    float farSetting;     // used when setsFarSpeed: the speed once at or below the far limit

    // Named setters: a racer writes the numbers its fights share once and each fight's own after them.
    constexpr stRunFight Start(float speed) const {
      stRunFight f = *this;
      f.startSpeed = speed;
      return f;
    }
    constexpr stRunFight Minimum(float speed) const {
      stRunFight f = *this;
      f.minSpeed = speed;
      return f;
    }
    constexpr stRunFight Stamina(float value, float floor) const {
      stRunFight f = *this;
      f.stamina = value;
      f.staminaFloor = floor;
      return f;
    }
    constexpr stRunFight Cap(float factor, float base) const {
      stRunFight f = *this;
      f.capFactor = factor;
      f.capBase = base;
      return f;
    }
    constexpr stRunFight MiddleSlowDown(float value) const {
      stRunFight f = *this;
      f.middleSlowDown = value;
      return f;
    }
    constexpr stRunFight Far(float limit, float slowDown) const {
      stRunFight f = *this;
      f.farLimit = limit;
      f.farSlowDown = slowDown;
      return f;
    }
    constexpr stRunFight ExtraSlowDown(float value) const {
      stRunFight f = *this;
      f.extraSlowDown = value;
      return f;
    }
    constexpr stRunFight FarSetting(float speed) const {
      stRunFight f = *this;
      f.farSetting = speed;
      return f;
    }
  };

  struct stRacerParams {
    stBossParams boss;
    int32_t image;
    const stAnimEntry* anims;  // kAnimations entries, static data
    bool upwards;              // flies up (|dy| to the nearest player) instead of running right (|dx|)
    bool armPasses;            // flag bit 6 as well
    bool hurtLeavingLastFight;
    bool setsFarSpeed;
    float nearDistance;
    float farDistance;
    stRunFight fights[3];  // states 7, 9, 11
  };

  explicit CActEnemyBossRacer(const stRacerParams& params);

  // What every racer shares of the machine: it wakes with a player within 400 across, fights three times
  // with one hit point each, breaks for 30 frames with no items, and starts music 21.
  static stBossParams MachineParams(int32_t openingTalk, int32_t closingTalk, bool waitFacesLeft);

  void Setup(void* param) override;
  // The runner script of the current fight state.
  void UpdateAttack() override;
  void VisitFields(IFieldVisitor& visit) const override;

  float GetMinSpeed() const { return minSpeed_; }
  float GetRunSpeed() const { return runSpeed_; }
  float GetStamina() const { return stamina_; }
  const stRacerParams& GetRacerParams() const { return racer_; }
  // The numbers of the current fight state (the first outside the fights).
  const stRunFight& CurrentFight() const;

 protected:
  void RaiseFlags() override;
  void ResetAttack() override;
  void OnBreak() override;
  void OnFightLost(int32_t next) override;
  void RunState() override;
  // The sprite as the base draws it, see-through (alpha 0x77) while invincible; the sprite keeps its colour.
  void DrawFadingWhileInvincible() const;
  // The aim marker at the racers' alpha while the runner can be fought or is between fights.
  void DrawAimMarkerInFight() const;

  float minSpeed_ = 0.0f;
  float runSpeed_ = 0.0f;
  float stamina_ = 0.0f;

 private:
  stRacerParams racer_;
};
