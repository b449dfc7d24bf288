/*
 * Wraps a zlib inflate stream so that each Step writes at most the room given and says how to go
 * on. The caller supplies bytes with SetInput, repeats Step, and supplies more on kNeedInput until
 * kEnd.
 */
#include "platform/os/CRawInflater.h"

#include <zlib.h>

#include <algorithm>

CRawInflater::CRawInflater() {
  auto* z = new z_stream{};
  // Negative window bits select raw deflate.
  if (inflateInit2(z, -MAX_WBITS) != Z_OK) {
    delete z;
    return;
  }
  stream_ = z;
}

CRawInflater::~CRawInflater() {
  if (!stream_) return;
  inflateEnd(static_cast<z_stream*>(stream_));
  delete static_cast<z_stream*>(stream_);
}

void CRawInflater::SetInput(const uint8_t* data, size_t size) {
  auto* z = static_cast<z_stream*>(stream_);
  z->next_in = const_cast<Bytef*>(data);
  z->avail_in = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
}

size_t CRawInflater::InputLeft() const { return stream_ ? static_cast<z_stream*>(stream_)->avail_in : 0; }

CRawInflater::eStep CRawInflater::Step(uint8_t* out, size_t room, size_t* produced) {
  *produced = 0;
  if (!stream_) return kDamaged;
  auto* z = static_cast<z_stream*>(stream_);
  uInt give = static_cast<uInt>(std::min<size_t>(room, 1u << 30));
  z->next_out = out;
  z->avail_out = give;
  int rc = inflate(z, Z_NO_FLUSH);
  *produced = give - z->avail_out;
  if (rc == Z_STREAM_END) return kEnd;
  // Free output with no input left means more bytes are needed; a full buffer answers kMore, since
  // zlib may still hold output.
  if (rc == Z_OK) return z->avail_in == 0 && z->avail_out != 0 ? kNeedInput : kMore;
  if (rc == Z_BUF_ERROR && z->avail_in == 0) return kNeedInput;
  return kDamaged;
}
