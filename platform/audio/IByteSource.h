#pragma once
// A seekable run of bytes that a streaming decoder reads from (a loose file, an archive entry, memory).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class IByteSource {
 public:
  virtual ~IByteSource() = default;
  // Copies up to `size` bytes at the current position into `out` and advances; returns the bytes
  // delivered (0 at the end or on a read error).
  virtual size_t Read(void* out, size_t size) = 0;
  // Positions at `offset` bytes from the start. A position beyond the size is refused (false).
  virtual bool SeekTo(uint64_t offset) = 0;
  virtual uint64_t Tell() const = 0;
  virtual uint64_t Size() const = 0;
};

// Bytes held in memory (tests, small files).
class CMemoryByteSource : public IByteSource {
 public:
  explicit CMemoryByteSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  size_t Read(void* out, size_t size) override;
  bool SeekTo(uint64_t offset) override;
  uint64_t Tell() const override { return pos_; }
  uint64_t Size() const override { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};
