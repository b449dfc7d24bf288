#include "src/Network/CLobby.h"

#include <chrono>
#include <limits>
#include <new>
#include <sstream>

#include "platform/net/Socket.h"
#include "platform/net/UdpSocket.h"
#include "platform/os/SecureRandom.h"
#include "src/Network/CNet/CNetText.h"
#include "src/Network/NetRequest.h"

namespace Network {

namespace {

constexpr const char* kTokenPath = "/kovelin/room/get_onetime_token.php";
constexpr const char* kRegisterPath = "/kovelin/room/register_room.php";
constexpr const char* kRefreshPath = "/kovelin/room/reflash_room.php";
constexpr const char* kClosePath = "/kovelin/room/close_room.php";
constexpr const char* kListPath = "/kovelin/room/get_room.php";
constexpr const char* kNodePath = "/kovelin/room/get_room_node.php";

// Fills "%1%", "%2%", ... of `form` with `values` (already encoded where they need it).
std::string FormatQuery(const char* form, const std::vector<std::string>& values) {
  std::string out;
  for (const char* p = form; *p != '\0'; ++p) {
    if (*p == '%' && p[1] >= '1' && p[1] <= '9') {
      size_t index = 0;
      const char* q = p + 1;
      while (*q >= '0' && *q <= '9') index = index * 10 + static_cast<size_t>(*q++ - '0');
      if (*q == '%' && index >= 1 && index <= values.size()) {
        out += values[index - 1];
        p = q;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string Encode(const std::string& asciiOrUtf8) { return UrlEncode(Utf8ToWide(asciiOrUtf8)); }

template <class T>
std::string Decimal(T value) {
  return std::to_string(value);
}

// 0 .. 2^31-1 from the system's secure source: the service and peers must not guess it.
uint32_t RandomKey() {
  uint32_t value = 0;
  CSecureRandom().Next32(&value);
  return value & 0x7FFFFFFFu;
}

// The signed decimal a line holds: an optional sign, then digits only, within [min, max].
bool ReadDecimal(const std::string& line, int64_t min, int64_t max, int64_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  if (i == line.size()) return false;
  int64_t v = 0;  // gathered negative, so that the 64-bit minimum fits
  for (; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    const int digit = line[i] - '0';
    if (v < (std::numeric_limits<int64_t>::min() + digit) / 10) return false;
    v = v * 10 - digit;
  }
  if (!negative) {
    if (v == std::numeric_limits<int64_t>::min()) return false;
    v = -v;
  }
  if (v < min || v > max) return false;
  *value = v;
  return true;
}

// The reply's lines as the parsers read them: a leading byte-order mark skipped, a CR before each line end
// dropped (a service may answer CR LF). Past the end, ReadReplyLine throws "end".
class CReplyLines {
 public:
  explicit CReplyLines(const std::vector<uint8_t>& body) {
    size_t start = 0;
    if (body.size() >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF) start = 3;
    stream_.str(std::string(body.begin() + static_cast<std::ptrdiff_t>(start), body.end()));
  }
  std::string Next() {
    std::string line = ReadReplyLine(stream_);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  // Throws (a C string, as ReadReplyLine does) for a line that is not a decimal within [min, max].
  int64_t NextNumber(int64_t min, int64_t max) {
    int64_t value = 0;
    if (!ReadDecimal(Next(), min, max, &value)) throw "number";
    return value;
  }
  std::u16string NextText() { return Utf8ToWide(CapUtf8(Next(), kLobbyTextLimit)); }

 private:
  std::istringstream stream_;
};

// A one-line answer (cut at its line end) that is a whole decimal number, blanks around it allowed. Text that
// is not one counts as no answer: a broken page must not pass for a registered room 0.
bool ReadNumberAnswer(const std::string& text, int64_t* number) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(" \t");
  return ReadDecimal(text.substr(first, last - first + 1), std::numeric_limits<int64_t>::min(),
                     std::numeric_limits<int64_t>::max(), number);
}

}  // namespace

bool IsNumericAddress(const std::string& text) {
  NetSocket::stIpv4 v4;
  if (NetSocket::ParseDotted(text.c_str(), &v4)) return true;
  // Hex digits, colons and a trailing dotted part only: no scope ids, no names.
  if (text.empty() || text.find(':') == std::string::npos || text.size() > 45) return false;
  for (const char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != ':' && c != '.') return false;
  }
  NetSocket::stUdpAddress address;
  return NetSocket::ParseNumericAddress(text, 1, true, &address);
}

int32_t RoomJoinability(int32_t ownNatType, bool ownHasIpv6, int32_t hostNatType, bool hostHasIpv6) {
  const auto open = [](int32_t t) { return t == 1 || t == 2; };
  const auto coned = [](int32_t t) { return t == 3 || t == 4; };
  if (ownHasIpv6 && hostHasIpv6) return 0;
  if (open(hostNatType)) return 0;
  if (hostNatType != 5 && open(ownNatType)) return 0;
  if (coned(ownNatType) && coned(hostNatType)) return 0;
  return 2;
}

bool ParseRoomList(const std::vector<uint8_t>& body, int32_t ownNatType, bool ownHasIpv6,
                   std::vector<stRoomInfo>* rooms) {
  constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
  CReplyLines lines(body);
  try {
    for (;;) {
      std::string first;
      try {
        first = lines.Next();
      } catch (const char*) {
        return true;
      }
      if (first.empty()) return true;
      stRoomInfo room;
      if (!ReadDecimal(first, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), &room.id))
        return false;
      room.type = static_cast<uint8_t>(lines.NextNumber(0, 255));
      room.name = lines.NextText();
      room.playerCount = static_cast<uint8_t>(lines.NextNumber(0, 255));
      room.difficulty = static_cast<uint8_t>(lines.NextNumber(0, 255));
      room.comment = lines.NextText();
      room.natType = static_cast<int32_t>(lines.NextNumber(kMin32, kMax32));
      room.userName = lines.NextText();
      const bool hostHasIpv6 = lines.NextNumber(kMin32, kMax32) != 0;
      room.joinable = RoomJoinability(ownNatType, ownHasIpv6, room.natType, hostHasIpv6);
      rooms->push_back(std::move(room));
      if (!lines.Next().empty()) return true;
    }
  } catch (const char*) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int32_t ParseRoomNode(const std::vector<uint8_t>& body, stRoomNode* node) {
  CReplyLines lines(body);
  int64_t result = 0;
  try {
    result = lines.NextNumber(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  } catch (const char*) {
    return CLobbyClient::CRoomNodeGettter::kNoAnswer;
  }
  if (result < 0) return static_cast<int32_t>(result);
  try {
    if (!lines.Next().empty()) return static_cast<int32_t>(result);
    while (!lines.Next().empty()) {
    }
    const std::string host = lines.Next();
    const auto port = static_cast<uint16_t>(lines.NextNumber(0, 65535));
    // The joiner connects to what it is given; a name would make it ask a name server on the lobby's word.
    if (port == 0 || !IsNumericAddress(host)) return static_cast<int32_t>(result);
    node->host = host;
    node->port = port;
    const int64_t pairing = lines.NextNumber(0, 1);
    node->pairing = pairing == 1;
  } catch (const char*) {
  }
  return static_cast<int32_t>(result);
}

// Register.

CLobbyHost::CRoomRegister::~CRoomRegister() {
  Join();
  StopRefresh();
}

void CLobbyHost::CRoomRegister::Stop() {
  Join();
  StopRefresh();
  roomId_.store(kNoRegistration);
}

bool CLobbyHost::CRoomRegister::Refreshing() const { return refreshing_.load(); }

void CLobbyHost::CRoomRegister::Prepare() {
  roomId_.store(kNoRegistration);
  lobby_->refreshKey.store(RandomKey());
  stRoomInfo& room = *lobby_->room;
  room.roomKey = RandomKey();
  const stNodeInfo& own = *lobby_->nodeInfo;
  baseUrl_ = lobby_->baseUrl;
  uuid_ = Encode(own.uuid);
  // The one value that goes in unencoded; anything but an address is not sent at all.
  const std::string globalIpv4 = IsNumericAddress(own.globalIpv4) ? own.globalIpv4 : std::string();
  registerUrl_ = baseUrl_ + kRegisterPath +
                 FormatQuery(
                     "?type=%1%&name=%2%&uuid=%3%&user_name=%4%&nat_type=%5%&global_ipv4=%6%&global_portv4=%7%"
                     "&local_ipv4=%8%&local_portv4=%9%&reflash_key=%10%&global_ipv6=%11%&global_portv6=%12%"
                     "&player_num=%13%&enable_hairpin=%14%&room_key=%15%&difficulty=%16%&password=%17%&comment=%18%"
                     "&product_code=%19%&token=",
                     {Decimal(unsigned{room.type}), UrlEncode(room.name), uuid_, Encode(own.userName),
                      Decimal(own.natType), globalIpv4, PortToText(own.globalIpv4Port), Encode(own.localIpv4),
                      PortToText(own.localPort), Decimal(lobby_->refreshKey.load()), Encode(own.globalIpv6),
                      PortToText(own.globalIpv6Port), Decimal(unsigned{own.playerFlag}),
                      Decimal(own.hairpin != 0 ? 1 : 0), Decimal(room.roomKey), Decimal(unsigned{room.difficulty}),
                      UrlEncode(room.password), UrlEncode(room.comment), Decimal(lobby_->productCode)});
}

void CLobbyHost::CRoomRegister::Run() {
  // Failures end the job quietly: the caller reads the room id. The request's address carries the password,
  // so an exception (which names it) is never shown.
  try {
    int64_t token = 0;
    std::string text;
    if (!ReplyText(RequestJobHttpGet(baseUrl_ + kTokenPath), true, &text)) return;
    if (!text.empty() && (!ReadNumberAnswer(text, &token) || token < 0)) {
      roomId_.store(kNoToken);
      return;
    }
    int64_t id = 0;
    if (!ReplyText(RequestJobHttpGet(registerUrl_ + Decimal(token)), true, &text)) return;
    if (!ReadNumberAnswer(text, &id)) return;
    roomId_.store(id);
    if (roomId_.load() < 0) return;
    lobby_->room->id = id;
    StopRefresh();
    StartRefresh();
  } catch (...) {
  }
}

void CLobbyHost::CRoomRegister::StartRefresh() {
  {
    std::lock_guard<std::mutex> lock(refreshLock_);
    refreshStop_ = false;
  }
  refresh_ = std::thread(&CRoomRegister::RefreshLoop, this, baseUrl_ + kRefreshPath, uuid_, refreshPeriodMs);
  refreshing_.store(true);
}

void CLobbyHost::CRoomRegister::StopRefresh() {
  {
    std::lock_guard<std::mutex> lock(refreshLock_);
    refreshStop_ = true;
  }
  refreshWake_.notify_all();
  // Joined, not left behind: a refresh must not outlive the records it reads.
  if (refresh_.joinable()) refresh_.join();
  refreshing_.store(false);
}

void CLobbyHost::CRoomRegister::RefreshLoop(std::string refreshUrl, std::string uuid, int periodMs) {
  std::unique_lock<std::mutex> lock(refreshLock_);
  for (;;) {
    if (refreshWake_.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return refreshStop_; })) return;
    lock.unlock();
    try {
      const std::string url = refreshUrl + FormatQuery("?id=%1%&reflash_key=%2%&client_num=%3%&uuid=%4%",
                                                       {Decimal(roomId_.load()), Decimal(lobby_->refreshKey.load()),
                                                        Decimal(lobby_->clientCount.load()), uuid});
      // The answer is not used: a refused refresh shows as the room leaving the list.
      RequestJobHttpGet(url);
    } catch (...) {
      // The next tick tries again.
    }
    lock.lock();
  }
}

// Closer.

void CLobbyHost::CRoomCloser::Prepare() {
  url_ = lobby_->baseUrl + kClosePath +
         FormatQuery("?id=%1%&reflash_key=%2%&uuid=%3%",
                     {Decimal(roomId), Decimal(lobby_->refreshKey.load()), Encode(lobby_->nodeInfo->uuid)});
}

void CLobbyHost::CRoomCloser::Run() {
  try {
    RequestJobHttpGet(url_);
  } catch (...) {
  }
}

// Room list.

void CLobbyClient::CRoomListGettter::Prepare() {
  rooms_.clear();
  success_.store(0);
  const stNodeInfo& own = *lobby_->nodeInfo;
  ownNatType_ = own.natType;
  ownHasIpv6_ = !own.globalIpv6.empty();
  url_ = lobby_->baseUrl + kListPath +
         FormatQuery("?nat_type=%1%&product_code=%2%&uuid=%3%",
                     {Decimal(own.natType), Decimal(lobby_->productCode), Encode(own.uuid)});
}

void CLobbyClient::CRoomListGettter::Run() {
  try {
    const std::vector<uint8_t> body = RequestJobHttpGet(url_);
    if (ParseRoomList(body, ownNatType_, ownHasIpv6_, &rooms_)) success_.store(1);
  } catch (...) {
  }
}

// Room node.

void CLobbyClient::CRoomNodeGettter::Prepare() {
  result_.store(kNoAnswer);
  node.host.clear();
  node.port = 0;
  node.pairing = false;
  const stNodeInfo& own = *lobby_->nodeInfo;
  url_ = lobby_->baseUrl + kNodePath +
         FormatQuery(
             "?id=%1%&nat_type=%2%&global_ipv4=%3%&global_ipv6=%4%&enable_hairpin=%5%&password=%6%"
             "&product_code=%7%&uuid=%8%",
             {Decimal(lobby_->room->id), Decimal(own.natType), Encode(own.globalIpv4), Encode(own.globalIpv6),
              Decimal(own.hairpin != 0 ? 1 : 0), UrlEncode(node.password), Decimal(lobby_->productCode),
              Encode(own.uuid)});
}

void CLobbyClient::CRoomNodeGettter::Run() {
  try {
    const std::vector<uint8_t> body = RequestJobHttpGet(url_);
    stRoomNode answer = node;
    const int32_t result = ParseRoomNode(body, &answer);
    if (result == kNoAnswer) return;
    if (result >= 0) {
      lobby_->room->roomKey = static_cast<uint32_t>(result);
      node = std::move(answer);
    }
    result_.store(result);
  } catch (...) {
  }
}

}  // namespace Network
