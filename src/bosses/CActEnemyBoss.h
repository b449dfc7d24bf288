#pragma once
// The base of every boss: one frame-counted machine, written once and fed by each boss's numbers. The boss
// waits for a player to come near, asks for its opening talk, fights in up to three fight states with a break
// between them (its attack script, UpdateAttack, runs once a frame while a fight lasts), bursts when beaten,
// asks for its closing talks and then, every frame, for the clear. The machine only moves forward; a beaten
// boss is never removed by its own code and ignores the dead flag (the next state change clears it).
#include <cstdint>

#include "src/stage/CActEnemyBase.h"

class CCollision;

enum eBossState : int32_t {
  kBossWait = 0,
  kBossOpeningTalk = 1,
  kBossClosingTalk = 2,
  kBossSecondClosingTalk = 3,
  kBossFight1 = 7,
  kBossBreak1 = 8,
  kBossFight2 = 9,
  kBossBreak2 = 10,
  kBossFight3 = 11,
  kBossBurst = 22,
  kBossClear = 23,
};

// What a boss's own numbers are for the shared machine.
struct stBossParams {
  float wakeDx = 0.0f;           // |dx| to the nearest player at or below which it wakes
  float wakeDy = -1.0f;          // when 0 or more, |dy| must be at or below it as well
  bool waitFacesLeft = false;    // animation 1 while waiting
  int32_t talks[3] = {0, 0, 0};  // opening, closing, second closing (0: none)
  int32_t music = 20;            // the music kind the first fight starts
  int32_t fights = 3;            // 1 to 3 fight states
  int32_t hitPoints[3][4] = {};  // per fight state, by player count 1..4
  int32_t breakFrames = 60;
  bool dropsItems = false;  // power-up items at each break
  bool clearSound = true;   // the break sound on the clear's first frame
  const char* clearState = "CStateIngameClear";
};

class CActEnemyBoss : public CActEnemyBase {
 public:
  static constexpr int32_t kImage = 45;      // "img/dot/enemy.png"
  static constexpr int32_t kBreakSound = 6;  // "SE/bossbrake.wav"
  static constexpr int32_t kBurstRingEffect = 47;
  static constexpr int32_t kBurstStarEffect = 48;
  static constexpr int32_t kBurstSparkEffect = 49;
  static constexpr int32_t kItemObjectId = 247;
  static constexpr int32_t kItemKindPowerUp = 2;
  static constexpr int32_t kBurstFrames = 60;

  explicit CActEnemyBoss(const stBossParams& params);

  // One power-up item per player still in play, thrown up from the boss.
  virtual void DropItems();
  // A change of state: its frames, the invincibility and the dead flag start afresh; the attack step stays.
  virtual void SetState(int32_t state);
  // The attack script of the current fight state: empty here.
  virtual void UpdateAttack() {}
  // Every player still in play takes no more damage (the last fight is over).
  virtual void ProtectPlayers();

  // The shared machine; boss classes run their attack through UpdateAttack.
  void Update() override;
  // The sprite at its screen position, whatever the state.
  void Draw() override;
  // Event bits; head bump and landing stop the fall; a push from the side turns the boss.
  void OnEvent(int32_t code) override;
  // OnEvent's rule on another enemy's fields, for the minions that share it (they are not bosses): the
  // enemy base's event bits, then a stop of the fall or a turn.
  static void EventRule(CActEnemyBase& actor, int32_t code, float& vy, float& facing);
  void Setup(void* param) override;
  // A boss is never moved back to its start.
  void ResetPosition() override {}
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetState() const { return state_; }
  int32_t GetStateFrames() const { return stateFrames_; }
  int32_t GetAttackStep() const { return attackStep_; }
  int32_t GetStepFrames() const { return stepFrames_; }
  const stBossParams& GetParams() const { return params_; }

  // Body-box callbacks of the attack scripts (tested record, the boss's box); only a player's body box of
  // another owner counts. Stomped from above the box's centre line: the player lands and bounces, the boss
  // takes event 7 and one stomp damage; from the side nothing.
  static void BossBodyHit(CCollision* tested, CCollision* own);
  // The sound, sparks, stars and rings of a break around (x + 20, y + 30): what BreakBurst plays at the boss,
  // for actors of a boss's fight that burst where they stand.
  static void BreakBurstAt(float x, float y);
  // As BossBodyHit, but nothing at all while the boss is invincible.
  static void GuardedBossBodyHit(CCollision* tested, CCollision* own);
  // The player takes one hit from any side.
  static void HurtingBodyHit(CCollision* tested, CCollision* own);
  // Nothing: the box only stands in the body list.
  static void HarmlessBodyHit(CCollision*, CCollision*) {}

 protected:
  // The flag bits a boss raises every frame (bit 4 terrain, 5 shots, 6 arm, 7 big fuzzballs).
  virtual void RaiseFlags() {}
  // The fight's attack fields back to 0 on a fight state's first frame; classes clear their own after these.
  virtual void ResetAttack();
  // What a boss does besides the burst and the items on a break's first frame.
  virtual void OnBreak() {}
  // After the change to the next fight state on the frame a break ends.
  virtual void OnBreakEnd() {}
  // A fight state is lost (its hit points ran out): called before the change to `next`.
  virtual void OnFightLost(int32_t next) { (void)next; }
  // One frame of the current state; a boss whose states differ handles those and hands the rest on.
  virtual void RunState();
  // The sound, sparks, stars and rings of a break and of the defeat.
  void BreakBurst();
  // The fight state's hit points for the run's player count; a count above 4 keeps the present ones.
  void SetFightHitPoints(int32_t fightIndex);

  // The step clock: one more frame in the present attack step (it stops at the largest count).
  void TickStep() {
    if (stepFrames_ < INT32_MAX) ++stepFrames_;
  }
  // Moves to `step`; its clock starts again at 0.
  void GoToStep(int32_t step) {
    attackStep_ = step;
    stepFrames_ = 0;
  }
  // The present fight state's index (0..2), or -1 outside the fights.
  int32_t FightIndex() const;
  // One frame of a table of steps, each with an `int32_t bound` and an `int32_t next`: the present step runs
  // through `run`, and once its clock passes the bound the script goes on to `next`. The steps are looked at
  // in ascending order, so a step that moves on to a later one lets it run its frame 0 at once.
  template <typename Step, typename Run>
  void RunStepTable(const Step* steps, int32_t count, Run&& run) {
    for (int32_t s = 0; s < count; ++s) {
      if (attackStep_ != s) continue;
      const Step& step = steps[s];
      run(step);
      if (stepFrames_ > step.bound) GoToStep(step.next);
    }
  }

  int32_t state_ = kBossWait;
  int32_t stateFrames_ = 0;
  int32_t attackStep_ = 0;
  int32_t stepFrames_ = 0;

 private:
  void AskForTalk(int32_t talk);
  // The fight after `fightIndex` (0..2), or the burst when it was the last.
  int32_t AfterFight(int32_t fightIndex) const;

  stBossParams params_;
};
