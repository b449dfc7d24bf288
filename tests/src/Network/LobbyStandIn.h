#pragma once
// Runs tools/netlab/lobby_server.py on 127.0.0.1 (any free port) for one test and stops it, by its own pid,
// after. Its /__log and /__script pages let a test see the requests and script the next answer of a page.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "src/Network/CThreadProcess.h"
#include "src/Network/NetRequest.h"

class LobbyStandIn {
 public:
  explicit LobbyStandIn(const std::string& mode = "normal", const std::string& roomTtl = "30") {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      const char* argv[] = {KV_PYTHON,    KV_SOURCE_DIR "/tools/netlab/lobby_server.py",
                            "--bind",     "127.0.0.1",
                            "--port",     "0",
                            "--mode",     mode.c_str(),
                            "--room-ttl", roomTtl.c_str(),
                            nullptr};
      execv(KV_PYTHON, const_cast<char* const*>(argv));
      _exit(127);
    }
    close(fds[1]);
    char line[32] = {};
    FILE* f = fdopen(fds[0], "r");
    if (f && fgets(line, sizeof line, f)) port_ = std::atoi(line);
    if (f) fclose(f);
  }
  ~LobbyStandIn() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  LobbyStandIn(const LobbyStandIn&) = delete;
  LobbyStandIn& operator=(const LobbyStandIn&) = delete;

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The requests seen so far, as JSON (passwords masked).
  std::string Log() const {
    const std::vector<uint8_t> body = Network::RequestJobHttpGet(base() + "/__log");
    return std::string(body.begin(), body.end());
  }
  // How many requests of `page` (e.g. "register_room.php") the service has seen.
  int Count(const std::string& page) const {
    const std::string log = Log();
    const std::string key = "\"page\": \"" + page + "\"";
    int n = 0;
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) ++n;
    return n;
  }
  // The next request of `page` is answered with `body` (status 200), once.
  void Script(const std::string& page, const std::string& body) const {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : body) {
      hex += kHex[c >> 4];
      hex += kHex[c & 15];
    }
    Network::RequestJobHttpGet(base() + "/__script?page=" + page + "&body=" + hex);
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Polls a job as the game thread does; false when it has not finished within `limit`.
inline bool WaitFinished(Network::CThreadProcess& job, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!job.IsFinished()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
