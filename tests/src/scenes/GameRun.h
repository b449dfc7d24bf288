#pragma once
// For tests that run the real game headless: a folder of its own holding a save folder with a fresh global
// record (no update check, so the title comes first), and reading back what the run wrote.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "shell/SaveData.h"

namespace gamerun {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a fresh global record into dir/save (made if missing). The save module is left without a folder.
inline void PrepareSaveFolder(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "save");
  DestroySaveData();
  SetSaveFolder((dir / "save").string());
  ResetSaveData(GetSaveData());
  GetSaveData().global.updateCheck = 0;
  EXPECT_EQ(WriteGlobalSave(GetSaveData()), 0);
  SetSaveFolder("");
}

// A new folder under the temporary folder ("<prefix>-XXXXXX"); empty when it cannot be made.
inline std::filesystem::path MakeFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

inline void RemoveFolder(const std::filesystem::path& dir) {
  SetSaveFolder("");
  DestroySaveData();
  std::error_code ec;
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

}  // namespace gamerun
