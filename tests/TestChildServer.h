#pragma once
// Runs a python3 server of the tests (a script and its arguments, or "-c" and code) as a child process and
// stops it by its own pid afterwards. The server prints the port it bound as the first line of its output.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class TestChildServer {
 public:
  explicit TestChildServer(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> argv{const_cast<char*>(KV_PYTHON)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(KV_PYTHON, argv.data());
      _exit(127);
    }
    close(fds[1]);
    char line[32] = {};
    FILE* f = fdopen(fds[0], "r");
    if (f && fgets(line, sizeof line, f)) port_ = std::atoi(line);
    if (f) fclose(f);
  }
  ~TestChildServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  TestChildServer(const TestChildServer&) = delete;
  TestChildServer& operator=(const TestChildServer&) = delete;

  // 0 when the server did not start.
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};
