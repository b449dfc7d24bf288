#pragma once
// The generated sprite sheets the sheet tests read: each image slot's file from the start-up lists, read once,
// and the frame rectangles they check.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gpu/GpuPng.h"
#include "src/shell/ImageSlots.h"

namespace sheettest {

struct stSheet {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
  uint32_t At(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

struct stFrame {
  int32_t image;
  int x, y, w, h;
};

class CGeneratedSheets {
 public:
  // The generated file of an image slot, read once; null when the slot has no file of the start-up lists.
  const stSheet* Sheet(int32_t image) {
    const auto found = sheets_.find(image);
    if (found != sheets_.end()) return found->second.argb.empty() ? nullptr : &found->second;
    stSheet& sheet = sheets_[image];
    for (const auto* list : {&PreloadImageFiles(), &SharedImageFiles()}) {
      for (const stImageFile& f : *list) {
        if (f.slot != image || !sheet.argb.empty()) continue;
        const std::string path = std::string(KV_GENERATED_DIR) + "/sample/data/" + f.file;
        std::string error;
        EXPECT_TRUE(GpuPng::Read(path, &sheet.argb, &sheet.width, &sheet.height, &error)) << path << ": " << error;
      }
    }
    return sheet.argb.empty() ? nullptr : &sheet;
  }

 private:
  std::map<int32_t, stSheet> sheets_;
};

inline std::string Where(const stFrame& f, const std::string& what) {
  std::ostringstream where;
  where << what << ": (" << f.x << ", " << f.y << ", " << f.w << " x " << f.h << ") on image " << f.image;
  return where.str();
}

inline bool Inside(const stFrame& f, const stSheet& sheet) {
  return f.x >= 0 && f.y >= 0 && f.w > 0 && f.h > 0 && f.x + f.w <= sheet.width && f.y + f.h <= sheet.height;
}

}  // namespace sheettest
