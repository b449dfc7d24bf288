/*
 * Routes four player operations through a replaceable table of callbacks: each call uses the
 * registered function when there is one, and otherwise a simple default that works on the player
 * and, where needed, the player monitor.
 */
#include "src/stage/CPlayerGoalLink.h"

#include <algorithm>
#include <utility>

#include "src/shell/SaveData.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CPlayerMonitor.h"

namespace {
CPlayerGoalLink::stOps& Ops() {
  static CPlayerGoalLink::stOps ops;
  return ops;
}
}  // namespace

void CPlayerGoalLink::Set(stOps ops) { Ops() = std::move(ops); }

void CPlayerGoalLink::AddLives(CActPlayer& player, int32_t n) {
  if (Ops().addLives) {
    Ops().addLives(player, n);
    return;
  }
  // Summed in 64 bits so that a large n cannot wrap before the clamp. The monitor is told the full
  // n even when the cap cuts it: 998 lives plus 5 give 999, yet the tallies receive 5.
  const int64_t lives = static_cast<int64_t>(player.GetLives()) + n;
  player.SetLives(static_cast<int32_t>(std::clamp<int64_t>(lives, INT32_MIN, kMaxLives)));
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  const int32_t index = player.GetPlayerIndex();
  if (index >= 0 && index < monitor->GetPlayerCount()) monitor->NoteLivesAdded(index, n);
}

int32_t CPlayerGoalLink::MaxPower(CActPlayer& player) { return Ops().maxPower ? Ops().maxPower(player) : 3; }

bool CPlayerGoalLink::InGoalRun(CActPlayer& player) {
  if (Ops().inGoalRun) return Ops().inGoalRun(player);
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  for (int32_t k = 0; k < monitor->GetIntCount(); ++k) {
    if (monitor->GetInt(k) == player.GetPlayerIndex()) return true;
  }
  return false;
}

void CPlayerGoalLink::ForcedWalk(CActPlayer& player, float velocityX, float fallAcceleration) {
  if (Ops().forcedWalk) {
    Ops().forcedWalk(player, velocityX, fallAcceleration);
    return;
  }
  player.SetOldPosition(player.GetX(), player.GetY());
  player.SetPosition(player.GetX() + velocityX, player.GetY());
}
