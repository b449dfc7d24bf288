#pragma once
// The README's examples are meant to be copied as they stand: tests read them from there, not from a copy.
#include <fstream>
#include <string>

namespace readme {

// The indented example block of README.md whose first line is `first` (without its four-space indent), its lines
// unindented; empty when the README has no such block.
inline std::string Block(const std::string& first) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/README.md");
  const std::string indent = "    ";
  std::string line, block;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line == indent + first) inside = true;
    if (!inside) continue;
    if (line.compare(0, indent.size(), indent) != 0) break;
    block += line.substr(indent.size()) + "\n";
  }
  return block;
}

}  // namespace readme
