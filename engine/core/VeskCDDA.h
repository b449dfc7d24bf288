#pragma once
// CD audio. Started only with the CD-audio option (0x10), which the program does not set, and nothing opens
// a device, so every operation finds it closed. A device, when attached, plays track ranges and reports
// their end through the notify message (MM_MCINOTIFY).
#include <cstdint>
#include <memory>

namespace VeskCDDA {

constexpr uint32_t kNotifySuccessful = 1;  // notify flags of a play that reached its end

// The seam where a CD back-end would sit.
class ICdDevice {
 public:
  virtual ~ICdDevice() = default;
  // Plays from the start of track `from` to the end of track `to`, notifying at the end. False on error.
  virtual bool Play(int from, int to) = 0;
  virtual void Stop() = 0;
};

// Stops a playing device. True.
bool Stop();
// Stops and closes the device when open.
void Close();
// Plays a track range when open and idle; a device error closes the device. True when playing started.
bool Play(int from, int to, bool loop);
// The handler of the notify message: false for another device; a finished looping play starts again.
bool OnNotify(uint32_t flags, uint32_t deviceId);
void Finalize();

bool IsOpen();
bool IsPlaying();
// Takes an opened device (the program has none; for a future back-end and for tests).
void AttachDevice(std::unique_ptr<ICdDevice> device, uint32_t deviceId);
// Back to the state at program start. For tests.
void Reset();

}  // namespace VeskCDDA
