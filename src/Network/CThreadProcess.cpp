#include "src/Network/CThreadProcess.h"

#include "src/shell/CrashDumps.h"

namespace Network {

CThreadProcess::~CThreadProcess() { Join(); }

bool CThreadProcess::Start() {
  if (thread_.joinable()) {
    if (running_.load(std::memory_order_acquire)) return false;
    thread_.join();
  }
  Prepare();
  running_.store(true, std::memory_order_release);
  try {
    thread_ = std::thread(&CThreadProcess::Body, this);
  } catch (...) {
    running_.store(false, std::memory_order_release);
    throw;
  }
  return true;
}

bool CThreadProcess::IsFinished() {
  if (!thread_.joinable()) return true;
  if (running_.load(std::memory_order_acquire)) return false;
  thread_.join();
  return true;
}

void CThreadProcess::Join() {
  if (thread_.joinable()) thread_.join();
}

void CThreadProcess::Body() {
  // Each job catches its own failures; anything that still escapes ends only this job, with a report.
  try {
    Run();
  } catch (...) {
    WriteMiniDump(kCrashKindNetwork);
  }
  running_.store(false, std::memory_order_release);
}

}  // namespace Network
