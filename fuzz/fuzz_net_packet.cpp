// Network input from arbitrary bytes: the first byte picks a body kind, the rest is decoded in the plain and
// the compressed form. A decoder either raises its error or returns a record that encodes and decodes to the
// same bytes again. No read outside the input, no allocation beyond what the input can describe.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <msgpack.hpp>

#include "Network/CNet/CNetCodec.h"

namespace {

template <class T> void Check(const uint8_t* data, size_t size) {
  for (int compressed = 0; compressed < 2; ++compressed) {
    T record;
    try {
      record = compressed ? Network::DecodeCompressed<T>(data, size) : Network::DecodePlain<T>(data, size);
    } catch (const msgpack::unpack_error&) {
      continue;
    } catch (const msgpack::type_error&) {
      continue;
    }
    const std::string once = Network::EncodePlain(record);
    const std::string twice = Network::EncodePlain(Network::DecodePlain<T>(once.data(), once.size()));
    if (once != twice) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t kind = data[0];
  ++data;
  --size;
  switch (kind % 12) {
    case 0: Check<Network::stJoinRequest>(data, size); break;
    case 1: Check<Network::stWelcome>(data, size); break;
    case 2: Check<Network::stConnectionReport>(data, size); break;
    case 3: Check<Network::stNodeAnnouncement>(data, size); break;
    case 4: Check<Network::stStreamStart>(data, size); break;
    case 5: Check<Network::stStreamMissing>(data, size); break;
    case 6: Check<Network::stFramePacket>(data, size); break;
    case 7: Check<Network::stFrameListReply>(data, size); break;
    case 8: Check<Network::stForceCloseResult>(data, size); break;
    case 9: Check<Network::stSyncNodeListMessage>(data, size); break;
    case 10: Check<Network::stNodeAdded>(data, size); break;
    default: Check<Network::stLagReport>(data, size); break;
  }
  return 0;
}
