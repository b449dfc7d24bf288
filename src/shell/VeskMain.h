#pragma once
// The game's three functions for the engine: Init (configure the engine, size the tables, read the saves,
// create the main task manager), Main (start the engine's device services, set the game up, run the frame
// loop until the window closes, take the game down) and the window-message hook.
//
// Set-up and shut-down are tables of named steps in a fixed order; a test sees every step that runs
// through SetMainTrace. What lies above the shell (stage play, the scenes, the later subsystems) is reached
// through the ports (GamePorts.h); set-up starts by logging every port that is still unwired.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/app/VeskBoot.h"

// The game's functions for Vesk::Boot; `argc`/`argv` are what the process was started with (the
// updater hand-over reads "-pid" and "-update" from them).
Vesk::stUserCallbacks GameCallbacks(int argc, char** argv);

// `settings`: the seeds and folders of the run, as the boot built them.
bool UserInit(int argc, char** argv, const Vesk::stRunSettings& settings);
int UserMain(int argc, char** argv);
int RunMainLoop();
bool UserMessageProc(uint32_t msg, uintptr_t wparam, intptr_t lparam);

// The text behind a frame's state hash, one line per part (scene, fade and random source, buttons, the
// per-run state) and per actor: what --state-dump writes and the network desync check compares.
std::string DumpFrame(uint64_t frame);

// Image slots 0 to 61 and the shared image cache, as the game's set-up fills them.
void PreloadImages();

// Set when no valid global save was read at start-up: the first scene is the first-boot scene.
bool& FirstBootFlag();

// Keys pressed (WM_KEYDOWN) in this frame, by virtual-key code 0 to 254; cleared at the end of each frame.
constexpr int kPressedKeyCount = 255;
uint8_t* PressedKeys();
bool WasKeyPressed(int virtualKey);

// The dialog font made at set-up for the text-entry screens (-1 before).
int GetDialogFont();
// The game camera (-1 before set-up and after shut-down).
int GetGameCamera();

// The x87 precision and rounding the game asks for. On x86-64 every float operation of ours goes through
// SSE with the project's fixed flags, so there is nothing to set; the calls stay where the game makes them.
void SetGameFloatControl();

class IFrameHost;
// The frame's steps on the engine and the game; network play runs its own frame over them.
IFrameHost& GameFrameHost();

class IFadePainter;
// The fade painter port's part: the screen fade's squares from the wipe image (image slot 61).
std::shared_ptr<IFadePainter> MakeWipeFadePainter();

// Tests: told the name of every set-up and shut-down step as it runs; null turns it off.
void SetMainTrace(std::function<void(const char* step)> trace);
