// The game's process entry: the engine owns it and calls the game's Init, Main and message hook.
#include "engine/app/VeskBoot.h"
#include "shell/TemporaryGame.h"

int main(int argc, char** argv) { return Vesk::Boot(argc, argv, TemporaryGame::Callbacks()); }
