#include "src/objects/SwitchSupport.h"

#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CPlayerMonitor.h"

namespace SwitchSupport {

namespace {
constexpr int32_t kPressEffect = 75;
constexpr int32_t kSparkEffect = 9;
}  // namespace

bool stTouchers::Has(const CActBase* actor) const {
  for (int32_t i = 0; i < count; ++i) {
    if (actors[i] == actor) return true;
  }
  return false;
}

void stTouchers::Add(const CActBase* actor) {
  if (!actor || count >= kMax || Has(actor)) return;
  actors[count] = actor;
  serials[count] = actor->GetSerial();
  ++count;
}

void stTouchers::Visit(IFieldVisitor& f, const char* countName, const char* serialName) const {
  f.Field(countName, count);
  for (uint32_t serial : serials) f.Field(serialName, serial);
}

bool PressesFromAbove(CActPlayer* player, float top, const stTouchers& previous) {
  return player && top >= player->GetOldY() && !previous.Has(player);
}

void AnnouncePress(float x, float y, int32_t sound) {
  CActBase* const noOwner = nullptr;
  CEffectManager::GetInstance()->CreateEffect(x, y, kPressEffect, 0, 0, noOwner);
  CEffectManager::GetInstance()->CreateEffect(x, y, kSparkEffect, 0, 0, noOwner);
  RequestSound(sound);
}

bool PlayerBodyInside(float left, float top, float right, float bottom) {
  if (!CPlayerMonitor::HasInstance()) return false;
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  for (int32_t i = 0; i < CPlayerMonitor::kMaxPlayers; ++i) {
    CActPlayer* player = monitor->GetPlayer(i);
    if (!player || player->IsDead()) continue;
    const float* r = player->GetBodyRect();
    const float x = player->GetX(), y = player->GetY();
    if (x + r[0] < right && x + r[2] > left && y + r[1] < bottom && y + r[3] > top) return true;
  }
  return false;
}

}  // namespace SwitchSupport
