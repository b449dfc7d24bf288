#pragma once
// A collectable (object ids 247..251): by its mode value a coin (0), a big coin (1), a power-up (2), full
// power (3) or an extra life (4); the id does not matter. A player touching it gets the item's event, the
// coin sounds, bursts into effects and goes. A coin with a speed value or placement int1 moves: it jumps
// up by int1, walks at its speed, falls under gravity and is pushed by terrain; otherwise it hangs where it
// was placed. A coin of any other kind is invisible and cannot be collected. A grabbing arm may hold it
// (status byte); it stops while held and falls again once let go.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjCoin : public CActObject {
 public:
  enum eKind : int32_t { kCoin = 0, kBigCoin = 1, kPowerUp = 2, kFullPower = 3, kExtraLife = 4, kKindCount = 5 };

  // What collecting an item of a kind does: the event to the player and the coin (13 + kind), the sound and
  // a ring of effects, `count` of them at angles first, first + step, ...
  struct stKindRow {
    int32_t event;
    int32_t sound;
    int32_t effect;
    int32_t count;
    int32_t firstAngle;
    int32_t angleStep;
    int32_t second;
  };
  static const stKindRow kKinds[kKindCount];

  CActObjCoin() = default;

  void Setup(void* param) override;
  void Update() override;
  void OnEvent(int32_t code) override;
  void AfterCollision() override;
  void ResetPosition() override {}

  // The hit callback of the coin's box: (tested record, the coin's record).
  static void CoinHit(CCollision* tested, CCollision* own);

  // The kind's row, or null for a mode value outside the table.
  const stKindRow* Kind() const;
  // Moving coins fall and are pushed by terrain; resting ones hang and move only when carried.
  bool IsMoving() const { return speed_ != 0.0f || placementInt1_ != 0; }
};
