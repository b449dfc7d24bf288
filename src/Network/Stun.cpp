/*
 * Finds out what kind of NAT or firewall stands between this machine and a STUN server.
 * RunStunNatTest opens two sockets on neighbouring ports and, period by period, lets SendDueTests
 * send the tests that have no answer yet. Incoming datagrams pass through ReceiveStunDatagram to
 * OnDatagram, which decodes them, checks their source and notes the result in one stTestState; the
 * verdict is drawn from that state at the end. The test number travels as the first byte of the
 * transaction id, which ties a reply to its test. A run blocks its thread, and addresses are held
 * as numbers with the first dotted byte highest.
 */
#include "src/Network/Stun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/VeskFormat.h"
#include "engine/core/VeskLog.h"
#include "platform/net/Ipv4UdpSocket.h"
#include "platform/net/Socket.h"
#include "platform/os/SecureRandom.h"

namespace Network {
namespace {

// Diagnostics of the test go to the log only; the player never sees them.
void Diag(const char* format, ...) VESK_PRINTF(1, 2);
void Diag(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Vesk::FormatV(format, args);
  va_end(args);
  // Taken after the formatting, so it is held just for the writing; it keeps the prefix, the text
  // and the line end together in the log.
  CScopedLock lock(VeskLog::GetLock());
  VeskLog::Write("stun: %s", text.c_str());
  VeskLog::WriteLineEnd();
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// Appends in network byte order; once something does not fit, everything after it is dropped and the
// writer says so.
class CWireWriter {
 public:
  CWireWriter(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  void Put8(uint8_t v) { PutBytes(&v, 1); }
  void Put16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    PutBytes(b, 2);
  }
  void Put32(uint32_t v) {
    Put16(static_cast<uint16_t>(v >> 16));
    Put16(static_cast<uint16_t>(v));
  }
  // Writes all n bytes or none. size_ never exceeds capacity_, so the subtraction cannot wrap,
  // whereas size_ + n could. After the first failure even a shorter piece is refused, or a message
  // with a hole in it would result.
  void PutBytes(const void* data, size_t n) {
    if (failed_ || n > capacity_ - size_) {
      failed_ = true;
      return;
    }
    if (n > 0) std::memcpy(buffer_ + size_, data, n);
    size_ += n;
  }
  // Overwrites two bytes already written, for a length known only once the rest is in place; the
  // size does not change.
  void Patch16(size_t at, uint16_t v) {
    if (failed_ || at + 2 > size_) return;
    buffer_[at] = static_cast<uint8_t>(v >> 8);
    buffer_[at + 1] = static_cast<uint8_t>(v);
  }
  size_t Size() const { return failed_ ? 0 : size_; }

 private:
  uint8_t* buffer_;
  size_t capacity_;
  size_t size_ = 0;
  bool failed_ = false;
};

void PutAddress(CWireWriter& w, uint16_t type, const stStunAtrAddress& a) {
  w.Put16(type);
  w.Put16(8);
  w.Put8(a.pad);
  // The family is written as 1, IPv4, whatever a.family holds, because the address that follows is
  // a 32-bit one.
  w.Put8(1);
  w.Put16(a.ipv4.port);
  w.Put32(a.ipv4.addr);
}

void PutString(CWireWriter& w, uint16_t type, const stStunString& s) {
  // Clamped so that a length beyond the array cannot make PutBytes read past it.
  const uint16_t n = s.length <= sizeof s.value ? s.length : sizeof s.value;
  w.Put16(type);
  w.Put16(n);
  w.PutBytes(s.value, n);
}

bool DecodeAddress(const uint8_t* p, uint16_t length, stStunAtrAddress* out) {
  if (length != 8) {
    Diag("hdrLen wrong for Address");
    return false;
  }
  out->pad = p[0];
  out->family = p[1];
  if (out->family == 2) {
    Diag("ipv6 not supported");
    return false;
  }
  if (out->family != 1) {
    Diag("bad address family: %u", static_cast<unsigned>(out->family));
    return false;
  }
  out->ipv4.port = Read16(p + 2);
  out->ipv4.addr = Read32(p + 4);
  return true;
}

bool DecodeString(const uint8_t* p, uint16_t length, stStunString* out) {
  // A text as long as the array is refused too: the terminating NUL needs a place.
  if (length >= sizeof out->value) {
    Diag("String is too large");
    return false;
  }
  if (length % 4 != 0) {
    Diag("Bad length string %u", static_cast<unsigned>(length));
    return false;
  }
  std::memcpy(out->value, p, length);
  out->value[length] = '\0';
  out->length = length;
  return true;
}

bool DecodeChangeRequest(const uint8_t* p, uint16_t length, uint32_t* out) {
  if (length != 4) {
    Diag("hdr length = %u expecting 4", static_cast<unsigned>(length));
    Diag("Incorrect size for ChangeRequest");
    return false;
  }
  *out = Read32(p);
  return true;
}

bool DecodeErrorCode(const uint8_t* p, uint16_t length, stStunAtrError* out) {
  if (length > 4 + 257) {
    Diag("head on Error too large");
    return false;
  }
  // Also keeps the subtraction of 4 below from wrapping.
  if (length < 4) {
    Diag("head on Error too small");
    return false;
  }
  out->pad = Read16(p);
  out->errorClass = p[2];
  out->number = p[3];
  // The largest attribute admitted carries one byte more than the field holds; the NAT test never reads it.
  const size_t n = std::min<size_t>(length - 4, sizeof out->reason);
  std::memcpy(out->reason, p + 4, n);
  // A reason that fills the field has no terminating NUL, so readers must go by sizeReason.
  if (n < sizeof out->reason) out->reason[n] = '\0';
  out->sizeReason = static_cast<uint16_t>(n);
  return true;
}

bool DecodeUnknown(const uint8_t* p, uint16_t length, stStunAtrUnknown* out) {
  if (length > 2 * (sizeof out->attrType / sizeof out->attrType[0]) || length % 4 != 0) return false;
  // Padding counts as entries: a list of three, which EncodeStunMessage sends as 8 bytes with the
  // last one repeated, reads back as four.
  out->numAttributes = length / 2;
  for (uint16_t i = 0; i < out->numAttributes; ++i) out->attrType[i] = Read16(p + 2 * i);
  return true;
}

// Decodes one attribute into its field of the message. The "has" flag is set before the value is
// looked at, so it means present and not valid: after a failure it stays set beside a field that
// may be unfilled or half filled. Code that goes on after a failed decode must test the value as
// well, as OnDatagram does for mapped addresses.
bool DecodeAttribute(uint16_t type, const uint8_t* p, uint16_t length, stStunMessage* m) {
  switch (type) {
    case kStunMappedAddress:
      m->hasMappedAddress = true;
      if (DecodeAddress(p, length, &m->mappedAddress)) return true;
      Diag("problem parsing MappedAddress");
      return false;
    case kStunResponseAddress:
      m->hasResponseAddress = true;
      if (DecodeAddress(p, length, &m->responseAddress)) return true;
      Diag("problem parsing ResponseAddress");
      return false;
    case kStunChangeRequest:
      m->hasChangeRequest = true;
      if (DecodeChangeRequest(p, length, &m->changeRequest)) return true;
      Diag("problem parsing ChangeRequest");
      return false;
    case kStunSourceAddress:
      m->hasSourceAddress = true;
      if (DecodeAddress(p, length, &m->sourceAddress)) return true;
      Diag("problem parsing SourceAddress");
      return false;
    case kStunChangedAddress:
      m->hasChangedAddress = true;
      if (DecodeAddress(p, length, &m->changedAddress)) return true;
      Diag("problem parsing ChangedAddress");
      return false;
    case kStunUsername:
      m->hasUsername = true;
      if (DecodeString(p, length, &m->username)) return true;
      Diag("problem parsing Username");
      return false;
    case kStunPassword:
      m->hasPassword = true;
      if (DecodeString(p, length, &m->password)) return true;
      Diag("problem parsing Password");
      return false;
    case kStunMessageIntegrity:
      m->hasMessageIntegrity = true;
      if (length == sizeof m->messageIntegrity) {
        std::memcpy(m->messageIntegrity, p, length);
        return true;
      }
      Diag("MessageIntegrity must be 20 bytes");
      Diag("problem parsing MessageIntegrity");
      return false;
    case kStunErrorCode:
      m->hasErrorCode = true;
      if (DecodeErrorCode(p, length, &m->errorCode)) return true;
      Diag("problem parsing ErrorCode");
      return false;
    case kStunUnknownAttributes:
      m->hasUnknownAttributes = true;
      if (DecodeUnknown(p, length, &m->unknownAttributes)) return true;
      Diag("problem parsing UnknownAttribute");
      return false;
    case kStunReflectedFrom:
      m->hasReflectedFrom = true;
      if (DecodeAddress(p, length, &m->reflectedFrom)) return true;
      Diag("problem parsing ReflectedFrom");
      return false;
    case kStunXorMappedAddress:
      m->hasXorMappedAddress = true;
      if (DecodeAddress(p, length, &m->xorMappedAddress)) return true;
      Diag("problem parsing XorMappedAddress");
      return false;
    case kStunXorOnly:
      // The attribute's presence is its whole meaning, so no value is read.
      m->xorOnly = true;
      return true;
    case kStunServerName:
      m->hasServerName = true;
      if (DecodeString(p, length, &m->serverName)) return true;
      Diag("problem parsing ServerName");
      return false;
    case kStunSecondaryAddress:
      m->hasSecondaryAddress = true;
      if (DecodeAddress(p, length, &m->secondaryAddress)) return true;
      Diag("problem parsing secondaryAddress");
      return false;
    default:
      return type >= 0x8000;  // optional types are skipped; mandatory ones cannot be understood
  }
}

// The steady clock, so that setting the system time during a test neither stretches nor cuts a
// period.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Both sockets of the test: the local port and the next one. Port 0 tries a few random pairs, so that a pair
// of which one port is busy does not fail the whole check.
bool OpenTestSockets(uint32_t interfaceAddress, uint16_t localPort, int sockets[2], uint16_t* port) {
  const int tries = localPort == 0 ? 8 : 1;
  for (int i = 0; i < tries; ++i) {
    // PickStunPort returns 16384 to 32767, so the check for 65535 concerns just a port given by
    // the caller.
    const uint16_t first = localPort != 0 ? localPort : PickStunPort();
    // The next port of 65535 would be 0, which binds any port.
    if (first == 65535) return false;
    sockets[0] = OpenStunSocket(interfaceAddress, first);
    sockets[1] = sockets[0] >= 0 ? OpenStunSocket(interfaceAddress, static_cast<uint16_t>(first + 1)) : -1;
    if (sockets[0] >= 0 && sockets[1] >= 0) {
      *port = first;
      return true;
    }
    // Half a pair is of no use, so whatever this try opened is closed before the next pair is
    // tried.
    CloseStunSocket(sockets[0]);
    CloseStunSocket(sockets[1]);
    sockets[0] = sockets[1] = -1;
  }
  return false;
}

bool Usable(const stStunAddress& a) { return a.addr != 0 && a.port != 0; }

// What one run has learned so far.
struct stTestState {
  stStunAddress server;
  uint16_t localPort = 0;
  stStunAddress changedTarget;   // the other address at the server's port: where test 10 goes
  stStunAddress changedAddress;  // the other address and port as test 1's reply gave them
  // Our address and port as the server saw them in test 1. Zero until then, which keeps test 11
  // from being sent or accepted earlier.
  stStunAddress mapped;
  bool answered1 = false;
  bool answered10 = false;
  bool answered2 = false;
  bool answered3 = false;
  bool answered11 = false;
  // Stays true when test 10 gets no answer, so silence is not taken for a symmetric NAT.
  bool sameMapping = true;
};

// Whether a datagram of a test came from where that test's answer comes from. The server answers test 1 from
// its address and test 10 from its other address, both at the port asked; test 2 from its other address
// (at the port asked, or at its other port where a server moves both); test 3 from its own address at
// another port. Test 11 is our own request, passed back in by the NAT from our mapped address.
bool FromExpectedSource(const stTestState& s, uint8_t test, const stStunAddress& from) {
  switch (test) {
    case kStunTestMapping:
      return from == s.server;
    case kStunTestChangedMapping:
      return s.changedTarget.addr != 0 && from.addr == s.changedTarget.addr && from.port == s.server.port;
    case kStunTestChangeIp:
      // The other address is known only from test 1, so an earlier answer to test 2 is dropped;
      // the test stays due and is sent again. A server that names its own address as the other one
      // proves nothing about strangers, so its answers are refused.
      return s.changedAddress.addr != 0 && s.changedAddress.addr != s.server.addr &&
             from.addr == s.changedAddress.addr && (from.port == s.server.port || from.port == s.changedAddress.port);
    case kStunTestChangePort:
      return from.addr == s.server.addr;
    case kStunTestHairpin:
      return Usable(s.mapped) && from == s.mapped;
    default:
      return false;
  }
}

// Sorts one datagram by its test number and notes the answer in s; a datagram from an unexpected
// source changes nothing. The first usable answer to test 1 fills address and preservePort and
// restarts the cycle count, and later ones are ignored. The three result pointers may be null,
// cycle may not.
void OnDatagram(stTestState& s, const uint8_t* bytes, size_t size, const stStunAddress& from, int* cycle,
                stStunAddress* address, bool* preservePort, bool* hairpin) {
  stStunMessage m;
  // A reply that does not decode whole still carries its transaction id, and with it its test.
  DecodeStunMessage(bytes, size, &m);
  // A shorter datagram is turned down before its id is copied, so m.id would not be its own.
  if (size < kStunHeaderSize) return;
  const uint8_t test = m.id[0];
  if (!FromExpectedSource(s, test, from)) return;
  switch (test) {
    case kStunTestMapping:
      // Without a mapped address the reply says nothing: taken as an answer it would make 0.0.0.0 an own
      // address ("no NAT") and give it to the lobby.
      if (s.answered1 || !m.hasMappedAddress || !Usable(m.mappedAddress.ipv4)) return;
      s.mapped = m.mappedAddress.ipv4;
      if (preservePort) *preservePort = s.mapped.port == s.localPort;
      // Only the address is replaced; the port stays the server's. Without a changed address both
      // values become 0: test 10 is then not sent, and answers to tests 10 and 2 are refused.
      s.changedTarget.addr = m.hasChangedAddress ? m.changedAddress.ipv4.addr : 0;
      s.changedAddress = m.hasChangedAddress ? m.changedAddress.ipv4 : stStunAddress();
      if (address) *address = s.mapped;
      *cycle = 0;  // the other tests get their full time from here
      s.answered1 = true;
      return;
    case kStunTestChangedMapping:
      if (s.answered10 || !m.hasMappedAddress || !Usable(m.mappedAddress.ipv4)) return;
      // Both tests leave from the same socket, so a different address or port here means the NAT
      // chose a new mapping because the destination changed.
      s.sameMapping = m.mappedAddress.ipv4 == s.mapped;
      s.answered10 = true;
      return;
    case kStunTestChangeIp:
      s.answered2 = true;
      return;
    case kStunTestChangePort:
      s.answered3 = true;
      return;
    case kStunTestHairpin:
      if (hairpin) *hairpin = true;
      s.answered11 = true;
      return;
    default:
      return;
  }
}

// Sends what is still unanswered, at most four tests a call: 1, 2 and 3 at first, then 10, 2, 3
// and 11 once test 1 is answered. Each send is followed by its pause. A failed send needs no
// handling, as the test stays due for the next sending.
void SendDueTests(const stTestState& s, const int sockets[2], int pauseMs) {
  const stStunString none;
  if (!s.answered1) SendStunTest(s.server, kStunTestMapping, sockets[0], none, none, pauseMs);
  if (s.answered1 && !s.answered10 && Usable(s.changedTarget))
    SendStunTest(s.changedTarget, kStunTestChangedMapping, sockets[0], none, none, pauseMs);
  // Tests 2 and 3 use the second socket, which sends to the server's own address and port alone.
  // The first socket also sends to the other address in test 10, and that would open a restricted
  // NAT for replies from there and make it look like a full cone.
  if (!s.answered2) SendStunTest(s.server, kStunTestChangeIp, sockets[1], none, none, pauseMs);
  if (!s.answered3) SendStunTest(s.server, kStunTestChangePort, sockets[1], none, none, pauseMs);
  if (s.answered1 && !s.answered11 && Usable(s.mapped))
    SendStunTest(s.mapped, kStunTestHairpin, sockets[0], none, none, pauseMs);
}

}  // namespace

int RunStunNatTest(stStunAddress* address, const stStunAddress& server, bool* preservePort, bool* hairpin,
                   uint16_t localPort) {
  return RunStunNatTest(address, server, preservePort, hairpin, localPort, stStunRunOptions());
}

// On entry address holds the interface address to bind, with null counting as 0; the mapped
// address replaces it once test 1 is answered. Without that answer address and preservePort keep
// the caller's values, while hairpin is cleared at the start. All three may be null. Blocks until
// the cycles are used up, even when every test has been answered.
int RunStunNatTest(stStunAddress* address, const stStunAddress& server, bool* preservePort, bool* hairpin,
                   uint16_t localPort, const stStunRunOptions& options) {
  if (hairpin) *hairpin = false;
  int sockets[2] = {-1, -1};
  stTestState s;
  if (!OpenTestSockets(address ? address->addr : 0, localPort, sockets, &s.localPort)) {
    Diag("Some problem opening port/interface to send on");
    return kStunLocalError;
  }
  s.server = server;
  // Supplies the port for test 10; OnDatagram later puts in the other address.
  s.changedTarget = server;
  // With a period of 0 the cycles would be counted away without waiting for one reply.
  const int periodMs = options.periodMs > 0 ? options.periodMs : 1;
  int cycle = 0;
  int64_t periodStart = NowMs();
  // A quiet period ends in the time-out branch, which counts a cycle and sends the due tests.
  // Cycle 0 does not wait, so tests go out at once at the start, and again as soon as the answer
  // to test 1 has set the count back to 0. With no cycles at all nothing is sent and the result is
  // kStunBlocked.
  while (cycle < options.cycles) {
    const int64_t elapsed = NowMs() - periodStart;
    // The first look does not wait; it still ends with its period, so datagrams that keep coming cannot hold
    // the test there.
    if (elapsed >= periodMs && cycle > 0) {
      // A period used up while datagrams came in is counted without a sending; tests still due
      // wait for the next time-out.
      ++cycle;
      periodStart = NowMs();
      continue;
    }
    const int waitMs = cycle == 0 ? 0 : static_cast<int>(periodMs - elapsed);
    bool readable[2] = {false, false};
    const int ready = NetSocket::WaitReadable(sockets, readable, 2, waitMs);
    if (ready < 0) {
      // Kept before Diag, whose own calls may change errno.
      const int e = errno;
      Diag("Error %d %s in select", e, std::strerror(e));
      CloseStunSocket(sockets[0]);
      CloseStunSocket(sockets[1]);
      return kStunLocalError;
    }
    if (ready == 0 || (cycle == 0 && elapsed >= periodMs)) {
      ++cycle;
      SendDueTests(s, sockets, options.pauseAfterSendMs);
      periodStart = NowMs();
      if (ready == 0) continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (!readable[i]) continue;
      uint8_t buffer[kStunMaxDatagram];
      size_t size = sizeof buffer;
      stStunAddress from;
      // A failed or empty receive skips this datagram and not the run, since an error caused by
      // one test must not end the others.
      if (!ReceiveStunDatagram(sockets[i], buffer, &size, &from) || size == 0) continue;
      OnDatagram(s, buffer, size, from, &cycle, address, preservePort, hairpin);
    }
  }

  // A mapped address we can bind is one of our own: nothing translates between us and the server.
  bool nat = true;
  if (s.answered1 && options.isOwnAddress) {
    nat = !options.isOwnAddress(s.mapped.addr);
  } else if (s.answered1) {
    // Port 0 lets the system choose one, so a busy port cannot make our own address look like a
    // foreign one.
    const int probe = OpenStunSocket(s.mapped.addr, 0);
    if (probe >= 0) {
      nat = false;
      CloseStunSocket(probe);
    }
  }
  CloseStunSocket(sockets[0]);
  CloseStunSocket(sockets[1]);

  // The mapping is judged first: if test 1 saw port 40000 and test 10 port 40001, the NAT is
  // symmetric whatever else was answered. Otherwise the filter decides: an answer to test 2 means
  // a stranger's address gets in, test 3 alone means only another port of a known address does,
  // and neither means not even that. Without a NAT, test 2 tells an open line from a firewall.
  if (!s.answered1) return kStunBlocked;
  if (nat) {
    if (!s.sameMapping) return kStunSymmetricNat;
    if (s.answered2) return kStunConeNat;
    return s.answered3 ? kStunRestrictedNat : kStunPortRestrictedNat;
  }
  return s.answered2 ? kStunOpen : kStunFirewall;
}

bool ResolveStunServer(const std::string& name, stStunAddress* address) {
  std::string host = name;
  uint16_t port = kStunDefaultPort;
  const size_t colon = host.find(':');
  if (colon != std::string::npos) {
    const std::string text = host.substr(colon + 1);
    host.resize(colon);
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // A port text with anything but digits in it is dropped and the default port kept. The empty
    // text of "name:" passes as digits, has the value 0 and is refused.
    if (digits == text.size()) {
      uint32_t value = 0;
      // Stops growing once past 65535, so a long number cannot wrap round to a valid port:
      // 4294970774 would otherwise become 3478.
      for (char c : text) value = value > 65535 ? value : value * 10 + static_cast<uint32_t>(c - '0');
      if (value < 1024 || value > 65534) {
        Diag("port %s of the server is out of range", text.c_str());
        return false;
      }
      port = static_cast<uint16_t>(value);
    }
  }
  if (host.empty()) return false;
  NetSocket::stIpv4 ip;
  if (!NetSocket::ParseDotted(host.c_str(), &ip)) {
    std::string canonical;
    std::vector<NetSocket::stIpv4> found;
    const NetSocket::eResolveError e = NetSocket::AddressesOf(host.c_str(), &canonical, &found);
    if (e != NetSocket::eResolveError::None || found.empty()) {
      Diag("error was %d", static_cast<int>(e));
      return false;
    }
    // The first address found is taken; the others are not tried.
    ip = found.front();
  }
  const uint32_t addr = Read32(ip.bytes.data());
  // 0 stands for "no address"; a server there would be this machine under another name.
  if (addr == 0) return false;
  address->addr = addr;
  address->port = port;
  return true;
}

bool BuildStunRequest(stStunMessage* message, const stStunString& userName, bool changePort, bool changeIp,
                      uint8_t testNumber) {
  *message = stStunMessage();
  message->msgType = kStunBindingRequest;
  std::string why;
  if (!CSecureRandom().Fill(message->id, sizeof message->id, &why)) {
    Diag("no transaction id: %s", why.c_str());
    return false;
  }
  // Replaces one random byte of the id. The server copies the id into its reply, where OnDatagram
  // reads the number back; 0 leaves the id wholly random.
  if (testNumber != 0) message->id[0] = testNumber;
  message->hasChangeRequest = true;
  message->changeRequest = (changeIp ? kStunChangeIp : 0u) | (changePort ? kStunChangePort : 0u);
  if (userName.length > 0) {
    message->hasUsername = true;
    message->username = userName;
  }
  return true;
}

bool SendStunTest(const stStunAddress& target, int testNumber, int socket, const stStunString& userName,
                  const stStunString& password, int pauseMs) {
  bool changeIp = false;
  bool changePort = false;
  switch (testNumber) {
    case 2:
    case 4:
      changeIp = true;
      break;
    case 3:
      changePort = true;
      break;
    case 1:
    case 5:
    case 10:
    case 11:
      break;
    // An unknown number is logged and still sent, as a plain request that asks for no change.
    default:
      Diag("Test %d is unkown", testNumber);
      break;
  }
  stStunMessage m;
  if (!BuildStunRequest(&m, userName, changePort, changeIp, static_cast<uint8_t>(testNumber))) return false;
  uint8_t buffer[kStunMaxDatagram];
  const size_t n = EncodeStunMessage(m, buffer, sizeof buffer, password);
  const bool sent = n > 0 && SendStunDatagram(socket, buffer, n, target.addr, target.port);
  if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  return sent;
}

size_t EncodeStunMessage(const stStunMessage& m, uint8_t* buffer, size_t capacity, const stStunString& password) {
  CWireWriter w(buffer, capacity);
  w.Put16(m.msgType);
  // The length is not known yet; Patch16 fills it in at the end. It counts what follows the
  // header: a request with just a change request gets 8, 4 for the attribute's type and length and
  // 4 for its value.
  w.Put16(0);
  w.PutBytes(m.id, sizeof m.id);
  if (m.hasMappedAddress) PutAddress(w, kStunMappedAddress, m.mappedAddress);
  if (m.hasResponseAddress) PutAddress(w, kStunResponseAddress, m.responseAddress);
  if (m.hasChangeRequest) {
    w.Put16(kStunChangeRequest);
    w.Put16(4);
    w.Put32(m.changeRequest);
  }
  if (m.hasSourceAddress) PutAddress(w, kStunSourceAddress, m.sourceAddress);
  if (m.hasChangedAddress) PutAddress(w, kStunChangedAddress, m.changedAddress);
  if (m.hasUsername) PutString(w, kStunUsername, m.username);
  if (m.hasPassword) PutString(w, kStunPassword, m.password);
  if (m.hasErrorCode) {
    const uint16_t n = std::min<uint16_t>(m.errorCode.sizeReason, sizeof m.errorCode.reason);
    w.Put16(kStunErrorCode);
    w.Put16(static_cast<uint16_t>(4 + n));
    w.Put16(m.errorCode.pad);
    w.Put8(m.errorCode.errorClass);
    w.Put8(m.errorCode.number);
    w.PutBytes(m.errorCode.reason, n);
  }
  if (m.hasUnknownAttributes) {
    const stStunAtrUnknown& u = m.unknownAttributes;
    const uint16_t n = std::min<uint16_t>(u.numAttributes, sizeof u.attrType / sizeof u.attrType[0]);
    // The list is padded to whole words by repeating its last entry.
    const uint16_t words = (n + 1) / 2;
    w.Put16(kStunUnknownAttributes);
    w.Put16(static_cast<uint16_t>(4 * words));
    for (uint16_t i = 0; i < 2 * words; ++i) w.Put16(u.attrType[i < n ? i : n - 1]);
  }
  if (m.hasReflectedFrom) PutAddress(w, kStunReflectedFrom, m.reflectedFrom);
  if (m.hasXorMappedAddress) PutAddress(w, kStunXorMappedAddress, m.xorMappedAddress);
  if (m.xorOnly) {
    w.Put16(kStunXorOnly);
    w.Put16(0);
  }
  if (m.hasServerName) PutString(w, kStunServerName, m.serverName);
  if (m.hasSecondaryAddress) PutAddress(w, kStunSecondaryAddress, m.secondaryAddress);
  if (password.length > 0) {
    static const char kPlaceholder[] = "hmac-not-implemented";
    w.Put16(kStunMessageIntegrity);
    w.Put16(20);
    w.PutBytes(kPlaceholder, 20);
  }
  const size_t size = w.Size();
  // The test for 0, which is how the writer reports a message that did not fit, comes first
  // because the subtraction would wrap. The length field has 16 bits.
  if (size == 0 || size - kStunHeaderSize > 0xFFFF) return 0;
  w.Patch16(2, static_cast<uint16_t>(size - kStunHeaderSize));
  return size;
}

// Fills message step by step and leaves it so on failure: once the header is there, type, length
// and id are kept, along with the attributes read before the fault. OnDatagram relies on this to
// find the test of a reply that does not decode whole.
bool DecodeStunMessage(const uint8_t* bytes, size_t length, stStunMessage* message) {
  *message = stStunMessage();
  if (bytes == nullptr || length < kStunHeaderSize) {
    Diag("Bad message");
    return false;
  }
  message->msgType = Read16(bytes);
  message->msgLength = Read16(bytes + 2);
  std::memcpy(message->id, bytes + 4, sizeof message->id);
  if (length != message->msgLength + kStunHeaderSize) {
    Diag("Message header length doesn't match message size: %u - %zu", static_cast<unsigned>(message->msgLength),
         length);
    return false;
  }
  size_t at = kStunHeaderSize;
  while (at < length) {
    if (length - at < 4) {
      Diag("claims attribute is larger than size of message (attribute header)");
      return false;
    }
    const uint16_t type = Read16(bytes + at);
    const uint16_t size = Read16(bytes + at + 2);
    at += 4;
    // Compared with what is left, which cannot wrap because at never passes length; the attribute
    // decoders trust this size.
    if (size > length - at) {
      Diag("claims attribute is larger than size of message (attribute type=%u)", static_cast<unsigned>(type));
      return false;
    }
    // The first attribute refused ends the decoding; a repeated one overwrites the earlier.
    if (!DecodeAttribute(type, bytes + at, size, message)) return false;
    at += size;
  }
  return true;
}

int OpenStunSocket(uint32_t interfaceAddress, uint16_t port) {
  const int s = NetSocket::OpenUdpIpv4(interfaceAddress, port);
  if (s >= 0) return s;
  const int e = errno;
  switch (e) {
    case EADDRINUSE:
      Diag("Port %u for receiving UDP is in use", static_cast<unsigned>(port));
      break;
    case EADDRNOTAVAIL:
      break;  // the NAT probe's expected answer for an address that is not ours
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      Diag("Could not create a UDP socket: %d", e);
      break;
    case 0:
      Diag("Could not bind socket");
      break;
    default:
      Diag("Could not bind UDP receive port Error=%d %s", e, std::strerror(e));
      break;
  }
  return -1;
}

void CloseStunSocket(int socket) { NetSocket::CloseUdpIpv4(socket); }

bool SendStunDatagram(int socket, const uint8_t* bytes, size_t length, uint32_t address, uint16_t port) {
  const ssize_t n = NetSocket::SendUdpIpv4(socket, bytes, length, address, port);
  if (n < 0) {
    const int e = errno;
    // An unreachable or refusing host is an ordinary outcome of the test, so it is reported to the
    // caller but not logged.
    if (e == ECONNREFUSED || e == EHOSTDOWN || e == EHOSTUNREACH) return false;
    if (e == EAFNOSUPPORT)
      Diag("err WSAEAFNOSUPPORT in send");
    else
      Diag("err %d %s in send", e, std::strerror(e));
    return false;
  }
  if (n == 0 && length > 0) {
    Diag("no data sent in send");
    return false;
  }
  return static_cast<size_t>(n) == length;
}

// On entry size is the room in buffer, on success the length received. False covers nothing
// waiting, an error, an empty datagram and one too long; source is set only on success.
bool ReceiveStunDatagram(int socket, uint8_t* buffer, size_t* size, stStunAddress* source) {
  if (*size == 0) return false;
  stStunAddress from;
  const ssize_t n = NetSocket::ReceiveUdpIpv4(socket, buffer, *size, &from.addr, &from.port);
  if (n < 0) {
    const int e = errno;
    if (e == EAGAIN || e == EWOULDBLOCK) return false;
    if (e == ENOTSOCK)
      Diag("Error fd not a socket");
    else if (e == ECONNRESET || e == ECONNREFUSED)
      Diag("Error connection reset - host not reachable");
    else
      Diag("Socket Error=%d", e);
    return false;
  }
  if (n == 0) {
    Diag("socket closed? zero len");
    *size = 0;
    return false;
  }
  // A datagram that fills the buffer may have been cut short, so it is dropped, and there must be
  // room for the NUL below. With 2048 bytes of room, 2046 are accepted and 2047 refused.
  if (static_cast<size_t>(n) >= *size - 1) return false;
  buffer[n] = 0;
  *size = static_cast<size_t>(n);
  *source = from;
  return true;
}

uint16_t PickStunPort() {
  uint32_t v = 0;
  // Any value serves when the system has no random bytes: the port need not be secret, only spread.
  if (!CSecureRandom().Next32(&v)) v = static_cast<uint32_t>(NowMs());
  // Fourteen random bits above a fixed 0x4000 give 16384 to 32767, so the neighbouring port is
  // valid too. For v = 0x12345 the low bits are 0x2345 and the port is 0x6345, 25413.
  return static_cast<uint16_t>(0x4000 | (v & 0x3FFF));
}

}  // namespace Network
