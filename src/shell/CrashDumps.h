#pragma once
// The game's crash reports: handlers of fatal signals installed at start-up, and a report for an
// exception caught at the frame loop or a network thread's boundary.
#include <string>

// Reports go to the program folder when it takes a new file, else to the save folder. Installs the
// handlers of fatal signals and of an exception that escapes everything (std::terminate). Call once,
// early in start-up, on the main thread. False when a signal handler could not be installed.
bool InstallCrashHandlers(const std::string& programFolder, const std::string& saveFolder);

// Report kinds of the callers: the frame loop and the network threads and jobs.
constexpr int kCrashKindFrameLoop = 2;
constexpr int kCrashKindNetwork = 3;

// Writes a report for the exception being handled: call it inside a catch block (outside one, the
// report says no exception was active). Returns the report's path, empty when nothing was written.
// The caller's guarded code then ends as it would have.
std::string WriteMiniDump(int kind);
