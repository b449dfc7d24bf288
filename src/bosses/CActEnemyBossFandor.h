#pragma once
// The boss Fandor (enemy id 125), who fights on foot: it runs and jumps across the arena's floor, fires single
// shots, fans and rings, calls in its minions (id 412) and, at each break, drops power-up items and tells its
// minions to burst. Stomps and the players' shots beat it. Each fight is a table of steps, each step a list
// of cues (src/bosses/FandorCommon.h), so the alternate version is the same machine with other tables.
#include <cstddef>
#include <cstdint>

#include "src/bosses/CActEnemyBoss.h"
#include "src/bosses/FandorCommon.h"

// A step of a fight: its cues on the step frames, its own gravity, and the step that follows once its last
// frame has run.
struct stFandorStep {
  stFandorCues cues;
  float gravity;
  int32_t bound;  // the step ends once its step frames pass this
  int32_t next;
};

struct stFandorFight {
  const stFandorStep* steps;
  int32_t count;
  float gravity;  // after the steps, every frame
  bool fallPose;  // once falling at 1.0 or faster, the jumping picture of the way it moves
};

struct stFandorScript {
  int32_t minionId;
  stFandorFight fights[3];
};

namespace FandorCues {
// A step whose last frame is `last`; then `next` runs its frame 0 in the same frame when it comes later.
template <std::size_t N>
constexpr stFandorStep Step(const stFandorCue (&cues)[N], int32_t last, int32_t next, float gravity = 0.0f) {
  return {List(cues), gravity, last - 1, next};
}
// The cues both versions share: a flash and a call for one minion in mode 0 or 1, and three minions at once.
inline constexpr stFandorCue kCallAMinion[] = {At(120, Flash()), At(120, Sound(kCallSound)), At(120, CallMinion(-1))};
inline constexpr stFandorCue kThreeMinions[] = {At(20, CallMinion(3)), At(20, CallMinion(4)), At(20, CallMinion(5))};
template <std::size_t N>
constexpr stFandorFight Fight(const stFandorStep (&steps)[N], float gravity, bool fallPose = false) {
  return {steps, static_cast<int32_t>(N), gravity, fallPose};
}
}  // namespace FandorCues

class CActEnemyBossFandor : public CActEnemyBoss {
 public:
  static constexpr int32_t kMinionId = 412;
  static constexpr int32_t kInvincibleFrames = 30;

  CActEnemyBossFandor();

  void Setup(void* param) override;
  // One frame of the fight state's script: the step frames, the fight's step table and gravity, the move by
  // the speeds, the body box.
  void UpdateAttack() override;

 protected:
  CActEnemyBossFandor(const stBossParams& params, const stFandorScript& script);
  // The numbers both versions share, with their hit points by fight and player count; the alternate has no
  // second closing talk.
  static stBossParams Params(const int32_t (&hitPoints)[3][4], bool secondClosingTalk);

  // The minions of the fight that ended burst, whether or not any exist.
  void OnBreak() override;

 private:
  void RunCues(const stFandorCues& cues);
  // A rabbit (enemy id 20) at the fixed point (1400, 1400), walking at `speed`.
  void SendRabbit(float speed);

  const stFandorScript& script_;  // static data of the class
};
