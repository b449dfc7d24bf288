/*
 * Packs and unpacks whole message bodies in memory with zlib, one call per body and no state in
 * between. Both functions size the output first, let zlib fill it and then cut it to the bytes
 * produced.
 */
#include "platform/net/NetDeflate.h"

#include <zlib.h>

#include <new>

namespace NetDeflate {

std::string Compress(const void* data, size_t size) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  std::string out;
  // deflateBound gives the worst case for these settings, so a single deflate call with Z_FINISH
  // can end the stream.
  out.resize(deflateBound(&z, static_cast<uLong>(size)) + 16);
  z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const size_t produced = out.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::bad_alloc();  // the bound is enough for any input: only memory can fail
  out.resize(produced);
  return out;
}

std::string Expand(const void* data, size_t size, size_t limit) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The magic cannot be mistaken for raw deflate: the low three bits of 0x1F would announce a
  // final block of the reserved type 3.
  const bool gzip = size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
  z_stream z{};
  if (inflateInit2(&z, gzip ? 15 + 16 : -15) != Z_OK) throw std::bad_alloc();
  std::string out(limit, '\0');
  z.next_in = const_cast<Bytef*>(bytes);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(limit);
  // A full output ends the loop as well, and a limit of 0 never enters it.
  while (z.avail_out > 0) {
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    if (rc != Z_OK) break;  // end of stream, damage, or no progress possible
  }
  out.resize(limit - z.avail_out);
  inflateEnd(&z);
  return out;
}

}  // namespace NetDeflate
