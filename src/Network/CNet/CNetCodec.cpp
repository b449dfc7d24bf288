/*
 * Turns network records into msgpack arrays and back, and puts refusal, removal and wait codes
 * into words. A record's Fields visits its members in wire order: Writer packs each one, Reader
 * fills each from the array element at the same position, and FieldCounter only counts them.
 * Encoding runs through Writer and then, for compressed bodies, deflate; decoding inflates if need
 * be, parses the bytes and hands the root value to ConvertRecord, which recurses through the
 * Convert overloads. No state outlives a call.
 */
#include "src/Network/CNet/CNetCodec.h"

#include <msgpack.hpp>
#include <type_traits>

#include "platform/net/NetDeflate.h"
#include "platform/os/CMsgPackReader.h"

namespace Network {
namespace {

// Only the presence of kExactCount matters, not its value: a record that declared it false would
// get the exact length check too.
template <class T, class = void>
struct HasExactCount : std::false_type {};
template <class T>
struct HasExactCount<T, std::void_t<decltype(T::kExactCount)>> : std::true_type {};

using Packer = msgpack::packer<msgpack::sbuffer>;

struct FieldCounter {
  uint32_t count = 0;
  template <class F>
  void operator()(const F&) {
    ++count;
  }
};

// A nested record counts as one field, since its own Fields is not entered: stNodeAdded gives 3
// although its entry has seven members. The const_cast is needed because Fields is not const, as
// the decoder writes through it; the counter changes nothing.
template <class T>
uint32_t FieldCount(const T& record) {
  FieldCounter counter;
  const_cast<T&>(record).Fields(counter);
  return counter.count;
}

// The overload picks the msgpack family, but the packer picks the shortest form for an integer's
// value: a uint32_t of 5 takes one byte. Readers therefore have to go by value and range, not by
// the width on the wire.
struct Writer {
  Packer& pk;

  void operator()(uint8_t v) { pk.pack_uint8(v); }
  void operator()(uint16_t v) { pk.pack_uint16(v); }
  void operator()(uint32_t v) { pk.pack_uint32(v); }
  void operator()(uint64_t v) { pk.pack_uint64(v); }
  void operator()(int8_t v) { pk.pack_int8(v); }
  void operator()(int32_t v) { pk.pack_int32(v); }
  void operator()(bool v) {
    if (v) {
      pk.pack_true();
    } else {
      pk.pack_false();
    }
  }
  void operator()(const std::string& s) {
    // The old raw family: msgpack-c would write str 8 for short texts, which older peers cannot read.
    pk.pack_v4raw(static_cast<uint32_t>(s.size()));
    pk.pack_v4raw_body(s.data(), static_cast<uint32_t>(s.size()));
  }
  template <class E>
  void operator()(const std::vector<E>& list) {
    pk.pack_array(static_cast<uint32_t>(list.size()));
    for (const E& e : list) (*this)(e);
  }
  template <class E>
  void operator()(const std::map<uint8_t, E>& map) {
    pk.pack_map(static_cast<uint32_t>(map.size()));
    // std::map iterates by ascending key, so equal maps give equal bytes.
    for (const auto& kv : map) {
      (*this)(kv.first);
      (*this)(kv.second);
    }
  }
  // The trailing return type takes this overload out for types without a Fields, so an unsupported
  // member type fails to compile. The array header holds the element count, so the fields are
  // counted in a pass of their own before the first one is packed.
  template <class R>
  auto operator()(const R& record) -> decltype(const_cast<R&>(record).Fields(*this), void()) {
    pk.pack_array(FieldCount(record));
    const_cast<R&>(record).Fields(*this);
  }
};

[[noreturn]] void BadCast() { throw msgpack::type_error(); }

// Scalars: the reader checks the type and the field's range.
template <class F>
void Convert(const CMsgPackValue& o, F& v) {
  if (!o.Read(&v)) BadCast();
}
// The list and map forms must be declared before Reader, or its call would see only the scalar
// template above and hand a whole vector to Read.
template <class E>
void Convert(const CMsgPackValue& o, std::vector<E>& list);
template <class E>
void Convert(const CMsgPackValue& o, std::map<uint8_t, E>& map);
template <class R>
void ConvertRecord(const CMsgPackValue& o, R& record);
// Records nested in records.
void Convert(const CMsgPackValue& o, stNodeInfo& r) { ConvertRecord(o, r); }
void Convert(const CMsgPackValue& o, stConnectionTarget& r) { ConvertRecord(o, r); }
void Convert(const CMsgPackValue& o, stReportEntry& r) { ConvertRecord(o, r); }
void Convert(const CMsgPackValue& o, stFrameData& r) { ConvertRecord(o, r); }
void Convert(const CMsgPackValue& o, stFramePacket& r) { ConvertRecord(o, r); }
void Convert(const CMsgPackValue& o, stSyncNode& r) { ConvertRecord(o, r); }

struct Reader {
  const CMsgPackValue& array;
  uint32_t index = 0;
  template <class F>
  void operator()(F& field) {
    // For a two-element array read into stJoinWait, reason and place are converted while cookie
    // and echo stay 0.
    if (index < array.Size()) Convert(array[index], field);
    ++index;
  }
};

template <class R>
void ConvertRecord(const CMsgPackValue& o, R& record) {
  if (!o.IsArray()) BadCast();
  if constexpr (HasExactCount<R>::value) {
    // Without this check a four-element stForceCloseResult would decode with leaveFrame at its
    // default 0xFFFFFFFF, a value that has a meaning of its own.
    if (o.Size() != FieldCount(record)) BadCast();
  }
  Reader reader{o};
  record.Fields(reader);
}

template <class E>
void Convert(const CMsgPackValue& o, std::vector<E>& list) {
  if (!o.IsArray()) BadCast();
  // Clearing first makes every element start from its defaults, which records with missing
  // trailing elements rely on; resize alone would keep old contents.
  list.clear();
  list.resize(o.Size());
  for (uint32_t i = 0; i < o.Size(); ++i) Convert(o[i], list[i]);
}

template <class E>
void Convert(const CMsgPackValue& o, std::map<uint8_t, E>& map) {
  if (!o.IsMap()) BadCast();
  for (uint32_t i = 0; i < o.Size(); ++i) {
    uint8_t key = 0;
    Convert(o.Key(i), key);
    // If a key comes twice, the later value is converted into the entry the first one made.
    Convert(o.Value(i), map[key]);
  }
}

}  // namespace

template <class T>
std::string EncodePlain(const T& record) {
  // 8192 is only the starting capacity; the buffer grows when a record needs more.
  msgpack::sbuffer buffer(8192);
  Packer pk(buffer);
  Writer writer{pk};
  writer(record);
  return std::string(buffer.data(), buffer.size());
}

template <class T>
std::string EncodeCompressed(const T& record) {
  const std::string plain = EncodePlain(record);
  return NetDeflate::Compress(plain.data(), plain.size());
}

template <class T>
T DecodePlain(const void* body, size_t size) {
  stMsgPackLimits limits;
  // The deepest records are those of a force close: the record, its frames, a packet, its entries
  // and one entry make five arrays inside one another.
  limits.maxDepth = 8;  // records nest a few deep
  limits.allowTrailing = true;
  limits.inputName = "body";
  limits.valueName = "message";
  CMsgPackReader reader;
  if (!reader.Parse(body, size, limits)) throw msgpack::unpack_error(reader.ErrorText());
  // The record is local, so a conversion that throws halfway never shows the caller a partly
  // filled one.
  T record{};
  ConvertRecord(reader.Root(), record);
  return record;
}

template <class T>
T DecodeCompressed(const void* body, size_t size) {
  // EncodeCompressed does not check this limit, so senders must keep the plain bytes within it: a
  // record of 1100 bytes would be cut at 1024 and then fail in the parse.
  const std::string plain = NetDeflate::Expand(body, size, kInflateLimit);
  return DecodePlain<T>(plain.data(), plain.size());
}

// The header only declares the four templates, so a record type without a line below compiles in
// other files but does not link.
#define KV_NET_CODEC_RECORD(T)                        \
  template std::string EncodePlain<T>(const T&);      \
  template std::string EncodeCompressed<T>(const T&); \
  template T DecodePlain<T>(const void*, size_t);     \
  template T DecodeCompressed<T>(const void*, size_t);
KV_NET_CODEC_RECORD(stNodeInfo)
KV_NET_CODEC_RECORD(stJoinRequest)
KV_NET_CODEC_RECORD(stByteRecord)
KV_NET_CODEC_RECORD(stJoinAnswer)
KV_NET_CODEC_RECORD(stNodeKey)
KV_NET_CODEC_RECORD(stJoinCookie)
KV_NET_CODEC_RECORD(stJoinWait)
KV_NET_CODEC_RECORD(stJoinGoodbye)
KV_NET_CODEC_RECORD(stU32Record)
KV_NET_CODEC_RECORD(stConnectionTarget)
KV_NET_CODEC_RECORD(stWelcome)
KV_NET_CODEC_RECORD(stReportEntry)
KV_NET_CODEC_RECORD(stConnectionReport)
KV_NET_CODEC_RECORD(stNodeAnnouncement)
KV_NET_CODEC_RECORD(stStreamStart)
KV_NET_CODEC_RECORD(stStreamMissing)
KV_NET_CODEC_RECORD(stStreamComplete)
KV_NET_CODEC_RECORD(stFrameData)
KV_NET_CODEC_RECORD(stFramePacket)
KV_NET_CODEC_RECORD(stForceCloseAnswer)
KV_NET_CODEC_RECORD(stForceCloseResult)
KV_NET_CODEC_RECORD(stSyncNode)
KV_NET_CODEC_RECORD(stSyncNodeListMessage)
KV_NET_CODEC_RECORD(stNodeAdded)
KV_NET_CODEC_RECORD(stStartData)
KV_NET_CODEC_RECORD(stLagReport)
KV_NET_CODEC_RECORD(stNodeSlotTable)
#undef KV_NET_CODEC_RECORD

std::string RefusalText(uint8_t code) {
  // kRefusedNone has no case of its own and comes out as "reason code 0".
  switch (code) {
    case kRefusedRequest:
      return "its request could not be read";
    case kRefusedVersion:
      return "the host runs another version of the game";
    case kRefusedRoom:
      return "the lobby room's key is another";
    case kRefusedFull:
      return "the game has no free player slot";
    case kRefusedTooSlow:
      return "it was not in play within the time a newcomer has";
    case kRefusedOutOfStep:
      return "another player sent this copy different input; it could not stay in step";
    case kRemovedSilent:
      return "its link went silent: nothing came from it for as long as the game waits on a player's link";
    case kRemovedOwing:
      return "its frames stopped coming for as long as the game waits on a player";
    case kRemovedNoAnswer:
      return "it did not answer in time, or not believably, when asked which frames of a lost player it ran";
    default:
      // A newer host's reason is still worth its number in a report.
      return "reason code " + std::to_string(code);
  }
}

bool IsRemoval(uint8_t code) {
  switch (code) {
    // Named like a refusal, but it closes a copy already in play, so the 8 bytes after the code
    // are a leave frame and not an echo.
    case kRefusedOutOfStep:
    case kRemovedSilent:
    case kRemovedOwing:
    case kRemovedNoAnswer:
      return true;
    default:
      return false;  // a refusal, or a later version's code, told as a refusal by its number
  }
}

// Wait codes are numbered apart from refusals, and both functions take a plain uint8_t, so the
// compiler will not notice a mix-up: 4 is a full game in RefusalText but a turn in the line here.
std::string JoinWaitText(uint8_t code) {
  switch (code) {
    case kJoinWaitNetwork:
      return "another join from its network is under way";
    case kJoinWaitHandshakes:
      return "as many joins as the host takes at once are under way";
    case kJoinWaitSlots:
      return "every player slot is held, one by a copy leaving, silent or joining";
    case kJoinWaitTurn:
      return "joins that came before it wait";
    case kJoinWaitLineFull:
      return "the line of waiting joins is full";
    case kJoinWaitPenalty:
      return "a copy from its network stood the game still lately";
    case kJoinWaitBrake:
      return "newcomers stood the game still lately, and joins wait a while";
    case kJoinWaitUnfinished:
      return "a copy from its network did not finish its join in time lately";
    case kJoinWaitFreshFirst:
      return "copies from its network were closed lately, and joins from other networks go first";
    default:
      return "reason code " + std::to_string(code);
  }
}

}  // namespace Network
