/*
 * Runs a server's connections and a client socket in the style of Winsock: socket events arrive as
 * messages, and errors are kept as Winsock numbers with a Japanese text. OnSocketMessage finds the
 * connection, updates its flags and then calls the matching callback. Send works only while a
 * connection is marked writable and leaves unsent bytes on it for the next write event. All state
 * sits in one object, including the latest error and the latest resolved host, which later calls
 * overwrite.
 */
#include "engine/core/VeskSocket.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <list>
#include <memory>

#include "engine/text/VeskString.h"

namespace VeskSocket {
namespace {

struct stErrorText {
  int code;
  const char* text;
};

// The standard meaning of every socket error code, in the words of this engine.
const stErrorText kErrorTexts[] = {
    {10000, "エラーは発生していない"},
    {10004, "ブロッキング操作が割り込みによって中断された"},
    {10009, "無効なファイルハンドルが指定された"},
    {10013, "アクセスが拒否された"},
    {10014, "無効なアドレスが指定された"},
    {10022, "無効な引数が指定された"},
    {10024, "開いているソケットが多すぎる"},
    {10035, "操作はブロッキングされる"},
    {10036, "ブロッキング操作が実行中である"},
    {10037, "操作はすでに実行中である"},
    {10038, "ソケットではないものに対して操作が行われた"},
    {10039, "送信先のアドレスが必要である"},
    {10040, "メッセージが長すぎる"},
    {10041, "ソケットの種類に合わないプロトコルが指定された"},
    {10042, "不明または無効なプロトコルオプションが指定された"},
    {10043, "指定されたプロトコルはサポートされていない"},
    {10044, "指定されたソケットの種類はサポートされていない"},
    {10045, "指定された操作はサポートされていない"},
    {10046, "指定されたプロトコルファミリはサポートされていない"},
    {10047, "指定されたアドレスファミリはサポートされていない"},
    {10048, "アドレスはすでに使用されている"},
    {10049, "要求されたアドレスを割り当てられない"},
    {10050, "ネットワークがダウンしている"},
    {10051, "ネットワークに到達できない"},
    {10052, "ネットワーク接続が破棄された"},
    {10053, "ネットワーク接続が破棄された"},
    {10054, "ネットワーク接続が相手によって破棄された"},
    {10055, "バッファ領域が不足している"},
    {10056, "ソケットはすでに接続されている"},
    {10057, "ソケットは接続されていない"},
    {10058, "ソケットはすでにシャットダウンされている"},
    {10059, "参照が多すぎる"},
    {10060, "接続要求がタイムアウトした"},
    {10061, "接続が拒否された"},
    {10062, "名前を変換できない"},
    {10063, "名前が長すぎる"},
    {10064, "ホストがダウンしている"},
    {10065, "ホストに到達できない"},
    {10066, "ディレクトリが空ではない"},
    {10067, "Winsockを使用しているプロセスが多すぎる"},
    {10068, "ユーザーのクォータを超えた"},
    {10069, "ディスクのクォータを超えた"},
    {10070, "ファイルハンドルの参照が無効になった"},
    {10071, "項目はローカルに存在しない"},
    {10091, "ネットワークサブシステムが利用できない"},
    {10092, "Winsock.dllのバージョンが範囲外である"},
    {10093, "Winsockが初期化されていない"},
    {10101, "正常な切断処理が進行中である"},
    {10102, "これ以上の結果はない"},
    {10103, "呼び出しは取り消された"},
    {10104, "プロシージャ呼び出しテーブルが無効である"},
    {10105, "サービスプロバイダが無効である"},
    {10106, "サービスプロバイダの初期化に失敗した"},
    {10107, "システムコールに失敗した"},
    {10108, "サービスが見つからない"},
    {10109, "クラスの種類が見つからない"},
    {10111, "検索の呼び出しは取り消された"},
    {10112, "データベースの照会が拒否された"},
    {11001, "ホストが見つからない"},
    {11002, "指定されたホストが見つからない、またはサービスの異常"},
    {11003, "回復不能なエラーが発生した"},
    {11004, "要求されたタイプのデータレコードが見つからない"},
};

const char kDisconnected[] = "回線は切断されました";

// Linux errno to the Winsock number of the same condition.
int WinsockCodeOf(int error) {
  // Conditions without a number of their own share one, such as EPIPE with ESHUTDOWN. Case values
  // must differ, so a label for an alias like EWOULDBLOCK would not compile on Linux.
  switch (error) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    case EAGAIN: return 10035;  // EWOULDBLOCK is the same value
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS: case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: case EPIPE: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    default: return 10107;  // a system call failed for a reason Winsock has no number for
  }
}

// Resolver errors to the Winsock host-lookup numbers.
int WinsockCodeOfResolver(NetSocket::eResolveError error) {
  switch (error) {
    case NetSocket::eResolveError::None: return 0;
    case NetSocket::eResolveError::NoName: return 11001;
    case NetSocket::eResolveError::TryAgain: return 11002;
    case NetSocket::eResolveError::NoData: return 11004;
    case NetSocket::eResolveError::NoMemory: return 10055;
    // The cause is taken from errno, so this has to run before another call can overwrite it.
    case NetSocket::eResolveError::System: return WinsockCodeOf(errno);
    case NetSocket::eResolveError::Failed: break;
  }
  return 11003;
}

struct stSocketLayer {
  std::string errorText;
  int lastError = 0;
  stHost host;
  int startups = 0;
  int cleanups = 0;
  int listenSocket = -1;
  bool listening = false;
  std::list<stConnection> connections;  // records keep their address while listed
  stConnection lastClosed;
  int clientSocket = -1;
  bool connected = false;
  stCallbacks callbacks;
};

std::unique_ptr<stSocketLayer>& Instance() {
  static std::unique_ptr<stSocketLayer> layer = std::make_unique<stSocketLayer>();
  return layer;
}

stSocketLayer& S() { return *Instance(); }

// Sets the number and, through GetErrorText, the stored text, so that GetLastError and
// GetLastErrorText agree.
void Fail(int code) {
  S().lastError = code;
  GetErrorText(code);
}

bool ResolveAddress(const NetSocket::stIpv4& address, stHost* host) {
  std::string name;
  const NetSocket::eResolveError rc = NetSocket::NameOf(address, &name);
  if (rc != NetSocket::eResolveError::None) {
    Fail(WinsockCodeOfResolver(rc));
    return false;
  }
  host->name = name;
  host->addresses.push_back(NetSocket::Dotted(address));
  return true;
}

bool ResolveName(const char* text, stHost* host) {
  std::string canonical;
  std::vector<NetSocket::stIpv4> addresses;
  const NetSocket::eResolveError rc = NetSocket::AddressesOf(text, &canonical, &addresses);
  if (rc != NetSocket::eResolveError::None) {
    Fail(WinsockCodeOfResolver(rc));
    return false;
  }
  host->name = canonical;
  // The name asked for becomes an alias only when the resolver gave a different canonical one.
  if (host->name != text) host->aliases.push_back(text);
  for (const NetSocket::stIpv4& a : addresses) host->addresses.push_back(NetSocket::Dotted(a));
  return true;
}

// Accepts one connection and lists it: its socket, or -1 with the error text.
int AcceptOne() {
  stSocketLayer& s = S();
  stConnection record;
  bool ipv4 = false;
  const int socket = NetSocket::Accept(s.listenSocket, &record.peer, &record.peerLength, &ipv4);
  if (socket < 0) {
    Fail(WinsockCodeOf(errno));
    return -1;
  }
  record.socket = socket;
  if (ipv4) {
    record.dottedAddress = NetSocket::Dotted(record.peer);
    // The result is ignored, yet the call has side effects: success replaces the host that GetHost
    // returns, and failure sets the last error even though the connection is accepted.
    Resolve(record.dottedAddress.c_str(), &record.host);  // a peer without a name is still accepted
  }
  AddConnection(record);
  return socket;
}

}  // namespace

bool Initialize() {
  stSocketLayer& s = S();
  s.errorText.clear();
  s.lastError = 0;
  s.host = stHost();
  ++s.startups;
  // Both resets forget the sockets without closing them, so open ones must be closed through
  // Finalize or the Close functions first. The callbacks and the startup and cleanup counts are
  // kept.
  ResetClient();
  ResetServer();
  return true;
}

void Finalize() {
  CloseServer();
  CloseClient();
  ++S().cleanups;
}

int GetStartupCount() { return S().startups; }
int GetCleanupCount() { return S().cleanups; }

// A number outside the table gives an empty text. That includes 0, which is how an event without
// an error clears the stored message.
const char* ErrorTextOf(int code) {
  for (const auto& row : kErrorTexts)
    if (row.code == code) return row.text;
  return "";
}

// Replaces the shared text on every call, and the returned reference shows whatever the latest
// call stored. The copy into the destination is optional.
const std::string& GetErrorText(int code, char* destination, size_t size) {
  std::string& text = S().errorText;
  text = ErrorTextOf(code);
  if (destination != nullptr && size > 0) {
    size_t length = 0;  // the longest whole-character prefix that fits with its terminator
    while (length < text.size()) {
      const int n = VeskString::GetCharCode(text, length, nullptr);
      // Stopping at equality keeps one byte for the terminator. With three-byte characters a size
      // of 8 takes two of them (6 bytes), and a size of 6 takes only one, since 3 + 3 would leave
      // no room.
      if (length + static_cast<size_t>(n) >= size) break;
      length += static_cast<size_t>(n);
    }
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
  }
  return text;
}

const std::string& GetLastErrorText() { return S().errorText; }
int GetLastError() { return S().lastError; }

bool Resolve(const char* hostOrAddress, stHost* destination) {
  if (hostOrAddress == nullptr) {
    Fail(10014);
    return false;
  }
  // Filled locally and published only on success, so a failed lookup leaves both the stored host
  // and the destination as they were.
  stHost host;
  NetSocket::stIpv4 address;
  // A dotted address is looked up backwards for its name, and anything else forwards for its
  // addresses. An address that has no name therefore fails as a whole.
  const bool ok = NetSocket::ParseDotted(hostOrAddress, &address) ? ResolveAddress(address, &host)
                                                                  : ResolveName(hostOrAddress, &host);
  if (!ok) return false;
  host.addressLength = 4;
  host.addressType = NetSocket::kFamilyIpv4;
  S().host = host;
  if (destination != nullptr) *destination = host;
  return true;
}

const stHost& GetHost() { return S().host; }

void ResetClient() {
  S().clientSocket = -1;
  S().connected = false;
}

void CloseClient() {
  stSocketLayer& s = S();
  if (s.connected) NetSocket::CloseGracefully(s.clientSocket);
  ResetClient();
}

void ResetServer() {
  stSocketLayer& s = S();
  s.listenSocket = -1;
  s.listening = false;
  s.connections.clear();
}

// Flags and list are emptied after closing, so a repeated call finds nothing left to close.
void CloseServer() {
  stSocketLayer& s = S();
  for (const auto& c : s.connections) NetSocket::CloseGracefully(c.socket);
  s.connections.clear();
  if (s.listening) NetSocket::CloseGracefully(s.listenSocket);
  s.listenSocket = -1;
  s.listening = false;
}

void AddConnection(const stConnection& connection) {
  S().connections.push_back(connection);
  // The record is copied in, and bytes pending in the caller's copy are dropped so that a new
  // connection starts with nothing queued.
  S().connections.back().pendingSend.clear();
}

// Matches by address, not by socket number, so the pointer must come from this list; another one
// removes nothing. The socket is not closed here, and the pointer is dangling afterwards.
void RemoveConnection(stConnection* connection) {
  auto& list = S().connections;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (&*it == connection) {
      list.erase(it);
      return;
    }
  }
}

stConnection* FindConnection(int socket) {
  for (auto& c : S().connections)
    if (c.socket == socket) return &c;
  return nullptr;
}

int GetConnectionCount() { return static_cast<int>(S().connections.size()); }

const stConnection& GetLastClosedConnection() { return S().lastClosed; }

bool Accept() { return AcceptOne() >= 0; }

// Returns the bytes handed over now, -1 on an error or -2 when the line is cut. If 600 of 1000
// bytes go out before the socket would block, the result is 600 and the other 400 wait in
// pendingSend, so the caller must not send them again.
int Send(const void* data, size_t length, int socket) {
  stConnection* c = FindConnection(socket);
  // Here 0 means that nothing was sent and nothing was queued, so the caller still owns the data.
  if (c == nullptr || !c->writable) return 0;
  // The count is returned as an int, which bounds the length at INT_MAX.
  if (length > INT_MAX || (data == nullptr && length > 0)) {
    Fail(10022);
    return -1;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t sent = 0;
  while (sent < length) {
    const ssize_t n = NetSocket::SendNow(socket, bytes + sent, length - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n == 0) {
      // Only the text changes here; the number from GetLastError stays that of an earlier failure.
      S().errorText = kDisconnected;
      return -2;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Further sends return 0 until a write event sets the flag again.
      c->writable = false;
      break;
    } else {
      Fail(WinsockCodeOf(errno));
      return -1;
    }
  }
  // `data` may be the pending bytes themselves: copy the rest before replacing them.
  std::vector<uint8_t> rest(bytes + sent, bytes + length);
  c->pendingSend = std::move(rest);
  return static_cast<int>(sent);
}

void OnSocketMessage(void* window, int socket, uint32_t eventWord) {
  stSocketLayer& s = S();
  stConnection* c = FindConnection(socket);
  // The high half of the word is the error and the low half the event: 0x2746 in the high half is
  // 10054, a connection reset by the peer. The event is handled whatever the error, and
  // GetLastError does not change.
  GetErrorText(static_cast<int>(eventWord >> 16));
  switch (eventWord & 0xFFFF) {
    case FD_READ:
      if (c == nullptr) break;
      c->readable = true;
      if (s.callbacks.readable) s.callbacks.readable(window, socket);
      break;
    case FD_WRITE:
      if (c == nullptr) break;
      c->writable = true;
      // Left-over bytes go out before the callback is asked for more, which keeps the stream in
      // order. The callback runs only on a write event that finds nothing pending.
      if (!c->pendingSend.empty()) {
        Send(c->pendingSend.data(), c->pendingSend.size(), socket);
      } else if (s.callbacks.writable) {
        s.callbacks.writable(window, socket);
      }
      break;
    case FD_ACCEPT: {
      // The lookup above plays no part here: the new connection is taken from the stored listening
      // socket, and the callback receives the accepted socket, not the one in the message.
      const int accepted = AcceptOne();
      if (accepted >= 0 && s.callbacks.accepted) s.callbacks.accepted(window, accepted);
      break;
    }
    case FD_CLOSE:
      if (c == nullptr) break;
      // Copied before the removal destroys the record, so the closed callback can still read it
      // through GetLastClosedConnection although FindConnection no longer finds the socket.
      s.lastClosed = *c;
      NetSocket::CloseGracefully(c->socket);
      RemoveConnection(c);
      if (s.callbacks.closed) s.callbacks.closed(window, socket);
      break;
    default:
      break;
  }
}

void SetCallbacks(const stCallbacks& callbacks) { S().callbacks = callbacks; }

void AdoptListeningSocket(int socket) {
  // Closes the previous listening socket and all its connections, so passing the socket already
  // held would close it. A negative socket just leaves the server not listening.
  CloseServer();
  S().listenSocket = socket;
  S().listening = socket >= 0;
}

void Reset() {
  // The state object does not close sockets when it is destroyed, so both sides are closed before
  // it is replaced.
  CloseServer();
  CloseClient();
  Instance() = std::make_unique<stSocketLayer>();
}

}  // namespace VeskSocket
