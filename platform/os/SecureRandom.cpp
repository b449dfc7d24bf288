/*
 * Fills buffers with random bytes from an exchangeable read function, by default getrandom. Next32
 * and Next64 go through Fill, which repeats reads until the buffer is full or the source fails.
 */
#include "platform/os/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <utility>

CSecureRandom::CSecureRandom()
    : read_([](void* data, size_t size) -> long { return static_cast<long>(getrandom(data, size, 0)); }) {}

CSecureRandom::CSecureRandom(Read read) : read_(std::move(read)) {}

bool CSecureRandom::Fill(void* data, size_t size, std::string* error) const {
  auto* at = static_cast<unsigned char*>(data);
  size_t done = 0;
  std::string why;
  while (done < size) {
    // Cleared so that a source returning -1 without setting errno, or an empty `read_`, is
    // reported as "no source"; a stale EINTR would keep the loop running.
    errno = 0;
    const long n = read_ ? read_(at + done, size - done) : -1;
    // The upper bound keeps `done` from passing `size`: with 5 of 8 bytes done, a claimed 4 is
    // refused since only 3 were asked for.
    if (n > 0 && static_cast<size_t>(n) <= size - done) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string("getrandom: ") + (errno != 0 ? std::strerror(errno) : "no source");
    } else if (n == 0) {
      why = "getrandom: the source gave no bytes";
    } else {
      why = "getrandom: the source claimed more bytes than were asked for";
    }
    break;
  }
  if (done == size) return true;
  // Half-random bytes are never handed on as if they were random.
  if (size > 0) std::memset(data, 0, size);
  if (error) *error = why;
  return false;
}

bool CSecureRandom::Next32(uint32_t* value, std::string* error) const {
  *value = 0;
  return Fill(value, sizeof *value, error);
}

bool CSecureRandom::Next64(uint64_t* value, std::string* error) const {
  *value = 0;
  return Fill(value, sizeof *value, error);
}
