#pragma once
// A notice over every screen for a few seconds after a save during play failed: the player sees that the
// progress was not kept, and why. It is only drawn and counted down; nothing of the simulation reads it,
// so a copy whose disk is full plays on exactly as the others.
#include <string>
#include <vector>

constexpr int kSaveNoticeFrames = 360;  // six seconds: it outlasts the fade into the next screen

// Shows (or renews) the notice: the file `path` was not written, with errno `error`.
void ShowSaveFailureNotice(const std::string& path, int error);
// How every save that fails is told: a log line (echoed on standard error) "<where>: <path> was not written:
// <reason>; ...", and the notice.
void ReportSaveWriteFailure(const char* where, const std::string& path, int error);
// Tells each save-folder file found damaged since the last call (TakeDamagedSaves): a log line (echoed on
// standard error) and a box with DamagedSaveText, since the game goes on from an older copy or the defaults.
void ReportDamagedSaves();
// Once a frame: counts the notice down.
void TickSaveNotice();
// The notice's lines; empty when none is shown.
std::vector<std::string> SaveNoticeLines();
void ClearSaveNotice();
// Draws the notice, when one is shown, over whatever the frame holds (fade included).
void DrawSaveNotice();
