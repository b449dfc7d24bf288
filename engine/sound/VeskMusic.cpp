/*
 * Forwards plain functions to one lazily made CMusicLibrary and offers them as a table of function
 * pointers.
 */
#include "engine/sound/VeskMusic.h"

#include <memory>

namespace VeskMusic {
namespace {

std::unique_ptr<CMusicLibrary>& Holder() {
  static std::unique_ptr<CMusicLibrary> instance;
  return instance;
}

}  // namespace

CMusicLibrary& Instance() {
  auto& h = Holder();
  if (!h) h = std::make_unique<CMusicLibrary>();
  return *h;
}

// References from an earlier Instance() dangle after this; the next call builds a fresh library.
void ResetInstance() { Holder().reset(); }

bool Init() { return Instance().Init(); }
void End() { Instance().End(); }
void SetRootPath(int slot, const char* folder, const char* archive) { Instance().SetRootPath(slot, folder, archive); }
IMusicPlayer* CreateSoundPlayer(const char* file, int flag) { return Instance().CreateSoundPlayer(file, flag); }
IMusicPlayer* CreateSoundPlayerChain(const char* const*, int, int) { return nullptr; }
void CommitChanges() {}

// Entries follow the struct's field order. CommitChanges and End share a type, so swapping them
// would still compile.
const stMusicModuleExports* GetExports() {
  static const stMusicModuleExports exports{&Init,          &CreateSoundPlayer, &CreateSoundPlayerChain,
                                            &CommitChanges, &SetRootPath,       &End};
  return &exports;
}

}  // namespace VeskMusic
