#pragma once
// The engine owns the process entry. Vesk::Boot prepares the process, starts the engine services in a
// fixed order, calls the game's Init, Main and message hook, and takes everything down again. Every
// failure on the way to the first frame ends the program with a message box.
//
// The order: file system, game Init (names the pack files, sets the application name, screen and
// services), log and 3D system, single instance, window and the device-free services, game Main (which
// starts the device through Vesk::Initialize and runs the frame loop), then the closing steps.
//
// Each of Boot, InitializeServices, Initialize and Finalize is a table of named steps. A test can make any
// step fail by name (stBootEnvironment::failStep) and see every step that ran (trace).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/app/VeskMessageBox.h"
#include "engine/core/VeskLaunchOptions.h"
#include "platform/input/IInputProvider.h"
#include "platform/os/IClock.h"
#include "platform/video/IVideoBackend.h"

namespace Vesk {

// The game's three functions.
struct stUserCallbacks {
  // Configures the engine (name, screen, frame rate, services, pack files) for the run's settings, which
  // the boot built once from the switches. False ends the program at once, without the closing steps.
  std::function<bool(const stRunSettings& settings)> init;
  // Starts the engine (Vesk::Initialize), runs the frame loop until Vesk::Run returns false, and takes the
  // game down. Its result is not used.
  std::function<int(int argc, char** argv)> main;
  // Sees every window message first; its result is not used.
  std::function<bool(uint32_t msg, uintptr_t wparam, intptr_t lparam)> messageProc;
  // The start is failing and its box comes next (see ReportStartFailure): the game may open its log, so that
  // the box's text is kept where a box cannot be shown. Called at most once a run.
  std::function<void()> startFailed;
};

// What the boot runs on. Empty members are filled from the launch options: with --headless always the
// fake clock, headless video, scripted input and null audio unless given.
struct stBootEnvironment {
  std::shared_ptr<IClock> clock;
  std::shared_ptr<IVideoBackend> video;
  std::shared_ptr<IMessageBoxSink> messageBox;
  std::shared_ptr<IInputProvider> input;  // null: the devices (SDL)
  bool nullAudio = false;                  // sound into memory instead of the sound card
  std::string lockFolder;       // the single-instance lock; empty: the game's (SetInstanceLock), else the default
  bool bindProcessor = false;   // bind the main thread to the first processor (best effort)
  // Test seams: true makes the named step fail without running it; trace is told of every step it runs.
  std::function<bool(const std::string& step)> failStep;
  std::function<void(const std::string& step)> trace;
};

constexpr int kExitStartFailed = 1;  // the program could not start (after its message box)
constexpr int kExitBadSwitch = 2;    // a bad command-line switch

// The backends the options ask for: headless -> fake clock, headless video, null audio and scripted input;
// else the monotonic clock, SDL video, the sound card, the input devices and processor binding. An input
// file (--input) gives scripted input in either case. False with the reason when the input file is bad.
bool MakeBootEnvironment(const stLaunchOptions& options, stBootEnvironment* environment, std::string* error);

// The process entry: parses the switches (--help prints the help; a bad switch prints the reason and
// returns kExitBadSwitch), then boots. Returns the process exit code.
int Boot(int argc, char** argv, const stUserCallbacks& user);
// The boot itself, on given options and environment. It builds the run settings (stRunSettings) once,
// reading the clock only for a run without a fixed seed, seeds the random source with them and hands them
// to the game's Init. Returns the quit message's code after a normal
// end, kExitStartFailed when the program could not start.
int Boot(int argc, char** argv, const stUserCallbacks& user, const stLaunchOptions& options,
         stBootEnvironment environment);

// Called before a box that ends the start (the boot calls it for its own steps; the game for the boxes of its
// Init). Unless another copy holds the instance lock, this copy takes it and the game's startFailed runs: a
// refused copy never writes into the running copy's files.
void ReportStartFailure();

// The services that need no device: window, text entry, key frames, sockets, micro-threads, 3D slots.
bool InitializeServices();
// Called by the game's Main first: the device and every device service, then the frame clock restart.
bool Initialize();
// Stops what Initialize and InitializeServices started; does nothing unless the engine was started.
void Finalize();

// Back to the state of a fresh process: the log and the dormant services, the 3D system, settings, window,
// frame clock (on a monotonic clock), options, message box sink and the step hooks. For tests.
void ResetEngineState();

}  // namespace Vesk
