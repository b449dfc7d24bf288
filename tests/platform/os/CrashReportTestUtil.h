#pragma once
// What the crash-report tests of the platform and of the game share: listing a folder, reading a report,
// and the report's file-name pattern.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::filesystem::path> Files(const std::string& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path());
  return out;
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline const std::regex kReportName(R"(\d{4}_\d{2}_\d{2} \d{2}_\d{2}_\d{2}_\d{3}(-\d+)?\.crash)");
