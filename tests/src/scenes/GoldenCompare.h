#pragma once
// Compares a picture from a headless run with its golden PNG, pixel for pixel (see SceneGoldenTest.cpp for
// why the tolerance is 0). With KV_UPDATE_GOLDEN set, the picture becomes the golden instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gpu/GpuPng.h"

namespace scene_test {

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
    if (got[i] == want[i]) continue;
    if (differing++ == 0) first = i;
  }
  if (differing != 0) {
    const fs::path kept = fs::temp_directory_path() / ("kv-actual-" + golden.filename().string());
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << differing << " pixels differ, the first at " << first % size_t(gw) << "," << first / size_t(gw)
                  << "; the picture is kept in " << kept;
  }
}

}  // namespace scene_test
