#pragma once
// The bodies that copies of the game exchange: msgpack arrays in the old raw form (byte strings are fix raw,
// raw 16 or raw 32; never str 8, bin or ext), deflated where the message says so.
//
// Every record lists its fields once, in wire order, through Fields(visitor); the encoder and the decoder both
// walk that list. Decoding starts from the record's defaults, converts element i into field i for every i below
// both counts (missing trailing elements keep their defaults, extra ones are ignored) and raises
// msgpack::unpack_error (bytes that are not msgpack, or cut short) or msgpack::type_error (a wrong type or a
// value out of the field's range). Decoders keep nothing between calls.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Network {

// Why a host turns a join away, or closes a copy of the game; the close notice carries the code after its header,
// and then 8 bytes (little-endian): a refusal's, the request's echo when the request had one; a removal's, the
// frame it leaves the lock-step at (kRemovalFrameFlag | frame; 0: none named). A new cause is one code here, its
// words in RefusalText (a removal's in IsRemoval too), and its line in the game's table of lines.
enum eRefusal : uint8_t {
  kRefusedNone = 0,
  kRefusedRequest = 1,  // the request cannot be read
  kRefusedVersion = 2,  // another version of the game or of the network format
  kRefusedRoom = 3,     // another lobby room's key
  kRefusedFull = 4,     // no free player slot (or node id)
  kRefusedTooSlow = 5,  // the host closed its join: not through its handshake, or not in play, in time
  // In play, another node sent this copy input other than the rest had: it cannot stay in step (the host closed it).
  kRefusedOutOfStep = 6,
  // The host removed a copy that was in the game (IsRemoval, kRefusedOutOfStep too):
  kRemovedSilent = 7,    // nothing came from it for the silence limit: its link, or the copy, stood still
  kRemovedOwing = 8,     // it owed a frame as long as the game waits on a player
  kRemovedNoAnswer = 9,  // asked which frames of a lost copy it ran, it did not answer in time, or not believably
};
// The English words for a refusal's or a removal's code; "reason code N" for one it does not know (or none).
std::string RefusalText(uint8_t code);
// Whether the code names the removal of a copy from the game, not the refusal of a join.
bool IsRemoval(uint8_t code);
constexpr uint64_t kRemovalFrameFlag = uint64_t{1} << 32;

// Why a host has a join wait, as its wait notice says.
enum eJoinWait : uint8_t {
  kJoinWaitNone = 0,
  kJoinWaitNetwork = 1,     // another join from its network is in its handshake, or holds its network's place
  kJoinWaitHandshakes = 2,  // as many joins as the host takes at once are in their handshake
  kJoinWaitSlots = 3,       // every player slot is held, one by a copy leaving, silent or joining
  kJoinWaitTurn = 4,        // joins that came before it wait
  kJoinWaitLineFull = 5,    // the line of waiting joins is full: it has no place yet
  kJoinWaitPenalty = 6,     // its network's last copy stood the game still: it waits before its next join
  kJoinWaitBrake = 7,       // newcomers stood the game still lately: joins wait a while
  kJoinWaitUnfinished = 8,  // its network's last copy did not finish its join in time: it waits before its next
  kJoinWaitFreshFirst = 9,  // its network has a history: joins from fresh networks go first
};
// The English words for a wait's reason; "reason code N" for one it does not know.
std::string JoinWaitText(uint8_t code);

// Only the first this many inflated bytes of a compressed body are ever looked at.
constexpr size_t kInflateLimit = 1024;

// The node information every copy sends to the others.
struct stNodeInfo {
  int32_t natType = 0;
  std::string globalIpv4;
  std::string globalIpv6;
  uint16_t globalIpv4Port = 0;
  uint16_t globalIpv6Port = 0;
  std::string localIpv4;
  uint16_t localPort = 0;
  uint8_t hairpin = 0;
  std::string uuid;
  std::string userName;
  uint8_t playerFlag = 0;
  template <class V>
  void Fields(V& v) {
    v(natType), v(globalIpv4), v(globalIpv6), v(globalIpv4Port), v(globalIpv6Port), v(localIpv4), v(localPort),
        v(hairpin), v(uuid), v(userName), v(playerFlag);
  }
};

// System messages 0 and 2.
struct stJoinRequest {
  uint64_t productCode = 0;
  uint32_t version = 0;
  uint32_t token = 0;
  std::string userName;  // UTF-8
  stNodeInfo info;
  // The lobby room's key the joiner was given (0: none). Old peers neither send nor read it.
  uint32_t roomKey = 0;
  // Message 0: the joiner's public key of the game (32 bytes), for the key exchange of its link to the host.
  std::string publicKey;
  // Message 0: the cookie the host's first answer gave this address (0 in the first request).
  uint64_t cookie = 0;
  // Message 0: a secret the joiner drew for this join (never 0; 0 from a joiner of an older format). The host's
  // answers before the key exchange carry it back, so nobody who cannot see the request can answer in its
  // place.
  uint64_t echo = 0;
  template <class V>
  void Fields(V& v) {
    v(productCode), v(version), v(token), v(userName), v(info), v(roomKey), v(publicKey), v(cookie), v(echo);
  }
};

// Message 24, the host's first answer to a join request: the cookie the request must bring back for the
// join to go on, which shows that the joiner receives at the address it sends from.
struct stJoinCookie {
  uint64_t cookie = 0;
  uint64_t echo = 0;  // the request's
  template <class V>
  void Fields(V& v) {
    v(cookie), v(echo);
  }
};

// Message 25, the host's answer to a join request that brought its cookie back but must wait: why, its place in
// the line of waiting joins (from 1; 0: none yet), and a fresh cookie. The joiner keeps sending its request.
struct stJoinWait {
  uint8_t reason = kJoinWaitNone;
  uint16_t place = 0;
  uint64_t cookie = 0;  // the cookie of now, which the joiner's requests bring back from here on
  uint64_t echo = 0;    // the request's
  template <class V>
  void Fields(V& v) {
    v(reason), v(place), v(cookie), v(echo);
  }
};

// Message 26, a joiner's goodbye before the host's answer, when it has no link keys to say it with: the
// cookie its request brought back and the public key that cookie was made for, which show the host it comes
// from the joiner and not from somebody else.
struct stJoinGoodbye {
  uint64_t cookie = 0;
  std::string publicKey;
  template <class V>
  void Fields(V& v) {
    v(cookie), v(publicKey);
  }
};

// Answers 1 and 3: accepted (1) or not. An accepting answer 1 carries the host's public key (32 bytes) and the
// id it drew for this link, which with the joiner's key give the link's keys; the datagram that carries it is
// sealed under them already. A reader that knows only the first field takes it as stByteRecord.
struct stJoinAnswer {
  uint8_t accepted = 0;
  std::string publicKey;
  uint64_t linkId = 0;
  template <class V>
  void Fields(V& v) {
    v(accepted), v(publicKey), v(linkId);
  }
};

// System message 23: the public key a newcomer connects to the node with, from the host, which had it in the
// newcomer's join request.
struct stNodeKey {
  uint8_t nodeId = 0;
  std::string publicKey;
  uint64_t linkId = 0;  // drawn by the host for this one link: its keys are that link's alone
  template <class V>
  void Fields(V& v) {
    v(nodeId), v(publicKey), v(linkId);
  }
};

// System messages 15, 21 and 22, control kinds 252 and 254.
struct stByteRecord {
  uint8_t value = 0;
  template <class V>
  void Fields(V& v) {
    v(value);
  }
};

// System messages 4 (packet size limit) and 5 (round-trip time).
struct stU32Record {
  uint32_t value = 0;
  template <class V>
  void Fields(V& v) {
    v(value);
  }
};

struct stConnectionTarget {
  uint8_t nodeId = 0;
  int32_t natType = 0;
  bool ipv4Path = false;
  bool localAddress = false;
  bool hairpin = false;
  std::string host;
  uint16_t port = 0;
  bool reachable = false;
  bool viaRendezvous = false;
  uint8_t playerFlag = 0;
  std::string userName;
  // The node's public key of the game (32 bytes) and the id the host drew for the newcomer's link to it: the
  // link takes its keys from both (the node had the same id with the newcomer's key, in message 23).
  std::string publicKey;
  uint64_t linkId = 0;
  template <class V>
  void Fields(V& v) {
    v(nodeId), v(natType), v(ipv4Path), v(localAddress), v(hairpin), v(host), v(port), v(reachable), v(viaRendezvous),
        v(playerFlag), v(userName), v(publicKey), v(linkId);
  }
};

// Answer 6.
struct stWelcome {
  uint32_t token = 0;
  std::vector<stConnectionTarget> targets;
  std::string hostUserName;
  template <class V>
  void Fields(V& v) {
    v(token), v(targets), v(hostUserName);
  }
};

struct stReportEntry {
  uint8_t nodeId = 0;
  bool direct = false;
  uint32_t roundTrip = 0;  // ms
  template <class V>
  void Fields(V& v) {
    v(nodeId), v(direct), v(roundTrip);
  }
};

// System message 7.
struct stConnectionReport {
  uint8_t senderId = 0;
  std::vector<stReportEntry> entries;
  template <class V>
  void Fields(V& v) {
    v(senderId), v(entries);
  }
};

// System message 8.
struct stNodeAnnouncement {
  uint8_t nodeId = 0;
  std::string text;
  template <class V>
  void Fields(V& v) {
    v(nodeId), v(text);
  }
};

// System message 12.
struct stStreamStart {
  uint16_t streamId = 0;
  uint32_t size = 0;
  uint16_t lastChunk = 0;
  template <class V>
  void Fields(V& v) {
    v(streamId), v(size), v(lastChunk);
  }
};

// System message 13.
struct stStreamMissing {
  uint16_t streamId = 0;
  std::vector<uint16_t> chunks;
  template <class V>
  void Fields(V& v) {
    v(streamId), v(chunks);
  }
};

// System message 14.
struct stStreamComplete {
  uint16_t streamId = 0;
  template <class V>
  void Fields(V& v) {
    v(streamId);
  }
};

// One entry of a node's frame: kind 1 carries input bytes, 128..255 (negative here) are control entries.
struct stFrameData {
  int8_t kind = 0;
  std::string data;
  template <class V>
  void Fields(V& v) {
    v(kind), v(data);
  }
};

// One node's data for one frame (system message 9). The tag is the sender's keyed hash of what the game runs of
// the packet, its frame and its node, under a key only the sender and the host hold: every copy keeps it with the
// packet, so the host can tell a packet the node sent from one a copy made up (empty from the host itself).
struct stFramePacket {
  uint32_t frame = 0;
  std::vector<stFrameData> entries;
  std::string tag = {};
  template <class V>
  void Fields(V& v) {
    v(frame), v(entries), v(tag);
  }
};

// A force close's answer (system message 27, to the host's query 18): the lost node's frames the sender ran,
// ascending. The list goes in as many messages as the size rule takes, in order: part `index` of `count`.
struct stForceCloseAnswer {
  uint8_t lostNode = 0;
  uint16_t index = 0;
  uint16_t count = 1;
  std::vector<stFramePacket> frames;
  template <class V>
  void Fields(V& v) {
    v(lostNode), v(index), v(count), v(frames);
  }
};

// System message 19: exactly five elements on the wire; in parts as the answer is. The leave frame is the frame
// at which every copy removes the lost node (0xFFFFFFFF: the host's list no longer holds it, and its agreed
// leave stands); every part carries it.
struct stForceCloseResult {
  static constexpr bool kExactCount = true;
  uint8_t lostNode = 0;
  uint16_t index = 0;
  uint16_t count = 1;
  std::vector<stFramePacket> frames;
  uint32_t leaveFrame = 0xFFFFFFFFu;
  template <class V>
  void Fields(V& v) {
    v(lostNode), v(index), v(count), v(frames), v(leaveFrame);
  }
};

// One node of the lock-step's node list; frames not armed stay at 0xFFFFFFFF.
struct stSyncNode {
  uint32_t startFrame = 0xFFFFFFFFu;
  bool startArmed = false;
  uint32_t inputFrame = 0xFFFFFFFFu;
  bool inputArmed = false;
  uint32_t leaveFrame = 0xFFFFFFFFu;
  bool leaveArmed = false;
  bool inGame = false;
  template <class V>
  void Fields(V& v) {
    v(startFrame), v(startArmed), v(inputFrame), v(inputArmed), v(leaveFrame), v(leaveArmed), v(inGame);
  }
};

// System message 10.
struct stSyncNodeListMessage {
  uint32_t frame = 0;
  uint32_t inputDelay = 0;
  std::map<uint8_t, stSyncNode> nodes;
  template <class V>
  void Fields(V& v) {
    v(frame), v(inputDelay), v(nodes);
  }
};

// Control kind 255.
struct stNodeAdded {
  uint8_t nodeId = 0;
  stSyncNode entry;
  uint32_t newInputDelay = 0;
  template <class V>
  void Fields(V& v) {
    v(nodeId), v(entry), v(newInputDelay);
  }
};

// Control kind 251.
struct stStartData {
  uint8_t nodeId = 0;
  uint16_t streamId = 0;
  template <class V>
  void Fields(V& v) {
    v(nodeId), v(streamId);
  }
};

// System message 20.
struct stLagReport {
  uint32_t framesBehind = 0;
  uint32_t baseCounter = 0;  // low 32 bits
  template <class V>
  void Fields(V& v) {
    v(framesBehind), v(baseCounter);
  }
};

// The host's text for an announced node (the game's, carried in the node announcement): node id -> player slot, and
// the random value every copy seeds its game with when that node enters play.
struct stNodeSlotTable {
  std::map<uint8_t, uint8_t> slots;
  uint32_t random = 0;
  template <class V>
  void Fields(V& v) {
    v(slots), v(random);
  }
};

// The record's msgpack bytes.
template <class T>
std::string EncodePlain(const T& record);
// The raw deflate stream of the record's msgpack bytes (level 9).
template <class T>
std::string EncodeCompressed(const T& record);
// Decodes msgpack bytes (bytes after the first complete value are ignored).
template <class T>
T DecodePlain(const void* body, size_t size);
// Inflates at most kInflateLimit bytes and decodes them; a body that is not a deflate stream fails.
template <class T>
T DecodeCompressed(const void* body, size_t size);

// A system message payload: the code byte, then the body in plain or compressed form.
template <class T>
std::string MakePlainMessage(uint8_t code, const T& record) {
  return std::string(1, static_cast<char>(code)) + EncodePlain(record);
}
template <class T>
std::string MakeCompressedMessage(uint8_t code, const T& record) {
  return std::string(1, static_cast<char>(code)) + EncodeCompressed(record);
}

// The one size rule of a message whose body grows with what it carries: its payload (code byte and compressed
// body) fits `room`, what one reliable message of the link carries (CAgent::MessageRoom), and its msgpack bytes
// fit kInflateLimit, all that a receiver inflates.
inline bool FitsMessage(size_t payloadSize, size_t plainSize, size_t room) {
  return payloadSize <= room && plainSize <= kInflateLimit;
}

// The payloads of system message `code` that carry `items` in order, split into as few consecutive parts as the
// size rule allows: make(first, last, index, count) is the record of part `index` of `count`, holding the items
// [first, last). No item is ever left out: empty when one alone does not fit, since no message of the link can
// carry it.
template <class T, class Make>
std::vector<std::string> SplitMessage(uint8_t code, const std::vector<T>& items, size_t room, const Make& make) {
  using Run = typename std::vector<T>::const_iterator;
  const auto encode = [&](Run first, Run last, uint16_t index, uint16_t count, size_t limit, std::string* payload) {
    const auto record = make(first, last, index, count);
    const size_t plain = EncodePlain(record).size();
    if (plain > kInflateLimit) return false;
    *payload = MakeCompressedMessage(code, record);
    return FitsMessage(payload->size(), plain, limit);
  };
  // A deflate stream of a body this short is never more than a few bytes longer than the body: one that fits
  // with those to spare needs no deflating to know.
  constexpr size_t kDeflateSpare = 16;
  const auto cut = [&](Run first, Run last, uint16_t index, uint16_t count, size_t limit, std::string* payload) {
    const auto record = make(first, last, index, count);
    const size_t plain = EncodePlain(record).size();
    if (plain > kInflateLimit) return false;
    if (1 + plain + kDeflateSpare <= limit) return true;
    *payload = MakeCompressedMessage(code, record);
    return FitsMessage(payload->size(), plain, limit);
  };
  // Cut with the widest part numbers, then numbered. A deflate stream can still come out a byte or two longer
  // then: the cut is made again with a little less room.
  constexpr uint16_t kWidest = 0xFFFF;
  for (size_t less = 0; less <= 64 && less < room; less += 16) {
    const size_t limit = room - less;
    std::vector<std::pair<Run, Run>> runs;
    std::string payload;
    Run first = items.begin();
    do {
      Run last = first;
      while (last != items.end() && EncodePlain(make(first, last + 1, kWidest, kWidest)).size() <= kInflateLimit) {
        ++last;
      }
      while (last != first && !cut(first, last, kWidest, kWidest, limit, &payload)) --last;
      if (last == first && (first != items.end() || !cut(first, last, kWidest, kWidest, limit, &payload))) {
        return {};
      }
      runs.emplace_back(first, last);
      first = last;
    } while (first != items.end());
    if (runs.size() > kWidest) return {};
    const auto count = static_cast<uint16_t>(runs.size());
    std::vector<std::string> parts;
    for (uint16_t i = 0; i < count && encode(runs[i].first, runs[i].second, i, count, room, &payload); ++i) {
      parts.push_back(std::move(payload));
    }
    if (parts.size() == count) return parts;
  }
  return {};
}

}  // namespace Network
