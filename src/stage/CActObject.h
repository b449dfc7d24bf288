#pragma once
// The base of map objects (kind 1): springs, floors and blocks, ladders, coins, checkpoints, the goal, lifts,
// switches, doors, spikes and the rest that stage data places (object ids 140..299), and a player's arm
// (1000). The object factory makes them; each registers its boxes with the collision manager anew every
// frame in its update, so an object that skips the registration cannot be touched that frame. Actor
// messages reach an object through its two receivers: the int replaces the mode value, the float the speed
// value, which is how switches drive blocks and gates.
#include <cstdint>

#include "src/stage/CActPlaced.h"
#include "src/stage/MoveTable.h"

class CActPlayer;
class CCollision;

class CActObject : public CActPlaced {
 public:
  // Event bits of the frame (CActBase's event word), cleared by the base update.
  static constexpr uint32_t kEventBitKilled = 1u << 4;     // event 4
  static constexpr uint32_t kEventBitMobTouch = 1u << 7;   // event 32
  static constexpr uint32_t kEventBitHeld = 1u << 8;       // held by an arm this frame (coins)
  static constexpr int32_t kObjectImage = 33;              // "img/dot/object.png"
  static constexpr int32_t kMapChipImage = 31;             // "img/dot/mapchip.png"
  static constexpr int32_t kFrontImage = 34;               // "img/dot/frontobj.png"
  static constexpr float kLeaveRadius = 1400.0f;           // the camera marker's
  static constexpr int32_t kDepth = 32767;

  CActObject();

  // Clears the frame's event bits and follows the camera (UpdateActivity). Most classes replace it.
  void Update() override;
  // The sprite at the position minus the camera's view position; nothing without a sprite.
  void Draw() override { DrawSprite(); }
  // Event 4 and event 32 are noted in the frame's event bits; every other code is ignored.
  void OnEvent(int32_t code) override;
  // Counters and step to 0 and the position to (0, 0).
  void ResetPosition() override;

  // The living player nearest by |dx| + |dy| (the lower index on a tie): stores |dx|, |dy| and its index;
  // with no living player index 0 and 10000 on both axes.
  void FindNearestPlayerAxis();

  // A player's body box (group 1, a box, owned by a player), or null: what most objects' callbacks act on.
  static CActPlayer* PlayerBody(CCollision* tested);

 protected:
  // Body rectangle (-20, -20) to (20, 20), neighbour-query rectangle (-30, -70) to (30, 70).
  void SetStandardTileBox();
  // The sprite drawn turned by the mode value read as a direction code: 2 down, 4 left, 6 right, others up.
  void ApplyDirectionTurn();
  static int32_t DirectionTurn(int32_t direction);
  // Registration of the body rectangle at the position, in the terrain list (solid or terrain-like) or the
  // body list.
  bool AddSolidBox(void (*hit)(CCollision*, CCollision*));
  bool AddTerrainBox(void (*hit)(CCollision*, CCollision*));
  bool AddBodyBox(void (*hit)(CCollision*, CCollision*), int32_t group);
  // The box the body rectangle gives at the position: left, top, right, bottom.
  float BoxLeft() const { return position_.x + bodyRect_[0]; }
  float BoxTop() const { return position_.y + bodyRect_[1]; }
  float BoxRight() const { return position_.x + bodyRect_[2]; }
  float BoxBottom() const { return position_.y + bodyRect_[3]; }
};
