// The check service's replies as the address and port checkers read them. Input: a selector byte (bit 0:
// IPv6), then the body. Properties: an address taken is numeric and of the family asked for; a port is 0 or
// within 1..65535.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "src/Network/CLobby.h"
#include "src/Network/CNatCheckJobs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool ipv6 = (data[0] & 1) != 0;
  const std::vector<uint8_t> body(data + 1, data + size);
  const std::string address = Network::CheckerReplyAddress(body, ipv6);
  if (!address.empty()) {
    if (!Network::IsNumericAddress(address)) std::abort();
    if ((address.find(':') != std::string::npos) != ipv6) std::abort();
  }
  const int32_t port = Network::PortCheckReplyPort(body);
  if (port < 0 || port > 65535) std::abort();
  return 0;
}
