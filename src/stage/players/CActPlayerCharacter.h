#pragma once
// What the four player characters share on top of the player actor: the Setup from a tuning record, the
// power-dependent costs of their specials, and the effects, sounds and shots they make.
#include <cstdint>
#include <memory>

#include "src/stage/CActPlayer.h"
#include "src/stage/players/PlayerCharacterData.h"

class CActBulletBase;

class CActPlayerCharacter : public CActPlayer {
 public:
  // Power at or above which a special may start.
  static constexpr int32_t kSpecialPower = 2;

  explicit CActPlayerCharacter(const stCharacterTuning& tuning) : tuning_(tuning) {}

  // The player's Setup (index, controller), then the character's body, gauge, tables and sprite.
  void Setup(void* param) override;

  const stCharacterTuning& GetTuning() const { return tuning_; }

 protected:
  // 1 facing right, -1 facing left.
  float FacingSign() { return IsFacingLeft() ? -1.0f : 1.0f; }
  // The right-facing state, +1 when facing left.
  int32_t Faced(int32_t rightState) { return IsFacingLeft() ? rightState + 1 : rightState; }
  bool SpecialPressed() const { return HasInput(kInputSpecialPressed); }
  bool SpecialHeld() const { return HasInput(kInputSpecialHeld); }
  // The first cost at power 3, the second at power 2, nothing at any other power.
  void PayByPower(float atPower3, float atPower2);
  // An effect of the frame (nothing without an effect pool); the owner, when given, is this player.
  void Effect(float x, float y, int32_t kind, int32_t parameter, int32_t c, bool owned = false);
  static void Sound(int32_t slot);
  // A shot that skips this player; null when the pool had no bullet free.
  std::shared_ptr<CActBulletBase> Shoot(int32_t pattern, int32_t bulletKind, float x, float y, float speed,
                                        int32_t angle, int32_t lifetime);
  // The colour variant the sheets and shots use: 0 when out of 0..3.
  int32_t SheetVariant() {
    const int32_t v = GetColourVariant();
    return v >= 0 && v <= 3 ? v : 0;
  }
  // The state group of the current action (22..25 -> 22, ...), for handlers shared by ground and air.
  bool InStates(int32_t first, int32_t last) const { return action_ >= first && action_ <= last; }

  const stCharacterTuning& tuning_;
};
