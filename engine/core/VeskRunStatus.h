#pragma once
// How a run ends besides the window's close: outputs the run was asked for (screenshots, the state hash)
// that could not be written whole, and SIGINT / SIGTERM. Both end the frame loop the way closing the
// window does (Vesk::Run sees the request), so every file the run writes is closed whole.
#include <cstdint>
#include <string>

namespace Vesk {

constexpr int kExitOutputFailed = 3;  // a screenshot or the state hash could not be written whole

// Says what could not be written on stderr ("kovelin: <message>") and in the log, and asks the run to end.
// The process then exits with kExitOutputFailed.
void ReportOutputFailure(const std::string& message);
bool HasOutputFailed();

// Says why the run cannot go on (as above) and asks it to end; the process then exits with `exitCode`
// (the first one reported wins). For failures after the boot: a network game that cannot start, copies of a
// network game that went apart.
void ReportRunFailure(const std::string& message, int exitCode);
// As ReportRunFailure, for a failure said already (in the log, on standard error, in a box).
void EndRunFailed(int exitCode);
// 0 when nothing was reported.
int RunFailureExitCode();

// Asks the run to end: the next Vesk::Run closes the window as the user would (and keeps asking while a
// micro-thread holds the close back). Safe from a signal handler.
void RequestStop();
bool IsStopRequested();
// Whether the stop was asked for by SIGINT or SIGTERM.
bool WasStopSignalled();

// Whether the user closed the window while the main thread is kept from the message pump (a talk script
// that runs long): the probe looks for a close among the events not handled yet and leaves every one of them
// for the pump, which then closes the window as usual. The window installs it; without one, false. It may
// fetch the system's events: ask it at most every few milliseconds.
using CloseProbe = bool (*)();
void SetCloseProbe(CloseProbe probe);
bool IsCloseWaiting();

// SIGINT and SIGTERM call RequestStop; a second one ends the process at once (the default action), in case
// the run never reaches the message pump again. Restore puts back the actions found at Install.
void InstallStopSignals();
void RestoreStopSignals();

// The --screenshot requests of the launch options: the picture presented during frame `frame` (counted
// from 0, as Vesk::Run counts them) is written to each file asked for that frame. A failure is reported.
void WriteScreenshots(uint64_t frame, const uint32_t* argb, int width, int height, int pitch);
// At the end of a run: a screenshot of a frame that ran without presenting a picture is reported, and so is one
// of a frame the run never reached, with `whyEnded`, which completes "the run ended after frame N" ("when the
// game quit"). Each once.
void CheckScreenshotsWritten(uint64_t framesRun, const std::string& whyEnded);

// Back to a fresh process (no failure, no stop request, no close probe, no screenshot written). For tests
// and the boot.
void ResetRunStatus();

}  // namespace Vesk
