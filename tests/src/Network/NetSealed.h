#pragma once
// Data datagrams as a copy of the game sends them: the packet, then its trailer (hop number `hop` under the
// public key unless a test gives another key).
#include <cstdint>
#include <string>
#include <vector>

#include "src/Network/CNet/CNet.h"

namespace Network {
namespace test {

inline std::vector<uint8_t> Sealed(std::vector<uint8_t> packet, const stHashKey& key = CNet::PublicKey(),
                                   uint64_t hop = 1) {
  const size_t n = packet.size();
  packet.resize(n + CNet::kTrailerSize);
  CNet::SealPacket(packet.data(), n, hop, key);
  return packet;
}

inline std::string Sealed(const std::string& packet, const stHashKey& key = CNet::PublicKey(), uint64_t hop = 1) {
  const std::vector<uint8_t> d = Sealed(std::vector<uint8_t>(packet.begin(), packet.end()), key, hop);
  return std::string(d.begin(), d.end());
}

}  // namespace test
}  // namespace Network
