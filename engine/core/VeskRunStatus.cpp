/*
 * Collects the reasons a run should end and the results it owes. Failures, signals and direct
 * requests all meet in one atomic stop flag that is polled through IsStopRequested, while the exit
 * code and the output failure are kept apart for the end of the process. Screenshots are tracked
 * by their position in the launch options: WriteScreenshots settles those whose frame is
 * presented, and CheckScreenshotsWritten reports what is still pending.
 */
#include "engine/core/VeskRunStatus.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "engine/core/VeskLaunchOptions.h"
#include "engine/core/VeskLog.h"
#include "platform/gpu/GpuPng.h"

namespace Vesk {
namespace {

// Lock-free, so the signal handler may set it.
std::atomic<bool> g_stop{false};
std::atomic<bool> g_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

CloseProbe g_closeProbe = nullptr;
bool g_outputFailed = false;
int g_failureCode = 0;
enum class eShot : uint8_t { Pending, Written, Said };  // Said: its failure is reported
std::vector<eShot> g_shots;                             // by index into the launch options' screenshots

const int kStopSignals[] = {SIGINT, SIGTERM};
struct sigaction g_previous[2];
bool g_installed = false;

void OnStopSignal(int) {
  // Stored before the stop flag, so code that sees the stop also sees that a signal caused it.
  g_signalled.store(true);
  g_stop.store(true);
}

}  // namespace

void ReportOutputFailure(const std::string& message) {
  // Said once: the log's own echo when it has one.
  if (!VeskLog::EchoesErrors()) std::fprintf(stderr, u8"kovelin: %s\n", message.c_str());
  VeskLog::StartLine();
  VeskLog::WriteError("%s", message.c_str());
  VeskLog::WriteLineEnd();
  g_outputFailed = true;
  RequestStop();
}

bool HasOutputFailed() { return g_outputFailed; }

void ReportRunFailure(const std::string& message, int exitCode) {
  // The log echoes errors on standard error.
  VeskLog::StartLine();
  VeskLog::WriteError("%s", message.c_str());
  VeskLog::WriteLineEnd();
  EndRunFailed(exitCode);
}

void EndRunFailed(int exitCode) {
  // 0 stands for no failure, so the first code other than 0 stays and later ones are ignored.
  if (g_failureCode == 0) g_failureCode = exitCode;
  RequestStop();
}

int RunFailureExitCode() { return g_failureCode; }

void RequestStop() { g_stop.store(true); }
bool IsStopRequested() { return g_stop.load(); }
bool WasStopSignalled() { return g_signalled.load(); }

void SetCloseProbe(CloseProbe probe) { g_closeProbe = probe; }
bool IsCloseWaiting() { return g_closeProbe != nullptr && g_closeProbe(); }

void InstallStopSignals() {
  // A second install would save this handler as the previous action, and the restore would then
  // put it back instead of the original.
  if (g_installed) return;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND puts the default action back as the first signal is delivered, which is how a
  // second one ends the process. SA_RESTART lets many interrupted system calls resume instead of
  // failing with EINTR.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  for (int i = 0; i < 2; ++i) sigaction(kStopSignals[i], &action, &g_previous[i]);
  g_installed = true;
}

void RestoreStopSignals() {
  if (!g_installed) return;
  for (int i = 0; i < 2; ++i) sigaction(kStopSignals[i], &g_previous[i], nullptr);
  g_installed = false;
}

void WriteScreenshots(uint64_t frame, const uint32_t* argb, int width, int height, int pitch) {
  const std::vector<stScreenshotRequest>& shots = GetLaunchOptions().screenshots;
  // Entries already settled keep their state; only added ones start as Pending.
  g_shots.resize(shots.size(), eShot::Pending);
  for (size_t i = 0; i < shots.size(); ++i) {
    if (shots[i].frame != frame) continue;
    std::string error;
    if (GpuPng::Write(shots[i].path, argb, width, height, pitch, true, &error)) {
      // A frame presented more than once writes its file each time, so the last picture stands.
      g_shots[i] = eShot::Written;
    } else {
      g_shots[i] = eShot::Said;
      ReportOutputFailure("cannot write the screenshot of frame " + std::to_string(frame) + ": " + error);
    }
  }
}

void CheckScreenshotsWritten(uint64_t framesRun, const std::string& whyEnded) {
  const std::vector<stScreenshotRequest>& shots = GetLaunchOptions().screenshots;
  g_shots.resize(shots.size(), eShot::Pending);
  // The zero case is split off because framesRun is unsigned and subtracting 1 would wrap.
  const std::string end = framesRun == 0 ? "the run ended before its first frame"
                                         : "the run ended after frame " + std::to_string(framesRun - 1);
  for (size_t i = 0; i < shots.size(); ++i) {
    if (g_shots[i] != eShot::Pending) continue;
    g_shots[i] = eShot::Said;
    // Frames count from 0: after 10 frames, a request for frame 9 ran without a picture, while one
    // for frame 10 was never reached.
    if (shots[i].frame < framesRun) {
      ReportOutputFailure("frame " + std::to_string(shots[i].frame) + " showed no picture: " + shots[i].path +
                          " was not written");
    } else {
      ReportOutputFailure("frame " + std::to_string(shots[i].frame) + " was never reached: " + end + " " + whyEnded +
                          "; " + shots[i].path + " was not written");
    }
  }
}

// Installed signal handlers and the actions saved for them are left as they are.
void ResetRunStatus() {
  g_failureCode = 0;
  g_stop.store(false);
  g_closeProbe = nullptr;
  g_signalled.store(false);
  g_outputFailed = false;
  g_shots.clear();
}

}  // namespace Vesk
