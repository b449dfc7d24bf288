// STUN datagrams from arbitrary bytes: no read outside the input, no crash whatever the header and the
// attributes claim. A message that decodes whole encodes and decodes to the same message again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "src/Network/Stun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > Network::kStunMaxDatagram) return 0;
  Network::stStunMessage m;
  if (!Network::DecodeStunMessage(data, size, &m)) return 0;
  static uint8_t once[4096];
  static uint8_t twice[4096];
  const Network::stStunString none;
  const size_t n = Network::EncodeStunMessage(m, once, sizeof once, none);
  if (n == 0) std::abort();
  Network::stStunMessage back;
  // Re-encoding may pad an odd list of unknown attributes, which the decoder accepts; anything else it
  // writes must read back.
  if (!Network::DecodeStunMessage(once, n, &back)) std::abort();
  if (Network::EncodeStunMessage(back, twice, sizeof twice, none) != n || std::memcmp(once, twice, n) != 0)
    std::abort();
  return 0;
}
