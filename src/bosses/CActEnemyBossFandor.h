#pragma once
// The boss Fandor (enemy id 125), who fights on foot: it runs and jumps across the arena's floor, fires single
// shots, fans and rings, calls in its minions (id 412) and, at each break, drops power-up items and tells its
// minions to burst. Stomps and the players' shots beat it. Its alternate version derives from it and changes
// only the numbers and the three attack scripts.
#include <cstdint>

#include "src/bosses/CActEnemyBoss.h"

class CActEnemyBossFandor : public CActEnemyBoss {
 public:
  static constexpr int32_t kMinionId = 412;
  static constexpr int32_t kInvincibleFrames = 30;

  CActEnemyBossFandor();

  void Setup(void* param) override;
  // One frame of the fight state's script: the step frames, the state's block, the move by the speeds, the
  // body box.
  void UpdateAttack() override;

 protected:
  CActEnemyBossFandor(const stBossParams& params, int32_t minionId);

  // The minions of the fight that ended burst, whether or not any exist.
  void OnBreak() override;
  // The blocks of fight states 7, 9 and 11; each adds its own gravity.
  virtual void FirstFight();
  virtual void SecondFight();
  virtual void ThirdFight();

  // The script's small actions.
  void Aim() { FindNearestPlayer(); }
  bool PlayerOnRight() const;
  // The animation pair's member that faces the player, by the stored angle.
  void FaceThePlayer(int32_t pair);
  // Toward the player's side at `speed` with the running pictures.
  void RunToThePlayer(float speed);
  // Away from x = `middle`: left (running left) from it or beyond, else right.
  void RunFrom(float middle, float speed);
  // An aimed shot of kind 26 at an offset from the aim.
  void AimedShot(int32_t offset, int32_t lifetime);
  // Straight toward the player's side with the shooting picture.
  void SideShot();
  void CallMinion(int32_t mode);
  // A rabbit (enemy id 20) at the fixed point (1400, 1400), walking at `speed`.
  void SendRabbit(float speed);

  int32_t minionId_;
};
