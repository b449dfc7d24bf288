// The game's process entry: the engine owns it and calls the game's Init, Main and message hook.
// One developer switch is handled here, before the engine starts: `--pack-test FILE [--program-dir DIR]`
// prints a MessagePack data file as text and exits.
#include <cstring>
#include <string>

#include "engine/app/VeskBoot.h"
#include "engine/core/VeskLog.h"
#include "platform/os/OsProcess.h"
#include "src/app/GameWiring.h"
#include "src/shell/DebugMenu.h"
#include "src/shell/GamePorts.h"
#include "src/shell/VeskMain.h"

namespace {

bool FindPackTest(int argc, char** argv, std::string* file, std::string* folder) {
  bool asked = false;
  *folder = OsProcess::ExecutableFolder();
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--pack-test") == 0) {
      *file = argv[++i];
      asked = true;
    } else if (std::strcmp(argv[i], "--program-dir") == 0) {
      *folder = argv[++i];
    }
  }
  return asked;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, folder;
  if (FindPackTest(argc, argv, &file, &folder)) return RunPackTestCommand(folder, file);
  WireGame();
  const int code = Vesk::Boot(argc, argv, GameCallbacks(argc, argv));
  // A start that failed may leave its log open; what is torn down at exit is no news.
  VeskLog::Close();
  GamePorts::VersionCheck().Stop();
  return code;
}
