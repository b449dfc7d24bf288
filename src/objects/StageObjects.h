#pragma once
// The map objects' entries in the object factory: one class per id (ids 140..299 of stage placements, and 1000,
// the arm a player throws). A new object class adds its lines to RegisterEntries; an id without a line makes
// nothing. The hint bubbles (placements of kind 232) are the map objects' too, made through a port the game wires.
#include <memory>

class IHintBubbles;

namespace StageObjects {

void RegisterEntries();
// The hint bubbles port's part: one short-message object per hint placement.
std::shared_ptr<IHintBubbles> MakeHintBubbles();

}  // namespace StageObjects
