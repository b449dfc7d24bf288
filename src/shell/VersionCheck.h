#pragma once
// The installed version, the background check for a newer one, and the start-up hand-over from the updater
// ("-pid", the swap of the updater's pending copy). Main thread only, except the check's own thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/GamePorts.h"

namespace VersionCheck {

constexpr int64_t kCheckIntervalSeconds = 180;
constexpr const char* kVersionFile = "Version.dat";
constexpr const char* kUpdateUrlFile = "UpdateURL.dat";
constexpr const char* kUpdaterName = "KovelinUpdater";
constexpr const char* kPendingUpdaterName = "KovelinUpdater.new";

// Reads the first line of a version text (file or server reply): a UTF-8 byte-order mark and the line end
// (LF, CR LF or a lone CR) are dropped; the rest must be decimal digits only, at most 2^63-1. The updater
// reads the file with the same platform function (VersionText::Parse), so both agree on one value.
bool ParseVersionText(const std::string& text, uint64_t* version);

// The program folder (default: the engine's, which --program-dir sets, else the executable's); tests point
// it elsewhere.
void SetProgramFolder(const std::string& folder);
std::string ProgramFolder();
// The wall clock in seconds (default: time()); tests replace it.
void SetClock(std::function<int64_t()> clock);

// Reads "Version.dat"; on any failure the local version keeps its value.
void InitLocalVersion();
uint64_t LocalVersion();

// Reads "UpdateURL.dat" and starts the check, or sets NoUpdateCheck when there is no address.
void StartUpdateCheck();
bool NoUpdateCheck();
// Starts the thread unless a check began less than 180 s ago or one still runs. True when it started.
bool StartVersionCheck(const std::string& url);
// True when no check runs (a finished thread is joined here).
bool PollVersionCheck();
// The newest version the server named; 0 until a check has succeeded.
uint64_t RemoteVersion();
// True once a finished check found a version above the local one.
bool NewerVersionAvailable();
// Waits for a running check (bounded by the request's own time-outs). Called at shut-down.
void StopVersionCheck();

// Fetches and reads the version list; false (remote stays unknown) on any failure, also for an address the
// updater would refuse (neither https nor plain http to this machine), which is logged.
bool FetchRemoteVersion(const std::string& url, uint64_t* version);

// Puts the pending updater copy in place of the updater. True when there was none or the swap succeeded.
bool SwapUpdaterExecutable(std::string* error);

// Waits until process `pid` has ended, at most `timeoutMs`. True when it ended (or never existed).
bool WaitForProcessExit(int pid, int timeoutMs);

// The start-up hand-over: waits for "-pid <id>", swaps in a pending updater. A failed swap is logged and
// the game starts normally; it never restarts itself, so "-update" cannot loop. Always true (go on).
bool HandOver(int argc, char** argv);

// "-pid <this process's id>", the argument the updater waits on.
std::string MakePidArgument();
// Starts `program` with `args` (argv[1...]) without waiting for it. 0 on success, else the errno of the
// failure. Linux has no elevation to shed: this is a plain start.
int LaunchProgram(const std::string& program, const std::vector<std::string>& args, int* childPid = nullptr);

// This check as the game's version-check port.
std::shared_ptr<IVersionCheck> MakePort();

// Back to the state before any call (tests).
void ResetForTest();

}  // namespace VersionCheck
