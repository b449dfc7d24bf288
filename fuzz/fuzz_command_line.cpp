// The engine's command-line switches. The input is the argument list, arguments separated by NUL bytes.
// Properties: a refusal names its reason and leaves the record alone; an accepted list gives absolute
// paths and no screenshot of a frame the run never reaches.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/VeskLaunchOptions.h"

namespace {
bool Absolute(const std::string& path) { return path.empty() || path[0] == '/'; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"kovelin"};
  std::string current;
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty() && args.size() < 64) args.push_back(current);
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());

  Vesk::stLaunchOptions o;
  o.frames = 77;
  std::string error;
  if (!Vesk::ParseLaunchOptions(static_cast<int>(argv.size()), argv.data(), &o, &error)) {
    if (error.empty() || o.frames != 77) std::abort();
    return 0;
  }
  if (!Absolute(o.programDir) || !Absolute(o.saveDir) || !Absolute(o.inputFile) || !Absolute(o.stateHashFile))
    std::abort();
  for (const auto& shot : o.screenshots) {
    if (!Absolute(shot.path) || shot.path.size() < 4) std::abort();
    if (o.frames != 0 && shot.frame >= o.frames) std::abort();
  }
  if (o.seedGiven == false && o.seed != Vesk::kDefaultHeadlessSeed) std::abort();
  return 0;
}
