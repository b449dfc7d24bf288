#pragma once
// Pictures against golden PNGs, pixel for pixel: the sample data, seeds and inputs are fixed and the software
// rasterizer is integer arithmetic after a fixed float set-up, so any changed pixel is a change of what the
// player sees. With KV_UPDATE_GOLDEN set the picture becomes the golden instead (look at it first). A
// picture that differs is kept in the temporary folder as kv-actual-<golden name>.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/graphics/Vesk3D.h"
#include "platform/gpu/GpuPng.h"

namespace golden {

// The back buffer as opaque ARGB rows (the screen has no alpha); empty when it cannot be locked.
inline std::vector<uint32_t> ReadBackBuffer(int* width = nullptr, int* height = nullptr) {
  void* bits = nullptr;
  int pitch = 0, w = 0, h = 0;
  uint32_t format = 0;
  std::vector<uint32_t> frame;
  if (!Vesk3D::LockBackBuffer(&bits, &pitch, &format, &w, &h)) return frame;
  frame.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    std::memcpy(&frame[size_t(y) * w], static_cast<uint8_t*>(bits) + size_t(y) * pitch, size_t(w) * 4);
  }
  Vesk3D::UnlockBackBuffer();
  for (uint32_t& p : frame) p |= 0xFF000000u;
  if (width) *width = w;
  if (height) *height = h;
  return frame;
}

// A PNG written by a run (a headless screenshot) against its golden.
inline void CompareWithGolden(const std::filesystem::path& shot, const std::filesystem::path& golden) {
  namespace fs = std::filesystem;
  if (std::getenv("KV_UPDATE_GOLDEN") != nullptr) {
    fs::create_directories(golden.parent_path());
    fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
    return;
  }
  std::vector<uint32_t> want, got;
  int ww = 0, wh = 0, gw = 0, gh = 0;
  std::string error;
  ASSERT_TRUE(GpuPng::Read(golden.string(), &want, &ww, &wh, &error)) << error;
  ASSERT_TRUE(GpuPng::Read(shot.string(), &got, &gw, &gh, &error)) << error;
  ASSERT_EQ(gw, ww);
  ASSERT_EQ(gh, wh);
  size_t differing = 0, first = got.size();
  for (size_t i = 0; i < got.size(); ++i) {
    if ((got[i] | 0xFF000000u) == (want[i] | 0xFF000000u)) continue;
    if (differing++ == 0) first = i;
  }
  if (differing != 0) {
    const fs::path kept = fs::temp_directory_path() / ("kv-actual-" + golden.filename().string());
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << golden.filename() << ": " << differing << " pixels differ, the first at " << first % size_t(gw)
                  << "," << first / size_t(gw) << "; the picture is kept in " << kept;
  }
}

// The back buffer against its golden.
inline void CompareBackBufferWithGolden(const std::filesystem::path& golden) {
  int w = 0, h = 0;
  const std::vector<uint32_t> frame = ReadBackBuffer(&w, &h);
  ASSERT_FALSE(frame.empty()) << "the back buffer could not be locked";
  const std::filesystem::path shot = std::filesystem::temp_directory_path() /
                                     ("kv-shot-" + std::to_string(::getpid()) + "-" + golden.filename().string());
  ASSERT_TRUE(GpuPng::Write(shot.string(), frame.data(), w, h, 0, true));
  CompareWithGolden(shot, golden);
  std::error_code ec;
  std::filesystem::remove(shot, ec);
}

}  // namespace golden
