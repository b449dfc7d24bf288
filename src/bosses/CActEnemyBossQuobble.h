#pragma once
// The first boss (id 120). Players cannot hurt it: their shots pass through and its body does nothing; only a
// strike from something else (a big shell's slide) still takes a fight's one hit point. Each fight state
// spawns pendulums on its first frame, and the state ends when they are beaten and have told the boss (an int
// 10, and in the second fight also a float 10 from the second pendulum). It drifts and shoots meanwhile. The
// machine is the boss base's; besides, it drops items at the defeat as at the breaks, leaves an extra item when
// the first break ends, and brings the stage music back before its last talk.
// CActEnemyBossQuobbleUra derives from it with its own numbers and script.
#include <cstdint>

#include "src/bosses/CActEnemyBoss.h"
#include "src/shell/BulletShot.h"

class CActEnemyBossQuobble : public CActEnemyBoss {
 public:
  static constexpr int32_t kSheet = 35;  // "img/dot/chara/quobble.png"
  static constexpr int32_t kSetupHitPoints = 999;
  static constexpr int32_t kInvincibleFrames = 60;
  static constexpr int32_t kShotSound = 44;
  static constexpr int32_t kMessage = 10;  // what a beaten pendulum sends, as an int or a float
  static constexpr int32_t kAimAlpha = 100;
  static constexpr int32_t kStageMusic = 1;  // the first world's stage music
  static constexpr int32_t kBreakItemId = 249;
  static constexpr int32_t kAimedPattern = 6;

  // A pendulum a fight state spawns on its first frame: id, placement point, mode.
  struct stSpawn {
    int32_t id;
    float x, y;
    int32_t mode;
  };
  struct stQuobbleKind {
    stBossParams params;
    stSpawn spawns[3][2];  // by fight state
    int32_t spawnCounts[3];
  };
  static const stQuobbleKind kKind;
  // kKind's values, for the alternate version to start from (kKind may not be made yet while statics are).
  static stQuobbleKind NormalKind();

  CActEnemyBossQuobble() : CActEnemyBossQuobble(kKind) {}

  void Setup(void* param) override;
  // The attack script: position written directly, the harmless body box registered every frame.
  void UpdateAttack() override;
  // The sprite; the aim marker as well in the first and the last fight state.
  void Draw() override;
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetScriptFrames() const { return scriptFrames_; }
  const stQuobbleKind& Numbers() const { return kind_; }

 protected:
  explicit CActEnemyBossQuobble(const stQuobbleKind& kind) : CActEnemyBoss(kind.params), kind_(kind) {}

  void RaiseFlags() override;
  // Script frames back to 0 and the state's pendulums spawned.
  void ResetAttack() override;
  // The message int is cleared so that a message of the last fight cannot end the next; the first break also
  // leaves the extra item.
  void OnBreakEnd() override;
  void RunState() override;

  // The fight state's end test: the int message, and in the second fight the float as well.
  bool Told() const;
  // A shot aimed at the nearest player and turned by `offset`; it lives 99999 frames unless told otherwise.
  static constexpr stShot Aimed(int32_t kind, float speed) {
    return stShot::Move(kAimedPattern).Kind(kind).Speed(speed).Lifetime(99999);
  }
  void AimedShot(const stShot& shot, int32_t offset) const;
  // `count` shots from the ring point at angles step x k, k = 1..count.
  void Ring(const stShot& shot, int32_t step, int32_t count) const;
  void CountScriptFrame();
  void AddHarmlessBody();

  int32_t scriptFrames_ = 0;

 private:
  void MakeBreakItem();

  const stQuobbleKind& kind_;  // static data of the class
};
