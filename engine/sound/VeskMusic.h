#pragma once
// VeskMusic: the module-wide music library (CMusicLibrary) and the six entry points by which the game
// binds it. The game takes the table from GetExports, checks that every entry is there, starts the module,
// gives it the two data roots and asks it for players; see CMusicLibrary for what each entry does.
#include "engine/sound/CMusicLibrary.h"
#include "engine/sound/IMusicPlayer.h"

struct stMusicModuleExports {
  bool (*Init)();
  IMusicPlayer* (*CreateSoundPlayer)(const char* file, int flag);
  // Dormant: the game binds it and never calls it. Always null.
  IMusicPlayer* (*CreateSoundPlayerChain)(const char* const* files, int count, int flag);
  // Dormant: the game binds it and never calls it. Does nothing.
  void (*CommitChanges)();
  void (*SetRootPath)(int slot, const char* folder, const char* archive);
  void (*End)();
};

namespace VeskMusic {

// The table of the linked-in module; every entry is set.
const stMusicModuleExports* GetExports();

bool Init();
void End();
void SetRootPath(int slot, const char* folder, const char* archive);
IMusicPlayer* CreateSoundPlayer(const char* file, int flag);
IMusicPlayer* CreateSoundPlayerChain(const char* const* files, int count, int flag);
void CommitChanges();

// The module-wide instance (created on first use); ResetInstance ends and destroys it.
CMusicLibrary& Instance();
void ResetInstance();

}  // namespace VeskMusic
