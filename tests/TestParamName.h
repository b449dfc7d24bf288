#pragma once
// Case names for parameterised suites whose parameter has no printer: without them gtest, and so ctest, name
// a case by its number or by the record's raw bytes, which change from build to build.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

namespace testname {

// `text` as a gtest name: each run of characters other than ASCII letters and digits becomes one '_' (none
// at either end); "_" when nothing is left.
inline std::string Sanitized(const std::string& text) {
  std::string name;
  bool gap = false;
  for (unsigned char c : text) {
    if (std::isalnum(c) && c < 0x80) {
      if (gap && !name.empty()) name += '_';
      name += static_cast<char>(c);
      gap = false;
    } else {
      gap = true;
    }
  }
  return name.empty() ? "_" : name;
}

// A whole number as a name: "52", "Minus8".
inline std::string Number(long long value) {
  return value < 0 ? "Minus" + std::to_string(-static_cast<unsigned long long>(value)) : std::to_string(value);
}

// A name generator for a suite instantiated with ValuesIn(cases): each case named by `label(case)`, sanitized.
// A case whose name an earlier case already has gets its index after it, so every name is unique and rows
// added further down the table leave the names above them alone.
template <typename Case, std::size_t N, typename Label>
auto ByLabel(const Case (&cases)[N], Label label) {
  return [&cases, label](const ::testing::TestParamInfo<Case>& info) {
    const std::string name = Sanitized(label(info.param));
    for (std::size_t i = 0; i < info.index && i < N; ++i) {
      if (Sanitized(label(cases[i])) == name) return name + "_" + std::to_string(info.index);
    }
    return name;
  };
}

}  // namespace testname
