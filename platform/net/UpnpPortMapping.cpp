/*
 * Finds an Internet gateway by UPnP and keeps its control URL and service type, which the later
 * add and remove calls send their requests to. Discover is the way to get an object, so those
 * calls can count on a non-empty control URL.
 */
#include "platform/net/UpnpPortMapping.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <string>

namespace NetUpnp {

namespace {
constexpr int kConflictInMappingEntry = 718;
}  // namespace

struct CUpnpGateway::stImpl {
  // Zeroed, so the destructor can free them even when the search filled nothing in.
  UPNPUrls urls{};
  IGDdatas data{};
  ~stImpl() { FreeUPNPUrls(&urls); }
};

CUpnpGateway::CUpnpGateway(std::unique_ptr<stImpl> impl, std::string lanAddress)
    : impl_(std::move(impl)), lanAddress_(std::move(lanAddress)) {}

// Defaulted here because destroying impl_ needs the complete stImpl, which the header only
// declares.
CUpnpGateway::~CUpnpGateway() = default;

std::unique_ptr<CUpnpGateway> CUpnpGateway::Discover(int searchMs) {
  int error = 0;
  UPNPDev* devices = upnpDiscover(searchMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
  if (devices == nullptr) return nullptr;
  auto impl = std::make_unique<stImpl>();
  char lan[64] = {};
  const int found = UPNP_GetValidIGD(devices, &impl->urls, &impl->data, lan, sizeof lan);
  // The chosen gateway's URLs and data are copies in impl, so the list can go before the result is
  // checked.
  freeUPNPDevlist(devices);
  // 3 is a UPnP device that is no gateway; its URLs are set all the same and freed with impl.
  if (found != 1 && found != 2) return nullptr;
  if (impl->urls.controlURL == nullptr || impl->urls.controlURL[0] == 0) return nullptr;
  return std::unique_ptr<CUpnpGateway>(new CUpnpGateway(std::move(impl), lan));
}

eMapResult CUpnpGateway::AddUdpMapping(uint16_t externalPort, uint16_t internalPort, const std::string& internalClient,
                                       const std::string& description) {
  const std::string external = std::to_string(externalPort);
  const std::string internal = std::to_string(internalPort);
  // The null remote host admits any sender; the lease of "0" sets no expiry.
  const int rc =
      UPNP_AddPortMapping(impl_->urls.controlURL, impl_->data.first.servicetype, external.c_str(), internal.c_str(),
                          internalClient.c_str(), description.c_str(), "UDP", nullptr, "0");
  if (rc == UPNPCOMMAND_SUCCESS) return eMapResult::Ok;
  return rc == kConflictInMappingEntry ? eMapResult::Busy : eMapResult::Failed;
}

// Names the mapping by external port and protocol, not by client.
bool CUpnpGateway::RemoveUdpMapping(uint16_t externalPort) {
  const std::string external = std::to_string(externalPort);
  return UPNP_DeletePortMapping(impl_->urls.controlURL, impl_->data.first.servicetype, external.c_str(), "UDP",
                                nullptr) == UPNPCOMMAND_SUCCESS;
}

}  // namespace NetUpnp
