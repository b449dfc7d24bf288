/*
 * Holds one slot per sound id and turns request flags into playbacks through a replaceable output.
 * LoadAll fills the slots with engine handles, Request marks a slot, and Update later plays the
 * marked ones, so a caller never reaches the output itself. The bank and the chosen output sit
 * together in one static module, while the request port finds the bank anew on each call. Sounds
 * are released through DestroyInstance, not by the bank's destructor.
 */
#include "src/shell/CSoundEffectBank.h"

#include <memory>

#include "engine/core/VeskLog.h"
#include "engine/sound/VeskSound.h"
#include "src/shell/GamePorts.h"

namespace {

// By sound id; null where the id has no file.
constexpr const char* kFiles[kSoundEffectCount] = {
    "SE/1UP.wav",           "SE/airdash.wav",        "SE/alarm.wav",        "SE/bane.wav",
    "SE/blockopen.wav",     "SE/bomb.wav",           "SE/bossbrake.wav",    "SE/bossdamage.wav",
    nullptr,                "SE/charge.wav",         "SE/coin.wav",         "SE/dossun.wav",
    "SE/enemydead.wav",     "SE/enemyshoukan.wav",   "SE/enemystump.wav",   "SE/floorbrake.wav",
    "SE/floorbrake_first.wav", "SE/freeze.wav",      "SE/goal.wav",         "SE/hdashhit.wav",
    "SE/headhit.wav",       "SE/houkou.wav",         "SE/itemfocus.wav",    "SE/itemget.wav",
    nullptr,                "SE/jump.wav",           "SE/kinoko.wav",       "SE/lifeup.wav",
    "SE/lightning.wav",     "SE/magic_fire.wav",     "SE/magic_shot.wav",   "SE/menu.wav",
    "SE/menucancel.wav",    "SE/menuopen.wav",       "SE/nobiruarm.wav",    "SE/pi.wav",
    "SE/playerdamage.wav",  "SE/playerdefeat.wav",   "SE/point.wav",        "SE/puni.wav",
    "SE/rockbrake.wav",     "SE/save.wav",           "SE/secretmoon.wav",   "SE/shot_m.wav",
    "SE/shot_s.wav",        nullptr,                 "SE/smallshot.wav",    "SE/stagemove.wav",
    "SE/stagestart.wav",    "SE/stageclear.wav",     "SE/stardust.wav",     "SE/submenudecide.wav",
    "SE/submenuopen.wav",   "SE/switch_1.wav",       "SE/switch_counton.wav", "SE/sword02.wav",
    "SE/sword03.wav",       "SE/Krandldamage.wav",   "SE/windswitch.wav",   "SE/Plombix.wav",
    "SE/puropera.wav",
};

class CVeskSoundOutput : public ISoundEffectOutput {
 public:
  // Decoder flag 1, through the decoder, hardware-buffer flag, one buffer.
  int32_t CreateFromFile(const char* name) override { return VeskSound::CreateFromFile(name, 1, true, true, 1); }
  void Release(int32_t handle) override { VeskSound::Release(handle); }
  void Play(int32_t handle) override { VeskSound::Play(handle, 0); }
  void SetVolume(int32_t handle, float percent) override { VeskSound::SetVolume(handle, percent, 0); }
};

// The output is kept beside the bank, not in it, so it can be set before the bank exists and stays
// set after the bank is deleted.
struct stBankModule {
  std::unique_ptr<CSoundEffectBank> bank;
  ISoundEffectOutput* output = nullptr;
};

stBankModule& Module() {
  static stBankModule module;
  return module;
}

// Chosen anew on each call, so a changed output takes effect at once. Handles belong to the output
// that created them: change it only while no sound is loaded.
ISoundEffectOutput& Output() {
  static CVeskSoundOutput engine;
  ISoundEffectOutput* o = Module().output;
  return o ? *o : engine;
}

class CBankSoundRequests : public ISoundRequests {
 public:
  void Request(int32_t soundId) override {
    // The check comes first because GetInstance would create a bank, and a late request after
    // shut-down would bring it back.
    if (CSoundEffectBank::HasInstance()) CSoundEffectBank::GetInstance()->Request(soundId);
  }
};

}  // namespace

CSoundEffectBank* CSoundEffectBank::GetInstance() {
  stBankModule& m = Module();
  if (!m.bank) {
    m.bank = std::make_unique<CSoundEffectBank>();
    m.bank->Reset();
  }
  return m.bank.get();
}

void CSoundEffectBank::DestroyInstance() {
  stBankModule& m = Module();
  if (!m.bank) return;
  // Must come before the reset: the slots hold plain handle numbers, and deleting the bank alone
  // would leave the engine sounds loaded.
  m.bank->ReleaseAll();
  m.bank.reset();
}

bool CSoundEffectBank::HasInstance() { return Module().bank != nullptr; }

std::shared_ptr<ISoundRequests> CSoundEffectBank::MakeRequestPort() { return std::make_shared<CBankSoundRequests>(); }

void CSoundEffectBank::SetOutput(ISoundEffectOutput* output) { Module().output = output; }

const char* CSoundEffectBank::GetFileName(int id) { return InRange(id) ? kFiles[id] : nullptr; }

CSoundEffectBank::CSoundEffectBank() = default;

void CSoundEffectBank::Reset() {
  // A second pass would overwrite live handles with -1, and their sounds could then no longer be
  // released.
  if (initialised_) return;
  for (stSoundEffectSlot& s : slots_) s = stSoundEffectSlot();
  initialised_ = 1;
}

void CSoundEffectBank::Request(int id) {
  if (!InRange(id)) {
    VeskLog::WriteError("CSoundEffectBank: sound %d does not exist; request ignored", id);
    return;
  }
  slots_[id].request = 1;
}

void CSoundEffectBank::LoadAll() {
  for (int id = 0; id < kSoundEffectCount; ++id) {
    stSoundEffectSlot& s = slots_[id];
    // Makes a repeated call harmless to loaded slots, while slots whose file failed earlier are
    // tried again.
    if (!kFiles[id] || s.handle != -1) continue;
    s.handle = Output().CreateFromFile(kFiles[id]);
    s.coolDown = 0;
    // Drops a request raised before the sound was loaded, so it does not play late on the first
    // update.
    s.request = 0;
    if (s.handle != -1)
      Output().SetVolume(s.handle, volume_);
    else
      VeskLog::WriteError("CSoundEffectBank: \"%s\" could not be loaded; sound %d stays silent", kFiles[id], id);
  }
}

void CSoundEffectBank::SetVolume(float percent) {
  // Kept even when nothing is loaded yet, because LoadAll applies it to each sound it creates.
  volume_ = percent;
  for (const stSoundEffectSlot& s : slots_)
    if (s.handle != -1) Output().SetVolume(s.handle, percent);
}

// A playback in update N sets the cool-down to 5; updates N+1 to N+5 count it down to 0 without
// playing, and N+6 is the first that can play again. A request raised in between keeps its flag
// and plays then, once however often it was raised.
void CSoundEffectBank::Update() {
  for (stSoundEffectSlot& s : slots_) {
    if (s.handle == -1) continue;
    if (s.coolDown > 0) {
      --s.coolDown;
      continue;
    }
    if (s.request == 1) {
      Output().Play(s.handle);
      s.request = 0;
      s.coolDown = kSoundEffectCoolDown;
    }
  }
}

int32_t CSoundEffectBank::GetHandle(int id) const { return InRange(id) ? slots_[id].handle : -1; }

uint16_t CSoundEffectBank::GetCoolDown(int id) const { return InRange(id) ? slots_[id].coolDown : 0; }

uint8_t CSoundEffectBank::GetRequest(int id) const { return InRange(id) ? slots_[id].request : 0; }

void CSoundEffectBank::ReleaseAll() {
  for (stSoundEffectSlot& s : slots_) {
    if (s.handle != -1) Output().Release(s.handle);
    // Marks the slot as empty, so a second release skips it and LoadAll can fill it again.
    s.handle = -1;
  }
}
