// Pairing through the rendezvous service: registrations, pair requests, punches and the pair timer.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/net/Socket.h"
#include "platform/net/UdpSocket.h"
#include "src/Network/CNet/CNet.h"

namespace Network {
namespace {

constexpr uint32_t kKeepAliveMs = 15000;
constexpr uint32_t kPassMs = 16;
constexpr uint32_t kResendMs = 500;
constexpr uint32_t kGiveUpMs = 1500;

bool Elapsed(uint32_t now, uint32_t since, uint32_t ms) {
  return static_cast<int32_t>(now - since) >= static_cast<int32_t>(ms);
}

// Reads an unsigned decimal number of at most `max`; the whole text must be digits.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t* value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > max) return false;
  *value = v;
  return true;
}

}  // namespace

bool CNet::ResolvePairServer() {
  pairServerTried_.store(true);
  std::string host;
  uint16_t port = 0;
  // The setting may carry its own port ("host:port"); rendezvousPort is the default.
  if (!NetSocket::SplitHostPort(rendezvousHost, rendezvousPort, &host, &port)) return false;
  // The service's name is our own setting, never a text from a peer: the only name this code looks up. Over
  // IPv4 as the service is reached; in IPv6 mode its mapped form, which the dual-stack socket reports.
  NetSocket::stUdpAddress address;
  if (!NetSocket::ResolveSettingAddress(host, port, ipv6Mode, &address)) return false;
  pairServer_ = address;
  rendezvousKey = NetSocket::AddressKey(address);
  return true;
}

void CNet::StartPairing() {
  if (pairServer_.length == 0 && !ResolvePairServer()) return;
  const uint32_t now = NowMs();
  lastKeepAlive_ = now;
  lastPairPass_ = now;
  pairActive_.store(true);
  keepAliveOn_.store(true);
  const uint8_t registration = 0;
  SendTo(&registration, 1, pairServer_);
}

void CNet::SendPunch(const std::string& host, uint16_t port, uint32_t token) {
  NetSocket::stUdpAddress to;
  if (!ResolveAddress(host, port, &to)) return;
  const uint8_t punch[5] = {0, static_cast<uint8_t>(token), static_cast<uint8_t>(token >> 8),
                            static_cast<uint8_t>(token >> 16), static_cast<uint8_t>(token >> 24)};
  SendTo(punch, sizeof punch, to);
}

void CNet::SendPairRequest(uint32_t token, uint16_t port, const std::string& host) {
  if (pairServer_.length == 0) return;
  char text[600];
  const int n = std::snprintf(text, sizeof text, "\x01%s/%u/%u", host.c_str(), static_cast<unsigned>(port),
                              static_cast<unsigned>(token));
  if (n <= 0 || static_cast<size_t>(n) >= sizeof text) return;
  SendTo(text, static_cast<size_t>(n), pairServer_);
}

void CNet::RequestPair(const std::string& host, uint16_t port, std::function<void(bool)> completion) {
  // Pairings start on the receive thread too, which must never wait on a name server: the look-up is tried
  // once per run (StartPairing does it at Start).
  if (pairServer_.length == 0 && !pairServerTried_.load()) ResolvePairServer();
  stPairEntry entry;
  entry.firstSent = entry.lastSent = NowMs();
  entry.host = host;
  entry.port = port;
  const bool noToken = !secureRandom.Next32(&entry.token);
  entry.noToken = noToken;
  entry.completion = std::move(completion);
  const uint32_t token = entry.token;
  {
    NET_LOCK(lock, mPairMapCS);
    pairs_[EndpointToText(host, port)] = std::move(entry);
  }
  if (!noToken) {
    SendPunch(host, port, token);
    SendPairRequest(token, port, host);
  }
  pairActive_.store(true);
}

void CNet::UpdatePair() {
  if (!pairActive_.load()) return;
  const uint32_t now = NowMs();
  if (keepAliveOn_.load() && Elapsed(now, lastKeepAlive_, kKeepAliveMs)) {
    lastKeepAlive_ = now;
    const uint8_t registration = 0;
    if (pairServer_.length != 0) SendTo(&registration, 1, pairServer_);
  }
  if (!Elapsed(now, lastPairPass_, kPassMs)) return;
  lastPairPass_ = now;
  std::vector<std::function<void(bool)>> failed;
  std::vector<stPairEntry> resend;
  {
    NET_LOCK(lock, mPairMapCS);
    for (auto it = pairs_.begin(); it != pairs_.end();) {
      stPairEntry& e = it->second;
      if (e.noToken) {
        if (e.completion) failed.push_back(std::move(e.completion));
        it = pairs_.erase(it);
        continue;
      }
      if (!Elapsed(now, e.lastSent, kResendMs)) {
        ++it;
        continue;
      }
      e.lastSent = now;
      if (Elapsed(now, e.firstSent, kGiveUpMs)) {
        if (e.completion) failed.push_back(std::move(e.completion));
        it = pairs_.erase(it);
        continue;
      }
      resend.push_back(e);
      ++it;
    }
  }
  // Sends and completions run outside the map lock: completions take the agent list's locks.
  for (const stPairEntry& e : resend) {
    SendPunch(e.host, e.port, e.token);
    SendPairRequest(e.token, e.port, e.host);
  }
  for (auto& f : failed) f(false);
}

void CNet::OnPairServerMessage(const uint8_t* data, size_t length) {
  const std::string text(reinterpret_cast<const char*>(data), length);
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find('/', start);
    parts.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  uint64_t port = 0, token = 0;
  if (parts.size() != 3 || !ParseUnsigned(parts[1], 0xFFFF, &port) || !ParseUnsigned(parts[2], 0xFFFFFFFFu, &token)) {
    return;
  }
  // The host text is read as a numeric address only: a server text never makes this copy look a name up.
  SendPunch(parts[0], static_cast<uint16_t>(port), static_cast<uint32_t>(token));
}

void CNet::OnPairReply(const uint8_t* data, size_t length, const std::string& sourceKey) {
  if (length != 5) return;
  const uint32_t token = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
                         static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24;
  std::function<void(bool)> done;
  bool matched = false;
  {
    NET_LOCK(lock, mPairMapCS);
    auto it = pairs_.find(sourceKey);
    if (it == pairs_.end() || it->second.noToken || it->second.token != token) return;
    done = std::move(it->second.completion);
    pairs_.erase(it);
    matched = true;
  }
  if (matched && done) done(true);
}

void CNet::ClearPairs() {
  NET_LOCK(lock, mPairMapCS);
  pairs_.clear();
}

}  // namespace Network
