#pragma once
// What VeskLog::WriteError says (its error stream) while `run` runs, for tests that check a failure is told.
#include <cstdio>
#include <functional>
#include <string>

#include "engine/core/VeskLog.h"

inline std::string LogErrorsOf(const std::function<void()>& run) {
  std::FILE* errors = std::tmpfile();
  if (errors == nullptr) return "(no temporary file for the error stream)";
  VeskLog::SetErrorStream(errors, "kv");
  run();
  VeskLog::SetErrorStream(nullptr, "");
  std::rewind(errors);
  std::string said;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, errors)) > 0;) said.append(buffer, n);
  std::fclose(errors);
  return said;
}
