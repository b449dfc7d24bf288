#pragma once
// The game's composition root: what the process wires before the engine boots. Every later part the game
// reaches goes through a port (src/shell/GamePorts.h); what is not wired keeps its null object and is named
// in the log at start-up.

// Ports, then families; main calls it once, before the engine boots.
void WireGame();

// Each port that has a part built; the rest keep their null objects.
void InstallPorts();

// Stage play's families add their entries to the actor factories; a new family adds its line here.
void RegisterFamilies();
