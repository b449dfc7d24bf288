#pragma once
// Makes map objects (kind 1) from placement ids 140..299 (and 1000, a player's arm). The object family
// registers its creator here; until then, and for an id the creator does not make, nothing is made (logged
// once per id, not at every map load). What is made is not attached: the caller attaches it.
#include <cstdint>
#include <functional>
#include <memory>

class CActBase;

class CActObjectFactory {
 public:
  // (object id, x, y of the tile's top-left corner, mode, int 1, int 2, speed, float 2, int 3) -> the object
  // with kind, id, positions and placement values set and Setup run, or null for an id it does not make.
  using Creator = std::function<std::shared_ptr<CActBase>(int32_t id, float x, float y, int32_t mode, int32_t int1,
                                                          int32_t int2, float speed, float float2, int32_t int3)>;

  // An empty creator unregisters. Either way the ids already logged may be logged again.
  static void SetCreator(Creator creator);
  static bool HasCreator();
  static std::shared_ptr<CActBase> CreateObject(int32_t id, float x, float y, int32_t mode, int32_t int1, int32_t int2,
                                               float speed, float float2, int32_t int3);
};
