#pragma once
// Makes enemies and bosses (kind 2) from placement ids 1..139 and the others' ids. The enemy family
// registers its creator here; until then, and for an id the creator does not make, nothing is made (logged
// once per id, not at every map load). What is made is not attached: the caller attaches it.
#include <cstdint>
#include <functional>
#include <memory>

class CActBase;

class CActEnemyFactory {
 public:
  // (enemy id, x, y of the tile's top-left corner, mode, int 1, int 2, speed, float 2, int 3) -> the enemy
  // with kind, id, positions and placement values set and Setup run, or null for an id it does not make.
  using Creator = std::function<std::shared_ptr<CActBase>(int32_t id, float x, float y, int32_t mode, int32_t int1,
                                                          int32_t int2, float speed, float float2, int32_t int3)>;

  // An empty creator unregisters. Either way the ids already logged may be logged again.
  static void SetCreator(Creator creator);
  static bool HasCreator();
  static std::shared_ptr<CActBase> CreateEnemy(int32_t id, float x, float y, int32_t mode, int32_t int1, int32_t int2,
                                               float speed, float float2, int32_t int3);
  // CreateEnemy, then attached to the actor manager (when there is one): for enemies made during play.
  // Null for an id below 1 or one nothing makes.
  static std::shared_ptr<CActBase> SpawnEnemy(int32_t id, float x, float y, int32_t mode, int32_t int1, int32_t int2,
                                              float speed, float float2, int32_t int3);
};
