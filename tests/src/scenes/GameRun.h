#pragma once
// For tests that run the real game headless: a folder of its own holding a save folder with a fresh global
// record (no update check, so the title comes first), a program folder that plays a stage text as stage 1,
// the input that walks from the title into stage 1, and reading back what the run wrote.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

#include "src/shell/SaveData.h"

namespace gamerun {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A --state-hash file: frame -> hash, as the run wrote them.
using HashLines = std::map<uint32_t, std::string>;
inline HashLines ReadHashLines(const std::filesystem::path& path) {
  HashLines lines;
  std::ifstream in(path);
  uint32_t frame;
  std::string hash;
  while (in >> frame >> hash) lines[frame] = hash;
  return lines;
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

// Title, slot 0, one player, right on the map to stage 1, its first character: play starts near frame 280.
constexpr char kIntoStageOne[] =
    "0:\n60-61: key=44\n80-81: key=44\n100-101: key=44\n190-215: key=205\n230-231: key=44\n260-261: key=44\n";

// Saves: a global record (so the title comes first) and slot 0 on the world map beside stage 1, its first
// player's lives set unless `lives` is negative.
inline void WriteSavesBesideStageOne(const std::filesystem::path& save, int32_t lives) {
  std::filesystem::create_directories(save);
  DestroySaveData();
  SetSaveFolder(save.string());
  stSaveData& data = GetSaveData();
  ResetSaveData(data);
  data.global.updateCheck = 0;
  ASSERT_EQ(WriteGlobalSave(data), 0);
  ResetSlotSave(0, data);
  data.slots[0].mapWorld = 1;
  data.slots[0].mapColumn = 2;
  data.slots[0].mapRow = 4;
  if (lives >= 0) data.slots[0].lives[0] = lives;
  ASSERT_EQ(WriteSlotSave(0, data), 0);
  SetSaveFolder("");
}

// dir/program: a program folder of links to the sample data whose stage/1_1.dsm is built from `source` (a stage
// text) by the stage tools, so that a run into stage 1 plays it.
inline std::filesystem::path ProgramWithStage(const std::filesystem::path& dir, const std::string& source) {
  namespace fs = std::filesystem;
  const fs::path sample = fs::path(KV_GENERATED_DIR) / "sample";
  const fs::path program = dir / "program";
  fs::create_directories(program / "data" / "stage");
  for (const auto& entry : fs::directory_iterator(sample))
    if (entry.path().filename() != "data") fs::create_symlink(entry.path(), program / entry.path().filename());
  for (const auto& entry : fs::directory_iterator(sample / "data"))
    if (entry.path().filename() != "stage")
      fs::create_symlink(entry.path(), program / "data" / entry.path().filename());
  for (const auto& entry : fs::directory_iterator(sample / "data" / "stage"))
    if (entry.path().filename() != "1_1.dsm")
      fs::create_symlink(entry.path(), program / "data" / "stage" / entry.path().filename());
  const fs::path text = dir / "stage.txt";
  std::ofstream(text, std::ios::binary) << source;
  const std::string build = "PYTHONPATH='" + (fs::path(KV_SOURCE_DIR) / "tools").string() + "' " +
                            std::string(KV_PYTHON) +
                            " -c 'import sys; from kvtools import stagefmt; "
                            "open(sys.argv[2], \"wb\").write(stagefmt.build(stagefmt.parse("
                            "open(sys.argv[1], encoding=\"utf-8\").read())))' '" +
                            text.string() + "' '" + (program / "data" / "stage" / "1_1.dsm").string() + "'";
  EXPECT_EQ(std::system(build.c_str()), 0) << build;
  return program;
}

// The last line of text that ends with a newline, without it.
inline std::string LastLine(const std::string& text) {
  if (text.size() < 2) return "";
  const size_t previous = text.rfind('\n', text.size() - 2);
  const size_t start = previous == std::string::npos ? 0 : previous + 1;
  return text.substr(start, text.size() - 1 - start);
}

// The first line where two runs' hashes part, or empty.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t start = 0;
  while (start < a.size() && start < b.size()) {
    const size_t end = a.find('\n', start);
    const size_t length = end == std::string::npos ? std::string::npos : end - start + 1;
    if (a.compare(start, length, b, start, length) != 0) return a.substr(start, length);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

}  // namespace gamerun
