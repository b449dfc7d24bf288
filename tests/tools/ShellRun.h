#pragma once
// Runs a shell command for the lab tests and keeps its exit status and its output.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace LabShell {

struct stShellRun {
  int status = -1;     // the exit status; -1 when the command did not end by itself
  std::string output;  // standard output and errors together
};

inline stShellRun Shell(const std::string& command) {
  stShellRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  if (status >= 0 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

}  // namespace LabShell
