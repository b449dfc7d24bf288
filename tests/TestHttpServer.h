#pragma once
// Starts tools/http_test_server.py on 127.0.0.1 for one test suite and stops it (by its own pid) after.
// Given a certificate and its key, the server speaks https; given a root folder, it serves its files
// (see tools/http_test_server.py).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class TestHttpServer {
 public:
  TestHttpServer(const std::string& cert = "", const std::string& key = "", const std::string& root = "")
      : secure_(!cert.empty()) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      const char* argv[8] = {KV_PYTHON, KV_SOURCE_DIR "/tools/http_test_server.py"};
      int n = 2;
      if (!root.empty()) {
        argv[n++] = "--root";
        argv[n++] = root.c_str();
      }
      if (!cert.empty()) {
        argv[n++] = "--tls";
        argv[n++] = cert.c_str();
        argv[n++] = key.c_str();
      }
      argv[n] = nullptr;
      execv(KV_PYTHON, const_cast<char* const*>(argv));
      _exit(127);
    }
    close(fds[1]);
    char line[32] = {};
    FILE* f = fdopen(fds[0], "r");
    if (f && fgets(line, sizeof line, f)) port_ = std::atoi(line);
    if (f) fclose(f);
  }
  ~TestHttpServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return (secure_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
  }

 private:
  bool secure_ = false;
  pid_t pid_ = -1;
  int port_ = 0;
};
