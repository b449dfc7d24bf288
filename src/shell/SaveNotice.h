#pragma once
// A notice over every screen for a few seconds after a save during play failed: the player sees that the
// progress was not kept, and why. It is only drawn and counted down; nothing of the simulation reads it,
// so a copy whose disk is full plays on exactly as the others.
#include <string>
#include <vector>

constexpr int kSaveNoticeFrames = 360;  // six seconds: it outlasts the fade into the next screen

// The notice's first words for a save of the progress; the key map and the room settings have their own.
constexpr const char* kProgressNotSaved = "The progress was NOT saved";
constexpr const char* kProgressNotKept = "the progress since the last save is not kept";

// Shows (or renews) the notice: the file `path` was not written, with errno `error`; `headline` says what
// was not saved (files of different kinds failing together are said as "Files were NOT saved").
void ShowSaveFailureNotice(const std::string& path, int error, const char* headline = kProgressNotSaved);
// How every write of a save-folder file that fails is told: a log line (echoed on standard error)
// "<where>: <path> was not written: <reason>; <consequence>", and the notice with `headline`.
void ReportSaveWriteFailure(const char* where, const std::string& path, int error,
                            const char* headline = kProgressNotSaved, const char* consequence = kProgressNotKept);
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
