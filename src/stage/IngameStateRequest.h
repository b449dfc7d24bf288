#pragma once
// How actors and states of stage play ask the in-game state manager for the next state ("CStateIngameClear",
// "CStateIngameMapMove", ...): a change request due now. The in-game scene installs the forwarder to its state
// manager; until then, and in tests that install nothing, a request is only logged (once per name).
#include <string>

using IngameStateRequestFn = void (*)(const char* name);

// Null restores the default (log only).
void SetIngameStateRequest(IngameStateRequestFn forward);
void RequestIngameState(const char* name);
