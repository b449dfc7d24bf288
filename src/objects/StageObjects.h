#pragma once
// The map objects built so far (the goal, ids 270 and 271, and the map-move door, id 260), made the way the
// object factory makes every object: kind 1, the id, the three positions 20 units into the tile, the
// placement values, then Setup. InstallCreator registers them with CActObjectFactory.
#include <cstdint>
#include <memory>

class CActBase;

namespace StageObjects {

// (object id, tile corner x, y, mode, int 1, int 2, speed, float 2, int 3) -> the object, or null for an id
// not built here.
std::shared_ptr<CActBase> Create(int32_t id, float x, float y, int32_t mode, int32_t int1, int32_t int2, float speed,
                                 float float2, int32_t int3);
void InstallCreator();

}  // namespace StageObjects
