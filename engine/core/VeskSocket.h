#pragma once
// The engine's small TCP layer: a listening socket with its accepted connections, one client socket, host
// name resolution and Japanese texts for the socket error codes. Nothing in the program opens a socket
// here, but Initialize/Finalize are the program's one start and stop of the socket system, and the error
// texts serve network play. Error codes are the Winsock numbers (10000 + BSD errno, 11001 to 11004 for the
// resolver), whatever the operating system reports; socket events arrive as window messages (WM_USER + 1)
// whose event word carries the event in its low word and an error code in its high word.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/Socket.h"

namespace VeskSocket {

constexpr size_t kErrorTextSize = 1024;  // bytes of the error text, terminator included

// Events of a socket message (low word of the event word).
enum eEvent : uint16_t {
  FD_READ = 1,
  FD_WRITE = 2,
  FD_ACCEPT = 8,
  FD_CLOSE = 32,
};

constexpr uint32_t MakeEventWord(uint16_t event, uint16_t error) { return event | static_cast<uint32_t>(error) << 16; }

struct stHost {
  std::string name;
  std::vector<std::string> aliases;
  std::vector<std::string> addresses;  // dotted IPv4 text
  int addressLength = 0;               // 4
  int addressType = 0;                 // NetSocket::kFamilyIpv4
};

// One accepted connection.
struct stConnection {
  int socket = -1;
  NetSocket::stIpv4 peer;
  int peerLength = 0;
  stHost host;  // the peer's, looked up from its address
  std::string dottedAddress;
  bool readable = false;              // set by a read event; the reader clears it
  bool writable = false;              // cleared when the socket would block, set again by a write event
  std::vector<uint8_t> pendingSend;   // bytes the socket would not take yet; sent at the next write event
};

// Called with (window, socket) on the events of accepted connections; none is set by the program.
using Callback = void (*)(void* window, int socket);
struct stCallbacks {
  Callback readable = nullptr;
  Callback writable = nullptr;
  Callback accepted = nullptr;
  Callback closed = nullptr;
};

// Starts the socket system (nothing to start on this platform; counted) and resets both sides. Always true.
bool Initialize();
// Closes the server and the client side and stops the socket system (counted).
void Finalize();
// How often the socket system was started and stopped since program start (or Reset).
int GetStartupCount();
int GetCleanupCount();

// The table text of an error code; empty for a code outside the table.
const char* ErrorTextOf(int code);
// Fills the layer's error text from the table and returns it; with a destination of `size` bytes, also
// copies it there (cut before a split double-byte character, always terminated).
const std::string& GetErrorText(int code, char* destination = nullptr, size_t size = 0);
// The error text as it stands, and the code of the last failed operation.
const std::string& GetLastErrorText();
int GetLastError();

// Reads the text as a dotted IPv4 address and looks its name up, or else resolves it as a host name
// (IPv4). Fills the layer's host record and, when given, the destination. On failure: the error text of
// the resolver's error and false.
bool Resolve(const char* hostOrAddress, stHost* destination);
const stHost& GetHost();

void ResetClient();
void CloseClient();
void ResetServer();
void CloseServer();

// Appends a copy of the record (without its pending bytes) to the accepted connections.
void AddConnection(const stConnection& connection);
// Unlinks and frees a record of the list; anything else is ignored.
void RemoveConnection(stConnection* connection);
stConnection* FindConnection(int socket);
int GetConnectionCount();
const stConnection& GetLastClosedConnection();

// Accepts one connection on the listening socket and lists it. False with the error text on failure.
bool Accept();
// Sends to a listed, writable connection: the number of bytes sent (0 without a record or while not
// writable), -1 on a socket error, -2 when the connection is gone. Bytes the socket would not take now are
// kept and sent at the next write event.
int Send(const void* data, size_t length, int socket);
// The handler of WM_USER + 1.
void OnSocketMessage(void* window, int socket, uint32_t eventWord);

void SetCallbacks(const stCallbacks& callbacks);
// Hands the layer a listening socket (the program has no operation that opens one; tests and a future
// server do). The layer owns it from then on.
void AdoptListeningSocket(int socket);

// Closes every socket and returns to the state at program start (counts included). For tests.
void Reset();

}  // namespace VeskSocket
