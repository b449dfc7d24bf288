#pragma once
// The map objects built so far, registered with the object factory: the goal (ids 270 and 271) and the
// map-move door (id 260). A new object class adds its line to RegisterEntries.
namespace StageObjects {

void RegisterEntries();

}  // namespace StageObjects
