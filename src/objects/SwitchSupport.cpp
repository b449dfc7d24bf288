/*
 * Holds the parts of a press: a list of touching actors, the test that compares a touch with the
 * previous frame's list, and the announcement. The caller keeps both lists.
 */
#include "src/objects/SwitchSupport.h"

#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CEffectManager.h"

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
  // All four serials are written whatever the count, with 0 in places not yet used, so the number
  // of fields is the same in each frame.
  for (uint32_t serial : serials) f.Field(serialName, serial);
}

bool PressesFromAbove(CActPlayer* player, float top, const stTouchers& previous) {
  // A player standing on the switch is in the previous list, so it cannot press again until it has
  // been off for a frame.
  return player && top >= player->GetOldY() && !previous.Has(player);
}

void AnnouncePress(float x, float y, int32_t sound) {
  CActBase* const noOwner = nullptr;
  CEffectManager::GetInstance()->CreateEffect(x, y, kPressEffect, 0, 0, noOwner);
  CEffectManager::GetInstance()->CreateEffect(x, y, kSparkEffect, 0, 0, noOwner);
  RequestSound(sound);
}

}  // namespace SwitchSupport
