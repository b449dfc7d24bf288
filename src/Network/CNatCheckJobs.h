#pragma once
// The jobs of the NAT check (see CNetworkService): the UPnP mapping's opener and closer, the address and
// port checkers over the check service, the STUN test, and the echo server that answers the port checks.
// Each job reads the service's settings in Prepare (game thread) and writes only its own results, apart from
// the node information fields named at each job.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/UdpSocket.h"
#include "src/Network/CThreadProcess.h"
#include "src/Network/Stun.h"

namespace Network {

class CNetworkService;

// The router's port mappings as the opener and the closer use them.
class IPortMapper {
 public:
  enum class eAdd { Ok, Busy, Failed };
  virtual ~IPortMapper() = default;
  // Busy: the external port is taken already.
  virtual eAdd AddUdpMapping(uint16_t externalPort, uint16_t internalPort, const std::string& internalClient,
                             const std::u16string& description) = 0;
  virtual bool RemoveUdpMapping(uint16_t externalPort) = 0;
};
// Finds the router (blocking, job threads); null when there is none that maps ports.
using PortMapperFactory = std::function<std::unique_ptr<IPortMapper>()>;
// The real one: a UPnP gateway found by a search of about 2 s.
PortMapperFactory UpnpPortMapperFactory();

// RunStunNatTest's shape, so tests can give the STUN job its results.
using StunTestRun = std::function<int(stStunAddress* address, const stStunAddress& server, bool* preservePort,
                                      bool* hairpin, uint16_t localPort)>;
// The game's STUN test (the client's own defaults).
StunTestRun DefaultStunTest();

// The check service's answers. The address text when the reply is exactly one address of the family asked
// for (surrounding blanks and line ends aside), else empty.
std::string CheckerReplyAddress(const std::vector<uint8_t>& body, bool ipv6);
// The port a port check reports reachable, or 0 (no answer, not a number, outside 1..65535).
int32_t PortCheckReplyPort(const std::vector<uint8_t>& body);
// GET <baseUrl>/udp_open_check.php?port=N; every failure gives 0.
int32_t RunPortCheck(const std::string& baseUrl, uint16_t port);

class CUPnPOpener : public CThreadProcess {
 public:
  explicit CUPnPOpener(CNetworkService* service) : service_(service) {}
  ~CUPnPOpener() override { Join(); }
  int32_t Success() const { return success_.load(); }
  int32_t ExternalPort() const { return externalPort_.load(); }

 protected:
  // Also empties the node information's local IPv4 text, which Run fills.
  void Prepare() override;
  void Run() override;

 private:
  CNetworkService* service_;
  uint16_t internalPort_ = 0;
  uint8_t enabled_ = 0;
  std::u16string description_;
  std::atomic<int32_t> success_{0};
  std::atomic<int32_t> externalPort_{0};
};

class CUPnPCloser : public CThreadProcess {
 public:
  explicit CUPnPCloser(CNetworkService* service) : service_(service) {}
  ~CUPnPCloser() override { Join(); }
  int32_t Success() const { return success_.load(); }
  int32_t ExternalPort() const { return externalPort_.load(); }
  // Blocks until a running removal has ended (program exit).
  void Wait() { Join(); }

 protected:
  void Prepare() override;
  void Run() override;

 private:
  CNetworkService* service_;
  std::atomic<int32_t> externalPort_{0};
  std::atomic<int32_t> success_{0};
};

// Writes the node information's global IPv4 (or IPv6) text.
class CAddressChecker : public CThreadProcess {
 protected:
  CAddressChecker(CNetworkService* service, bool ipv6) : service_(service), ipv6_(ipv6) {}
  void Prepare() override;
  void Run() override;

 private:
  std::string& Text();
  CNetworkService* service_;
  bool ipv6_;
  std::string baseUrl_;
};

class CIPv4Checker : public CAddressChecker {
 public:
  explicit CIPv4Checker(CNetworkService* service) : CAddressChecker(service, false) {}
  ~CIPv4Checker() override { Join(); }
};

class CIPv6Checker : public CAddressChecker {
 public:
  explicit CIPv6Checker(CNetworkService* service) : CAddressChecker(service, true) {}
  ~CIPv6Checker() override { Join(); }
};

// Writes, for a usable result, the global IPv4 text and port, the NAT type and the hairpin flag.
class CStun : public CThreadProcess {
 public:
  explicit CStun(CNetworkService* service) : service_(service) {}
  ~CStun() override { Join(); }
  bool Running() const { return running_.load() != 0; }

 protected:
  void Prepare() override;
  void Run() override;

 private:
  CNetworkService* service_;
  std::string server_;
  uint16_t localPort_ = 0;
  StunTestRun test_;
  std::atomic<uint8_t> running_{0};
};

class CIPv4PortChecker : public CThreadProcess {
 public:
  explicit CIPv4PortChecker(CNetworkService* service) : service_(service) {}
  ~CIPv4PortChecker() override { Join(); }
  int32_t Result() const { return result_.load(); }

 protected:
  void Prepare() override;
  void Run() override;

 private:
  CNetworkService* service_;
  std::string baseUrl_;
  std::atomic<uint16_t> firstPort_{0};
  std::atomic<uint16_t> secondPort_{0};
  std::atomic<int32_t> result_{0};
};

class CIPv6PortChecker : public CThreadProcess {
 public:
  explicit CIPv6PortChecker(CNetworkService* service) : service_(service) {}
  ~CIPv6PortChecker() override { Join(); }
  int32_t Result() const { return result_.load(); }

 protected:
  void Prepare() override;
  void Run() override;

 private:
  CNetworkService* service_;
  std::string baseUrl_;
  uint16_t port_ = 0;
  std::atomic<int32_t> result_{0};
};

// Sends every datagram of at most 100 bytes back to its sender, on the service's port, while the port checks
// run. Longer ones are dropped unanswered (the check service's probes are short) and the echo goes on.
class CUDPEchoServer {
 public:
  explicit CUDPEchoServer(CNetworkService* service) : service_(service) {}
  ~CUDPEchoServer() { Stop(); }
  CUDPEchoServer(const CUDPEchoServer&) = delete;
  CUDPEchoServer& operator=(const CUDPEchoServer&) = delete;

  static constexpr size_t kMaxEcho = 100;
  // Game thread. Stops a running echo, binds the service's port (dual stack when the node has a global IPv6
  // text) and starts the echo thread. False when the port cannot be bound.
  bool Start();
  void Stop();
  bool Running() const { return thread_.joinable(); }

 private:
  void Loop();
  CNetworkService* service_;
  std::thread thread_;
  NetSocket::CUdpSocket socket_;
};

}  // namespace Network
