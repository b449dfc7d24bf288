#include "platform/net/HttpGet.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

namespace NetHttp {

namespace {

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

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<stTransfer*>(user);
  size_t n = size * count;
  if (t->body->size() + n > t->maxBytes) {
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  t->body->append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<stTransfer*>(user);
  if (t->progress && *t->progress &&
      !(*t->progress)(static_cast<uint64_t>(now), static_cast<uint64_t>(total > 0 ? total : 0))) {
    t->cancelled = true;
    return 1;
  }
  auto clock = std::chrono::steady_clock::now();
  if (now != t->lastCount) {
    t->lastCount = now;
    t->lastBytes = clock;
    return 0;
  }
  // Before the first byte the connection may still be opening; the connect time-out rules that part.
  long allowed = now > 0 ? t->idleMs : t->firstByteMs;
  if (clock - t->lastBytes > std::chrono::milliseconds(allowed)) {
    t->idleExpired = true;
    return 1;
  }
  return 0;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

stGetResult Get(const std::string& url, const stGetOptions& options) {
  GlobalInit();
  stGetResult result;
  bool secure = StartsWith(url, "https://");
  if (!secure && !StartsWith(url, "http://")) {
    result.error = eGetError::BadUrl;
    return result;
  }
  const char* allowed = secure ? "https" : "http,https";
  for (int attempt = 0; attempt <= options.connectRetries; ++attempt) {
    CURL* curl = curl_easy_init();
    if (!curl) return result;
    result.body.clear();
    result.status = 0;
    stTransfer t;
    t.body = &result.body;
    t.maxBytes = options.maxBytes;
    t.idleMs = options.idleTimeoutMs;
    t.firstByteMs = options.connectTimeoutMs + options.idleTimeoutMs;
    t.lastBytes = std::chrono::steady_clock::now();
    t.progress = &options.progress;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, allowed);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_cleanup(curl);
    if (code == CURLE_OK && length >= 0 && static_cast<uint64_t>(length) != result.body.size()) code = CURLE_PARTIAL_FILE;
    if (code == CURLE_OK) {
      result.error = result.status == 200 ? eGetError::None : eGetError::Status;
      if (!result.ok()) result.body.clear();
      return result;
    }
    result.body.clear();
    if (t.cancelled) {
      result.error = eGetError::Cancelled;
    } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      result.error = eGetError::TooLarge;
    } else if (t.idleExpired || code == CURLE_OPERATION_TIMEDOUT) {
      result.error = eGetError::Timeout;
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_TOO_MANY_REDIRECTS) {
      result.error = eGetError::Redirect;
    } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST) {
      result.error = eGetError::Connect;
      continue;  // only a failed connection is worth another try
    } else {
      result.error = eGetError::Failed;
    }
    return result;
  }
  return result;
}

}  // namespace NetHttp
