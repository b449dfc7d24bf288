/*
 * Fetches one URL with libcurl's blocking easy interface and turns whatever happens into a result
 * with an error kind and one line of cause. Get checks the address, then makes one handle and one
 * stTransfer per attempt. The library calls OnWrite and OnProgress with that stTransfer while it
 * runs; they can stop the transfer only by their return value, so they leave a flag behind for Get
 * to read afterwards. LibraryWords and CauseOf then build the text.
 */
#include "platform/net/HttpGet.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace NetHttp {

namespace {

// State of a single attempt, shared by Get and the two callbacks through a plain pointer. It lives
// on Get's stack and borrows the result's body and the caller's progress function, so it must
// outlast curl_easy_perform.
struct stTransfer {
  std::string* body = nullptr;
  size_t maxBytes = 0;
  bool tooLarge = false;
  long idleMs = 0;
  long firstByteMs = 0;
  std::chrono::steady_clock::time_point lastBytes{};
  curl_off_t lastCount = 0;
  bool idleExpired = false;
  const std::function<bool(uint64_t, uint64_t)>* progress = nullptr;
  bool cancelled = false;
};

// Returning a count other than the one handed over makes the library give up with a write error;
// tooLarge tells Get the real reason.
size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<stTransfer*>(user);
  size_t n = size * count;
  // Tested before appending, so the body never passes the limit: with maxBytes 65536 and 65000
  // bytes held, a chunk of 1000 is refused whole.
  if (t->body->size() + n > t->maxBytes) {
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  t->body->append(data, n);
  return n;
}

// The library calls this during the transfer and also while nothing arrives, which is what lets it
// notice silence. A non-zero return aborts the transfer.
int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<stTransfer*>(user);
  // Asked before the idle check, so the caller can cancel during a silent wait too. An empty
  // std::function counts as no callback.
  if (t->progress && *t->progress &&
      !(*t->progress)(static_cast<uint64_t>(now), static_cast<uint64_t>(total > 0 ? total : 0))) {
    t->cancelled = true;
    return 1;
  }
  auto clock = std::chrono::steady_clock::now();
  // A changed count, not a larger one, is the sign of life, so a counter that starts again also
  // restarts the idle clock.
  if (now != t->lastCount) {
    t->lastCount = now;
    t->lastBytes = clock;
    return 0;
  }
  // Before the first byte the connection may still be opening; the connect time-out rules that part.
  long allowed = now > 0 ? t->idleMs : t->firstByteMs;
  // With the default options the silence allowed is 1500 ms before the first byte (1000 to connect
  // plus 500 idle) and 500 ms after it.
  if (clock - t->lastBytes > std::chrono::milliseconds(allowed)) {
    t->idleExpired = true;
    return 1;
  }
  return 0;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool IsLoopbackIp(std::string ip) {
  // The URL parser returns an IPv6 host in its brackets, as "[::1]", which inet_pton would not
  // read.
  if (ip.size() >= 2 && ip.front() == '[' && ip.back() == ']') ip = ip.substr(1, ip.size() - 2);
  unsigned char v4[4], v6[16];
  if (inet_pton(AF_INET, ip.c_str(), v4) == 1) return v4[0] == 127;
  return inet_pton(AF_INET6, ip.c_str(), v6) == 1 && std::memcmp(v6, &in6addr_loopback, sizeof v6) == 0;
}

// Scheme (lower case, as the library gives it) and host of a URL, read by the parser that will connect.
bool SplitUrl(const std::string& url, std::string* scheme, std::string* host) {
  CURLU* u = curl_url();
  if (!u) return false;
  char* s = nullptr;
  char* h = nullptr;
  // The outputs are written only when all three steps succeed. Flags of 0 mean no scheme is
  // guessed, so a text without one fails here.
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_SCHEME, &s, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK;
  if (ok) {
    *scheme = s;
    *host = h;
  }
  // Reached on failure too: both pointers start as null, which curl_free accepts, and the strings
  // belong to the caller of curl_url_get.
  curl_free(s);
  curl_free(h);
  curl_url_cleanup(u);
  return ok;
}

// Called once connected: a plain http request of secureOnly must have reached this machine ("localhost" is
// resolved by the library, but a hosts file could point it elsewhere).
int OnConnected(void*, char* peerIp, char*, int, int) {
  return IsLoopbackIp(peerIp) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

// The library's own words for a failed transfer (its error buffer, else the code's text), with the system's
// reason where one is known and not already said.
std::string LibraryWords(CURLcode code, const char* buffer, long osErrno) {
  std::string words = buffer[0] != '\0' ? buffer : curl_easy_strerror(code);
  while (!words.empty() && (words.back() == '\n' || words.back() == ' ')) words.pop_back();
  // The reason is added in parentheses, as in "(Connection refused)", unless the library's text
  // contains it already.
  if (osErrno != 0) {
    const std::string reason = std::strerror(static_cast<int>(osErrno));
    if (words.find(reason) == std::string::npos) words += " (" + reason + ")";
  }
  return words;
}

// Stops made by this code get a fixed sentence, because the library's words would only say that a
// callback aborted. The default branch serves Redirect and Failed.
std::string CauseOf(eGetError error, CURLcode code, const std::string& words, const stGetOptions& options,
                    long status) {
  switch (error) {
    case eGetError::Status:
      return "the server answered with HTTP status " + std::to_string(status);
    case eGetError::TooLarge:
      return "the answer is larger than " + std::to_string(options.maxBytes) + " bytes";
    case eGetError::Cancelled:
      return "cancelled";
    case eGetError::Insecure:
      return "refused: plain http to another machine, or a redirect to other than https";
    case eGetError::Timeout:
      return "no answer in time: " + words;
    case eGetError::Connect:
      return code == CURLE_COULDNT_RESOLVE_HOST ? "the name could not be resolved: " + words
                                                : "no connection: " + words;
    default:
      break;
  }
  if (code == CURLE_PEER_FAILED_VERIFICATION) return "the server's certificate is not trusted: " + words;
  return words;
}

}  // namespace

// The scheme decides first: https passes with any host, http needs a host on this machine. This
// looks at the text alone and resolves nothing; for "localhost" the address really reached is
// checked later by OnConnected.
bool IsSecureAddress(const std::string& url, std::string* why) {
  std::string scheme, host;
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  // Blanks and line breaks are refused before the parser sees them, so the outcome does not depend
  // on how it treats them.
  if (url.find_first_of(" \t\r\n") != std::string::npos || !SplitUrl(url, &scheme, &host)) return refuse("not a URL");
  if (scheme == "https") return true;
  if (scheme != "http") return refuse("neither https nor http");
  if (strcasecmp(host.c_str(), "localhost") == 0 || IsLoopbackIp(host)) return true;
  return refuse("plain http to a host other than this machine (127.0.0.0/8, ::1, localhost)");
}

void GlobalInit() {
  // Threads that arrive during the first call wait until the library is set up; later calls do
  // nothing.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

stGetResult Get(const std::string& url, const stGetOptions& options) {
  GlobalInit();
  stGetResult result;
  bool secure = StartsWith(url, "https://");
  if (!secure && !StartsWith(url, "http://")) {
    result.error = eGetError::BadUrl;
    result.cause = "not an http or https address";
    return result;
  }
  result.url = url;
  std::string why;
  if (options.secureOnly && !IsSecureAddress(url, &why)) {
    result.error = eGetError::Insecure;
    result.cause = "refused: " + why;
    return result;
  }
  const char* allowed = secure || options.secureOnly ? "https" : "http,https";
  // True only for an http address that IsSecureAddress has just accepted as local. It turns on the
  // peer check below and later tells what an abort by callback meant.
  const bool plainLoopback = options.secureOnly && !secure;
  // connectRetries counts the extra tries: 2 allows three attempts. Only a Connect error comes
  // round again, and without a pause.
  for (int attempt = 0; attempt <= options.connectRetries; ++attempt) {
    CURL* curl = curl_easy_init();
    if (!curl) {
      result.cause = "the transfer library could not start";
      return result;
    }
    result.body.clear();
    result.status = 0;
    // Made anew for each attempt, so flags and the idle clock of a failed try do not leak into the
    // next.
    stTransfer t;
    t.body = &result.body;
    t.maxBytes = options.maxBytes;
    t.idleMs = options.idleTimeoutMs;
    t.firstByteMs = options.connectTimeoutMs + options.idleTimeoutMs;
    t.lastBytes = std::chrono::steady_clock::now();
    t.progress = &options.progress;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http,https");
    if (plainLoopback) {
      // Switches off proxies, also those from the environment. Through a proxy the connected peer
      // would be the proxy, and OnConnected would judge the wrong machine.
      curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
      curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnConnected);
    }
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, allowed);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    // Keeps the library from using signals for its time-outs, which do not suit a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    // Stops early when the announced length is already too large. A reply without a length gets
    // past this, and OnWrite's count catches it.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // Progress calls are off by default; without this line neither cancelling nor the idle limit
    // would work.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    char errors[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    long osErrno = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    long redirects = 0;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
    // After a redirect the library holds its target, also when it refused to go there.
    const char* last = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &last);
    // The pointer belongs to the handle, so it is copied before the cleanup frees it.
    result.url = last != nullptr ? last : url;
    curl_easy_cleanup(curl);
    // A length of -1 means none was announced, as with a chunked reply, and there is nothing to
    // compare.
    if (code == CURLE_OK && length >= 0 && static_cast<uint64_t>(length) != result.body.size()) {
      code = CURLE_PARTIAL_FILE;
      // Written into the library's error buffer so that LibraryWords picks it up like any other
      // failure text.
      std::snprintf(errors, sizeof errors, "the answer's body has %zu bytes, its Content-Length says %lld",
                    result.body.size(), static_cast<long long>(length));
    }
    if (code == CURLE_OK) {
      result.error = result.status == 200 ? eGetError::None : eGetError::Status;
      if (!result.ok()) {
        result.body.clear();
        result.cause = CauseOf(result.error, code, "", options, result.status);
      }
      return result;
    }
    result.body.clear();
    // The transfer's own checks stop it through a callback, which the library reports only as aborted.
    if (t.idleExpired) {
      // Replaces the library's text with the limit that applied: the shorter one once bytes had
      // come, else the one for the first byte.
      std::snprintf(errors, sizeof errors, "nothing arrived for %ld ms", t.lastCount > 0 ? t.idleMs : t.firstByteMs);
    }
    const std::string words = LibraryWords(code, errors, osErrno);
    // The order matters: the flags come before the codes, since a cancel and an idle stop both end
    // as CURLE_ABORTED_BY_CALLBACK. Only when neither is set can that code mean that OnConnected
    // refused the peer.
    if (t.cancelled) {
      result.error = eGetError::Cancelled;
    } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      result.error = eGetError::TooLarge;
    } else if (t.idleExpired || code == CURLE_OPERATION_TIMEDOUT) {
      result.error = eGetError::Timeout;
    } else if (code == CURLE_ABORTED_BY_CALLBACK && plainLoopback) {
      result.error = eGetError::Insecure;
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL && options.secureOnly && redirects > 0) {
      // Refused before any connection: the target's scheme is not https.
      result.error = eGetError::Insecure;
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_TOO_MANY_REDIRECTS) {
      result.error = eGetError::Redirect;
    } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST) {
      result.error = eGetError::Connect;  // only a failed connection is worth another try
    } else {
      result.error = eGetError::Failed;
    }
    result.cause = CauseOf(result.error, code, words, options, result.status);
    // After the last attempt the loop ends and the return below hands out this error and its
    // cause.
    if (result.error == eGetError::Connect) continue;
    return result;
  }
  return result;
}

}  // namespace NetHttp
