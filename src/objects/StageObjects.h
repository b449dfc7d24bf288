#pragma once
// The map objects built so far, registered with the object factory: the springs, the spikes and special
// floors, the goal and the map-move door. A new object class adds its lines to RegisterEntries.
namespace StageObjects {

void RegisterEntries();

}  // namespace StageObjects
