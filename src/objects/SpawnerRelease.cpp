/*
 * Collects what is needed to release other actors: helpers that fill a placement or bullet
 * description and pass it to the matching factory, the fade step of a disguise, and a list that
 * counts the releases still alive. The caller has to ask IsFull before a release and pass the new
 * actor to Note, which itself enforces no limit.
 */
#include "src/objects/SpawnerRelease.h"

#include <algorithm>
#include <cmath>

#include "src/stage/CActBulletFactory.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActMapFactory.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CActPlaced.h"

namespace SpawnerRelease {

namespace {

constexpr int32_t kShotPattern = 1;
constexpr int32_t kShotKind = 0;
constexpr float kShotSpeed = 1.0f;
constexpr int32_t kShotAngle = 0x8000;
constexpr int32_t kShotLifetime = 99999;

void Attach(const std::shared_ptr<CActBase>& actor) {
  if (actor && CActManager::HasInstance()) CActManager::GetInstance()->AttachActor(actor);
}

}  // namespace

int32_t CutToInt(float value) {
  // Converting NaN or an out-of-range float to an int is undefined in C++, so these values are
  // caught first. The upper test uses 2147483648 because a float cannot hold INT32_MAX exactly. In
  // range, 3.9 gives 3 and -3.9 gives -3.
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

std::shared_ptr<CActBase> FireShot(float x, float y) {
  return CActBulletFactory::CreateBullet({kShotPattern, kShotKind, kShotSpeed, kShotLifetime}, x, y, kShotAngle);
}

std::shared_ptr<CActBase> SpawnEnemy(int32_t id, float x, float y, const CActPlaced& from) {
  stPlacement p;
  p.id = id;
  p.x = x;
  p.y = y;
  p.mode = from.GetPlacementInt2();
  p.speed = from.GetSpeed();
  p.int1 = CutToInt(from.GetPlacementFloat2());
  return CActEnemyFactory::SpawnEnemy(p);
}

std::shared_ptr<CActBase> SpawnObject(int32_t id, float x, float y, const CActPlaced& from) {
  stPlacement p;
  p.id = id;
  p.x = x;
  p.y = y;
  p.mode = from.GetPlacementInt2();
  p.int1 = CutToInt(from.GetSpeed());
  p.int2 = CutToInt(from.GetPlacementFloat2());
  return CActObjectFactory::SpawnObject(p);
}

std::shared_ptr<CActBase> SpawnChip(int32_t chip, float x, float y) {
  std::shared_ptr<CActBase> made = CActMapFactory::Create(chip, x, y);
  Attach(made);
  return made;
}

bool StepFade(int32_t* alpha, float distance, float reach, int32_t step, int32_t lowest) {
  if (distance <= reach) {
    // With step 5 and lowest 100, an alpha of 104 drops to 99 and stays there, so the result does
    // not become true; a full fade needs a lowest small enough to let alpha reach 10.
    if (*alpha >= lowest) *alpha -= step;
    if (*alpha < 1) *alpha = 0;
    return *alpha <= 10;
  }
  if (*alpha <= 253) *alpha += 5;
  if (*alpha > 254) *alpha = 255;
  return false;
}

}  // namespace SpawnerRelease

void CSpawnedActors::Prune() {
  // The weak pointers do not keep an actor alive, and one that is killed but still held elsewhere
  // is dropped from the count as well.
  live_.erase(std::remove_if(live_.begin(), live_.end(),
                             [](const std::weak_ptr<CActBase>& w) {
                               const std::shared_ptr<CActBase> actor = w.lock();
                               return !actor || actor->IsKilled();
                             }),
              live_.end());
}

bool CSpawnedActors::IsFull() { return LiveCount() >= kMaxLive; }

size_t CSpawnedActors::LiveCount() {
  Prune();
  return live_.size();
}

void CSpawnedActors::Note(const std::shared_ptr<CActBase>& actor) {
  if (actor) live_.push_back(actor);
}
