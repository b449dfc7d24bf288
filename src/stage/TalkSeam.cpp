#include "src/stage/TalkSeam.h"

#include <utility>

#include "engine/core/VeskLog.h"

namespace {
stTalkSeam& Seam() {
  static stTalkSeam seam;
  return seam;
}
bool& Noted() {
  static bool noted = false;
  return noted;
}
}  // namespace

namespace TalkSeam {

void Install(stTalkSeam seam) {
  Seam() = std::move(seam);
  Noted() = false;
}

bool IsInstalled() { return static_cast<bool>(Seam().isFinished); }

void BeginScenario(int32_t talkNumber) {
  if (Seam().beginScenario) {
    Seam().beginScenario(talkNumber);
  } else if (!Noted()) {
    Noted() = true;
    VeskLog::Write("talk %d asked for; no talk manager is installed, so the talk ends at once",
                   static_cast<int>(talkNumber));
  }
}

void Update() {
  if (Seam().update) Seam().update();
}

bool IsFinished() { return Seam().isFinished ? Seam().isFinished() : true; }

void Draw() {
  if (Seam().draw) Seam().draw();
}

}  // namespace TalkSeam
