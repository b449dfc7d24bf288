/*
 * Keeps one music player alive at a time and swaps it when another kind is requested.
 * CreateInstance fetches the module's table through the port and Bind copies its entry points;
 * Play then creates, sets up and starts a player through them. A null createSoundPlayer_ is what
 * makes Play do nothing, both when binding failed and after Release. Shut-down runs the other way:
 * player first, then module, then manager.
 */
#include "src/shell/CBGMManager.h"

#include <iterator>
#include <memory>

#include "engine/core/VeskLog.h"
#include "engine/app/VeskMessageBox.h"
#include "src/shell/GamePorts.h"

namespace {

// Loop pairs are those of the full-length tracks; the player scales a pair onto a shorter track.
const stBgmTrack kTracks[] = {
    {0, "BGM/w1.ogg", true, 2454338, 2607539},
    {1, "BGM/w1.ogg", true, 2454338, 2607539},
    {2, "BGM/w2.ogg", false, 0, 0},
    {3, "BGM/w3.ogg", false, 0, 0},
    {4, "BGM/w4.ogg", true, 2345385, 1539496},
    {5, "BGM/w5.ogg", true, 176, 9409108},
    {10, "BGM/chijou.ogg", false, 0, 0},
    {11, "BGM/athletics.ogg", false, 0, 0},
    {12, "BGM/underground.ogg", false, 0, 0},
    {13, "BGM/sky.ogg", false, 0, 0},
    {14, "BGM/plw.ogg", false, 0, 0},
    {15, "BGM/cool.ogg", true, 6970584, 6144061},
    {20, "BGM/boss.ogg", true, 172, 8175224},
    {21, "BGM/boss_plw.ogg", true, 172, 6774184},
    {22, "BGM/boss_last.ogg", false, 0, 0},
    {30, "BGM/wselect.ogg", true, 352768, 4233152},
    {31, "BGM/title.ogg", true, 175, 3528085},
    {32, "BGM/enkai.ogg", true, 0, 5221656},
};

class CLoaderMusicModule : public IMusicModule {
 public:
  explicit CLoaderMusicModule(CBGMManager::ModuleLoader loader) : loader_(loader) {}
  const stMusicModuleExports* Exports() override { return loader_(); }

 private:
  CBGMManager::ModuleLoader loader_;
};

std::unique_ptr<CBGMManager>& Holder() {
  static std::unique_ptr<CBGMManager> instance;
  return instance;
}

}  // namespace

const stBgmTrack* CBGMManager::GetTrackTable(size_t* count) {
  if (count) *count = std::size(kTracks);
  return kTracks;
}

const stBgmTrack* CBGMManager::FindTrack(BgmKind kind) {
  for (const stBgmTrack& t : kTracks)
    if (t.kind == kind) return &t;
  return nullptr;
}

CBGMManager* CBGMManager::GetInstance() {
  if (!Holder()) CreateInstance();
  return Holder().get();
}

bool CBGMManager::HasInstance() { return Holder() != nullptr; }

// The port is consulted only in CreateInstance, so a manager that already exists keeps its binding
// until it is destroyed and created again.
void CBGMManager::SetModuleLoader(ModuleLoader loader) {
  GamePorts::SetMusicModule(loader ? std::make_shared<CLoaderMusicModule>(loader) : nullptr);
}

void CBGMManager::CreateInstance() {
  if (Holder()) return;
  // The constructor is private, which rules out std::make_unique here.
  Holder().reset(new CBGMManager());
  Holder()->Bind(GamePorts::MusicModule().Exports());
}

// Release has to come first, because the destructor neither stops the player nor ends the module.
void CBGMManager::DestroyInstance() {
  if (!Holder()) return;
  Holder()->Release();
  Holder().reset();
}

CBGMManager::~CBGMManager() = default;

void CBGMManager::Bind(const stMusicModuleExports* module) {
  module_ = module;
  if (!module_) return;  // no module: silent, no message
  init_ = module_->Init;
  createSoundPlayer_ = module_->CreateSoundPlayer;
  createSoundPlayerChain_ = module_->CreateSoundPlayerChain;
  commitChanges_ = module_->CommitChanges;
  setRootPath_ = module_->SetRootPath;
  end_ = module_->End;
  // All six entries are required: a table lacking one is dropped without a message, and the game
  // stays silent.
  if (!init_ || !createSoundPlayer_ || !createSoundPlayerChain_ || !commitChanges_ || !setRootPath_ || !end_) {
    Release();
    return;
  }
  if (init_()) {
    setRootPath_(0, "data2", "data2.bin");
    setRootPath_(1, "data", "data.bin");
    return;
  }
  Vesk::MessageBox(MB_OK | MB_ICONERROR, "エラー", "%s",
                   "DirectXのバージョンが古い可能性があります。\r\nDirectXを更新してください。\r\n"
                   "ゲームは続行できますが、BGMは鳴りません。");
  Release();
}

void CBGMManager::DropPlayer() {
  if (!player_) return;
  player_->Stop(0);
  player_->Release();
  player_ = nullptr;
}

// Kinds are compared, not files: going from kind 0 to kind 1 starts w1.ogg again from a new
// player, although both name the same track.
void CBGMManager::Play(BgmKind kind) {
  if (kind == kind_) return;
  if (!createSoundPlayer_) return;
  DropPlayer();
  if (const stBgmTrack* track = FindTrack(kind)) {
    player_ = createSoundPlayer_(track->file, 1);
    if (!player_)
      VeskLog::WriteError("CBGMManager::Play : kind %d : [ %s ] cannot be played; no music", kind, track->file);
    else if (track->looped)
      player_->SetLoop(track->loopStart, track->loopLength);
  }
  // Volume and loop are set before Play, so the track starts with both in place. The stored
  // percentage becomes a factor: 80 gives 0.8.
  if (player_) {
    player_->SetVolume(volume_ / 100.0f, 0);
    player_->Play(0);
  }
  // Set even when no player was made, so asking for the same kind every frame neither retries the
  // file nor repeats the log line.
  kind_ = kind;
}

void CBGMManager::ApplyVolume() {
  if (player_) player_->SetVolume(volume_ / 100.0f, 0);
}

// The player goes before End because it came from the module. End may be null when Bind rejects an
// incomplete table, and clearing it makes a second Release harmless. The current kind and volume
// are kept.
void CBGMManager::Release() {
  DropPlayer();
  if (end_) end_();
  module_ = nullptr;
  init_ = nullptr;
  createSoundPlayer_ = nullptr;
  createSoundPlayerChain_ = nullptr;
  commitChanges_ = nullptr;
  setRootPath_ = nullptr;
  end_ = nullptr;
}
