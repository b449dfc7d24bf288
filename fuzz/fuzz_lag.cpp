// LAG archives from arbitrary bytes: every entry name of the seeds is looked up and loaded; loaded
// images are copied into surfaces of every format. No read outside the input, no endless scan, no
// allocation beyond what the input can fill.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/file/CLagLoader.h"

namespace {
const char* const kNames[] = {"kind0", "kind1", "kind2", "kind3", "kind4", "kind5", "kind6",
                              "kind7", "target", "sixteen_chars_ab", "first", "missing"};
const uint32_t kFormats[] = {21, 22, 23, 24, 25, 26, 30, 0};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* name : kNames) {
    CLagLoader lag;
    if (lag.LoadFromMemory(data, size, name) != nullptr) {
      if (lag.GetImage() != nullptr) std::abort();
      continue;
    }
    uint32_t w = 0, h = 0;
    lag.GetSize(&w, &h);
    if (lag.GetImage() == nullptr || lag.GetImageSize() != w * h * 4 + 128) std::abort();
    std::vector<uint8_t> surface(size_t(w) * h * 4);
    for (uint32_t format : kFormats) lag.CopyToSurface(surface.data(), static_cast<int32_t>(w * 4), format);
    lag.CopyRectToSurface(0, 0, w / 2, h / 2, w - w / 2, h - h / 2, surface.data(), static_cast<int32_t>(w * 4), 23);
  }
  return 0;
}
