// The rendezvous service's texts and the pair replies from arbitrary bytes, on a transport that is not
// started (nothing leaves): no read outside the input, no name look-up, no crash whatever the text claims.
#include <cstdint>
#include <string>

#include "src/Network/CNet/CNet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Network::CNet* net = [] {
    auto* n = new Network::CNet();
    n->ownNodeId.store(2);
    return n;
  }();
  if (size > 1500) return 0;
  net->OnPairServerMessage(data, size);
  net->OnPairReply(data, size, "127.0.0.1:4000");
  return 0;
}
