#pragma once
// UDP port mappings on the local network's Internet gateway (a UPnP IGD), over miniupnpc: find the gateway,
// add a mapping, remove one. Every call blocks (network round trips): background threads only.
#include <cstdint>
#include <memory>
#include <string>

namespace NetUpnp {

enum class eMapResult {
  Ok,
  Busy,    // the external port is mapped already (UPnP error 718, ConflictInMappingEntry)
  Failed,  // any other error, or no answer
};

class CUpnpGateway {
 public:
  // Searches the local network for `searchMs` and takes the first gateway that is an IGD (connected to its
  // upstream or not: a lab's gateway may not say it is). Null when there is none.
  static std::unique_ptr<CUpnpGateway> Discover(int searchMs = 2000);
  ~CUpnpGateway();
  CUpnpGateway(const CUpnpGateway&) = delete;
  CUpnpGateway& operator=(const CUpnpGateway&) = delete;

  // The local address this machine reaches the gateway from.
  const std::string& LanAddress() const { return lanAddress_; }
  // A permanent mapping of the external port to internalClient:internalPort; `description` in UTF-8.
  eMapResult AddUdpMapping(uint16_t externalPort, uint16_t internalPort, const std::string& internalClient,
                           const std::string& description);
  bool RemoveUdpMapping(uint16_t externalPort);

 private:
  struct stImpl;
  explicit CUpnpGateway(std::unique_ptr<stImpl> impl, std::string lanAddress);
  std::unique_ptr<stImpl> impl_;
  std::string lanAddress_;
};

}  // namespace NetUpnp
