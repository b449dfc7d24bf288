#pragma once
// Raw deflate for the bodies of network messages: no zlib or gzip header and no trailer, so the bytes on the
// wire are exactly what every peer expects.
#include <cstddef>
#include <string>

namespace NetDeflate {

// The raw deflate stream of the bytes at level 9, window bits 15, memory level 8, default strategy, ended with
// a final block. An allocation failure throws std::bad_alloc.
std::string Compress(const void* data, size_t size);

// Inflates a raw deflate stream (a stream that starts with the gzip magic is read as gzip) into at most `limit`
// bytes. Stops at the limit, at the end of the stream, or where the input is damaged or cut short: the bytes
// produced until then are returned, so a damaged body shows as a short one.
std::string Expand(const void* data, size_t size, size_t limit);

}  // namespace NetDeflate
