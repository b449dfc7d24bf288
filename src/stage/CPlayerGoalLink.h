#pragma once
// What the goal and the clear state do to a player that the player's own classes keep: lives added (with the
// monitor's tallies), the maximum power, whether the player already runs its goal walk (the forced-motion
// byte), and the forced walk the goal writes each frame while it lines the players up. The player classes
// register their operations here; until then the defaults below stand in.
#include <cstdint>
#include <functional>

class CActPlayer;

class CPlayerGoalLink {
 public:
  using AddLivesFn = std::function<void(CActPlayer& player, int32_t n)>;
  using MaxPowerFn = std::function<int32_t(CActPlayer& player)>;
  using InGoalRunFn = std::function<bool(CActPlayer& player)>;
  using ForcedWalkFn = std::function<void(CActPlayer& player, float velocityX, float fallAcceleration)>;

  struct stOps {
    AddLivesFn addLives;
    MaxPowerFn maxPower;
    InGoalRunFn inGoalRun;
    ForcedWalkFn forcedWalk;
  };
  // Empty members fall back on the defaults.
  static void Set(stOps ops);

  // Default: lives + n (at most 999); the monitor's balance and, for n >= 0, lives gained of the player's index.
  static void AddLives(CActPlayer& player, int32_t n);
  // Default: 3.
  static int32_t MaxPower(CActPlayer& player);
  // Default: the player's number is in the monitor's arrival list.
  static bool InGoalRun(CActPlayer& player);
  // Default: the player's x moves by the velocity (a stand-in walk; the fall is left to the player).
  static void ForcedWalk(CActPlayer& player, float velocityX, float fallAcceleration);
};
