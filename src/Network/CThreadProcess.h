#pragma once
// A one-shot background job: Run on a thread of its own, polled once a frame by the game thread, which
// never waits on the network. A job reports only through its own result members, read after IsFinished.
#include <atomic>
#include <thread>

namespace Network {

class CThreadProcess {
 public:
  CThreadProcess() = default;
  CThreadProcess(const CThreadProcess&) = delete;
  CThreadProcess& operator=(const CThreadProcess&) = delete;
  // Waits for a running Run. A derived job with its own threads (a timer) stops them first.
  virtual ~CThreadProcess();

  // Game thread. False, changing nothing, while the previous run has not ended; otherwise Prepare, then a
  // new thread running Run. A thread that cannot be made throws std::system_error.
  bool Start();
  // Game thread, never blocks: true when no run is going on (a finished run's thread is reclaimed here).
  bool IsFinished();

 protected:
  virtual void Run() = 0;
  // Caller's thread, inside Start before the thread exists: resets the result members.
  virtual void Prepare() {}
  // Waits for a running Run (derived destructors and Stop operations).
  void Join();

 private:
  void Body();

  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace Network
