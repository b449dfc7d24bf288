#pragma once
// How actors and states of stage play ask the in-game state manager for the next state ("CStateIngameClear",
// "CStateIngameMapMove", ...): a change request due now, through the in-game state port.
#include <memory>

#include "src/shell/GamePorts.h"

// Passes `name` to the in-game state port; a null name asks for nothing.
void RequestIngameState(const char* name);

// The port's part for the composition root: forwards to the in-game state manager while one exists (the
// in-game scene), and drops the request otherwise.
std::shared_ptr<IIngameStateRequests> MakeIngameStateForwarder();
