#pragma once
// What the objects that release other actors share (the item box, the houses, the disguised spawners): the
// one shot they fire, the enemy and object they hand their placement values to, the map chip, the fade of a
// disguise, and a bound on how many of its releases one spawner keeps alive.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CActBase;
class CActPlaced;

namespace SpawnerRelease {

// A float placement value cut toward zero; NaN gives 0 and a value no int holds is pinned.
int32_t CutToInt(float value);

// Move pattern 1, kind 0, leftward (0x8000) at 1 for 99999 frames; (x, y) is the corner the pool adds 25 to.
std::shared_ptr<CActBase> FireShot(float x, float y);
// The enemy `id` at the corner (x, y) with the spawner's values: mode = its int2, its speed, int1 = its
// float2 cut to an int. Null for an id the enemy factory makes nothing for.
std::shared_ptr<CActBase> SpawnEnemy(int32_t id, float x, float y, const CActPlaced& from);
// The object `id` at the corner (x, y), attached: mode = the spawner's int2, int1 = its speed cut, int2 = its
// float2 cut, speed and float2 0. Null for an id the factory makes nothing for.
std::shared_ptr<CActBase> SpawnObject(int32_t id, float x, float y, const CActPlaced& from);
// The map chip's actor with its tile corner at (x, y), attached.
std::shared_ptr<CActBase> SpawnChip(int32_t chip, float x, float y);

// One frame of a disguise's alpha. Near (distance <= reach): down by `step` while at or above `lowest`,
// never below 0; true once it is at 10 or less, when the disguise turns. Far: back up by 5, to 255.
bool StepFade(int32_t* alpha, float distance, float reach, int32_t step, int32_t lowest);

}  // namespace SpawnerRelease

// The actors one spawner released that are still alive. A stage file may give a spawner a period of one
// frame, and released enemies need not die; the bound keeps one spawner from filling the actor list.
class CSpawnedActors {
 public:
  static constexpr size_t kMaxLive = 64;

  // True when kMaxLive of the noted actors are alive (neither killed nor released).
  bool IsFull();
  // Notes a released actor; null is ignored.
  void Note(const std::shared_ptr<CActBase>& actor);
  size_t LiveCount();

 private:
  void Prune();
  std::vector<std::weak_ptr<CActBase>> live_;
};
