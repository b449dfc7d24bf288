#pragma once
// A client of the classic STUN protocol (Binding Requests over UDP) that runs the NAT-type test: requests from
// two local ports to a server with a second address, classified by which replies come back.
#include <cstdint>
#include <string>

namespace Network {

// Host byte order. An address of 0: none known (as an input: any local interface).
struct stStunAddress {
  uint16_t port = 0;
  uint32_t addr = 0;
};

// Results of RunStunNatTest.
enum : int {
  kStunLocalError = 1,       // the sockets could not be opened, or waiting failed
  kStunOpen = 2,             // no NAT, test 2 answered
  kStunBlocked = 3,          // no reply to test 1
  kStunConeNat = 4,          // NAT, same mapping towards the changed address, test 2 answered
  kStunRestrictedNat = 5,    // same mapping, test 2 not answered, test 3 answered
  kStunPortRestrictedNat = 6,  // same mapping, neither test 2 nor 3 answered
  kStunSymmetricNat = 7,     // the mapping differs towards the changed address
  kStunFirewall = 8,         // no NAT, test 2 not answered
};

// The NAT-type test (about 1 s; blocks). `address`: in, the local interface (0: any); out, the mapped address,
// written only when test 1 is answered (as is `preservePort`). `hairpin` is cleared at the start and set when
// a request to the own mapped address came back. `localPort` 0: a random pair from 16384 up; the test uses
// localPort and localPort + 1.
int RunStunNatTest(stStunAddress* address, const stStunAddress& server, bool* preservePort, bool* hairpin,
                   uint16_t localPort);

// "host", "host:port" (default port 3478; a port below 1024 or above 65534 fails; text after the digits makes
// the default be used); a name is looked up (first IPv4 address). False when it cannot be resolved.
bool ResolveStunServer(const std::string& name, stStunAddress* address);

}  // namespace Network
