#pragma once
// Cooperative micro-threads: threads that hand the processor to each other in a ring, one at a time, each
// waiting on its own hand-off semaphore. Records 0 to 31 are micro-threads, record 32 the main thread.
// The program creates no micro-thread, so the ring holds the main record alone; the boot still starts
// and ends it, and the window's close asks CanClose.
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace VeskMicroThread {

constexpr int kMaxThreads = 32;
constexpr int kMainIndex = 32;
constexpr int kRecordCount = 33;

class CHandOff;  // a semaphore with a count of at most 1

struct stMicroThread {
  int next = 0;  // ring of records that have a thread
  int previous = 0;
  std::thread::id thread;
  bool hasThread = false;
  std::shared_ptr<CHandOff> handOff;
  void (*endCallback)(int) = nullptr;
  int64_t resumeCounter = 0;     // counter values at the last resume and the last switch-out
  int64_t switchOutCounter = 0;
  float framesAway = 0.0f;       // frames spent away at the last switch
  bool running = false;
};

// The counter the switches are timed with and the frame rate that turns counter ticks into frames.
struct stClock {
  int64_t (*now)() = nullptr;  // null: the monotonic clock in nanoseconds
  int64_t frequency = 1000000000;
  float frameRate = 60.0f;
};

// Clears the table. Always true.
bool Initialize();
// Makes the calling thread the main record and starts the ring.
void StartMain();
// Relinks the ring over the records that have a thread (logged).
void UpdateList();
// Marks a micro-thread (0 to 31) to end at its next switch.
void Exit(int index);
// Hands the processor to the next record of the ring and waits for its own turn; -1 means the main record.
// A micro-thread marked to end is terminated here and its thread ends.
void Switch(int index);
// Calls the record's end callback, frees it, relinks the ring and wakes the record that followed it.
void Terminate(int index);
// Ends every micro-thread and closes the main record's semaphore.
void EndAll();
void Finalize();
// True unless a close permission is set and not yet given.
bool CanClose();

// A close permission: CanClose is false until it returns true, then it is forgotten. None by default.
void SetClosePermission(std::function<bool()> given);
void SetClock(const stClock& clock);
// The record of an index (0 to 32), or null.
const stMicroThread* GetRecord(int index);
// Back to the state at program start. For tests.
void Reset();

}  // namespace VeskMicroThread
