#pragma once
// The game's music: one track at a time, chosen by a music kind, looped over the kind's region when it
// has one, at a volume of 0 to 100 percent. Decoding and output belong to the music module, which the
// manager binds through its table of six entry points, got from the music module port (the game wires
// VeskMusic); without the module, or when it cannot start, the game runs silently. Main thread only.
#include <cstddef>
#include <cstdint>

#include "engine/sound/VeskMusic.h"

using BgmKind = int32_t;

// A kind's track; the loop pair (in samples) is what the player's loop operation gets.
struct stBgmTrack {
  BgmKind kind;
  const char* file;
  bool looped;
  uint32_t loopStart;
  uint32_t loopLength;
};

class CBGMManager {
 public:
  // Gives the music module's table, or null when there is none.
  using ModuleLoader = const stMusicModuleExports* (*)();
  static constexpr float kDefaultVolume = 80.0f;

  // The manager, created (CreateInstance) on first use.
  static CBGMManager* GetInstance();
  // Creates the manager once and binds the music module port's module: when the module's Init fails, a
  // message box tells so and the manager releases it (silent from then on).
  static void CreateInstance();
  // Release, then delete (Main's shut-down, tests). GetInstance creates a fresh manager afterwards.
  static void DestroyInstance();
  static bool HasInstance();
  // Tests: wires the music module port to a loader; null puts the port's null object (no module) back.
  static void SetModuleLoader(ModuleLoader loader);

  // The kind table, and the track of a kind (null for a kind without one: any kind is accepted).
  static const stBgmTrack* GetTrackTable(size_t* count);
  static const stBgmTrack* FindTrack(BgmKind kind);

  virtual ~CBGMManager();  // releases nothing: Release does

  // Switches to the kind's track; the kind already current goes on undisturbed. A kind without a track
  // stops the music, as does a track that cannot be played (logged); either way the kind becomes current.
  // Without a bound module nothing happens, the current kind included.
  void Play(BgmKind kind);
  // Passes the stored volume to the playing track (nothing without one).
  void ApplyVolume();
  // Stores the volume in percent (0 to 100); ApplyVolume passes it on.
  void SetVolume(float percent) { volume_ = percent; }
  float GetVolume() const { return volume_; }
  // Stops and drops the player, ends the module and forgets its entry points.
  void Release();

  bool HasPlayer() const { return player_ != nullptr; }
  IMusicPlayer* GetPlayer() const { return player_; }
  BgmKind GetCurrentKind() const { return kind_; }
  bool IsBound() const { return module_ != nullptr; }

 private:
  CBGMManager() = default;
  void Bind(const stMusicModuleExports* module);
  void DropPlayer();

  IMusicPlayer* player_ = nullptr;
  BgmKind kind_ = -1;
  float volume_ = kDefaultVolume;
  const stMusicModuleExports* module_ = nullptr;
  decltype(stMusicModuleExports::Init) init_ = nullptr;
  decltype(stMusicModuleExports::CreateSoundPlayer) createSoundPlayer_ = nullptr;
  decltype(stMusicModuleExports::CreateSoundPlayerChain) createSoundPlayerChain_ = nullptr;
  decltype(stMusicModuleExports::CommitChanges) commitChanges_ = nullptr;
  decltype(stMusicModuleExports::SetRootPath) setRootPath_ = nullptr;
  decltype(stMusicModuleExports::End) end_ = nullptr;
};
