#include "src/stage/IngameStateRequest.h"

#include <set>

#include "engine/core/VeskLog.h"

namespace {

IngameStateRequestFn& Forward() {
  static IngameStateRequestFn forward = nullptr;
  return forward;
}

// The goal repeats its request every frame until the state changes: log each name once, not each frame.
void LogOnly(const char* name) {
  static std::set<std::string> logged;
  if (logged.insert(name).second) VeskLog::Write("in-game state request \"%s\": no state manager listens", name);
}

}  // namespace

void SetIngameStateRequest(IngameStateRequestFn forward) { Forward() = forward; }

void RequestIngameState(const char* name) {
  if (!name) return;
  if (Forward()) {
    Forward()(name);
  } else {
    LogOnly(name);
  }
}
