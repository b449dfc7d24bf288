#pragma once
// A client of the classic STUN protocol (Binding Requests over UDP) that runs the NAT-type test: requests from
// two local ports to a server with a second address, classified by which replies come back.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Network {

// Host byte order. An address of 0: none known (as an input: any local interface).
struct stStunAddress {
  uint16_t port = 0;
  uint32_t addr = 0;
  bool operator==(const stStunAddress& o) const { return port == o.port && addr == o.addr; }
  bool operator!=(const stStunAddress& o) const { return !(*this == o); }
};

// Results of RunStunNatTest.
enum : int {
  kStunLocalError = 1,         // the sockets could not be opened, or waiting failed
  kStunOpen = 2,               // no NAT, test 2 answered
  kStunBlocked = 3,            // no reply to test 1
  kStunConeNat = 4,            // NAT, same mapping towards the changed address, test 2 answered
  kStunRestrictedNat = 5,      // same mapping, test 2 not answered, test 3 answered
  kStunPortRestrictedNat = 6,  // same mapping, neither test 2 nor 3 answered
  kStunSymmetricNat = 7,       // the mapping differs towards the changed address
  kStunFirewall = 8,           // no NAT, test 2 not answered
};

constexpr uint16_t kStunDefaultPort = 3478;
constexpr size_t kStunHeaderSize = 20;
// The longest datagram the test reads; a longer one is dropped.
constexpr size_t kStunMaxDatagram = 2048;

// Message types and attribute types the client knows.
enum : uint16_t {
  kStunBindingRequest = 0x0001,
  kStunBindingResponse = 0x0101,
  kStunBindingErrorResponse = 0x0111,
};
enum : uint16_t {
  kStunMappedAddress = 0x0001,
  kStunResponseAddress = 0x0002,
  kStunChangeRequest = 0x0003,
  kStunSourceAddress = 0x0004,
  kStunChangedAddress = 0x0005,
  kStunUsername = 0x0006,
  kStunPassword = 0x0007,
  kStunMessageIntegrity = 0x0008,
  kStunErrorCode = 0x0009,
  kStunUnknownAttributes = 0x000A,
  kStunReflectedFrom = 0x000B,
  kStunXorOnly = 0x0021,
  kStunXorMappedAddress = 0x8020,
  kStunServerName = 0x8022,
  kStunSecondaryAddress = 0x8050,
};
// CHANGE-REQUEST flags.
enum : uint32_t {
  kStunChangeIp = 4,
  kStunChangePort = 2,
};

// Test numbers: the first byte of a request's transaction id.
enum : uint8_t {
  kStunTestMapping = 1,          // to the server
  kStunTestChangeIp = 2,         // from the second port, answered from the other address
  kStunTestChangePort = 3,       // from the second port, answered from the other port
  kStunTestChangedMapping = 10,  // to the server's other address: is the mapping the same?
  kStunTestHairpin = 11,         // to the own mapped address: does the NAT pass it back in?
};

struct stStunString {
  char value[256] = {};
  uint16_t length = 0;
};

struct stStunAtrAddress {
  uint8_t pad = 0;     // the reserved first byte, as received
  uint8_t family = 0;  // 1: IPv4
  stStunAddress ipv4;
};

struct stStunAtrError {
  uint16_t pad = 0;  // the first two bytes, as received
  uint8_t errorClass = 0;
  uint8_t number = 0;
  char reason[256] = {};
  uint16_t sizeReason = 0;
};

struct stStunAtrUnknown {
  uint16_t attrType[8] = {};
  uint16_t numAttributes = 0;
};

// A decoded or to-be-encoded message; every attribute has a presence flag. The encoder writes them in the
// order of this record.
struct stStunMessage {
  uint16_t msgType = 0;
  uint16_t msgLength = 0;
  uint8_t id[16] = {};

  bool hasMappedAddress = false;
  stStunAtrAddress mappedAddress;
  bool hasResponseAddress = false;
  stStunAtrAddress responseAddress;
  bool hasChangeRequest = false;
  uint32_t changeRequest = 0;
  bool hasSourceAddress = false;
  stStunAtrAddress sourceAddress;
  bool hasChangedAddress = false;
  stStunAtrAddress changedAddress;
  bool hasUsername = false;
  stStunString username;
  bool hasPassword = false;
  stStunString password;
  bool hasErrorCode = false;
  stStunAtrError errorCode;
  bool hasUnknownAttributes = false;
  stStunAtrUnknown unknownAttributes;
  bool hasReflectedFrom = false;
  stStunAtrAddress reflectedFrom;
  bool hasXorMappedAddress = false;
  stStunAtrAddress xorMappedAddress;  // stored as received
  bool xorOnly = false;
  bool hasServerName = false;
  stStunString serverName;
  bool hasSecondaryAddress = false;
  stStunAtrAddress secondaryAddress;
  bool hasMessageIntegrity = false;
  uint8_t messageIntegrity[20] = {};
};

// How one run goes. The game keeps the defaults (seven 150 ms periods, about 1 s); tests shorten the pace
// and may stand in for the check of the mapped address.
struct stStunRunOptions {
  int periodMs = 150;
  int cycles = 7;
  int pauseAfterSendMs = 10;  // after each request sent
  // Whether the mapped address is one of this machine's own (no NAT between it and the server). Empty:
  // whether a socket can be bound to it.
  std::function<bool(uint32_t address)> isOwnAddress;
};

// The NAT-type test (about 1 s; blocks). `address`: in, the local interface (0: any); out, the mapped address,
// written only when test 1 is answered with a mapped address (as is `preservePort`). `hairpin` is cleared at
// the start and set when a request to the own mapped address came back. The test uses localPort and
// localPort + 1 (65535 cannot be used); 0: a random pair from 16384 up, another one when a port is taken.
// Each answer counts only from where its test's answer comes from.
int RunStunNatTest(stStunAddress* address, const stStunAddress& server, bool* preservePort, bool* hairpin,
                   uint16_t localPort);
int RunStunNatTest(stStunAddress* address, const stStunAddress& server, bool* preservePort, bool* hairpin,
                   uint16_t localPort, const stStunRunOptions& options);

// "host", "host:port" (default port 3478; a port below 1024 or above 65534 fails; text after the digits makes
// the default be used); a name is looked up (first IPv4 address). False when it cannot be resolved.
bool ResolveStunServer(const std::string& name, stStunAddress* address);

// A Binding Request with a fresh random transaction id whose first byte is `testNumber` (unless 0), a
// CHANGE-REQUEST with the flags, and a USERNAME when the user name is not empty. False (nothing built) when
// the system gives no random bytes.
bool BuildStunRequest(stStunMessage* message, const stStunString& userName, bool changePort, bool changeIp,
                      uint8_t testNumber);
// Builds the request of a test, sends it from `socket` to `target`, then pauses `pauseMs`. False when it
// was not sent.
bool SendStunTest(const stStunAddress& target, int testNumber, int socket, const stStunString& userName,
                  const stStunString& password, int pauseMs = 10);

// The encoded length, or 0 when the message does not fit in `capacity`. A password adds a MESSAGE-INTEGRITY
// placeholder (no real authentication).
size_t EncodeStunMessage(const stStunMessage& message, uint8_t* buffer, size_t capacity, const stStunString& password);
// True when the whole message decoded. On false the fields decoded so far stay (the header among them when
// the datagram had one).
bool DecodeStunMessage(const uint8_t* bytes, size_t length, stStunMessage* message);

// A UDP socket bound to `port` (0: any free port) on `interfaceAddress` (0: any), or -1.
int OpenStunSocket(uint32_t interfaceAddress, uint16_t port);
void CloseStunSocket(int socket);
// Sends all `length` bytes to `address`:`port` (port 0: the peer of a connected socket). Refusals and
// unreachable hosts fail silently.
bool SendStunDatagram(int socket, const uint8_t* bytes, size_t length, uint32_t address, uint16_t port);
// Reads one waiting datagram into `buffer` (`*size`: in, the buffer's size; out, the datagram's) and gives its
// source. A datagram that would not leave room for a terminating NUL is refused (false); otherwise a NUL is
// written after it.
bool ReceiveStunDatagram(int socket, uint8_t* buffer, size_t* size, stStunAddress* source);
// A random port from 16384 to 32767.
uint16_t PickStunPort();

}  // namespace Network
