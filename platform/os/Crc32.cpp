#include "platform/os/Crc32.h"

#include <zlib.h>

uint32_t Crc32(const void* data, size_t size) { return Crc32Continue(0, data, size); }

uint32_t Crc32Continue(uint32_t start, const void* data, size_t size) {
  // zlib takes lengths in uInt; feed large blocks in pieces.
  uLong crc = start;
  const Bytef* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    const uInt n = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = crc32(crc, p, n);
    p += n;
    size -= n;
  }
  return static_cast<uint32_t>(crc);
}
