/*
 * Passes the stage's talk calls on to the functions Install was given and keeps a small record of
 * the talk beside them. The state sits in function-local statics built on first use, so Install
 * may also run during start-up. BeginScenario marks the talk running; apart from a new Install, a
 * true answer from IsFinished is what clears the mark, so the caller has to keep polling.
 */
#include "src/stage/TalkSeam.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "engine/core/VeskLog.h"
#include "src/shell/StateHash.h"

namespace {
stTalkSeam& Seam() {
  static stTalkSeam seam;
  return seam;
}
bool& Noted() {
  static bool noted = false;
  return noted;
}
struct stTalkProgress {
  bool running = false;
  int32_t number = 0;
};
stTalkProgress& Progress() {
  static stTalkProgress progress;
  return progress;
}
}  // namespace

namespace TalkSeam {

void Install(stTalkSeam seam) {
  Seam() = std::move(seam);
  Noted() = false;
  Progress() = stTalkProgress{};
}

bool IsInstalled() { return static_cast<bool>(Seam().isFinished); }

void BeginScenario(int32_t talkNumber) {
  Progress() = stTalkProgress{true, talkNumber};
  if (Seam().beginScenario) {
    Seam().beginScenario(talkNumber);
  } else if (!Noted()) {
    // At most one log line per Install, which clears the flag again.
    Noted() = true;
    VeskLog::Write("talk %d asked for; no talk manager is installed, so the talk ends at once",
                   static_cast<int>(talkNumber));
  }
}

void Update() {
  if (Seam().update) Seam().update();
}

bool IsFinished() {
  // An empty slot answers true, so running falls at the first poll, while number stays for the
  // hash and dump.
  const bool finished = Seam().isFinished ? Seam().isFinished() : true;
  if (finished) Progress().running = false;
  return finished;
}

void Draw() {
  if (Seam().draw) Seam().draw();
}

void HashState(CStateHash& hash) {
  hash.AddValue(static_cast<uint8_t>(IsInstalled()));
  hash.AddValue(static_cast<uint8_t>(Progress().running));
  hash.AddValue(Progress().number);
}

std::string DumpState() {
  char text[96];
  std::snprintf(text, sizeof text, "talk seam installed=%d running=%d number=%" PRId32, IsInstalled() ? 1 : 0,
                Progress().running ? 1 : 0, Progress().number);
  return text;
}

}  // namespace TalkSeam
