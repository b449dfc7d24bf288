// Network input from arbitrary bytes. The first byte picks what reads the rest: a body kind (decoded in the
// plain and the compressed form: a decoder either raises its error or returns a record that encodes and
// decodes to the same bytes again), or the packet path behind the transport's hash check (the agent list's
// routing and an agent in each state, on a transport that is not started, so nothing leaves). No read outside
// the input, no allocation beyond what the input can describe, no crash whatever the packet claims.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <msgpack.hpp>

#include "fuzz/FuzzNetPeers.h"
#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CNet.h"
#include "src/Network/CNet/CNetCodec.h"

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

void Packets(const uint8_t* data, size_t size) {
  Network::CNet* host = FuzzHost();
  Network::CNet* client = FuzzClient();
  if (size > 1500) return;
  NetSocket::stUdpAddress source;
  NetSocket::ParseNumericAddress("127.0.0.1", 4000, false, &source);
  const std::string key = NetSocket::AddressKey(source);
  // Behind the transport's hash check: the input stands for a packet whose hash held, under a link's keys
  // (an expected newcomer's too) and under the public one; and, as it came, for a datagram whose hash failed
  // (an older format's join).
  Network::stReceivedDatagram d{data, size, &source, &key, 1000, 0};
  host->AgentList().RefuseOldFormatJoin(d);
  if (size >= Network::CNet::kMinPacket && size <= Network::CNet::kMaxPacket) {
    for (const bool publicKey : {false, true}) {
      d.publicKey = publicKey;
      d.sealedFor = publicKey ? 0 : data[6];
      host->AgentList().OnDataPacket(d);
      client->AgentList().OnDataPacket(d);
    }
  }
  for (int32_t state = Network::kAgentNew; state <= Network::kAgentClosed; ++state) {
    for (uint8_t id : {uint8_t{1}, uint8_t{3}}) {
      auto agent = std::make_shared<Network::CAgent>(key, client, state % 2 == 0, id);
      agent->SetState(state);
      agent->OnReceivePacket(data, size, 1000, 0);
    }
  }
  ResetFuzzPeers();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t kind = data[0];
  ++data;
  --size;
  if (kind >= 0x80) {
    Packets(data, size);
    return 0;
  }
  switch (kind % 14) {
    case 0: Check<Network::stJoinRequest>(data, size); break;
    case 1: Check<Network::stWelcome>(data, size); break;
    case 2: Check<Network::stConnectionReport>(data, size); break;
    case 3: Check<Network::stNodeAnnouncement>(data, size); break;
    case 4: Check<Network::stStreamStart>(data, size); break;
    case 5: Check<Network::stStreamMissing>(data, size); break;
    case 6: Check<Network::stFramePacket>(data, size); break;
    case 7: Check<Network::stForceCloseAnswer>(data, size); break;
    case 8: Check<Network::stForceCloseResult>(data, size); break;
    case 9: Check<Network::stSyncNodeListMessage>(data, size); break;
    case 10: Check<Network::stNodeAdded>(data, size); break;
    case 12: Check<Network::stJoinAnswer>(data, size); break;
    case 13: Check<Network::stNodeKey>(data, size); break;
    default: Check<Network::stLagReport>(data, size); break;
  }
  return 0;
}
