/*
 * Passes a sound number straight on to the sound port.
 */
#include "src/shell/SoundRequest.h"

#include "src/shell/GamePorts.h"

void RequestSound(int32_t soundId) { GamePorts::Sounds().Request(soundId); }
