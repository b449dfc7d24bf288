#pragma once
// The map objects' entries in the object factory: one class per id (ids 140..299 of stage placements, and 1000,
// the arm a player throws). A new object class adds its lines to RegisterEntries; an id without a line makes
// nothing. The hint bubbles' creator (placements of kind 232) is installed with them.
namespace StageObjects {

void RegisterEntries();

}  // namespace StageObjects
