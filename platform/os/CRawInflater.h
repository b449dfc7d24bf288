#pragma once
// A raw deflate stream (no header, no trailer) inflated a piece at a time, so that the caller bounds the
// output and may stop between pieces.
#include <cstddef>
#include <cstdint>

class CRawInflater {
 public:
  enum eStep { kMore, kEnd, kNeedInput, kDamaged };

  CRawInflater();
  ~CRawInflater();
  CRawInflater(const CRawInflater&) = delete;
  CRawInflater& operator=(const CRawInflater&) = delete;

  bool Ready() const { return stream_ != nullptr; }  // false when zlib could not start
  // The next input; kept by the caller until InputLeft() is 0.
  void SetInput(const uint8_t* data, size_t size);
  size_t InputLeft() const;
  // Inflates into `out` (at most `room` bytes), *produced set to what was written. kEnd once the stream's
  // last block is done; kNeedInput when the input is used up first.
  eStep Step(uint8_t* out, size_t room, size_t* produced);

 private:
  void* stream_ = nullptr;
};
