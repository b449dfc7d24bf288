#pragma once
// Every sound effect of the game, one engine sound per sound id. Users only raise a request flag; the bank
// plays the requested sounds once a frame, after present, and then keeps each played sound quiet for a
// cool-down, so many requests of one sound within a frame or during its cool-down give one playback.
#include <cstdint>
#include <memory>

class ISoundRequests;

// Sound ids are slot numbers 0 to 60; 8, 24 and 45 have no file.
constexpr int kSoundEffectCount = 61;
constexpr int kSoundEffectFileCount = 58;
constexpr uint16_t kSoundEffectCoolDown = 5;  // frames of silence after a playback

struct stSoundEffectSlot {
  int32_t handle = -1;    // the engine sound slot; -1 when not loaded
  uint16_t coolDown = 0;  // frames
  uint8_t request = 0;    // 1: play at the next update
};

// What the bank needs of the sound service. The default forwards to VeskSound; tests count the calls.
class ISoundEffectOutput {
 public:
  virtual ~ISoundEffectOutput() = default;
  // An engine sound slot, or -1.
  virtual int32_t CreateFromFile(const char* name) = 0;
  virtual void Release(int32_t handle) = 0;
  virtual void Play(int32_t handle) = 0;
  virtual void SetVolume(int32_t handle, float percent) = 0;
};

class CSoundEffectBank {
 public:
  // The bank, created on first use (construction, then Reset).
  static CSoundEffectBank* GetInstance();
  static bool HasInstance();
  // Releases every loaded sound and deletes the bank (end of Main, tests).
  static void DestroyInstance();
  // The sound port over the bank: a request reaches Request while the bank exists and is dropped otherwise
  // (before start-up made it, after shut-down deleted it).
  static std::shared_ptr<ISoundRequests> MakeRequestPort();
  // Where the bank sends its sounds (not owned; must outlive the bank's use of it). Null: VeskSound.
  static void SetOutput(ISoundEffectOutput* output);

  // The file of a sound id (for example "SE/jump.wav"), or null for the ids without one and out of range.
  static const char* GetFileName(int id);

  CSoundEffectBank();

  // Only the first time: every slot empty, then initialised. Releases nothing.
  void Reset();
  // Raises the slot's request flag; nothing plays before Update. Out-of-range ids are logged and ignored.
  void Request(int id);
  // Loads every file into its slot unless the slot already holds a sound, at the bank's volume. A file
  // that cannot be loaded leaves the slot at -1 (requests of it are then never played).
  void LoadAll();
  // Percent, stored and applied to every loaded sound.
  void SetVolume(float percent);
  // Once a frame, after present: counts the cool-downs down and plays what is requested and not cooling.
  void Update();

  // Read access (out of range: -1, 0, 0).
  int32_t GetHandle(int id) const;
  uint16_t GetCoolDown(int id) const;
  uint8_t GetRequest(int id) const;
  float GetVolume() const { return volume_; }
  bool IsInitialised() const { return initialised_ != 0; }

 private:
  static bool InRange(int id) { return id >= 0 && id < kSoundEffectCount; }
  void ReleaseAll();

  stSoundEffectSlot slots_[kSoundEffectCount];
  float volume_ = 80.0f;
  uint8_t initialised_ = 0;
};
