// The game's process entry: the engine owns it and calls the game's Init, Main and message hook.
// One developer switch is handled here, before the engine starts: `--pack-test FILE [--program-dir DIR]`
// prints a MessagePack data file as text and exits.
#include <cstring>
#include <string>

#include "engine/app/VeskBoot.h"
#include "objects/StageObjects.h"
#include "platform/os/OsProcess.h"
#include "scenes/StageSelectMap.h"
#include "shell/DebugMenu.h"
#include "shell/VersionCheck.h"
#include "shell/VeskMain.h"
#include "stage/CActMap.h"
#include "stage/CActPlayer.h"
#include "stage/CCameraObject.h"
#include "stage/CIngameConstant.h"
#include "stage/CStageInfo.h"
#include "stage/players/PlayerCharacters.h"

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
  VersionCheck::InstallSeams();
  RunState::InstallSeams();
  StageFiles::InstallSeams();
  InstallStageSelectSeams();
  // Stage play's families register with the actor factories and the camera link as they exist.
  CActMap::RegisterEntries();
  CCameraObject::RegisterLink();
  StageObjects::RegisterEntries();
  CActPlayer::InstallSeams();
  PlayerCharacters::Register();
  const int code = Vesk::Boot(argc, argv, GameCallbacks(argc, argv));
  VersionCheck::StopVersionCheck();
  return code;
}
