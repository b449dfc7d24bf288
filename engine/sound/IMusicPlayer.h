#pragma once
// One track of the music module, created by CMusicLibrary::CreateSoundPlayer. Main thread only.
#include <cstdint>

class IMusicPlayer {
 public:
  // Stops the track and frees the player; the pointer is gone afterwards.
  virtual void Release() = 0;

  // Starts output from the current position (a new player: the start of the track); a playing player
  // goes on. `flags` is reserved (0).
  virtual void Play(uint32_t flags) = 0;
  // Ends output and goes back to the start of the track; the next Play starts over. `flags` is reserved.
  virtual void Stop(uint32_t flags) = 0;
  // Linear gain from 0.0 (silence) to 1.0 (the track as recorded); values outside are clamped, NaN is
  // silence. Takes effect at once, also before Play. `flags` is reserved.
  virtual void SetVolume(float volume, uint32_t flags) = 0;
  // Loops the region [start, start + length) in samples (frames) of the track; length 0 plays to the end.
  // A region that reaches past the track is scaled onto it (CMusicStream::ScaleLoop).
  virtual void SetLoop(uint32_t start, uint32_t length) = 0;

  // Inspection.
  virtual bool IsPlaying() const = 0;  // started and not at the end of an unlooped track
  virtual float GetVolume() const = 0;
  virtual void GetLoop(uint64_t* start, uint64_t* length) const = 0;  // as applied, after scaling
  virtual uint64_t GetTotalFrames() const = 0;
  virtual const char* GetName() const = 0;  // the file name it was created for

 protected:
  virtual ~IMusicPlayer() = default;
};
