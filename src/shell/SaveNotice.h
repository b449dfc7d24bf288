#pragma once
// A notice over every screen for a few seconds after a save during play failed: the player sees that the
// progress was not kept, and why. It is only drawn and counted down; nothing of the simulation reads it,
// so a copy whose disk is full plays on exactly as the others.
#include <string>
#include <vector>

constexpr int kSaveNoticeFrames = 360;  // six seconds: it outlasts the fade into the next screen

// Shows (or renews) the notice: the file `path` was not written, with errno `error`.
void ShowSaveFailureNotice(const std::string& path, int error);
// Once a frame: counts the notice down.
void TickSaveNotice();
// The notice's lines; empty when none is shown.
std::vector<std::string> SaveNoticeLines();
void ClearSaveNotice();
// Draws the notice, when one is shown, over whatever the frame holds (fade included).
void DrawSaveNotice();
