#include "Network/CNet/CNetCodec.h"

#include <msgpack.hpp>

#include <limits>
#include <type_traits>

#include "platform/net/NetDeflate.h"

namespace Network {
namespace {

template <class T, class = void> struct HasExactCount : std::false_type {};
template <class T> struct HasExactCount<T, std::void_t<decltype(T::kExactCount)>> : std::true_type {};

using Packer = msgpack::packer<msgpack::sbuffer>;

struct FieldCounter {
  uint32_t count = 0;
  template <class F> void operator()(const F&) { ++count; }
};

template <class T> uint32_t FieldCount(const T& record) {
  FieldCounter counter;
  const_cast<T&>(record).Fields(counter);
  return counter.count;
}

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
  template <class E> void operator()(const std::vector<E>& list) {
    pk.pack_array(static_cast<uint32_t>(list.size()));
    for (const E& e : list) (*this)(e);
  }
  template <class E> void operator()(const std::map<uint8_t, E>& map) {
    pk.pack_map(static_cast<uint32_t>(map.size()));
    for (const auto& kv : map) {
      (*this)(kv.first);
      (*this)(kv.second);
    }
  }
  template <class R> auto operator()(const R& record) -> decltype(const_cast<R&>(record).Fields(*this), void()) {
    pk.pack_array(FieldCount(record));
    const_cast<R&>(record).Fields(*this);
  }
};

[[noreturn]] void BadCast() { throw msgpack::type_error(); }

uint64_t Unsigned(const msgpack::object& o, uint64_t max) {
  if (o.type != msgpack::type::POSITIVE_INTEGER || o.via.u64 > max) BadCast();
  return o.via.u64;
}

int64_t Signed(const msgpack::object& o, int64_t min, int64_t max) {
  if (o.type == msgpack::type::POSITIVE_INTEGER) {
    if (o.via.u64 > static_cast<uint64_t>(max)) BadCast();
    return static_cast<int64_t>(o.via.u64);
  }
  if (o.type != msgpack::type::NEGATIVE_INTEGER || o.via.i64 < min) BadCast();
  return o.via.i64;
}

void Convert(const msgpack::object& o, uint8_t& v) { v = static_cast<uint8_t>(Unsigned(o, 0xFF)); }
void Convert(const msgpack::object& o, uint16_t& v) { v = static_cast<uint16_t>(Unsigned(o, 0xFFFF)); }
void Convert(const msgpack::object& o, uint32_t& v) { v = static_cast<uint32_t>(Unsigned(o, 0xFFFFFFFFu)); }
void Convert(const msgpack::object& o, uint64_t& v) { v = Unsigned(o, std::numeric_limits<uint64_t>::max()); }
void Convert(const msgpack::object& o, int8_t& v) { v = static_cast<int8_t>(Signed(o, -128, 127)); }
void Convert(const msgpack::object& o, int32_t& v) {
  v = static_cast<int32_t>(Signed(o, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
void Convert(const msgpack::object& o, bool& v) {
  if (o.type != msgpack::type::BOOLEAN) BadCast();
  v = o.via.boolean;
}
void Convert(const msgpack::object& o, std::string& v) {
  if (o.type != msgpack::type::STR) BadCast();
  v.assign(o.via.str.ptr, o.via.str.size);
}
template <class E> void Convert(const msgpack::object& o, std::vector<E>& list);
template <class E> void Convert(const msgpack::object& o, std::map<uint8_t, E>& map);
template <class R> void ConvertRecord(const msgpack::object& o, R& record);
// Records nested in records.
void Convert(const msgpack::object& o, stNodeInfo& r) { ConvertRecord(o, r); }
void Convert(const msgpack::object& o, stConnectionTarget& r) { ConvertRecord(o, r); }
void Convert(const msgpack::object& o, stReportEntry& r) { ConvertRecord(o, r); }
void Convert(const msgpack::object& o, stFrameData& r) { ConvertRecord(o, r); }
void Convert(const msgpack::object& o, stFramePacket& r) { ConvertRecord(o, r); }
void Convert(const msgpack::object& o, stSyncNode& r) { ConvertRecord(o, r); }

struct Reader {
  const msgpack::object_array& array;
  uint32_t index = 0;
  template <class F> void operator()(F& field) {
    if (index < array.size) Convert(array.ptr[index], field);
    ++index;
  }
};

template <class R> void ConvertRecord(const msgpack::object& o, R& record) {
  if (o.type != msgpack::type::ARRAY) BadCast();
  if constexpr (HasExactCount<R>::value) {
    if (o.via.array.size != FieldCount(record)) BadCast();
  }
  Reader reader{o.via.array};
  record.Fields(reader);
}

template <class E> void Convert(const msgpack::object& o, std::vector<E>& list) {
  if (o.type != msgpack::type::ARRAY) BadCast();
  list.clear();
  list.resize(o.via.array.size);
  for (uint32_t i = 0; i < o.via.array.size; ++i) Convert(o.via.array.ptr[i], list[i]);
}

template <class E> void Convert(const msgpack::object& o, std::map<uint8_t, E>& map) {
  if (o.type != msgpack::type::MAP) BadCast();
  for (uint32_t i = 0; i < o.via.map.size; ++i) {
    uint8_t key = 0;
    Convert(o.via.map.ptr[i].key, key);
    Convert(o.via.map.ptr[i].val, map[key]);
  }
}

}  // namespace

template <class T> std::string EncodePlain(const T& record) {
  msgpack::sbuffer buffer(8192);
  Packer pk(buffer);
  Writer writer{pk};
  writer(record);
  return std::string(buffer.data(), buffer.size());
}

template <class T> std::string EncodeCompressed(const T& record) {
  const std::string plain = EncodePlain(record);
  return NetDeflate::Compress(plain.data(), plain.size());
}

template <class T> T DecodePlain(const void* body, size_t size) {
  // Every element takes at least one byte, so no count may exceed the body's size; records nest a few deep.
  const auto bound = static_cast<std::size_t>(size);
  const msgpack::unpack_limit limit(bound, bound, bound, bound, bound, 8);
  std::size_t offset = 0;
  const msgpack::object_handle handle =
      msgpack::unpack(static_cast<const char*>(body), size, offset, nullptr, nullptr, limit);
  T record{};
  ConvertRecord(handle.get(), record);
  return record;
}

template <class T> T DecodeCompressed(const void* body, size_t size) {
  const std::string plain = NetDeflate::Expand(body, size, kInflateLimit);
  return DecodePlain<T>(plain.data(), plain.size());
}

#define KV_NET_CODEC_RECORD(T)                                      \
  template std::string EncodePlain<T>(const T&);                    \
  template std::string EncodeCompressed<T>(const T&);               \
  template T DecodePlain<T>(const void*, size_t);                   \
  template T DecodeCompressed<T>(const void*, size_t);
KV_NET_CODEC_RECORD(stNodeInfo)
KV_NET_CODEC_RECORD(stJoinRequest)
KV_NET_CODEC_RECORD(stByteRecord)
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
KV_NET_CODEC_RECORD(stFrameListReply)
KV_NET_CODEC_RECORD(stForceCloseResult)
KV_NET_CODEC_RECORD(stSyncNode)
KV_NET_CODEC_RECORD(stSyncNodeListMessage)
KV_NET_CODEC_RECORD(stNodeAdded)
KV_NET_CODEC_RECORD(stStartData)
KV_NET_CODEC_RECORD(stLagReport)
#undef KV_NET_CODEC_RECORD

}  // namespace Network
