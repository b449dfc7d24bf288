#pragma once
// Bytes nobody can predict, for values a peer must not guess (connection and pairing tokens): getrandom(2).
// Never the game's seeded source, which the simulation alone draws from.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CSecureRandom {
 public:
  // A read shaped like getrandom(2): fills up to `size` bytes and returns how many, or -1 with errno set.
  using Read = std::function<long(void* data, size_t size)>;

  // The system's getrandom(2).
  CSecureRandom();
  // Another source (tests script interruptions, short reads and failures with it).
  explicit CSecureRandom(Read read);

  // Fills all `size` bytes, going on after interruptions and short reads. False, with the buffer zeroed and
  // the reason in `error`, when the source fails or stops giving bytes.
  bool Fill(void* data, size_t size, std::string* error = nullptr) const;
  // One value from Fill's bytes (host byte order); 0 on failure.
  bool Next32(uint32_t* value, std::string* error = nullptr) const;
  bool Next64(uint64_t* value, std::string* error = nullptr) const;

 private:
  Read read_;
};
