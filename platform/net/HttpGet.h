#pragma once
// A blocking HTTP GET for short replies (version lists, lobby answers). Only http and https; certificates
// are verified; a redirect never leaves https for http nor goes to another scheme; only status 200 counts.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace NetHttp {

struct stGetOptions {
  long connectTimeoutMs = 1000;
  long idleTimeoutMs = 500;    // longest wait for the next bytes once connected
  long totalTimeoutMs = 5000;  // cap of the whole request, so a trickling server cannot hold a thread
  size_t maxBytes = 64 * 1024;
  int connectRetries = 0;
  std::string caFile;  // certificates to trust instead of the system's (PEM); empty: the system's
  // For what the program will run: only addresses IsSecureAddress accepts (else eGetError::Insecure), plain
  // http never through a proxy and only to a loopback peer, redirects to https only.
  bool secureOnly = false;
  // Called as bytes arrive and while waiting (at least every few hundred ms); `total` is 0 while unknown.
  // Returning false stops the transfer at once with eGetError::Cancelled.
  std::function<bool(uint64_t received, uint64_t total)> progress;
};

enum class eGetError {
  None,
  BadUrl,    // not an http or https address
  Connect,   // no connection (refused, no route, name unknown)
  Timeout,   // connect, idle or total time-out
  Status,    // answered with a status other than 200 (the status is kept)
  TooLarge,  // the body passed maxBytes
  Redirect,  // more than 5 redirects, or (without secureOnly) a redirect to a scheme other than http and
             // https; with secureOnly a refused target is Insecure
  Failed,    // any other transfer failure (also a body shorter or longer than its Content-Length)
  Cancelled, // the progress callback asked to stop
  Insecure,  // secureOnly: an address other than https, or plain http that would leave this machine, also as
             // a redirect's target (redirects go to https only); `url` names the address refused
};

struct stGetResult {
  eGetError error = eGetError::Failed;
  long status = 0;
  std::string body;
  std::string url;  // the address asked last: a redirect's target, when one was taken or refused
  // Why it failed, in one English line for the user: the library's words and the system's reason ("no
  // connection: ... (Connection refused)"), the status of an answer other than 200; empty on success.
  std::string cause;
  bool ok() const { return error == eGetError::None; }
};

constexpr const char* kUserAgent = "Version Cheacker";

// Starts the library once; call before any thread that may request (Get calls it too, for safety).
void GlobalInit();

// https (the certificate is checked by Get), or plain http to this machine only: a host of 127.0.0.0/8, ::1
// or "localhost". False, with a short English reason, for anything else.
bool IsSecureAddress(const std::string& url, std::string* why = nullptr);

stGetResult Get(const std::string& url, const stGetOptions& options = {});

}  // namespace NetHttp
