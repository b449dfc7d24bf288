/*
 * Fetches small replies over HTTP for the network jobs and converts between the texts of requests
 * and the values in replies. RequestJobHttpGet widens its address and hands it with the job times
 * to RequestHttpGet, which turns it back into UTF-8, blocks for the reply and throws on failure.
 * The other functions keep no state between calls.
 */
#include "src/Network/NetRequest.h"

#include <limits>

#include "platform/net/HttpGet.h"
#include "src/Network/CNet/CNetText.h"
#include "src/shell/Exception.h"

namespace Network {

std::vector<uint8_t> RequestHttpGet(const std::u16string& url, long connectTimeoutMs, long transferTimeoutMs,
                                    int connectRetries) {
  NetHttp::stGetOptions options;
  options.connectTimeoutMs = connectTimeoutMs;
  options.idleTimeoutMs = transferTimeoutMs;
  // A server that trickles bytes must not hold a job for ever: the whole request is capped too.
  options.totalTimeoutMs = connectTimeoutMs * (connectRetries + 1) + 2 * transferTimeoutMs;
  options.connectRetries = connectRetries;
  options.maxBytes = kJobReplyLimit;
  const NetHttp::stGetResult result = NetHttp::Get(ConvertToUtf8(url), options);
  if (!result.ok()) throw Exception(url, Exception::kHttpRequestFailed);
  return std::vector<uint8_t>(result.body.begin(), result.body.end());
}

std::vector<uint8_t> RequestJobHttpGet(const std::string& url) {
  // With these values the whole request is capped at 2000 * (2 + 1) + 2 * 2000 = 10000 ms.
  return RequestHttpGet(OemToWideString(url), kJobConnectTimeoutMs, kJobTransferTimeoutMs, kJobConnectRetries);
}

std::string UrlEncode(const std::u16string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = ConvertToUtf8(text);
  std::string out;
  out.reserve(utf8.size() * 3);
  for (const char ch : utf8) {
    // Unsigned first, or a byte of 0x80 and up could shift to a negative index into kHex; the
    // letter é, bytes C3 A9, becomes %C3%A9.
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) break;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::u16string OemToWideString(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

std::string PortToText(uint16_t port) { return port == 0 ? std::string() : std::to_string(port); }

std::string ReadReplyLine(std::istream& in) {
  if (!in.good()) throw "end";
  std::string line;
  // A last line without a line end still counts; the call after it throws.
  if (!std::getline(in, line)) throw "end";
  return line;
}

bool ReplyText(const std::vector<uint8_t>& body, bool cutAtLineEnd, std::string* text) {
  text->clear();
  // A body holding nothing but the byte-order mark still counts as an answer, with an empty text.
  if (body.empty()) return false;
  size_t start = 0;
  if (body.size() >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF) start = 3;
  for (size_t i = start; i < body.size(); ++i) {
    const char c = static_cast<char>(body[i]);
    if (c == '\0' || (cutAtLineEnd && (c == '\r' || c == '\n'))) break;
    *text += c;
  }
  return true;
}

int64_t ReadLeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Gathered as a negative number so that the 64-bit minimum fits.
  int64_t value = 0;
  const int64_t min = std::numeric_limits<int64_t>::min();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Tested before multiplying: at -922337203685477580 a digit 8 gives exactly the minimum, while
    // a 9 would pass it and saturates; further digits then leave it there.
    if (value < (min + digit) / 10) {
      value = min;
      continue;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  // The minimum has no positive counterpart, so it becomes the maximum instead of overflowing on
  // negation.
  return value == min ? std::numeric_limits<int64_t>::max() : -value;
}

}  // namespace Network
