#pragma once
// The lobby's and the checks' side of HTTP: the blocking GET every job uses, and the small text helpers
// that build request addresses and read one-line replies.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace Network {

// Times of the lobby and check jobs.
constexpr long kJobConnectTimeoutMs = 2000;
constexpr long kJobTransferTimeoutMs = 2000;
constexpr int kJobConnectRetries = 2;
// No lobby or check reply is longer than this; a longer one is refused as a failed request.
constexpr size_t kJobReplyLimit = 256 * 1024;

// The body of a status-200 reply, exactly as received. Any other outcome throws Exception (code 5) with the
// address as its message. Blocking: job threads only.
std::vector<uint8_t> RequestHttpGet(const std::u16string& url, long connectTimeoutMs, long transferTimeoutMs,
                                    int connectRetries);
// The jobs' request: their times, retries and size limit.
std::vector<uint8_t> RequestJobHttpGet(const std::string& url);

// UTF-8, then every byte but ASCII letters, digits and "-._~" as %XX (upper-case hex); stops at a NUL.
std::string UrlEncode(const std::u16string& text);
// Widens a text that is pure ASCII (addresses, encoded URLs, UUIDs); other bytes are widened unchanged too.
std::u16string OemToWideString(const std::string& text);
// The port in decimal; the empty text for 0 (a port not yet known).
std::string PortToText(uint16_t port);
// The next line, without its "\n". At the end of the stream, or after a failure, throws the C string "end".
std::string ReadReplyLine(std::istream& in);

// A one-line reply as the jobs read it: false for an empty body (no answer); otherwise the text up to its
// first NUL with a leading UTF-8 byte-order mark skipped, cut at the first CR or LF when `cutAtLineEnd`.
bool ReplyText(const std::vector<uint8_t>& body, bool cutAtLineEnd, std::string* text);
// A signed decimal read as far as digits go (optional sign, leading spaces skipped); no digits: 0. Values
// past the 64-bit range saturate.
int64_t ReadLeadingNumber(const std::string& text);

}  // namespace Network
