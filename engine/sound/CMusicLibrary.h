#pragma once
// The music module linked into the program: finds Ogg Vorbis tracks in its two root slots (folders of
// loose files and PACK archives, searched as the engine's file system searches), streams them from file
// records through CMusicStream into the engine's mixer, and hands out one IMusicPlayer per track.
// Nothing of a track is read whole into memory.
//
// The game reaches the module-wide instance through VeskMusic; tests make their own.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/file/CFileSystem.h"
#include "engine/sound/IMusicPlayer.h"
#include "platform/audio/CMixer.h"
#include "platform/audio/CMusicStream.h"

class CMusicLibrary {
 public:
  static constexpr int kRootSlotCount = 2;
  static constexpr int kPlayerFlagStream = 1;  // the only kind of player: streamed from the file

  CMusicLibrary();
  ~CMusicLibrary();  // ends; players not yet released stay valid until they are
  CMusicLibrary(const CMusicLibrary&) = delete;
  CMusicLibrary& operator=(const CMusicLibrary&) = delete;

  // Options, before Init. The mixer and decode mode default to the engine's sound service at Init: its
  // mixer, decoded on pull while the null output renders on the main thread, by a decode thread per
  // track otherwise. The program folder (base of the root paths) defaults to the engine file system's.
  void SetMixer(std::shared_ptr<CMixer> mixer, eMusicDecode mode);
  void SetProgramFolder(const std::string& folder);

  // False when there is no mixer (the sound service is not running). Starting again first ends.
  bool Init();
  // Stops every player still open and forgets the root paths; creating players fails until the next
  // Init. Players already made may still be released (and must be, by their owners).
  void End();
  bool IsStarted() const { return started_; }

  // Root slot 0 or 1: a folder of loose files and a PACK archive, relative to the program folder. Slot 0
  // is searched before slot 1. Any other slot is refused (false, logged).
  bool SetRootPath(int slot, const char* folder, const char* archive);

  // A stopped player for the named track (either separator, any case), at full volume, without a loop;
  // null (logged) when the module is not started, the file is in no root, or it is not playable Ogg
  // Vorbis. `flag` must be kPlayerFlagStream.
  IMusicPlayer* CreateSoundPlayer(const char* file, int flag);

  size_t OpenPlayerCount() const;
  eMusicDecode DecodeMode() const { return mode_; }

  struct stShared;  // what players share with the library (mixer, the list of open players)

 private:
  std::shared_ptr<stShared> shared_;
  std::shared_ptr<CMixer> mixer_;
  eMusicDecode mode_ = eMusicDecode::Thread;
  bool mixerGiven_ = false;
  std::string programFolder_;
  bool started_ = false;
  VeskFile::CFileSystem files_;
};
