#pragma once
// One line in the log for each id a factory could not make, the first time only: a stage full of one
// unknown placement would otherwise log at every map load.
#include <cstdint>
#include <set>

class CActFactoryLog {
 public:
  explicit CActFactoryLog(const char* factory) : factory_(factory) {}
  // Logs "<factory>: nothing made for id <id> (<why>)" unless this id was logged already.
  void Unmade(int32_t id, bool registered);
  void Forget() { logged_.clear(); }

 private:
  const char* factory_;
  std::set<int32_t> logged_;
};
