#pragma once
// How the in-game talk state reaches the talk-scene manager, which is not part of the stage: four function
// slots its owner fills. With nothing installed a talk finishes at once (said in the log once), so a stage
// that asks for a talk goes on playing.
#include <cstdint>
#include <functional>
#include <string>

class CStateHash;

struct stTalkSeam {
  std::function<void(int32_t talkNumber)> beginScenario;
  std::function<void()> update;
  std::function<bool()> isFinished;
  std::function<void()> draw;
};

namespace TalkSeam {
// Replaces every slot (empty slots: the do-nothing talk).
void Install(stTalkSeam seam);
bool IsInstalled();

void BeginScenario(int32_t talkNumber);
void Update();
// True without a manager.
bool IsFinished();
void Draw();

// What the seam keeps between frames, for the frame hash and the state dump (one line, no line end): whether
// a manager is installed, whether a talk was begun and not yet answered finished, and the number of the
// last talk begun (0 before any, and after an Install).
void HashState(CStateHash& hash);
std::string DumpState();
}  // namespace TalkSeam
