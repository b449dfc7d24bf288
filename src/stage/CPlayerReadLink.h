#pragma once
// What the display and the effects read of a player that the player's own classes keep: the special gauge
// and the action state. The player characters register their readers here; until then both read 0.
#include <cstdint>
#include <functional>

class CActBase;
class CActPlayer;

class CPlayerReadLink {
 public:
  using GaugeFn = std::function<int32_t(CActPlayer& player)>;
  using ActionStateFn = std::function<int32_t(CActBase& actor)>;
  // Empty functions unregister.
  static void Set(GaugeFn gauge, ActionStateFn actionState);
  static int32_t Gauge(CActPlayer& player);
  static int32_t ActionState(CActBase& actor);
};
