#pragma once
// Fandor's minion (enemy id 412): a walking, jumping shooter that plays the script its mode value names (0 to
// 5, chosen by the boss), then bursts; modes 3 to 5 repeat until the boss's integer 20 arrives, which bursts
// every minion of the id. It cannot be stomped or shot and is harmless to touch; its shots are not. Each
// mode is a list of cues (src/bosses/FandorCommon.h) on the frame counter, so the alternate version (id 414)
// is the same minion with other lists.
#include <cstdint>

#include "src/bosses/FandorCommon.h"
#include "src/stage/CActEnemyBase.h"

// One mode's script: its cues and its gravity.
struct stFandorMinionMode {
  stFandorCues cues;
  float gravity;
};

class CActEnemyZakoFandor : public CActEnemyBase {
 public:
  static constexpr int32_t kAimAlpha = 80;
  static constexpr uint32_t kColour = 0xE1FFFFFFu;  // white at alpha 225
  static constexpr int32_t kModes = 6;

  CActEnemyZakoFandor();

  void Setup(void* param) override;
  // Events, flags and activity; the frame counter; the mode's script with its gravity; the move, the body box
  // and the sprite.
  void Update() override;
  // Only while awake: the sprite and the aim marker.
  void Draw() override;
  // The base's reset, then one hit point, the frame counter at 0 and the picture by the speed's sign.
  void ResetPosition() override;
  // The boss's event rule.
  void OnEvent(int32_t code) override;

  int32_t GetFrameCounter() const { return frameCounter_; }

  void VisitFields(IFieldVisitor& visit) const override;

 protected:
  explicit CActEnemyZakoFandor(const stFandorMinionMode (&modes)[kModes]);

 private:
  // One frame of the mode's script, its gravity included; false once the minion has burst.
  bool RunScript();
  // Six sparks around it, then it is gone.
  void Burst();

  const stFandorMinionMode (&modes_)[kModes];  // static data of the class
  int32_t frameCounter_ = 0;
};
