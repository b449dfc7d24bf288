#pragma once
// Starts tools/http_test_server.py on 127.0.0.1 for one test suite and stops it (by its own pid) after.
// Given a certificate and its key, the server speaks https; given a root folder, it serves its files
// (see tools/http_test_server.py).
#include <string>
#include <vector>

#include "tests/TestChildServer.h"

class TestHttpServer {
 public:
  TestHttpServer(const std::string& cert = "", const std::string& key = "", const std::string& root = "")
      : secure_(!cert.empty()), server_(Arguments(cert, key, root)) {}
  int port() const { return server_.port(); }
  std::string url(const std::string& path) const {
    return (secure_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port()) + path;
  }

 private:
  static std::vector<std::string> Arguments(const std::string& cert, const std::string& key, const std::string& root) {
    std::vector<std::string> args = {KV_SOURCE_DIR "/tools/http_test_server.py"};
    if (!root.empty()) args.insert(args.end(), {"--root", root});
    if (!cert.empty()) args.insert(args.end(), {"--tls", cert, key});
    return args;
  }

  bool secure_ = false;
  TestChildServer server_;
};
