#pragma once
// Data datagrams as a copy of the game sends them: the packet, then its keyed hash (the public key's unless
// a test gives the game's).
#include <cstdint>
#include <string>
#include <vector>

#include "src/Network/CNet/CNet.h"

namespace Network {
namespace test {

inline std::vector<uint8_t> Sealed(std::vector<uint8_t> packet, const stHashKey& key = CNet::PublicKey()) {
  const size_t n = packet.size();
  packet.resize(n + CNet::kHashSize);
  CNet::SealPacket(packet.data(), n, key);
  return packet;
}

inline std::string Sealed(const std::string& packet, const stHashKey& key = CNet::PublicKey()) {
  const std::vector<uint8_t> d = Sealed(std::vector<uint8_t>(packet.begin(), packet.end()), key);
  return std::string(d.begin(), d.end());
}

}  // namespace test
}  // namespace Network
