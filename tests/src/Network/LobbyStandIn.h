#pragma once
// Runs tools/netlab/lobby_server.py on 127.0.0.1 (any free port) for one test and stops it after. Its /__log and
// /__script pages let a test see the requests and script the next answer of a page.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "src/Network/CThreadProcess.h"
#include "src/Network/NetRequest.h"
#include "tests/TestChildServer.h"

class LobbyStandIn {
 public:
  explicit LobbyStandIn(const std::string& mode = "normal", const std::string& roomTtl = "30")
      : server_({KV_SOURCE_DIR "/tools/netlab/lobby_server.py", "--bind", "127.0.0.1", "--port", "0", "--mode", mode,
                 "--room-ttl", roomTtl}) {}
  LobbyStandIn(const LobbyStandIn&) = delete;
  LobbyStandIn& operator=(const LobbyStandIn&) = delete;

  int port() const { return server_.port(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port()); }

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
  TestChildServer server_;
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
